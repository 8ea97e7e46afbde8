// /NFA runs of the real kelto binary on a small BBS: the console byte for
// byte, the exit status, KELTO.LOG, KELTO.NFA and the announcement read back
// through the message base.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "announce/timestamp_record.h"
#include "common/dosdate.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/squish_peer.h"

namespace kelto::test {
namespace {

constexpr AreaType kSquish{AreaFormat::kSquish, false};
constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};
constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

// Output beyond 1023 characters is cut silently by vsnprintf. That is ample for the single lines
// built here, but whole announcements are put together from strings instead.
std::string Format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Finds a line anywhere in the log, whatever stands around it. ExpectLog is the strict
// counterpart, which fixes the number of lines and their order.
bool HasLogLine(const std::string& log, char mark, std::string_view text) {
  for (const std::string& line : LogLines(log)) {
    if (IsLogLine(line, mark, text)) return true;
  }
  return false;
}

// The clock now, rounded down to an even second (DOS times keep no odd ones).
int32_t EvenNow() { return static_cast<int32_t>(time(nullptr)) & ~1; }

// The announcer's BBS, in Central European time: file areas under files/,
// message areas under msg/.
class Bbs : public BbsBuilder {
 public:
  // msg/ has to exist beforehand, so that a missing area such as msg/news lacks only its own files
  // or directory and not its parent.
  Bbs() : BbsBuilder(kCetTz) { dir.Mkdir("msg"); }

  // A file of the last area, size bytes, dated t.
  void AddFile(const std::string& name, int size, int32_t t, const std::string& description) {
    BbsBuilder::AddFile({name, size, t, description, "", 'K'});
  }

