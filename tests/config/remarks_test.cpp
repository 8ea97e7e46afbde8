// What the control file reader notes for `kelto --check` (lines no keyword
// takes, blocks without end or address, unknown groups) and the `drive`
// lines with their warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/controlfile.h"
#include "support/recording_reporter.h"
#include "support/faulty_fs.h"
#include "support/scenario.h"

namespace kelto {
namespace {

struct Read {
  Config c;
  ConfigStatus status;
  std::vector<ConfigRemark> remarks;
  test::RecordingReporter reporter;

  explicit Read(const std::string& text) {
    status = ReadControlText(test::RealFiles(), text, c, reporter, [] { return 1700000000; }, &remarks);
  }
  std::vector<std::string> Remarks() const {
    std::vector<std::string> out;
    for (const ConfigRemark& r : remarks) out.push_back(std::to_string(r.line) + ": " + r.text);
    return out;
  }
};

TEST(ControlFileRemarks, LinesNoKeywordTakesAndBlocksAsAWhole) {
  Read r(
      "; a comment\r\n"
      "\r\n"
      "   # another\r\n"
      "FindAera Files\r\n"            // 4: misspelt, so its block lines are top-level lines
      "  basename msg/find\r\n"       // 5
      "end\r\n"                       // 6
      "Adress 2:280/1\r\n"            // 7
      "group net *\r\n"               // 8
      "findarea Files\r\n"            // 9
      "  basename msg/find2\r\n"
      "  origin inside a block\r\n"   // 11: a top-level keyword in a block
      "  group nosuch\r\n"            // 12
      "  address 2:280/1\r\n"
      "end\r\n"
      "newfilesarea\r\n"              // 15: neither address nor end
      "  basename msg/new\r\n"
      "  minfils 3\r\n");             // 17
  ASSERT_EQ(r.status, ConfigStatus::kOk);
  std::vector<std::string> want = {
      "4: no keyword of the top level takes this line: FindAera Files",
      "5: no keyword of the top level takes this line:   basename msg/find",
      "6: no keyword of the top level takes this line: end",
      "7: no keyword of the top level takes this line: Adress 2:280/1",
      "11: no keyword of a findarea block takes this line:   origin inside a block",
      "12: unknown group 'nosuch'",
      "17: no keyword of a newfilesarea block takes this line:   minfils 3",
      "15: newfilesarea block has no end line",
      "15: newfilesarea block has no address line",
  };
  EXPECT_EQ(r.Remarks(), want);
  // Only the unknown group is printed and logged by a run: a configuration
  // error.
  EXPECT_EQ(r.reporter.console, test::Cp437("■ Unknown group 'nosuch' in findarea definition\n"));
  EXPECT_EQ(r.reporter.log, std::vector<std::string>{"! Unknown group 'nosuch' in findarea definition"});
}

// A block without `end` takes in the blocks after it: named with its line
// and the line of the first block it took in, and where it stopped.
TEST(ControlFileRemarks, ABlockWithoutEndNamesTheBlockItTakesIn) {
  struct Case {
    const char* text;
    std::vector<std::string> remarks;
  } cases[] = {
      {"findarea A\n basename a\n address 2:280/1\n"              // 1-3
       "newfilesarea\n basename n\n address 2:280/1\n"            // 4-6
       "findarea B\n basename b\n address 2:280/1\n",             // 7-9
       {"1: findarea block has no end line: it takes in the newfilesarea block of line 4 and every line after it"}},
      {"newfilesarea\n basename n\n address 2:280/1\n"            // 1-3
       "findarea B\n basename b\n address 2:280/1\nend\n",       // 4-7
       {"1: newfilesarea block has no end line: it takes in the findarea block of line 4 up to the end line 7"}},
      {"findarea A\n basename a\n address 2:280/1\n", {"1: findarea block has no end line"}},
      {"findarea A\n basename a\n replyatype squish\n replyarea r/reply\n replyatype msg\n address 2:280/1\nend\n",
       {"3: replyatype above replyarea has no effect; put it below replyarea"}},
      {"findarea A\n basename a\n replyarea r/reply\n replyatype squish\n address 2:280/1\nend\n", {}},
  };
  for (const Case& c : cases) {
    Read r(c.text);
    EXPECT_EQ(r.Remarks(), c.remarks) << c.text;
  }
}

TEST(ControlFileRemarks, LongLinesKeepTheirLineNumber) {
  Read r(std::string(600, 'x') + "\nbogus\n");
  std::vector<std::string> got = r.Remarks();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].substr(0, 3), "1: ");
  EXPECT_EQ(got[1].substr(0, 3), "1: ");
  EXPECT_EQ(got[2], "2: no keyword of the top level takes this line: bogus");
}

