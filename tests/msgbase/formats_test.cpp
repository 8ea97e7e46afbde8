// The pieces of the on-disk formats: the index hash, the ASCII date and the
// control-information conversions.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/control.h"
#include "msgbase/ftsdate.h"
#include "msgbase/namehash.h"

namespace kelto {
namespace {

// Pins the small conversions that the stored formats rest on, each by fixed inputs and outputs.
// Names are hashed without regard to case, dates go between packed DOS stamps and ASCII text, and
// control information goes between stored items and lines of text. The functions are called
// directly, so no message area or file is needed.
TEST(SquishNameHash, KnownVectors) {
  struct Case {
    const char* name;
    uint32_t hash;
  } cases[] = {
      {"All", 0x0000682C},       {"ALL", 0x0000682C},        {"all", 0x0000682C},
      {"Sysop", 0x007B0A60},     {"John Smith", 0x708045F8}, {"Maximus Sysop Name", 0x6FA748F5},
      {"", 0},
  };
  // Traced for "all": 0x61, then 0x61 * 16 + 0x6C = 0x67C, then 0x67C * 16 + 0x6C = 0x682C. The
  // three spellings agree because letters count as lower case.
  for (const Case& c : cases) EXPECT_EQ(SquishNameHash(c.name), c.hash) << c.name;
}

TEST(SquishNameHash, StopsAtNulAndAfter36Bytes) {
  // The explicit length of 10 keeps the NUL and "junk" inside the view; without it the view would
  // end at the NUL and the test would show nothing.
  EXPECT_EQ(SquishNameHash(std::string_view("Sysop\0junk", 10)), 0x007B0A60u);
  std::string longName(40, 'a');
  EXPECT_EQ(SquishNameHash(longName), SquishNameHash(longName.substr(0, 36)));
}

TEST(FtsDate, FormatsTheStandardForm) {
  // 0x586F holds year 44 after 1980, month 3, day 15; 0x6DAF holds hour 13, minute 45 and 15 units
  // of two seconds, hence :30.
  EXPECT_EQ(FormatFtsDate({0x586F, 0x6DAF}), "15 Mar 24  13:45:30");
  EXPECT_EQ(FormatFtsDate({0x0C21, 0x1000}), "01 Jan 86  02:00:00");
}

TEST(FtsDate, ParsesTheKnownForms) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t date, time;
  } cases[] = {
      {"15 Mar 24  13:45:30", true, 0x586F, 0x6DAF},
      {"15 mar 24 13:45:30", true, 0x586F, 0x6DAF},
      {"15 Mar 24  13:45", true, 0x586F, 0x6DA0},
      {"Fri 15 Mar 24 13:45", true, 0x586F, 0x6DA0},
      {"Wed  1 Jan 86 02:34", true, 0x0C21, 0x1440},
      {"03/15/24 13:45:30", true, 0x586F, 0x6DAF},
      {"01 Jan 86  02:34:56", true, 0x0C21, 0x145C},
      {"15 Xyz 24  13:45:30", true, 0x582F, 0x6DAF},  // unknown month: January
      {"", false, 0, 0},
      {"garbage", false, 0, 0},
      {"32 Mar 24  13:45:30", false, 0, 0},
      {"15 Mar 24  25:45:30", false, 0, 0},
      {"15 Mar", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Zeroed for each row; the stamp is compared only where parsing is expected to succeed.
    DosStamp st{};
    EXPECT_EQ(ParseFtsDate(c.text, &st), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(st.date, c.date) << c.text;
      EXPECT_EQ(st.time, c.time) << c.text;
    }
  }
}

TEST(Control, StoredItemsBecomeLines) {
  EXPECT_EQ(ControlToLines("\x01MSGID: 1:2/3 5a3c9e10\x01PID: Tool 1.0"),
            "\x01MSGID: 1:2/3 5a3c9e10\r\x01PID: Tool 1.0\r");
  // The literal is split because a hex escape takes in every hex digit after it, and the A of AREA
  // is one. AREA: is also the item that loses its \x01 when it becomes a line.
  EXPECT_EQ(ControlToLines("\x01" "AREA:FIND\x01PID: X"), "AREA:FIND\r\x01PID: X\r");
  EXPECT_EQ(ControlToLines(""), "");
}

TEST(Control, LeadingLinesAreSplitOff) {
  struct Case {
    const char* body;
    const char* ctrl;
    const char* text;
  } cases[] = {
      {"\x01MSGID: 2:280/5 1\r\x01PID: X\rHello\r", "\x01MSGID: 2:280/5 1\x01PID: X", "Hello\r"},
      {"\x01MSGID: a\r\n\x01PID: X\r\nHello", "\x01MSGID: a\x01PID: X", "Hello"},
      {"\r\n\x01PID: X\r\rHello", "\x01PID: X", "\rHello"},  // empty line after the block stays
      {"AREA:FIND\r\x01PID: X\rHi", "\x01" "AREA:FIND\x01PID: X", "Hi"},
      {"Hello\r\x01PATH: 280/100\r", "", "Hello\r\x01PATH: 280/100\r"},
      {"\x01PID: X", "\x01PID: X", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    size_t start = 0;
    std::string body = c.body;
    // The result is in stored form: line ends are gone and AREA: has gained a \x01. start is where
    // the text begins, 0 when the body opens with ordinary text.
    EXPECT_EQ(SplitControl(body, &start), c.ctrl) << c.body;
    EXPECT_EQ(body.substr(start), c.text) << c.body;
  }
}

TEST(Control, FindsItemsByName) {
  std::string v;
  std::string ctrl = "\x01INTL 2:280/100 2:280/5\x01" "FMPT 3\x01MSGID: 2:280/5 1";
  EXPECT_TRUE(FindControlItem(ctrl, "INTL", &v));
  // The value starts after the name and its separator, a space here and a colon with a space for
  // MSGID, and ends before the next \x01.
  EXPECT_EQ(v, "2:280/100 2:280/5");
  EXPECT_TRUE(FindControlItem(ctrl, "FMPT", &v));
  EXPECT_EQ(v, "3");
  EXPECT_TRUE(FindControlItem(ctrl, "MSGID", &v));
  EXPECT_EQ(v, "2:280/5 1");
  EXPECT_FALSE(FindControlItem(ctrl, "TOPT", &v));
  // INT is only the beginning of INTL, so the whole name has to match.
  EXPECT_FALSE(FindControlItem(ctrl, "INT", &v));
}

}  // namespace
}  // namespace kelto
