// The export list keywords: `echotosslog` at the top level and `echotag` in
// both kinds of block, a tag with blanks read as its first word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/controlfile.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto {
namespace {

TEST(EchoKeywords, TheExportListAndTheTagsOfTheBlocks) {
  const std::string text =
      "echotosslog D:\\MAX\\ECHOTOSS.LOG\r\n"
      "findarea Files\r\n"
      "  basename msg/find\r\n"
      "  echotag FILEFIND\r\n"
      "  address 2:280/1\r\n"
      "end\r\n"
      "findarea Other\r\n"
      "  basename msg/other\r\n"
      "  echotag FILE FIND\r\n"  // 9: a tag with a blank
      "  address 2:280/1\r\n"
      "end\r\n"
      "findarea Plain\r\n"
      "  basename msg/plain\r\n"
      "  address 2:280/1\r\n"
      "end\r\n"
      "newfilesarea\r\n"
      "  basename msg/new\r\n"
      "  EchoTag NEWFILES\r\n"
      "  address 2:280/1\r\n"
      "end\r\n";
  Config c;
  test::RecordingReporter reporter;
  std::vector<ConfigRemark> remarks;
  ASSERT_EQ(ReadControlText(test::RealFiles(), text, c, reporter, [] { return 1700000000; }, &remarks), ConfigStatus::kOk);
  EXPECT_EQ(c.echotosslog, "D:\\MAX\\ECHOTOSS.LOG");
  ASSERT_EQ(c.findareas.size(), 3u);  // in the reverse of the file's order
  EXPECT_EQ(c.findareas[2].echotag, "FILEFIND");
  EXPECT_EQ(c.findareas[1].echotag, "FILE");
  EXPECT_EQ(c.findareas[0].echotag, "");
  ASSERT_EQ(c.newfilesareas.size(), 1u);
  EXPECT_EQ(c.newfilesareas[0].echotag, "NEWFILES");
  ASSERT_EQ(remarks.size(), 1u);
  EXPECT_EQ(remarks[0].line, 9);
  EXPECT_EQ(remarks[0].text, "echotag is one word: 'FILE FIND' is read as 'FILE'");
}

TEST(EchoKeywords, APlainControlFileHasNoExportList) {
  Config c;
  test::RecordingReporter reporter;
  ASSERT_EQ(ReadControlText(test::RealFiles(), "findarea Files\r\nbasename msg/find\r\naddress 2:280/1\r\nend\r\n", c, reporter,
                            [] { return 1700000000; }),
            ConfigStatus::kOk);
  EXPECT_TRUE(c.echotosslog.empty());
  EXPECT_TRUE(c.findareas.at(0).echotag.empty());
}

}  // namespace
}  // namespace kelto
