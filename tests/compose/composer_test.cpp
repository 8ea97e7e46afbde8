// The message texts: the size limit, line wrapping, the reply and
// announcement texts, the header file and the origin line.
#include "compose/message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/linecut.h"
#include "support/recording_reporter.h"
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
  // Results are built from these in the order given, and the expected texts rely on that order.
  std::vector<FileSpec> files;
  // Last and with a default, so that the reply tests can leave it out.
  int32_t totalsize = 0;
};

Results BuildResults(const std::vector<AreaSpec>& specs) {
  Results results;
  for (const auto& a : specs) {
    ResultArea area = MakeResultArea(a.name, a.description);
    // The total is taken as given, not added up from the files: a test that expects an area total
    // must state it in the spec.
    area.totalsize = a.totalsize;
    for (const auto& f : a.files) area.files.push_back(MakeResultFile(f.name, f.description, f.size));
    results.push_back(std::move(area));
  }
  return results;
}

// With its "\r" the rule takes 79 bytes, a number the test of the exact limit counts on.
const std::string kRule(78, '-');

// The count is handed on as it is and not checked against the areas, so a test may state any
// number for the opening sentence. The result is the list of message parts, which Reply() narrows
// to one.
std::vector<std::string> ReplyParts(const std::vector<AreaSpec>& areas, const std::string& query, int16_t count,
                                    bool stopped = false, const std::string& origin = "Keltora BBS",
                                    HeaderLines header = {}, Charset charset = Charset::kCp437) {
  ReplyText r;
  r.header = std::move(header);
  r.query = query;
  r.files = count;
  r.stopped = stopped;
  r.areas = BuildResults(areas);
  // The address is zone, net, node and point. A point of 0 is left out of the origin line, which
  // reads 2:280/5555.
  r.origin = {origin, {2, 280, 5555, 0}};
  return ComposeReply(r, charset);
}

// The text of a reply that fits in one message.
std::string Reply(const std::vector<AreaSpec>& areas, const std::string& query, int16_t count,
                  bool stopped = false, const std::string& origin = "Keltora BBS", HeaderLines header = {}) {
  std::vector<std::string> parts = ReplyParts(areas, query, count, stopped, origin, std::move(header));
  // EXPECT and not ASSERT, as ASSERT needs a function that returns void. The next line therefore
  // has to cope with an empty list itself.
  EXPECT_EQ(parts.size(), 1u);
  return parts.empty() ? "" : parts[0];
}

std::string Announcement(const std::vector<AreaSpec>& areas, int16_t count, int32_t totalsize) {
  AnnouncementText a;
  a.files = count;
  a.totalsize = totalsize;
  a.areas = BuildResults(areas);
  // Point 7, so that the origin line must end in 2:280/5555.7, where the replies have no point.
  a.origin = {"Keltora BBS", {2, 280, 5555, 7}};
  std::vector<std::string> parts = ComposeAnnouncement(a);
  EXPECT_EQ(parts.size(), 1u);
  return parts.empty() ? "" : parts[0];
}

