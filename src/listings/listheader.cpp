#include "listings/listheader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/dospath.h"

namespace kelto {

void AppendDosText(std::string* out, std::string_view piece, bool* pendingCR, bool atEnd) {
  for (char c : piece) {
    if (*pendingCR) {
      *pendingCR = false;
      if (c != '\n') out->push_back('\r');
    }
    if (c == '\r') {
      *pendingCR = true;
    } else {
      out->push_back(c);
    }
  }
  if (atEnd && *pendingCR) {
    out->push_back('\r');
    *pendingCR = false;
  }
}

bool CopyListHeader(FileSystem& fs, std::string_view dospath, Charset charset,
                    const std::function<void(std::string_view)>& put) {
  // Non-blocking, so that a FIFO named like the file cannot hold the run.
  FileHandle file = OpenFile(fs, ResolveDosPath(dospath), O_RDONLY | O_NONBLOCK);
  if (!file.valid()) return false;
  struct stat st;
  if (fs.Stat(file.fd(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Streamed in pieces: the text may be of any length.
  std::vector<char> piece(65536);
  std::string text;
  bool pendingCR = false;
  Utf8ToCp437Reader utf8;
  std::string converted;
  for (;;) {
    ssize_t n = fs.Read(file.fd(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(piece.data(), static_cast<size_t>(n));
    if (charset == Charset::kUtf8) {
      converted.clear();
      utf8.Convert(chunk, false, &converted);
      chunk = converted;
    }
    text.clear();
    AppendDosText(&text, chunk, &pendingCR);
    put(text);
  }
  converted.clear();
  if (charset == Charset::kUtf8) utf8.Convert({}, true, &converted);
  text.clear();
  AppendDosText(&text, converted, &pendingCR);
  AppendDosText(&text, {}, &pendingCR, true);
  put(text);
  return true;
}

}  // namespace kelto