  // Needs Build() and Kelto.Ctl to be in place. It can be called repeatedly: nothing is reset
  // between calls, so the log grows and the stamps carry over.
  RunResult Nfa() const { return Run({"/NFA"}); }
};

// The progress line of one file area: its name, the count before it, and
// the count rewritten once for every new file found there.
std::string ScanLine(const std::string& area, int before, int found) {
  // The 11 backspaces take the cursor back over three digits, the bracket and seven spaces, to the
  // first digit of the count. Each new file then overwrites those three digits and steps back
  // again: ScanLine("GAMES", 2, 1) gives [  2], then "  3" in its place, then the carriage return.
  std::string s = Format("Scanning area %-8s [%3d]       ", area.c_str(), before) + std::string(11, '\b');
  for (int i = 1; i <= found; ++i) s += Format("%3d", before + i) + "\b\b\b";
  return s + "\r";
}

// Message number n of an area, read through the message base; false when
// it is not there. With n 0 only the highest number is taken (false: no
// area).
bool ReadMessage(const Bbs& bbs, const std::string& area, AreaType type, uint32_t n, StoredMessage* m,
                 int32_t* high = nullptr) {
  // An area that exists but is empty gives true with n 0 and sets the highest number to 0, which
  // tells it apart from an area that is not there. The message is written to *m only when number n
  // exists.
  std::optional<std::vector<StoredMessage>> all = bbs.Messages(area, type);
  if (!all) return false;
  if (high) *high = static_cast<int32_t>(all->size());
  if (n == 0) return true;
  // Message numbers start at 1 while the vector starts at 0, so n may equal the size but not
  // exceed it. The highest number has been stored by now, even when this fails.
  if (n > all->size()) return false;
  *m = (*all)[n - 1];
  return true;
}

constexpr int32_t kDay = 86400;
const std::string kRule(78, '-');

// The extra text lands among the global settings, ahead of the newfilesarea block, and must end in
// its own newline or it would run into that keyword. The origin and the address come back in the
// announcement's last line and in its header, and defaultage 7 sets how far back a run without a
// stamp looks.
std::string ControlFile(const std::string& basename, const std::string& msgtype, int minfiles,
                        const std::string& extra = "") {
  return "origin Test BBS\n"
         "defaultage 7\n"
         "group public *,!SYSOP*\n" +
         extra +
         "newfilesarea\n"
         "  basename " + basename + "\n"
         "  msgtype " + msgtype + "\n"
         "  address 2:280/100\n"
         "  minfiles " + std::to_string(minfiles) + "\n"
         "  group public\n"
         "end\n";
}

// Pass true when KELTO.NFA is there before the run, either written by the test or left by an
// earlier run. The first run on a fresh BBS needs false.
std::string Header(const Bbs& bbs, bool stampFile) {
  return bbs.Preamble(RunMode::kAnnounce,
                      stampFile ? "■ Reading time stamp file\n" : "■ Can't open old time stamp file\n");
}

// The stamps of KELTO.NFA by path.
std::vector<TimeStampRecord> StampFile(const Bbs& bbs) {
  std::string bytes = bbs.dir.Read("KELTO.NFA");
  std::vector<TimeStampRecord> recs;
  // Only whole records are decoded. Leftover bytes at the end are dropped without an error, so a
  // test that cares about the file's exact length has to check it separately.
  for (size_t off = 0; off + kStampRecordSize <= bytes.size(); off += kStampRecordSize) {
    recs.push_back(DecodeTimeStampRecord(reinterpret_cast<const uint8_t*>(bytes.data() + off)));
  }
  return recs;
}

// One raw record, so a stamp file for several areas is made by joining the results. The same bytes
// serve as input before a run and as the expected content after it.
std::string StampBytes(const std::string& path, int32_t stamp) {
  uint8_t rec[kStampRecordSize];
  EncodeTimeStampRecord(rec, path, stamp);
  return std::string(reinterpret_cast<char*>(rec), sizeof rec);
}

// A BBS with three areas; the group of the control file leaves SYSOP out.
void MakeThreeAreas(Bbs& bbs, int32_t now) {
  // With no stamp and a window of 7 days, three files are new: UTIL.ZIP, EMPTY.TXT and TETRIS.ZIP,
  // together 1234 + 0 + 5000 = 6234 bytes. OLD.ZIP is 30 days old and falls outside, while
  // EMPTY.TXT shows that a size of zero does not keep a file out.
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile("UTIL.ZIP", 1234, now - kDay, "Disk tools, version 2");
  bbs.AddFile("OLD.ZIP", 100, now - 30 * kDay, "Old stuff");
  bbs.AddFile("EMPTY.TXT", 0, now - 2 * kDay, "Empty placeholder");
  bbs.AddArea("GAMES", "Games and fun");
  // Long enough to need a second row in the announcement, which makes this entry the check on word
  // wrapping.
  bbs.AddFile("TETRIS.ZIP", 5000, now - 2 * kDay,
              "Falling blocks in eight colours, with a high score table, sound for the PC speaker "
              "and a two-player mode");
  bbs.AddArea("SYSOP", "Sysop only");
  // Recent enough to be announced, so only the group setting keeps it out. The area gets no
  // progress line on the console either.
  bbs.AddFile("SECRET.ZIP", 10, now - kDay, "Not for users");
}

// The total is the fixed sum of the new files in MakeThreeAreas, so changing a size there means
// changing it here and in ThreeAreasAnnouncement.
const char* const kClosing =
    "\r\rTotal size of all new files : 6234 bytes.\r\r"
    "This newfiles report was created with :\r\r"
    "The Keltora File Finder. (The only NewFileAnnouncer where you can\r"
    "configure the minimum number of files for an announcement!)\r\r"
    "--- KeltFind 0.98\r"
    " * Origin: Test BBS (2:280/100)\r";

// Names fill 12 columns, then come two spaces, the size right-aligned in 8 and one more space, so
// descriptions start after 23 characters and continuation rows are indented by as many. The
// TETRIS.ZIP text breaks after "score", and its first row keeps the space at the break. Lines end
// in a bare carriage return, the form in which the text is stored in the message.
std::string ThreeAreasAnnouncement() {
  return "The following 3 new files where found on the BBS : \r"
         "\rArea UTIL : Utilities\r" + kRule + "\r" +
         "UTIL.ZIP          1234 Disk tools, version 2\r"
         "EMPTY.TXT            0 Empty placeholder\r" + kRule + "\r" +
         "Total size of new files in this area : 1234\r"
         "\rArea GAMES : Games and fun\r" + kRule + "\r" +
         "TETRIS.ZIP        5000 Falling blocks in eight colours, with a high score \r"
         "                       table, sound for the PC speaker and a two-player mode\r" +
         kRule + "\r" + "Total size of new files in this area : 5000\r" + kClosing;
}

// Checks the whole log, including the lines of earlier runs in the same directory. The line count
// is asserted first, so the loop cannot index past the expected list. A mark of 0 stands for an
// empty line.
void ExpectLog(const Bbs& bbs, const std::vector<std::pair<char, std::string>>& expected) {
  auto lines = LogLines(bbs.dir.Read("KELTO.LOG"));
  ASSERT_EQ(lines.size(), expected.size()) << bbs.dir.Read("KELTO.LOG");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (expected[i].first == 0) {
      EXPECT_EQ(lines[i], "") << i;
    } else {
      EXPECT_TRUE(IsLogLine(lines[i], expected[i].first, expected[i].second)) << i << ": " << lines[i];
    }
  }
}

// A run opens its part of the log with an empty line, so a log of two runs contains this sequence
// twice.
const std::vector<std::pair<char, std::string>> kRunStart = {
    {0, ""}, {' ', "Keltora File Finder 0.98"}, {'*', "Running Newfiles announcement"}};

