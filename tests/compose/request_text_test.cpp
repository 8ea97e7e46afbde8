// A request's subject in CP437, from the character set its CHRS line names.
#include "compose/request_text.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(RequestText, ConvertedFromTheRequestsCharacterSet) {
  struct Case {
    const char* chrs;
    std::string text;
    std::string cp437;
  } cases[] = {
      {"UTF-8", "b\xC3\xBCro", "b\x81ro"},
      {"utf-8", "\xC3\x84rger", "\x8Erger"},
      {"UTF8", "caf\xC3\xA9", "caf\x82"},
      {"UTF-8", "5 \xE2\x82\xAC", "5 ?"},         // the euro sign has no CP437 form
      {"UTF-8", "b\xFCro", "b\xFCro"},            // not UTF-8: kept as it is
      {"LATIN-1", "\xC4rger", "\x8Erger"},
      {"ISO-8859-1", "b\xFCro", "b\x81ro"},
      {"CP1252", "caf\xE9", "caf\x82"},
      {"LATIN-1", "\xA4", "?"},                  // the currency sign has none either
      {"CP437", "b\x81ro", "b\x81ro"},
      {"IBMPC", "b\x81ro", "b\x81ro"},
      {"", "b\x81ro", "b\x81ro"},                 // no CHRS line: CP437
      {"KOI8-R", "\xC1\xC2", "\xC1\xC2"},         // a set it does not know: as CP437
      {"UTF-8", "util modem", "util modem"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestTextAsCp437(c.text, c.chrs), c.cp437) << c.chrs << " " << c.text;
  }
}

}  // namespace
}  // namespace kelto
