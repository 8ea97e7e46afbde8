#include "compose/request_text.h"

#include "common/cp437_text.h"
#include "common/text.h"

namespace kelto {
namespace {

enum class Source { kCp437, kUtf8, kLatin1 };

Source SourceOf(std::string_view name) {
  for (std::string_view utf8 : {"UTF-8", "UTF8"}) {
    if (EqualNoCase(name, utf8)) return Source::kUtf8;
  }
  // CP1252 differs from Latin-1 only in 0x80..0x9F, which hold no letters
  // of a file name.
  for (std::string_view latin1 : {"LATIN-1", "LATIN1", "ISO-8859-1", "ISO8859-1", "CP1252"}) {
    if (EqualNoCase(name, latin1)) return Source::kLatin1;
  }
  return Source::kCp437;
}

}  // namespace

std::string RequestTextAsCp437(std::string_view text, std::string_view chrsName) {
  switch (SourceOf(chrsName)) {
    case Source::kUtf8: return Utf8TextToCp437(text);
    case Source::kLatin1: return Utf8TextToCp437(Latin1ToUtf8(text));
    case Source::kCp437: break;
  }
  return std::string(text);
}

}  // namespace kelto