// Taking a list of lists lets a test mix named sequences with lines written in place. An empty
// part adds nothing, which is how the optional "Created" line drops out.
std::vector<std::pair<char, std::string>> Concat(std::vector<std::vector<std::pair<char, std::string>>> parts) {
  std::vector<std::pair<char, std::string>> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The announcement's header: local, from and to as configured, from our
// address to none, written between before and after.
void ExpectAnnouncementHeader(const MessageHeader& h, AreaFormat format, int32_t before, int32_t after) {
  // Only the low 16 bits are compared; higher bits in the attribute word do not fail the check.
  EXPECT_EQ(h.attr & 0xFFFF, kAttrLocal);
  EXPECT_EQ(h.from, "Keltora File Finder 0.98");
  EXPECT_EQ(h.to, "All");
  EXPECT_EQ(h.subject, "New Files Found");
  EXPECT_EQ(h.orig.net, 280);
  EXPECT_EQ(h.orig.node, 100);
  // The OR is zero only when both numbers are zero, so one check covers both.
  EXPECT_EQ(h.dest.net | h.dest.node, 0);
  if (format == AreaFormat::kSquish) {  // a *.MSG header holds no zone and no point
    EXPECT_EQ(h.orig.zone, 2);
    EXPECT_EQ(h.orig.point, 0);
    EXPECT_EQ(h.dest.zone | h.dest.point, 0);
  }
  int32_t written = DosToTime(h.written.date, h.written.time);
  // DOS times come in steps of two seconds and round down, so the lower bound is loosened: with
  // before at 1001 the earliest accepted time is 998. Rounding down never moves a time forward, so
  // the upper bound needs no slack.
  EXPECT_GE(written, (before & ~1) - 2);
  EXPECT_LE(written, after);
}

// A second run over MakeThreeAreas without uploads, after the first
// announced three files: it finds nothing and leaves the stamp. `created`:
// the first run's log lines before its announcement.
void ExpectSecondRunFindsNothing(const Bbs& bbs, const char* basename, AreaType type,
                                 const std::vector<std::pair<char, std::string>>& created) {
  // Taken before the second run so that the stamp file can be compared byte for byte, which shows
  // that finding too few files leaves the stamp where the first run put it.
  std::string stampFile = bbs.dir.Read("KELTO.NFA");
  RunResult r = bbs.Nfa();
  EXPECT_EQ(r.status, 0);
  // The first run moved the stamp to its own time and every file is at least a day older, so both
  // areas count 0. With minfiles 1 that is not enough, and no "Writing message" line appears.
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) + Cp437(Format("■ Doing newfiles announcement in %s\n", basename)) +
                ScanLine("UTIL", 0, 0) + ScanLine("GAMES", 0, 0) +
                Cp437("■ Search completed, 0 new files were not enough\n"
                      "■ Area completed\n■ Done. CU!\n"));
  EXPECT_EQ(bbs.dir.Read("KELTO.NFA"), stampFile);
  StoredMessage m;
  int32_t high = 0;
  ASSERT_TRUE(ReadMessage(bbs, basename, type, 0, &m, &high));
  EXPECT_EQ(high, 1);
  // The second run adds only its start and end lines, with no announcement between them.
  ExpectLog(bbs, Concat({kRunStart, created,
                         {{'-', Format("Announced 3 new files in area %s", basename)},
                          {' ', "End, Kelto v0.98"}},
                         kRunStart,
                         {{' ', "End, Kelto v0.98"}}}));
}

TEST(AnnounceScenario, AnnouncesIntoSquishAndMsgAreasThenFindsNothingNew) {
  struct Case {
    const char* msgtype;
    const char* basename;
    AreaType readType;
    bool makeDir;
  } cases[] = {
      {"squish", "msg/newsq", kSquishEcho, false},
      {"fido", "msg/newmsg", kMsgEcho, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msgtype);
    // A new BBS for each case, so that the stamp and log of one format cannot affect the other.
    Bbs bbs;
    int32_t now = EvenNow();
    MakeThreeAreas(bbs, now);
    ASSERT_TRUE(bbs.Build());
    // The *.MSG area is made in advance and the Squish one is not, so one case covers an existing
    // area and the other a missing one with its warning.
    if (c.makeDir) bbs.dir.Mkdir(c.basename);
    bbs.dir.Write("Kelto.Ctl", ControlFile(c.basename, c.msgtype, 1));

    // The two clock readings bracket the run. The message date and the new stamp are both taken
    // during it, so neither can be compared with a single fixed value.
    int32_t before = static_cast<int32_t>(time(nullptr));
    RunResult r = bbs.Nfa();
    int32_t after = static_cast<int32_t>(time(nullptr));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string areaLine = Format("■ Doing newfiles announcement in %s\n", c.basename);
    std::string missing = c.makeDir ? "" : "■ Warning : area does not exist, creating it\n";
    // The count runs on from one area to the next: UTIL goes from 0 to 2, so GAMES starts at 2 and
    // ends at 3. OLD.ZIP and the SYSOP area leave no trace.
    EXPECT_EQ(StripBanner(r.out),
              Header(bbs, false) + Cp437(areaLine + missing) + ScanLine("UTIL", 0, 2) +
                  ScanLine("GAMES", 2, 1) +
                  Cp437("■ Search completed, 3 new files found\n■ Writing message\n"
                        "■ Area completed\n■ Done. CU!\n"));

    StoredMessage m;
    int32_t high = 0;
    ASSERT_TRUE(ReadMessage(bbs, c.basename, c.readType, 1, &m, &high));
    EXPECT_EQ(high, 1);
    EXPECT_EQ(m.text, ThreeAreasAnnouncement());
    EXPECT_EQ(m.control, "\x01PID: KeltFind 0.98");
    ExpectAnnouncementHeader(m.header, c.readType.format, before, after);

    auto stamps = StampFile(bbs);
    ASSERT_EQ(stamps.size(), 1u);
    // StampFile ignores an incomplete record at the end, so the length of the file is checked on
    // its own.
    EXPECT_EQ(bbs.dir.Read("KELTO.NFA").size(), 84u);
    EXPECT_EQ(stamps[0].path, c.basename);
    EXPECT_GE(stamps[0].stamp, before);
    EXPECT_LE(stamps[0].stamp, after);
    // The Squish area is made by the run, and that is logged.
    std::vector<std::pair<char, std::string>> created;
    if (!c.makeDir) created.push_back({'*', Format("Created the Squish area %s", c.basename)});
    ExpectLog(bbs, Concat({kRunStart, created,
                           {{'-', Format("Announced 3 new files in area %s", c.basename)},
                            {' ', "End, Kelto v0.98"}}}));

    ExpectSecondRunFindsNothing(bbs, c.basename, c.readType, created);
  }
}

