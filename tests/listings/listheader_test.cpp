// The operator's header text: DOS line ends become the listing's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings/listheader.h"

namespace kelto {
namespace {

// Feeds header text to AppendDosText in one or more pieces, as a file read in blocks would arrive,
// and compares the joined result.
TEST(AppendDosText, DropsACarriageReturnOnlyBeforeALineFeed) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string text;
  } cases[] = {
      {"CR LF", {"one\r\ntwo\r\n"}, "one\ntwo\n"},
      {"bare LF", {"one\ntwo\n"}, "one\ntwo\n"},
      {"percent and CP437 kept", {"100% \xB2\xB2 %s %d\r\n"}, "100% \xB2\xB2 %s %d\n"},
      {"lone CR kept", {"a\rb\r\n"}, "a\rb\n"},
      {"two CRs", {"a\r\r\n"}, "a\r\n"},
      {"CR LF split over pieces", {"one\r", "\ntwo"}, "one\ntwo"},
      {"CR at the end of the file", {"one\r"}, "one\r"},
      {"no line end at the end", {"one\r\ntwo"}, "one\ntwo"},
      {"NUL byte kept", {std::string("a\0b\n", 4)}, std::string("a\0b\n", 4)},
  };
  for (const auto& c : cases) {
    std::string out;
    // Must outlive the single call: a CR that ends one piece is held back until the next shows
    // whether an LF follows.
    bool pendingCR = false;
    for (const auto& p : c.pieces) AppendDosText(&out, p, &pendingCR);
    // The last call brings no text but says that the input has ended, which releases a CR still
    // held back.
    AppendDosText(&out, {}, &pendingCR, true);
    EXPECT_EQ(out, c.text) << c.what;
  }
}

}  // namespace
}  // namespace kelto