TEST(SplitAtBlank, CutsAfterTheHighestBlankWithinReach) {
  // A line longer than the column is cut after the highest blank or tab at positions column - 11
  // to column, counted from 0; for column 77 that is 66 to 77. Without one there, column + 1
  // characters are kept: 90 z become 78 and 12. For a small column the range begins at position 0.
  struct Case {
    const char* what;
    std::string line;
    size_t column;
    std::string cut;
    std::string rest;
  } cases[] = {
      {"not longer than the column", std::string(77, 'a'), 77, std::string(77, 'a'), ""},
      {"blank at 70", std::string(70, 'a') + " bcdefg\r", 77, std::string(70, 'a') + " ", "bcdefg\r"},
      {"highest of two blanks", std::string(67, 'a') + " bb cccccccccccc", 77, std::string(67, 'a') + " bb ",
       "cccccccccccc"},
      {"tab at 66 (column - 11)", std::string(66, 'a') + "\t" + std::string(20, 'b'), 77,
       std::string(66, 'a') + "\t", std::string(20, 'b')},
      {"blank at 65 does not serve", std::string(65, 'a') + " " + std::string(20, 'b'), 77,
       std::string(65, 'a') + " " + std::string(12, 'b'), std::string(8, 'b')},
      {"no blank: after the column", std::string(90, 'z'), 77, std::string(78, 'z'), std::string(12, 'z')},
      {"blank at the column", std::string(77, 'a') + " xy", 77, std::string(77, 'a') + " ", "xy"},
      {"small column", "ab cd", 2, "ab ", "cd"},
      {"blank at position 0 within reach", " bcdef", 2, " ", "bcdef"},
  };
  for (const auto& c : cases) {
    // In each case the two pieces joined give the line again: the blank stays at the end of the
    // kept piece and is not dropped.
    LineCut cut = SplitAtBlank(c.line, c.column);
    EXPECT_EQ(std::string(cut.kept), c.cut) << c.what;
    EXPECT_EQ(std::string(cut.rest), c.rest) << c.what;
  }
}

TEST(ResultNodes, TextsAreCutAtANulAndToTheirColumns) {
  // An area name keeps 8 characters and its description 254.
  ResultArea area = MakeResultArea("LONGAREANAME", std::string(300, 'd'));
  EXPECT_EQ(area.name, "LONGAREA");
  EXPECT_EQ(area.description, std::string(254, 'd'));
  // The length 5 is passed because the constructor would otherwise stop at the NUL itself, and the
  // cut under test would have nothing to do. The name is cut by count alone to 12 characters,
  // which costs this one its extension.
  ResultFile file = MakeResultFile("AVERYLONGNAME.ZIP", std::string("ab\0cd", 5), 7);
  EXPECT_EQ(file.name, "AVERYLONGNAM");
  EXPECT_EQ(file.description, "ab");
  EXPECT_EQ(file.size, 7);
}

TEST(Compose, ReplyListsAreasAndFilesAndEndsWithTheOriginLine) {
  std::string text = Reply({{"UTIL", "Utilities", {{"UTIL.ZIP", 1234, "Disk tools"}, {"U2.ARJ", 7, ""}}},
                            {"GAMES", "Games for DOS", {{"CHESS.ZIP", 99999999, "Chess"}}}},
                           "util chess", 3);
  // A file line is the name padded to 13, a blank, the size right-aligned in 8, a blank and the
  // description. 99999999 fills the size column exactly, and an empty description leaves the blank
  // before the "\r".
  EXPECT_EQ(text,
            "Your request, 'util chess' matches the following 3 files/descriptions in our "
            "filebase.\r\r"
            "\rArea UTIL : Utilities\r" + kRule + "\r"
            "UTIL.ZIP          1234 Disk tools\r"
            "U2.ARJ               7 \r"
            "\rArea GAMES : Games for DOS\r" + kRule + "\r"
            "CHESS.ZIP     99999999 Chess\r"
            "\rThank you for using the Keltora File Finder.\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555)\r");
}

TEST(Compose, AStoppedSearchSaysSo) {
  std::string text = Reply({{"A", "a", {{"X.ZIP", 1, "x"}, {"Y.ZIP", 1, "y"}}}}, "x", 2, true);
  EXPECT_NE(text.find("\r\rThe search was stopped after 2 files, there are probably more "
                      "available.\r\rThank you"),
            std::string::npos)
      << text;
  // The same call without the flag: the word must not occur anywhere in the text.
  text = Reply({{"A", "a", {{"X.ZIP", 1, "x"}}}}, "x", 1, false);
  EXPECT_EQ(text.find("stopped"), std::string::npos);
}