TEST(AnnounceScenario, AMissingMsgAreaIsCreatedAsItsDirectory) {
  Bbs bbs;
  int32_t now = EvenNow();
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile("A.ZIP", 1, now - kDay, "a");
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "fido", 1));
  const std::string area = "■ Doing newfiles announcement in msg/news\n";
  RunResult r = bbs.Nfa();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, false) + Cp437(area + "■ Warning : area does not exist, creating it\n") +
                ScanLine("UTIL", 0, 1) +
                Cp437("■ Search completed, 1 new files found\n■ Writing message\n"
                      "■ Area completed\n■ Done. CU!\n"));
  // The area type decides what is created: a directory for "fido", and no .sqd file beside it.
  EXPECT_TRUE(std::filesystem::is_directory(bbs.dir / "msg/news"));
  EXPECT_FALSE(std::filesystem::exists(bbs.dir / "msg/news.sqd"));
  StoredMessage m;
  int32_t high = 0;
  ASSERT_TRUE(ReadMessage(bbs, "msg/news", kMsgEcho, 1, &m, &high));
  EXPECT_EQ(high, 1);
  EXPECT_NE(m.text.find("A.ZIP                1 a\r"), std::string::npos) << m.text;

  // Next time the area is there: no warning, the next message goes in.
  bbs.AddFile("B.ZIP", 2, now + 2 * kDay, "b");
  ASSERT_TRUE(bbs.Build());
  r = bbs.Nfa();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) + Cp437(area) + ScanLine("UTIL", 0, 1) +
                Cp437("■ Search completed, 1 new files found\n■ Writing message\n"
                      "■ Area completed\n■ Done. CU!\n"));
  ASSERT_TRUE(ReadMessage(bbs, "msg/news", kMsgEcho, 2, &m, &high));
  EXPECT_EQ(high, 2);
}

// The sizes are powers of two, so a total shows exactly which files went into it. minfiles is 5,
// and the first run finds only four.
TEST(AnnounceScenario, TooFewFilesWaitForTheNextRunThenAllAreAnnounced) {
  Bbs bbs;
  int32_t now = EvenNow();
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile("A.ZIP", 1, now - kDay, "a");
  bbs.AddFile("B.ZIP", 2, now - 2 * kDay, "b");
  bbs.AddArea("GAMES", "Games");
  bbs.AddFile("C.ZIP", 4, now - 3 * kDay, "c");
  bbs.AddFile("D.ZIP", 8, now - 4 * kDay, "d");
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 5));

  int32_t before = static_cast<int32_t>(time(nullptr));
  RunResult r = bbs.Nfa();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, false) +
                Cp437("■ Doing newfiles announcement in msg/news\n"
                      "■ Warning : area does not exist, creating it\n") +
                ScanLine("UTIL", 0, 2) + ScanLine("GAMES", 2, 2) +
                Cp437("■ Search completed, 4 new files were not enough\n"
                      "■ Area completed\n■ Done. CU!\n"));
  // The start-up window (7 days back) is kept for the next run.
  auto stamps = StampFile(bbs);
  ASSERT_EQ(stamps.size(), 1u);
  // Without a stamp file the window starts 7 days before the run, and that start is stored when
  // too few files are found. The check accepts up to one second later or a minute earlier than the
  // computed point.
  EXPECT_LE(stamps[0].stamp, before - 7 * kDay + 1);
  EXPECT_GE(stamps[0].stamp, before - 7 * kDay - 60);
  int32_t high = -1;
  StoredMessage m;
  // The area is created before the files are counted, so it exists even though nothing was posted.
  ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 0, &m, &high));
  EXPECT_EQ(high, 0);

  // One more upload: the next run announces all five.
  bbs.AddFile("E.ZIP", 16, now - 5 * kDay, "e");
  ASSERT_TRUE(bbs.Build());
  r = bbs.Nfa();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) + Cp437("■ Doing newfiles announcement in msg/news\n") +
                ScanLine("UTIL", 0, 2) + ScanLine("GAMES", 2, 3) +
                Cp437("■ Search completed, 5 new files found\n■ Writing message\n"
                      "■ Area completed\n■ Done. CU!\n"));
  ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 1, &m, &high));
  EXPECT_EQ(high, 1);
  // With position 0, rfind can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(m.text.rfind("The following 5 new files where found on the BBS : \r\r", 0), 0u);
  // 1 + 2 + 4 + 8 + 16 = 31, so all five files are in the total, including the four held over from
  // the first run.
  EXPECT_NE(m.text.find("\r\rTotal size of all new files : 31 bytes.\r"), std::string::npos);
  EXPECT_NE(m.text.find("E.ZIP               16 e\r"), std::string::npos);
}

