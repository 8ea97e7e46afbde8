// The message text composer: the buffer limit, line wrapping, the reply and
// announcement texts, the header file and the origin line.
#include "finder/composer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "driver/log.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

struct FileSpec {
  std::string name;
  int32_t size;
  std::string description;
};

struct AreaSpec {
  std::string name;
  std::string description;
  std::vector<FileSpec> files;
  int32_t totalsize = 0;
};

ResultArea* BuildResults(const std::vector<AreaSpec>& specs) {
  ResultArea* head = nullptr;
  ResultArea** tail = &head;
  for (const auto& a : specs) {
    ResultArea* area = NewResultArea();
    CopyField(area->name, sizeof area->name, a.name);
    CopyField(area->description, sizeof area->description, a.description);
    area->totalsize = a.totalsize;
    ResultFile** ftail = &area->files;
    for (const auto& f : a.files) {
      ResultFile* file = NewResultFile();
      CopyField(file->name, sizeof file->name, f.name);
      CopyField(file->description, sizeof file->description, f.description);
      file->size = f.size;
      *ftail = file;
      ftail = &file->next;
    }
    *tail = area;
    tail = &area->next;
  }
  return head;
}

class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(settings);
    CopyField(settings.origin, sizeof settings.origin, "Keltora BBS");
    findArea.address = {2, 280, 5555, 0};
    newFilesArea.address = {2, 280, 5555, 7};
    buf.assign(kMessageBufferSize + 64, '\x55');  // guard bytes after the buffer
  }
  void TearDown() override { SetDefaults(settings); }

  std::string Reply(const std::vector<AreaSpec>& areas, const char* query, int16_t count) {
    uint16_t length = 0xFFFF;
    ComposeMessage(BuildResults(areas), buf.data(), &length, query, count, &findArea, nullptr, 0);
    EXPECT_EQ(length, strlen(buf.data()));
    return std::string(buf.data(), length);
  }

  FindArea findArea;
  NewFilesArea newFilesArea;
  std::string buf;
};

TEST(AppendText, AppendsWhatFitsAndDropsWholePiecesThatDoNot) {
  std::string buf(kMessageBufferSize + 8, 'G');
  char* start = buf.data();
  char* cursor = start;
  std::string big(kMessageBufferSize - 10, 'x');
  AppendText(start, &cursor, big.c_str());
  EXPECT_EQ(cursor - start, kMessageBufferSize - 10);
  AppendText(start, &cursor, "0123456789");  // needs 11 bytes with its NUL: dropped
  EXPECT_EQ(cursor - start, kMessageBufferSize - 10);
  EXPECT_EQ(start[kMessageBufferSize - 10], '\0');
  AppendText(start, &cursor, "012345678");  // exactly fills the buffer with its NUL
  EXPECT_EQ(cursor - start, kMessageBufferSize - 1);
  EXPECT_EQ(start[kMessageBufferSize - 1], '\0');
  AppendText(start, &cursor, "a");
  AppendText(start, &cursor, "");
  EXPECT_EQ(cursor - start, kMessageBufferSize - 1);
  EXPECT_EQ(buf.substr(kMessageBufferSize), std::string(8, 'G'));
}

TEST(SplitAtBlank, CutsAfterTheHighestBlankWithinReach) {
  struct Case {
    const char* what;
    std::string line;
    int column;
    std::string cut;
    std::string rest;
  } cases[] = {
      {"not longer than the column", std::string(77, 'a'), 77, std::string(77, 'a'), ""},
      {"blank at 70", std::string(70, 'a') + " bcdefg\r", 77, std::string(70, 'a') + " ",
       "bcdefg\r"},
      {"highest of two blanks", std::string(67, 'a') + " bb cccccccccccc", 77,
       std::string(67, 'a') + " bb ", "cccccccccccc"},
      {"tab at 66 (column - 11)", std::string(66, 'a') + "\t" + std::string(20, 'b'), 77,
       std::string(66, 'a') + "\t", std::string(20, 'b')},
      {"blank at 65 does not serve", std::string(65, 'a') + " " + std::string(20, 'b'), 77,
       std::string(65, 'a') + " " + std::string(12, 'b'), std::string(8, 'b')},
      {"no blank: after the column", std::string(90, 'z'), 77, std::string(78, 'z'),
       std::string(12, 'z')},
      {"blank at the column", std::string(77, 'a') + " xy", 77, std::string(77, 'a') + " ", "xy"},
      {"small column", "ab cd", 2, "ab ", "cd"},
  };
  for (const auto& c : cases) {
    char line[512];
    char rest[512] = "garbage";
    snprintf(line, sizeof line, "%s", c.line.c_str());
    SplitAtBlank(line, c.column, rest);
    EXPECT_EQ(std::string(line), c.cut) << c.what;
    EXPECT_EQ(std::string(rest), c.rest) << c.what;
  }
}

