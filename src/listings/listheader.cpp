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

InputStatus ReadListHeader(FileSystem& fs, std::string_view dospath, Charset charset, std::string* text,
                           Status* failure) {
  text->clear();
  // Only a regular file, and a bounded one: it goes into both listings and
  // the page, and a device named like it would never end.
  SmallFile file = ReadSmallFile(fs, ResolveDosPath(fs, dospath), kMaxCopiedText);
  if (failure) *failure = file.failure;
  if (file.status != InputStatus::kOk) return file.status;
  if (charset == Charset::kUtf8) ConvertUtf8ToCp437(&file.content);
  bool pendingCR = false;
  AppendDosText(text, file.content, &pendingCR, true);
  return InputStatus::kOk;
}

}  // namespace kelto