TEST(Compose, AnnouncementHasAreaTotalsAndAPointOrigin) {
  // Unlike a reply, an announcement closes each area with a second rule and the area's total, then
  // gives the total of all areas. Both numbers are the ones passed in.
  EXPECT_EQ(Announcement({{"NEW", "New uploads", {{"A.ZIP", 10, "first"}}, 10}}, 1, 10),
            "The following 1 new files where found on the BBS : \r"
            "\rArea NEW : New uploads\r" + kRule + "\r"
            "A.ZIP               10 first\r" + kRule + "\r"
            "Total size of new files in this area : 10\r"
            "\r\rTotal size of all new files : 10 bytes.\r\r"
            "This newfiles report was created with :\r\r"
            "The Keltora File Finder. (The only NewFileAnnouncer where you can\r"
            "configure the minimum number of files for an announcement!)\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555.7)\r");
}

TEST(Compose, AnAreaWithoutFilesGetsItsHeadingAndRuleOnly) {
  // An area without files is not skipped, and the area after it still begins with its own empty
  // line.
  EXPECT_EQ(Reply({{"A", "first", {}}, {"B", "second", {{"F.ZIP", 1, "f"}}}}, "f", 1),
            "Your request, 'f' matches the following 1 files/descriptions in our filebase.\r\r"
            "\rArea A : first\r" + kRule + "\r"
            "\rArea B : second\r" + kRule + "\r"
            "F.ZIP                1 f\r"
            "\rThank you for using the Keltora File Finder.\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555)\r");
}

TEST(Compose, TheControlLineAndTheNamesCarryTheVersion) {
  // The control line begins with the byte 0x01. The escape ends before the P because P is no hex
  // digit; a letter from A to F there would be read as part of it.
  EXPECT_EQ(PidControlLine(), "\x01PID: KeltFind 0.98");
  EXPECT_EQ(TearName(), "KeltFind 0.98");
  EXPECT_EQ(FinderName(), "Keltora File Finder 0.98");
}

// The file line "%-13s %8ld %s\r" is 23 characters before its description.
TEST(Compose, FileLinesWrapAtColumn77) {
  // A continuation line is indented to the description column, and the indent counts towards its
  // width. In the case of three lines the second is 23 blanks and 50 b, so its blank stands at
  // position 73, within 66 to 77, and it is cut there again.
  const std::string indent(23, ' ');
  // The "\r" counts as a character of the line. 53 d give 23 + 53 + 1 = 77, which is not cut. 54 d
  // give 78, which is over the column, but without a blank 78 characters are kept, so nothing is
  // left for a second line. 60 d give 84: 78 are kept, 55 of them d, and 5 d move down.
  struct Case {
    const char* what;
    std::string description;
    std::string lines;  // the file's lines as they appear in the text
  } cases[] = {
      {"77 with its \\r: unwrapped", std::string(53, 'd'), "F.ZIP                1 " + std::string(53, 'd') + "\r"},
      {"78 with a blank at 70: cut there", std::string(47, 'd') + " efghij",
       "F.ZIP                1 " + std::string(47, 'd') + " \r" + indent + "efghij\r"},
      {"78 without a blank: kept whole", std::string(54, 'd'),
       "F.ZIP                1 " + std::string(54, 'd') + "\r"},
      {"no blank in 66..77: cut after 77", std::string(60, 'd'),
       "F.ZIP                1 " + std::string(55, 'd') + "\r" + indent + std::string(5, 'd') + "\r"},
      {"blank at 65 does not serve", std::string(42, 'd') + " " + std::string(20, 'e'),
       "F.ZIP                1 " + std::string(42, 'd') + " " + std::string(12, 'e') + "\r" + indent +
           std::string(8, 'e') + "\r"},
      {"three lines", std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(50, 'c'),
       "F.ZIP                1 " + std::string(50, 'a') + " \r" + indent + std::string(50, 'b') + " \r" + indent +
           std::string(50, 'c') + "\r"},
  };
  for (const auto& c : cases) {
    std::string text = Reply({{"A", "a", {{"F.ZIP", 1, c.description}}}}, "f", 1);
    const std::string start = kRule + "\r";
    // The slice runs from the end of the rule to the "\r" that makes the empty line before the
    // closing, so the last file line keeps its own "\r".
    size_t from = text.find(start) + start.size();
    size_t to = text.find("\rThank you");
    ASSERT_NE(to, std::string::npos) << c.what;
    EXPECT_EQ(text.substr(from, to - from), c.lines) << c.what;
  }
}