// The only file is 20 days old and the stamp 10 days, so 0 files are new. With minfiles 0 that is
// enough and the stamp moves on; with 1 it is not and the stamp stays. Neither case posts a
// message or logs an announcement, but the missing area is created in both.
TEST(AnnounceScenario, NoNewFileWithMinfilesZeroAndOne) {
  struct Case {
    int minfiles;
    const char* result;
    bool stampMoves;
  } cases[] = {
      {0, "■ Search completed, 0 new files found\n", true},
      {1, "■ Search completed, 0 new files were not enough\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minfiles);
    Bbs bbs;
    int32_t now = EvenNow();
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile("A.ZIP", 1, now - 20 * kDay, "a");
    ASSERT_TRUE(bbs.Build());
    bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", c.minfiles));
    const int32_t kOld = now - 10 * kDay;
    bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", kOld));
    int32_t before = static_cast<int32_t>(time(nullptr));
    RunResult r = bbs.Nfa();
    int32_t after = static_cast<int32_t>(time(nullptr));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(StripBanner(r.out),
              Header(bbs, true) +
                  Cp437("■ Doing newfiles announcement in msg/news\n"
                        "■ Warning : area does not exist, creating it\n") +
                  ScanLine("UTIL", 0, 0) + Cp437(std::string(c.result) + "■ Area completed\n■ Done. CU!\n"));
    auto stamps = StampFile(bbs);
    ASSERT_EQ(stamps.size(), 1u);
    if (c.stampMoves) {
      EXPECT_GE(stamps[0].stamp, before);
      EXPECT_LE(stamps[0].stamp, after);
    } else {
      EXPECT_EQ(stamps[0].stamp, kOld);
    }
    ExpectLog(bbs, Concat({kRunStart, {{'*', "Created the Squish area msg/news"}, {' ', "End, Kelto v0.98"}}}));
  }
}

// The area is named with the system's reason and skipped, its stamp kept;
// the run goes on (with the other new-files areas, see the command-line
// tests) and fails.
TEST(AnnounceScenario, AnAreaThatCannotBeCreatedIsSkippedAndKeepsItsStamp) {
  Bbs bbs;
  int32_t now = EvenNow();
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile("A.ZIP", 1, now - kDay, "a");
  ASSERT_TRUE(bbs.Build());
  // A regular file in the place of the parent directory makes creating anything below it fail with
  // "Not a directory", whatever rights the user running the tests has.
  bbs.dir.Write("blocker", "a file where the area's directory should be");
  bbs.dir.Write("Kelto.Ctl", ControlFile("blocker/news", "fido", 1));
  // The second record belongs to an area that Kelto.Ctl does not name. It is gone after the run,
  // since the rewritten file holds just the one configured area.
  std::string old = StampBytes("blocker/news", now - 10 * kDay) + StampBytes("msg/other", 5);
  bbs.dir.Write("KELTO.NFA", old);
  RunResult r = bbs.Nfa();
  EXPECT_EQ(r.status, 1);
  // There is no progress line: the area is given up before any file area is scanned.
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) +
                Cp437("■ Doing newfiles announcement in blocker/news\n"
                      "■ Warning : area does not exist, creating it\n"
                      "■ Error creating area blocker/news, skipped\n"
                      "■ directory blocker/news cannot be made (Not a directory)\n■ Done. CU!\n"));
  // Rewritten at the end of the run, as always: the area's stamp stays.
  EXPECT_EQ(bbs.dir.Read("KELTO.NFA"), StampBytes("blocker/news", now - 10 * kDay));
  ExpectLog(bbs, Concat({kRunStart,
                         {{'!', "Could not create message area blocker/news, skipped"},
                          {'!', "directory blocker/news cannot be made (Not a directory)"},
                          {' ', "End, Kelto v0.98"}}}));
}

