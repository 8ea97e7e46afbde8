#include "listings/listheader.h"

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

Result<std::string> ReadListHeader(FileSystem& fs, std::string_view dospath, Charset charset) {
  // Only a regular file, and a bounded one: it goes into both listings and
  // the page, and a device named like it would never end.
  SmallFile file = ReadSmallFile(fs, ResolveDosPath(fs, dospath), kMaxCopiedText);
  if (!file.failure.ok()) return std::move(file.failure);
  if (charset == Charset::kUtf8) ConvertUtf8ToCp437(&file.content);
  std::string text;
  bool pendingCR = false;
  AppendDosText(&text, file.content, &pendingCR, true);
  return text;
}

}  // namespace kelto