TEST_F(ComposerTest, ReplyListsAreasAndFilesAndEndsWithTheOriginLine) {
  std::string text = Reply({{"UTIL", "Utilities", {{"UTIL.ZIP", 1234, "Disk tools"}, {"U2.ARJ", 7, ""}}},
                            {"GAMES", "Games for DOS", {{"CHESS.ZIP", 99999999, "Chess"}}}},
                           "util chess", 3);
  const std::string rule(78, '-');
  EXPECT_EQ(text,
            "Your request, 'util chess' matches the following 3 files/descriptions in our "
            "filebase.\r\r"
            "\rArea UTIL : Utilities\r" + rule + "\r"
            "UTIL.ZIP          1234 Disk tools\r"
            "U2.ARJ               7 \r"
            "\rArea GAMES : Games for DOS\r" + rule + "\r"
            "CHESS.ZIP     99999999 Chess\r"
            "\rThank you for using the Keltora File Finder.\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555)\r");
}

TEST_F(ComposerTest, ReplyAtMaxfindsSaysTheSearchWasStopped) {
  settings.maxfinds = 2;
  std::string text = Reply({{"A", "a", {{"X.ZIP", 1, "x"}, {"Y.ZIP", 1, "y"}}}}, "x", 2);
  EXPECT_NE(text.find("\r\rThe search was stopped after 2 files, there are probably more "
                      "available.\r\rThank you"),
            std::string::npos)
      << text;
  text = Reply({{"A", "a", {{"X.ZIP", 1, "x"}}}}, "x", 1);
  EXPECT_EQ(text.find("stopped"), std::string::npos);
}

TEST_F(ComposerTest, AnnouncementHasAreaTotalsAndAPointOrigin) {
  uint16_t length = 0;
  ComposeMessage(BuildResults({{"NEW", "New uploads", {{"A.ZIP", 10, "first"}}, 10}}), buf.data(),
                 &length, nullptr, 1, nullptr, &newFilesArea, 10);
  const std::string rule(78, '-');
  EXPECT_EQ(std::string(buf.data(), length),
            "The following 1 new files where found on the BBS : \r"
            "\rArea NEW : New uploads\r" + rule + "\r"
            "A.ZIP               10 first\r" + rule + "\r"
            "Total size of new files in this area : 10\r"
            "\r\rTotal size of all new files : 10 bytes.\r\r"
            "This newfiles report was created with :\r\r"
            "The Keltora File Finder. (The only NewFileAnnouncer where you can\r"
            "configure the minimum number of files for an announcement!)\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555.7)\r");
}

TEST_F(ComposerTest, AnnouncementNeverSaysTheSearchWasStopped) {
  settings.maxfinds = 1;
  uint16_t length = 0;
  ComposeMessage(BuildResults({{"NEW", "n", {{"A.ZIP", 10, "a"}, {"B.ZIP", 1, "b"}}}}), buf.data(),
                 &length, nullptr, 2, nullptr, &newFilesArea, 11);
  EXPECT_EQ(std::string(buf.data(), length).find("stopped"), std::string::npos);
}

// The file line "%-13s %8ld %s\r" is 23 characters before its description.
TEST_F(ComposerTest, FileLinesWrapAtColumn77) {
  const std::string indent(23, ' ');
  struct Case {
    const char* what;
    std::string description;
    std::string lines;  // the file's lines as they appear in the text
  } cases[] = {
      {"77 with its \\r: unwrapped", std::string(53, 'd'),
       "F.ZIP                1 " + std::string(53, 'd') + "\r"},
      {"78 with a blank at 70: cut there", std::string(47, 'd') + " efghij",
       "F.ZIP                1 " + std::string(47, 'd') + " \r" + indent + "efghij\r"},
      {"78 without a blank: kept whole", std::string(54, 'd'),
       "F.ZIP                1 " + std::string(54, 'd') + "\r"},
      {"no blank in 66..77: cut after 77", std::string(60, 'd'),
       "F.ZIP                1 " + std::string(55, 'd') + "\r" + indent + std::string(5, 'd') +
           "\r"},
      {"blank at 65 does not serve", std::string(42, 'd') + " " + std::string(20, 'e'),
       "F.ZIP                1 " + std::string(42, 'd') + " " + std::string(12, 'e') + "\r" +
           indent + std::string(8, 'e') + "\r"},
      {"three lines", std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(50, 'c'),
       "F.ZIP                1 " + std::string(50, 'a') + " \r" + indent + std::string(50, 'b') +
           " \r" + indent + std::string(50, 'c') + "\r"},
  };
  for (const auto& c : cases) {
    std::string text = Reply({{"A", "a", {{"F.ZIP", 1, c.description}}}}, "f", 1);
    const std::string start = std::string(78, '-') + "\r";
    size_t from = text.find(start) + start.size();
    size_t to = text.find("\rThank you");
    ASSERT_NE(to, std::string::npos) << c.what;
    EXPECT_EQ(text.substr(from, to - from), c.lines) << c.what;
  }
}