TEST(AnnounceScenario, AFailedWriteKeepsTheOldStampAndLogsNoAnnouncement) {
  Bbs bbs;
  int32_t now = EvenNow();
  bbs.AddArea("UTIL", "Utilities");
  // Each description is too long for one row, so twenty entries take the message well past the
  // limit set below.
  for (int i = 0; i < 20; ++i) {
    bbs.AddFile(Format("FILE%02d.ZIP", i), 100 + i, now - kDay,
                "A description long enough to make the announcement outgrow the file size limit");
  }
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Mkdir("msg/news");
  bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "fido", 1));
  const int32_t kOld = now - 10 * kDay;
  bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", kOld));
  bbs.dir.Write("KELTO.LOG", "");
  // No file may grow past 1024 bytes: the message (some 2 KB) cannot be
  // written, while the log and KELTO.NFA stay well below the limit.
  RunResult r = test::Run(bbs.dir.path(), "/bin/sh",
                    {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" /NFA", KELTO_BINARY}, kCetTz);
  EXPECT_EQ(r.status, 1) << r.err;  // the announcement could not be written
  std::string out = StripBanner(r.out);
  std::string tail = Cp437("■ Search completed, 20 new files found\n■ Writing message\n");
  size_t at = out.find(tail);
  ASSERT_NE(at, std::string::npos) << out;
  std::string rest = out.substr(at + tail.size());
  // The cause follows on the console as in the log.
  EXPECT_TRUE(rest == Cp437("■ Internal error on MsgWriteMsg() in area msg/news\n"
                            "■ msg/news cannot be written (File too large)\n"
                            "■ Area completed\n■ Done. CU!\n") ||
              rest == Cp437("■ Internal error on MsgOpenMsg() in area msg/news\n"
                            "■ msg/news cannot be written (File too large)\n"
                            "■ Area completed\n■ Done. CU!\n"))
      << rest;
  auto stamps = StampFile(bbs);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].stamp, kOld);
  ExpectLog(bbs, Concat({kRunStart,
                         {{'!', "Could not write the announcement in area msg/news"},
                          {'!', "msg/news cannot be written (File too large)"},
                          {' ', "End, Kelto v0.98"}}}));
}

TEST(AnnounceScenario, ABaseLockedByAnotherProgramKeepsTheOldStamp) {
  Bbs bbs;
  int32_t now = EvenNow();
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile("A.ZIP", 1, now - kDay, "a");
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 1));
  const int32_t kOld = now - 10 * kDay;
  bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", kOld));
  PosixFileSystem fs;
  // The area is created and closed first so that there is an .sqd file to lock, and so that the
  // run takes it as existing and prints no creation warning.
  OpenedArea made = OpenMessageArea(fs, bbs.dir / "msg/news", kSquish, OpenMode::kCreate);
  ASSERT_NE(made.area, nullptr) << made.status.reason();
  ASSERT_TRUE(made.area->Close());
  // The Squish update lock (byte 0 of the .sqd), held as the BBS would.
  int fd = open((bbs.dir / "msg/news.sqd").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(LockByteZero(fd));
  // The descriptor stays open for the whole run, so the lock outlasts the program's attempts. The
  // run gives up after 5 seconds, which makes this test slow by design.
  RunResult r = bbs.Nfa();
  close(fd);
  EXPECT_EQ(r.status, 1) << r.err;  // the announcement could not be posted
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) + Cp437("■ Doing newfiles announcement in msg/news\n") + ScanLine("UTIL", 0, 1) +
                Cp437("■ Search completed, 1 new files found\n■ Writing message\n"
                      "■ Internal error on MsgOpenMsg() in area msg/news\n"
                      "■ msg/news is locked by another program (gave up after 5 s)\n"
                      "■ Area completed\n■ Done. CU!\n"));
  auto stamps = StampFile(bbs);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].stamp, kOld);
  ExpectLog(bbs, Concat({kRunStart,
                         {{'!', "Could not write the announcement in area msg/news"},
                          {'!', "msg/news is locked by another program (gave up after 5 s)"},
                          {' ', "End, Kelto v0.98"}}}));
}

