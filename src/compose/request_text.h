// A request's text in the CP437 the message pieces are made of, converted
// from the character set its CHRS line names, so that the reply quotes the
// query as the requester wrote it whatever the reply's own character set.
#pragma once

#include <string>
#include <string_view>

namespace kelto {

// `text` from the character set `chrsName` names (the first word of a CHRS
// line: "UTF-8", "LATIN-1", "ISO-8859-1", "CP1252" ...; any other name,
// or none, is CP437) to CP437. A character without a CP437 form becomes
// '?'; bytes that are not valid UTF-8 are kept as they are.
std::string RequestTextAsCp437(std::string_view text, std::string_view chrsName);

}  // namespace kelto
