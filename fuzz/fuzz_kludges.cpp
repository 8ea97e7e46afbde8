// The readers of outside bytes the message control lines and character sets
// add: a request's MSGID and CHRS, the requester's address from its MSGID,
// Origin line and header, the serial file, a request text read in each
// character set, and UTF-8 file text converted in pieces (which must give
// what the whole text gives).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/accents.h"
#include "common/cp437_text.h"
#include "compose/kludges.h"
#include "compose/request_text.h"
#include "compose/requester.h"
#include "compose/serials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto id = kelto::FindMsgId(bytes); id && id->size() > kelto::kMaxMsgIdText) __builtin_trap();
  (void)kelto::ParseSerialFile(bytes);
  // The bytes as the control lines and as the text of a tossed request: an
  // address found is a usable one, its numbers in range, its zone filled in.
  kelto::StoredMessage request;
  request.control = std::string(bytes);
  request.text = std::string(bytes);
  kelto::StoredMessage textOnly;
  textOnly.text = request.text;
  for (const kelto::StoredMessage& m : {request, textOnly}) {
    if (std::optional<kelto::NetAddress> a = kelto::RequesterAddress(m, 2)) {
      if ((a->net == 0 && a->node == 0) || a->zone <= 0 || a->net < 0 || a->node < 0 || a->point < 0) {
        __builtin_trap();
      }
    }
  }
  if (std::optional<kelto::NetAddress> a = kelto::ParseNetAddress(bytes); a && (a->zone < 0 || a->net < 0)) {
    __builtin_trap();
  }
  if (kelto::FindCharsetName(bytes).size() > size) __builtin_trap();
  // A text read in any character set keeps a character for each byte that
  // is not read as part of a UTF-8 one.
  for (std::string_view chrs : {"UTF-8", "LATIN-1", "CP437", ""}) {
    if (kelto::RequestTextAsUtf8(bytes, chrs).size() < size) __builtin_trap();
    // As the quoted query: one CP437 byte at most for each byte read.
    if (kelto::RequestTextAsCp437(bytes, chrs).size() > size) __builtin_trap();
  }

  const std::string whole = kelto::Utf8TextToCp437(bytes);
  if (whole.size() > bytes.size()) __builtin_trap();
  kelto::Utf8ToCp437Reader reader;
  std::string pieces;
  size_t cut = size > 0 ? data[0] % 7 + 1 : 1;
  for (size_t pos = 0; pos < size; pos += cut) reader.Convert(bytes.substr(pos, cut), false, &pieces);
  reader.Convert({}, true, &pieces);
  if (pieces != whole) __builtin_trap();
  return 0;
}