// Five files, of which AT.ZIP and FILES.ZIP drop out in both cases. That leaves LATER.ZIP,
// MYFILES.ZIP and FUTURE.ZIP, three in all, and dontallowfuture takes away the last.
TEST(AnnounceScenario, TheStampDontallowfutureAndSkipnameDecideWhatIsNew) {
  struct Case {
    const char* extra;
    int found;
  } cases[] = {
      {"skipname files\n", 3},
      {"skipname files\ndontallowfuture\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    Bbs bbs;
    int32_t now = EvenNow();
    // Even, because now is even, so the date of AT.ZIP survives the two-second DOS steps and
    // equals the stamp exactly. A file must be later than the stamp to be new, and LATER.ZIP is
    // later by the smallest step there is.
    const int32_t kStamp = now - 10 * kDay;
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile("AT.ZIP", 1, kStamp, "dated exactly at the stamp");
    bbs.AddFile("LATER.ZIP", 2, kStamp + 2, "two seconds later");
    bbs.AddFile("FILES.ZIP", 4, now - kDay, "left out by skipname");
    // Contains the skipped name but does not start with it, so skipname must not match in the
    // middle of a name.
    bbs.AddFile("MYFILES.ZIP", 8, now - kDay, "kept");
    bbs.AddFile("FUTURE.ZIP", 16, now + 2 * kDay, "dated after the run");
    ASSERT_TRUE(bbs.Build());
    bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 1, c.extra));
    bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", kStamp));
    RunResult r = bbs.Nfa();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(StripBanner(r.out).find(ScanLine("UTIL", 0, c.found) +
                                      Cp437(Format("■ Search completed, %d new files found\n", c.found))),
              std::string::npos)
        << StripBanner(r.out);
    StoredMessage m;
    ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 1, &m));
    std::string expected = "LATER.ZIP            2 two seconds later\rMYFILES.ZIP          8 kept\r";
    if (c.found == 3) expected += "FUTURE.ZIP          16 dated after the run\r";
    // The rules above and below are part of the search text, so the list must be exactly these
    // files in this order, with nothing extra between them.
    EXPECT_NE(m.text.find("\r" + kRule + "\r" + expected + kRule + "\r"), std::string::npos) << m.text;
  }
}

// A compiled list that is there but cannot be read holds the whole
// new-files area back: nothing is posted, the stamp stays, and once the list
// is mended the next run announces the files of every file area once.
TEST(AnnounceScenario, AnUnreadableListHoldsTheAnnouncementBack) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const std::string&)> spoil;
    std::string reason;
  } cases[] = {
      {"FILES.DAT a link loop", "FILES.DAT",
       [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
       "cannot be opened (Too many levels of symbolic links)"},
      {"FILES.DMP a directory", "FILES.DMP", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs bbs;
    const int32_t now = EvenNow();
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile("UTIL.ZIP", 100, now - kDay, "Disk tools");
    bbs.AddArea("GAMES", "Games");
    bbs.AddFile("CHESS.ZIP", 200, now - kDay, "Chess");
    ASSERT_TRUE(bbs.Build());
    bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 1));
    bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", now - 10 * kDay));
    // Only the GAMES list is spoilt. UTIL stays readable and has a new file of its own, so a
    // partial announcement would be possible and must not happen.
    const std::string path = bbs.dir / (std::string("files/GAMES/") + c.file);
    const std::string saved = path + ".saved";
    std::filesystem::rename(path, saved);
    c.spoil(path);

    RunResult r = bbs.Nfa();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(Cp437("■ Announcement held back: a file area could not be read\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(Cp437("■ Writing message")), std::string::npos);
    const std::string log = bbs.dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasLogLine(log, '!', std::string("files/GAMES/") + c.file + " " + c.reason)) << log;
    EXPECT_TRUE(HasLogLine(log, '!', "Announcement in area msg/news held back: a file area could not be read"))
        << log;
    std::vector<TimeStampRecord> stamps = StampFile(bbs);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].stamp, now - 10 * kDay);
    int32_t high = -1;
    StoredMessage m;
    // Either outcome will do: the area was not created, or it was created and is empty.
    EXPECT_TRUE(!ReadMessage(bbs, "msg/news", kSquish, 0, &m, &high) || high == 0);

    // Removes the link itself, or the empty directory. The path must be free before the good list
    // moves back, because a file cannot be renamed onto a directory.
    std::filesystem::remove(path);
    std::filesystem::rename(saved, path);
    r = bbs.Nfa();
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 1, &m, &high));
    // One message in total, with the files of both areas, so the held-back run neither posted UTIL
    // early nor lost it.
    EXPECT_EQ(high, 1);
    EXPECT_NE(m.text.find("UTIL.ZIP"), std::string::npos);
    EXPECT_NE(m.text.find("CHESS.ZIP"), std::string::npos);
  }
}

