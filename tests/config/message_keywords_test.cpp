// The control-file statements of the messages' control lines and character
// sets: off and CP437 unless set, any case, and a remark for an unknown set.
#include <gtest/gtest.h>

#include "common/cp437.h"
#include "config/controlfile.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto {
namespace {

struct Parsed {
  Config c;
  std::string console;
  explicit Parsed(const std::string& text) {
    test::RecordingReporter reporter;
    EXPECT_EQ(ReadControlText(test::RealFiles(), text, c, reporter, [] { return 1700000000; }), ConfigStatus::kOk);
    console = reporter.console;
  }
};

std::string Settings(const Config& c) {
  return std::string(c.msgid ? "M" : "-") + (c.chrs ? "C" : "-") +
         (c.filesbbscharset == Charset::kUtf8 ? "u" : "c") + (c.messagecharset == Charset::kUtf8 ? "u" : "c");
}

TEST(MessageKeywords, SetTheirFields) {
  struct Case {
    const char* text;
    const char* settings;
    const char* console;  // UTF-8
  } cases[] = {
      {"", "--cc", ""},
      {"msgid\n", "M-cc", ""},
      {"CHRS ; with a remark\n", "-Ccc", ""},
      {"filesbbscharset utf-8\n", "--uc", ""},
      {"FilesBbsCharset UTF8\nmessagecharset Utf-8\n", "--uu", ""},
      {"messagecharset utf-8\nmessagecharset cp437\n", "--cc", ""},
      {"filesbbscharset utf-8\nfilesbbscharset IBMPC\n", "--cc", ""},
      {"msgid\nchrs\nfilesbbscharset utf-8\nmessagecharset utf-8\n", "MCuu", ""},
      {"filesbbscharset latin1\n", "--cc", "■ Unknown character set 'latin1' for filesbbscharset ignored\n"},
      {"messagecharset utf-8\nmessagecharset\n", "--cu", "■ Unknown character set '' for messagecharset ignored\n"},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(Settings(p.c), c.settings) << c.text;
    EXPECT_EQ(p.console, Cp437Literal(c.console)) << c.text;
  }
}

// Inside a block the words mean nothing (the blocks know their own).
TEST(MessageKeywords, AreTopLevelOnly) {
  Parsed p("findarea Files\nbasename msg/find\nmsgid\nchrs\nend\n");
  EXPECT_EQ(Settings(p.c), "--cc");
}

}  // namespace
}  // namespace kelto