TEST(ControlFileDrives, MapsAndWarns) {
  test::TempDir dir;
  dir.Mkdir("c");
  dir.Mkdir("d");
  const std::string c = dir / "c", d = dir / "d";
  Read r("drive C: " + c + "\n"                   // 1
         "drive\n"                                // 2
         "drive 1: " + c + "\n"                   // 3
         "drive E:\n"                             // 4
         "drive F: " + dir / "missing" + "\n"     // 5
         "Drive c: " + d + " ; comment\n"         // 6: the last wins
         "driveway\n");                           // 7: the keyword runs on
  ASSERT_EQ(r.status, ConfigStatus::kOk);
  ASSERT_NE(r.c.drives.Find('C'), nullptr);
  EXPECT_EQ(*r.c.drives.Find('C'), d);
  EXPECT_EQ(r.c.drives.Find('E'), nullptr);
  EXPECT_EQ(r.c.drives.Find('F'), nullptr);  // maps nothing, and its paths count as absent
  ASSERT_NE(r.c.drives.FindAbsent('F'), nullptr);
  EXPECT_EQ(*r.c.drives.FindAbsent('F'), dir / "missing");
  std::vector<std::string> texts = {
      "Drive line 2 names no drive letter; ignored",
      "Drive line 3 names no drive letter A-Z; ignored",
      "Drive line 4 names no directory; ignored",
      "drive F: is mapped to " + dir / "missing" + ", which is not there",
      "Drive line 6 maps C: again: " + d + " replaces " + c,
      "Drive line 7 names no drive letter; ignored",
  };
  std::string console;
  std::vector<std::string> log;
  for (const std::string& t : texts) {
    console += test::Cp437("■ Warning : ") + t + "\n";
    log.push_back("! " + t);
  }
  EXPECT_EQ(r.reporter.console, console);
  EXPECT_EQ(r.reporter.log, log);
  ASSERT_EQ(r.remarks.size(), texts.size());
  EXPECT_EQ(r.remarks[4].line, 6);
}

// A drive's directory is looked at through the file system the reader is
// handed: one it cannot find is not there, whatever is on the disk.
TEST(ControlFileDrives, TheDirectoryIsLookedAtThroughTheFileSystem) {
  test::TempDir dir;
  dir.Mkdir("cdrom");
  const std::string cdrom = dir / "cdrom";
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kLookUp, "/cdrom", ENOENT);
  Config c;
  test::RecordingReporter reporter;
  ASSERT_EQ(ReadControlText(faulty, "drive G: " + cdrom + "\r\n", c, reporter), ConfigStatus::kOk);
  EXPECT_EQ(c.drives.Find('G'), nullptr);
  ASSERT_NE(c.drives.FindAbsent('G'), nullptr);
  EXPECT_EQ(reporter.log, std::vector<std::string>{"! drive G: is mapped to " + cdrom + ", which is not there"});
  Read plain("drive G: " + cdrom + "\r\n");
  ASSERT_NE(plain.c.drives.Find('G'), nullptr);
  EXPECT_EQ(*plain.c.drives.Find('G'), cdrom);
}

}  // namespace
}  // namespace kelto