// A reply too long for one message goes out in parts: each within the
// limit with its NUL, cut between file entries, every file once, each part
// closed by the origin line, the closing text in the last part only, and the
// parts after the first beginning with the heading of the area they continue.
TEST(Compose, AnOverflowingReplyIsSplitIntoParts) {
  AreaSpec area{"MANY", "Lots of files", {}};
  for (int i = 0; i < 1000; ++i) {
    // Numbered names and sizes make each entry unique, so a lost, doubled or misplaced one can be
    // told. A line is 23 + 18 + 1 = 42 bytes, too short to wrap, which makes 42000 bytes of file
    // lines.
    area.files.push_back({"FILE" + std::to_string(i) + ".ZIP", i + 1, "A file description"});
  }
  std::vector<std::string> parts = ReplyParts({area}, "file", 1000, true);
  ASSERT_EQ(parts.size(), 3u);
  const std::string heading = "\rArea MANY : Lots of files\r" + kRule + "\r";
  const std::string origin = "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555)\r";
  std::string files;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& p = parts[k];
    // The 1 is for the NUL that has to fit within the limit too.
    EXPECT_LE(p.size() + 1, kMessageTextLimit) << k;
    EXPECT_EQ(p.substr(p.size() - origin.size()), origin) << k;
    // This compares two truths: the last part must have the closing text, and the others must not.
    EXPECT_EQ(p.find("Thank you") != std::string::npos, k == parts.size() - 1) << k;
    // The first part has the opening sentence before its heading; a later one must begin with the
    // heading at position 0.
    size_t from = k == 0 ? p.find(heading) : 0;
    ASSERT_EQ(p.compare(from, heading.size(), heading), 0) << k;
    // The file lines end where the next text begins: in the last part the note that the search was
    // stopped, in the others the origin line.
    size_t end = p.find(k == parts.size() - 1 ? "\r\rThe search was stopped" : origin);
    files += p.substr(from + heading.size(), end - from - heading.size());
  }
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    char line[80];
    // The expected list is built with the file line's own format, apart from the composer.
    // Comparing the joined slices with it as a whole also shows an entry cut in two or out of
    // order.
    std::snprintf(line, sizeof line, "%-13s %8d A file description\r", ("FILE" + std::to_string(i) + ".ZIP").c_str(),
                  i + 1);
    expected += line;
  }
  EXPECT_EQ(files, expected);
  // rfind from position 0 tests for a prefix. The opening sentence gives the count of the whole
  // reply, not that of its first part.
  EXPECT_EQ(parts[0].rfind("Your request, 'file' matches the following 1000 files", 0), 0u);
}

// File lines of 77 bytes fill the text up to the limit exactly: it is one
// message; one byte more makes two.
TEST(Compose, ATextOfExactlyTheLimitIsOneMessage) {
  // These three texts must match the composer's byte for byte, as the room for file lines is
  // worked out from their lengths. The empty origin name leaves two blanks after "Origin:", and
  // the query 'f' and the count 300 must agree with the call below.
  const std::string origin = "--- KeltFind 0.98\r * Origin:  (2:280/5555)\r";
  const std::string closing = "\rThank you for using the Keltora File Finder.\r\r";
  const std::string intro = "Your request, 'f' matches the following 300 files/descriptions in our filebase.\r\r";
  // The 12 is "\rArea A : a\r" and the 79 the rule of 78 with its "\r".
  const int base = static_cast<int>(intro.size()) + 12 + 79;  // intro, area line, rule
  // What is left for file lines once the NUL and the fixed texts are taken off the limit.
  const int room =
      static_cast<int>(kMessageTextLimit) - 1 - static_cast<int>(origin.size() + closing.size()) - base;
  for (int extra : {0, 1}) {
    const int lines = room / 25;  // "F.ZIP                1 " and one character and "\r"
    AreaSpec area{"A", "a", {}};
    int left = room + extra;
    for (int i = 0; i < lines; ++i) {
      // Each line takes 25 bytes, and the last one also takes the remainder of the division and
      // the extra byte. Its description is thus 1 + room % 25 + extra, at most 26 characters,
      // which makes a line of 50 bytes at most: it never wraps, and wrapping would upset the
      // count.
      int d = i == lines - 1 ? left - 24 : 1;
      area.files.push_back({"F.ZIP", 1, std::string(static_cast<size_t>(d), 'd')});
      left -= 24 + d;
    }
    // Guards the arithmetic above: the lines must use up the room to the byte, or the sizes below
    // would prove nothing.
    ASSERT_EQ(left, 0);
    std::vector<std::string> parts = ReplyParts({area}, "f", 300, false, "");
    ASSERT_EQ(parts.size(), extra == 0 ? 1u : 2u) << extra;
    if (extra == 0) {
      EXPECT_EQ(parts[0].size(), kMessageTextLimit - 1);
    }
    for (const std::string& p : parts) EXPECT_LT(p.size(), kMessageTextLimit);
  }
}