TEST_F(ComposerTest, AnOverflowingReplyKeepsWholeLinesOnlyAndNeverWritesPastTheBuffer) {
  AreaSpec area{"MANY", "Lots of files", {}};
  for (int i = 0; i < 1000; ++i) {
    area.files.push_back({"FILE" + std::to_string(i) + ".ZIP", i + 1, "A file description"});
  }
  settings.maxfinds = 1000;
  std::string text = Reply({area}, "file", 1000);
  EXPECT_LT(text.size(), static_cast<size_t>(kMessageBufferSize));
  EXPECT_GT(text.size(), static_cast<size_t>(kMessageBufferSize - 50));
  EXPECT_EQ(buf.substr(kMessageBufferSize), std::string(64, '\x55'));
  // The text ends with a whole file line.
  ASSERT_EQ(text.back(), '\r');
  size_t lineStart = text.rfind('\r', text.size() - 2) + 1;
  EXPECT_EQ(text.compare(lineStart, 4, "FILE"), 0);
  EXPECT_EQ(text.compare(text.size() - 19, 19, "A file description\r"), 0);
}

// File lines of 77 bytes fill the buffer so that exactly the origin line's
// bytes and its NUL remain: the file line after them and the longer closing
// line are dropped, the origin line still goes in and fills the buffer.
TEST_F(ComposerTest, AnOverflowingReplyStillGetsItsOriginLineWhenItFits) {
  settings.origin[0] = '\0';
  settings.maxfinds = 32767;
  const std::string origin = "--- KeltFind 0.98\r * Origin:  (2:280/5555)\r";
  const std::string intro =
      "Your request, 'f' matches the following 300 files/descriptions in our filebase.\r\r";
  const int base = static_cast<int>(intro.size()) + 12 + 79;  // intro, area line, rule
  const int room = kMessageBufferSize - 1 - static_cast<int>(origin.size()) - base;
  const int lines = (room + 76) / 77;
  int shorter = lines * 77 - room;  // bytes to take off the first lines
  AreaSpec area{"A", "a", {}};
  for (int i = 0; i < 300; ++i) {
    int cut = shorter < 53 ? shorter : 53;
    shorter -= cut;
    area.files.push_back({"F.ZIP", 1, std::string(53 - cut, 'd')});
  }
  std::string text = Reply({area}, "f", 300);
  ASSERT_EQ(text.size(), static_cast<size_t>(kMessageBufferSize - 1));
  EXPECT_EQ(text.substr(text.size() - origin.size()), origin);
  EXPECT_EQ(text.find("Thank you"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - origin.size() - 54, 54), std::string(53, 'd') + "\r");
}

TEST_F(ComposerTest, HeaderFileLinesComeFirstWithTheirLineEndsTurnedIntoCr) {
  TempDir dir;
  dir.Write("Header.Txt", "Welcome to Keltora\r\nDOS line\nlast line without end");
  CopyField(settings.headerfile, sizeof settings.headerfile, dir / "HEADER.TXT");
  std::string text = Reply({{"A", "a", {{"F.ZIP", 1, "f"}}}}, "f", 1);
  EXPECT_EQ(text.rfind("Welcome to Keltora\rDOS line\rlast line without end\r"
                       "Your request, 'f' matches",
                       0),
            0u)
      << text;
}

// A header file that is missing, or a directory or FIFO where it should be
// (which give no line, or could hold the run), is reported.
TEST_F(ComposerTest, AHeaderFileThatCannotBeOpenedIsReportedAndTheMessageComposedWithoutIt) {
  for (const char* what : {"missing", "directory", "fifo"}) {
    TempDir dir;
    if (std::string(what) == "directory") dir.Mkdir("HEADER.TXT");
    if (std::string(what) == "fifo") {
      ASSERT_EQ(mkfifo((dir / "HEADER.TXT").c_str(), 0600), 0);
    }
    ASSERT_TRUE(OpenLog((dir / "KELTO.LOG").c_str()));
    CopyField(settings.headerfile, sizeof settings.headerfile, dir / "HEADER.TXT");
    testing::internal::CaptureStdout();
    std::string text = Reply({{"A", "a", {{"F.ZIP", 1, "f"}}}}, "f", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Cp437("■ Error opening headerfile\n")) << what;
    CloseLog();
    EXPECT_EQ(text.rfind("Your request, 'f'", 0), 0u) << what;
    auto lines = LogLines(dir.Read("KELTO.LOG"));
    ASSERT_EQ(lines.size(), 1u) << what;
    EXPECT_TRUE(IsLogLine(lines[0], '!', "Error opening headerfile")) << lines[0];
  }
}

TEST_F(ComposerTest, FreeResultsReleasesAListAndAcceptsNull) {
  FreeResults(nullptr);
  FreeResults(BuildResults({{"A", "a", {{"F.ZIP", 1, "f"}}}, {"B", "b", {}}}));
}

}  // namespace
}  // namespace kelto::test