TEST(AnnounceScenario, OversizedNamesAndDescriptionsAreCutAndAMissingDumpIsReported) {
  Bbs bbs;
  int32_t now = EvenNow();
  std::string d300, d250;
  for (int i = 0; i < 30; ++i) d300 += "abcdefghi ";
  d250 = d300.substr(0, 250);
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddArea("BROKEN", "No dump file");
  ASSERT_TRUE(bbs.Build());
  // Written after Build() so that these records are the ones the run reads; index 0 is UTIL. The
  // entry with the false length comes last, so what follows its text is the end of the dump.
  bbs.WriteCompiledList(0, {
                          {"ABCDEFGHI.ZIP", now - kDay, 10, "Thirteen characters in the name field"},
                          {"LONG.TXT", now - kDay, 20, d300},
                          {"EDGE.TXT", now - kDay, 0, d250},
                          // The length word runs far past the end of FILES.DMP.
                          {"LAST.ZIP", now - kDay, 30, "Short text", 60000},
                      });
  std::filesystem::remove(bbs.dir / "files/BROKEN/FILES.DMP");
  bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 1));
  bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", now - 10 * kDay));

  RunResult r = bbs.Nfa();
  // A missing FILES.DMP is reported on the console, but the message is still posted and the run
  // succeeds. A list that is there but unreadable holds the announcement back instead.
  EXPECT_EQ(r.status, 0) << r.err;
  // A warning is printed before the count moves on to that file. The 13-character name and the
  // 300-character description each cause one, while the 250-character description and the false
  // length pass without.
  std::string scan = Format("Scanning area %-8s [%3d]       ", "UTIL", 0) + std::string(11, '\b') +
                     "Suspicious file name length!\n" + "  1\b\b\b" + "Suspicious file description length!\n" + "  2\b\b\b" +
                     "  3\b\b\b" + "  4\b\b\b" + "\r";
  EXPECT_EQ(StripBanner(r.out),
            Header(bbs, true) +
                Cp437("■ Doing newfiles announcement in msg/news\n"
                      "■ Warning : area does not exist, creating it\n") +
                scan +
                Format("Scanning area %-8s [%3d]       ", "BROKEN", 4) + std::string(11, '\b') +
                "\rCan't open files/BROKEN/FILES.DMP\n" +
                Cp437("■ Search completed, 4 new files found\n■ Writing message\n"
                      "■ Area completed\n■ Done. CU!\n"));

  StoredMessage m;
  ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 1, &m));
  // A name field without NUL gives a 13-character name, warned about and
  // cut to the 12 of the message's name column; the description to 254.
  const std::string fiveWords = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi \r";
  const std::string indent(23, ' ');
  // The cut at 254 traced: one row of 50 characters, four more rows of 50 and then "abcd" make
  // 254. The row break falls after five words because a sixth would not fit.
  std::string longText = "LONG.TXT            20 " + fiveWords;
  for (int i = 0; i < 4; ++i) longText += indent + fiveWords;
  longText += indent + "abcd\r";
  EXPECT_NE(m.text.find("\rABCDEFGHI.ZI        10 Thirteen characters in the name field\r" + longText),
            std::string::npos)
      << m.text;
  EXPECT_NE(m.text.find("\rLAST.ZIP            30 Short text\r"), std::string::npos) << m.text;
  // 10 + 20 + 0 + 30 = 60, so the files with cut names or descriptions still count with their full
  // sizes.
  EXPECT_NE(m.text.find("Total size of new files in this area : 60\r"), std::string::npos);
  // An area that yields no new files gets no heading in the message.
  EXPECT_EQ(m.text.find("BROKEN"), std::string::npos);
}

// Records of the BBS's own layouts: sizes past 2 GiB and their totals in 64
// bits, deleted entries left out, offline ones announced with their size.
TEST(AnnounceScenario, TheBbsLayoutsAnnounceWholeSizesAndTotals) {
  // The same entries are written in both record layouts and must give the same announcement, so
  // the results may not depend on the record length.
  for (uint8_t lengthByte : {uint8_t{64}, uint8_t{68}}) {
    Bbs bbs;
    const int32_t now = EvenNow();
    bbs.AddArea("CDROM", "Disc images");
    ASSERT_TRUE(bbs.Build());
    bbs.WriteCompiledList(0,
                          {
                              {"CDIMAGE.ISO", now - kDay, 3000000000LL, "A CD image", -1, 0x01},
                              {"DVD.ISO", now - kDay, 4294967295LL, "The largest size", -1, 0x01},
                              {"DELETED.ZIP", now - kDay, 77, "Marked deleted", -1, 0x05},
                              {"GONE.ZIP", now - kDay, 0, "Not on disk", -1, 0x03},
                          },
                          lengthByte);
    bbs.dir.Write("Kelto.Ctl", ControlFile("msg/news", "squish", 1));
    bbs.dir.Write("KELTO.NFA", StampBytes("msg/news", now - 10 * kDay));
    RunResult r = bbs.Nfa();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(StripBanner(r.out).find(ScanLine("CDROM", 0, 3) + Cp437("■ Search completed, 3 new files found\n")),
              std::string::npos)
        << StripBanner(r.out);
    StoredMessage m;
    ASSERT_TRUE(ReadMessage(bbs, "msg/news", kSquish, 1, &m));
    // Ten-digit sizes are wider than the 8 columns of the size field and push their descriptions
    // two columns to the right instead of being cut. The total, 3000000000 + 4294967295 + 0 =
    // 7294967295, would wrap to 2999999999 in 32 bits, and the 77 bytes of the deleted entry are
    // not in it.
    EXPECT_NE(m.text.find("\r" + kRule + "\r"
                          "CDIMAGE.ISO   3000000000 A CD image\r"
                          "DVD.ISO       4294967295 The largest size\r"
                          "GONE.ZIP             0 Not on disk\r" +
                          kRule + "\rTotal size of new files in this area : 7294967295\r"),
              std::string::npos)
        << int{lengthByte} << m.text;
    EXPECT_NE(m.text.find("Total size of all new files : 7294967295 bytes."), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("DELETED"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelto::test