TEST(Compose, HeaderLinesComeFirst) {
  // Header lines bring their own "\r" and are put before the opening sentence as they are.
  std::string text = Reply({{"A", "a", {{"F.ZIP", 1, "f"}}}}, "f", 1, false, "Keltora BBS",
                           {"Welcome to Keltora\r", "DOS line\r"});
  EXPECT_EQ(text.rfind("Welcome to Keltora\rDOS line\rYour request, 'f' matches", 0), 0u) << text;
}

// A header line longer than a whole message goes into a part of its own,
// cut at the limit; the rest follows in the next part.
TEST(Compose, AHeaderLineLongerThanAMessageIsCutInAPartOfItsOwn) {
  std::vector<std::string> parts =
      ReplyParts({{"A", "a", {{"F.ZIP", 1, "f"}}}}, "f", 1, false, "Keltora BBS",
                 {std::string(kMessageTextLimit, 'h') + "\r", "short\r"});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_LT(parts[0].size(), kMessageTextLimit);
  // The cut has to come close to the limit, not at some much shorter length.
  EXPECT_GT(parts[0].size(), kMessageTextLimit - 200);
  // The 55 are the "\r" that ends the cut line, 18 bytes of "--- KeltFind 0.98\r" and 36 of the
  // origin line. Everything before them is h, so no other text shares this part.
  EXPECT_EQ(parts[0].find_first_not_of('h'), parts[0].size() - 55);  // "\r" and the origin lines
  // The second part begins with the next header line: the h that did not fit are not carried over
  // to its start.
  EXPECT_EQ(parts[1].rfind("short\rYour request, 'f'", 0), 0u) << parts[1].substr(0, 40);
}

TEST(Compose, PartSubjects) {
  const std::string full(kSubjectWidth, 's');
  struct Case {
    std::string subject;
    // Parts are numbered from 1.
    size_t number, count;
    std::string expected;
  } cases[] = {
      {"New Files Found", 1, 1, "New Files Found"},
      {"New Files Found", 1, 3, "New Files Found (1/3)"},
      {"New Files Found", 12, 12, "New Files Found (12/12)"},
      {full, 1, 1, full},
      {full, 2, 3, std::string(kSubjectWidth - 6, 's') + " (2/3)"},
      {full, 100, 100, std::string(kSubjectWidth - 10, 's') + " (100/100)"},
      {"", 1, 2, " (1/2)"},
  };
  for (const auto& c : cases) {
    std::string s = PartSubject(c.subject, c.number, c.count);
    EXPECT_EQ(s, c.expected);
    EXPECT_LE(s.size(), kSubjectWidth);
  }
}

