#include "listings/listheader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/dospath.h"
#include "listings/listingfile.h"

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

bool CopyListHeader(const char* dospath, ListingFile* allFiles, ListingFile* newFiles) {
  std::string path = ResolveDosPath(dospath);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  // Streamed in pieces: the text may be of any length.
  char piece[65536];
  std::string text;
  bool pendingCR = false;
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.clear();
    AppendDosText(&text, std::string_view(piece, static_cast<size_t>(n)), &pendingCR);
    allFiles->Put(text);
    newFiles->Put(text);
  }
  text.clear();
  AppendDosText(&text, {}, &pendingCR, true);
  allFiles->Put(text);
  newFiles->Put(text);
  close(fd);
  return true;
}

}  // namespace kelto