// In UTF-8 the limit counts the bytes of the converted text.
TEST(Compose, AUtf8TextIsConvertedAndItsBytesCounted) {
  // The input is in code page 437: 0x82 is e acute, two bytes in UTF-8, and 0xC9 is a box-drawing
  // corner, three bytes.
  std::vector<std::string> parts = ReplyParts({{"A", "caf\x82", {{"F.ZIP", 1, "\xC9t\x82"}}}}, "f", 1, false,
                                              "Keltora BBS", {}, Charset::kUtf8);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_NE(parts[0].find("\rArea A : caf\xC3\xA9\r"), std::string::npos);
  EXPECT_NE(parts[0].find("F.ZIP                1 \xE2\x95\x94t\xC3\xA9\r"), std::string::npos);

  AreaSpec area{"A", "a", {}};
  // A line of 23 + 50 + 1 = 74 bytes in code page 437 has a description that doubles to 100 bytes
  // in UTF-8. So the same 200 files fit one message in the first and need two in the second; a
  // limit applied before the conversion would give one part for both.
  for (int i = 0; i < 200; ++i) area.files.push_back({"F.ZIP", 1, std::string(50, '\x82')});
  std::vector<std::string> cp = ReplyParts({area}, "f", 200, false);
  std::vector<std::string> utf = ReplyParts({area}, "f", 200, false, "Keltora BBS", {}, Charset::kUtf8);
  EXPECT_EQ(cp.size(), 1u);
  EXPECT_EQ(utf.size(), 2u);
  for (const std::string& p : utf) EXPECT_LT(p.size(), kMessageTextLimit);
}

class HeaderFileTest : public ::testing::Test {
 protected:
  // Reports go to the fixture's reporter, where the test can look at them after the call. Each
  // test gets a new fixture, so it starts with an empty directory and an empty reporter.
  HeaderLines Read(const std::string& headerfile) {
    Config config;
    config.headerfile = headerfile;
    return ReadHeaderLines(config, fs, reporter);
  }
  TempDir dir;
  PosixFileSystem fs;
  RecordingReporter reporter;
};

TEST_F(HeaderFileTest, LinesEndInCrWhateverTheFileSays) {
  // The content has a NUL in the middle, so it is an array whose length comes from sizeof, less
  // the NUL that ends the literal. Of "\r\r\n" only the last "\r" belongs to the line end; the
  // other stays in the line, which therefore ends in two.
  const char content[] = "Welcome to Keltora\r\nDOS line\nNUL\0 dropped\r\r\nlast line without end";
  dir.Write("Header.Txt", std::string(content, sizeof content - 1));
  // The file was written as Header.Txt and is asked for as HEADER.TXT: the name is found whatever
  // its case.
  EXPECT_EQ(Read(dir / "HEADER.TXT"),
            (HeaderLines{"Welcome to Keltora\r", "DOS line\r", "NUL dropped\r\r", "last line without end\r"}));
  EXPECT_EQ(reporter.console, "");
  EXPECT_TRUE(reporter.log.empty());
}

TEST_F(HeaderFileTest, NoHeaderFileSetReadsNothing) {
  // Having no header file is not an error, unlike having one that is missing.
  EXPECT_TRUE(Read("").empty());
  EXPECT_EQ(reporter.console, "");
}

// A header file that is missing, or a directory or FIFO where it should be
// (which give no line, or could hold the run), or one above 64 KiB, is
// reported; the log says why where more is known than "cannot be opened".
TEST_F(HeaderFileTest, AHeaderFileThatCannotBeOpenedIsReported) {
  struct Case {
    const char* what;
    // Null where nothing more is known than that the file cannot be opened; then the general line
    // stands alone on the console and in the log.
    const char* why;
  } cases[] = {
      {"missing", nullptr},
      {"directory", "is not a regular file"},
      {"fifo", "is not a regular file"},
      {"large", "is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    // A directory for each case, as all of them use the same name for a different kind of entry.
    TempDir where;
    const std::string what = c.what;
    const std::string path = where / "HEADER.TXT";
    if (what == "directory") where.Mkdir("HEADER.TXT");
    if (what == "fifo") {
      // Nobody writes to this FIFO, so a plain blocking open for reading would wait without end
      // and the test would hang.
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    // One byte over the limit of 65536.
    if (what == "large") where.Write("HEADER.TXT", std::string(65537, 'x'));
    // The fixture has one reporter for the whole loop; without a new one the messages of earlier
    // cases would add up.
    reporter = RecordingReporter();
    EXPECT_TRUE(Read(path).empty()) << what;
    // The cause follows on the console as in the log.
    EXPECT_EQ(reporter.console, Cp437("■ Error opening headerfile\n" +
                                      (c.why ? "■ " + path + " " + c.why + "\n" : std::string())))
        << what;
    std::vector<std::string> log = {"! Error opening headerfile"};
    if (c.why) log.push_back("! " + path + " " + c.why);
    EXPECT_EQ(reporter.log, log) << what;
  }
}


// A reply and an announcement with a `downloadurl` template: the area's URL
// under its heading, or each file's own URL under its line; names that are
// no plain URL characters percent-encoded.
TEST(DownloadUrls, GoUnderEachAreaOrEachFile) {
  const std::vector<AreaSpec> areas = {{"UTIL", "Utilities", {{"UTIL.ZIP", 1234, "Disk tools"}}},
                                       {"GAMES", "Games", {{"CHESS&GO.ZIP", 500, "Board games"}}}};
  struct Case {
    // The template decides the place: with {name} in it the URL goes under each file, indented by
    // 23 to the description column; with {area} alone one "Download: " line comes before the
    // area's files.
    const char* tmpl;
    // The & in CHESS&GO.ZIP becomes %26 in the URL, while the file line shows the name unchanged.
    std::string util, games;  // the lines after each area's rule
  } cases[] = {
      {"", "UTIL.ZIP          1234 Disk tools\r", "CHESS&GO.ZIP       500 Board games\r"},
      {"https://bbs.example/files/{area}/",
       "Download: https://bbs.example/files/UTIL/\rUTIL.ZIP          1234 Disk tools\r",
       "Download: https://bbs.example/files/GAMES/\rCHESS&GO.ZIP       500 Board games\r"},
      {"https://bbs.example/{area}/{name}",
       "UTIL.ZIP          1234 Disk tools\r                       https://bbs.example/UTIL/UTIL.ZIP\r",
       "CHESS&GO.ZIP       500 Board games\r                       https://bbs.example/GAMES/CHESS%26GO.ZIP\r"},
  };
  for (const Case& c : cases) {
    ReplyText r;
    r.query = "x";
    r.files = 2;
    r.areas = BuildResults(areas);
    r.origin = {"Keltora BBS", {2, 280, 5555, 0}};
    r.downloadurl = c.tmpl;
    const std::vector<std::string> parts = ComposeReply(r);
    ASSERT_EQ(parts.size(), 1u);
    // The text is matched from the area's heading to the start of the next one, so a stray line or
    // a URL in the wrong place fails too.
    EXPECT_NE(parts[0].find("\rArea UTIL : Utilities\r" + kRule + "\r" + c.util + "\rArea GAMES"), std::string::npos)
        << c.tmpl << "\n" << parts[0];
    EXPECT_NE(parts[0].find("\rArea GAMES : Games\r" + kRule + "\r" + c.games + "\rThank you"), std::string::npos)
        << c.tmpl;

    AnnouncementText a;
    a.files = 2;
    a.areas = BuildResults(areas);
    a.origin = {"Keltora BBS", {2, 280, 5555, 0}};
    a.downloadurl = c.tmpl;
    const std::vector<std::string> ann = ComposeAnnouncement(a);
    ASSERT_EQ(ann.size(), 1u);
    // The same expected lines serve the announcement, where the closing rule follows them. The
    // match ends before the total, which is not set here.
    EXPECT_NE(ann[0].find("\rArea UTIL : Utilities\r" + kRule + "\r" + c.util + kRule + "\rTotal size"),
              std::string::npos)
        << c.tmpl << "\n" << ann[0];
  }
}

// `freqaddress`: one line after the list (and after the line that the search
// was stopped), before the closing.
TEST(FreqLine, StandsAfterTheList) {
  ReplyText r;
  r.query = "util";
  r.files = 1;
  // Stopped as well, so that both lines are present and their order is tested.
  r.stopped = true;
  r.areas = BuildResults({{"UTIL", "Utilities", {{"UTIL.ZIP", 1234, "Disk tools"}}}});
  r.origin = {"Keltora BBS", {2, 280, 5555, 0}};
  r.freqaddress = "2:280/5555";
  const std::vector<std::string> parts = ComposeReply(r);
  ASSERT_EQ(parts.size(), 1u);
  // The first of the three "\r" ends the file line; the other two belong to the note that the
  // search was stopped.
  EXPECT_NE(parts[0].find("UTIL.ZIP          1234 Disk tools\r\r\rThe search was stopped after 1 files, there are "
                          "probably more available.\r\rFile request (FREQ) from 2:280/5555\r\rThank you"),
            std::string::npos)
      << parts[0];
  // Without an address the line goes altogether. The rest of the reply is the same as before.
  r.freqaddress.clear();
  EXPECT_EQ(ComposeReply(r)[0].find("FREQ"), std::string::npos);
}

// The header of an echo reply under the rules: 14 lines at most, then the
// line that offers the rest.
TEST(CutHeaderForEcho, KeepsFourteenLinesAndOffersTheRest) {
  HeaderLines fourteen, sixteen;
  for (int i = 1; i <= 16; ++i) {
    (i <= 14 ? fourteen : sixteen).push_back("L" + std::to_string(i) + "\r");
  }
  // The loop left only L15 and L16 in the longer header; the first fourteen lines are put before
  // them here.
  sixteen.insert(sixteen.begin(), fourteen.begin(), fourteen.end());
  // Exactly fourteen lines come back unchanged, without the line that offers the rest.
  EXPECT_EQ(CutHeaderForEcho(fourteen, {2, 280, 100, 0}), fourteen);
  HeaderLines cut = CutHeaderForEcho(sixteen, {2, 280, 100, 7});
  // Fourteen lines and the offer, which stands in place of both L15 and L16. It names the address
  // with its point.
  ASSERT_EQ(cut.size(), 15u);
  EXPECT_EQ(cut[13], "L14\r");
  EXPECT_EQ(cut[14], "The whole ABOUT comes by netmail: send %ABOUT to AllFix at 2:280/100.7.\r");
}

// The note that replaces a list too long for an echo: the query, the
// count, and the ways to ask by netmail this set-up has.
TEST(TooManyNote, SaysWhyAndHowToAskByNetmail) {
  // No areas are set: the note gives the count and lists nothing.
  ReplyText r;
  r.header = {"ABOUT\r"};
  r.query = "*.zip";
  r.files = 600;
  r.origin = {"Keltora BBS", {2, 280, 5555, 0}};
  // The flag brings the paragraph about the % subject, the address the one about writing to
  // AllFix. The header still comes first, and the closing and the origin line are those of a
  // reply.
  const std::string both = ComposeTooManyNote(r, true, "2:280/5555");
  EXPECT_EQ(both,
            "ABOUT\r"
            "Your request, '*.zip' matches 600 files/descriptions in our filebase: too many to list here,\r"
            "so the query was probably too ambiguous. Please ask again with longer or more\r"
            "precise search words.\r"
            "\rTo get the whole list by netmail, begin the subject of your request with % and\r"
            "a blank, as in '% /fsc /fts'.\r"
            "\rOr send your request as a netmail to AllFix at 2:280/5555, with the search words\r"
            "as its subject: the answer comes back by netmail.\r"
            "\rThank you for using the Keltora File Finder.\r\r"
            "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/5555)\r");
  const std::string neither = ComposeTooManyNote(r, false, "");
  // Both paragraphs contain the word "netmail", so its absence shows that neither is there; the
  // advice to ask more precisely stays.
  EXPECT_EQ(neither.find("netmail"), std::string::npos);
  EXPECT_NE(neither.find("probably too ambiguous"), std::string::npos);
}

}  // namespace
}  // namespace kelto::test
