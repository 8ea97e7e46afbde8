// The log writer: the stamp of each line, its CR LF end and the cut of an
// over-long text (written through the run's reporter, as every layer does).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/log.h"
#include "driver/run_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The stamp "DD Mon HH:MM:SS" of a time value in local time.
std::string Stamp(time_t t) {
  struct tm tm = {};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

class Log : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Helsinki", 1);
    tzset();
  }
  std::string Path() const { return dir_ / "KELTO.LOG"; }
  TempDir dir_;
  ConsoleOutput console_{false};
  PosixFileSystem fs_;
  LogFile log_{fs_};
  RunReporter reporter_{console_, log_};
};

TEST_F(Log, LinesCarryMarkLocalStampTagAndCrLf) {
  // A line written within one second matches that second's stamp; retried
  // when the clock turned over between the two readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::remove(Path().c_str());
    ASSERT_TRUE(log_.Open(Path().c_str()));
    time_t before = time(nullptr);
    log_.WriteEmptyLine();
    reporter_.WriteLog('!', "Squish init error");
    reporter_.WriteLog(' ', "■ %d of %s", 7, "\xfe");  // the format is converted, the values not
    time_t after = time(nullptr);
    ASSERT_TRUE(log_.Close());
    if (before != after) continue;
    std::string s = Stamp(before);
    EXPECT_EQ(dir_.Read("KELTO.LOG"), "\r\n! " + s + " KLTO Squish init error\r\n  " + s +
                                          " KLTO \xfe 7 of \xfe\r\n");
    return;
  }
  FAIL() << "the clock never stood still for a moment";
}

TEST_F(Log, TextIsCutAt511Characters) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{510, 510}, {511, 511}, {512, 511}, {2000, 511}};
  for (const auto& c : cases) {
    std::remove(Path().c_str());
    ASSERT_TRUE(log_.Open(Path().c_str()));
    std::string text(c.length, 'x');
    reporter_.WriteLog('#', "%s", text.c_str());
    ASSERT_TRUE(log_.Close());
    std::vector<std::string> lines = LogLines(dir_.Read("KELTO.LOG"));
    ASSERT_EQ(lines.size(), 1u) << c.length;
    EXPECT_TRUE(IsLogLine(lines[0], '#', text.substr(0, c.kept))) << c.length << ": " << lines[0].size();
  }
}

TEST_F(Log, AppendsToWhatIsThere) {
  dir_.Write("KELTO.LOG", "old line\r\n");
  ASSERT_TRUE(log_.Open(Path().c_str()));
  reporter_.WriteLog('*', "Running VeduDedier mode");
  ASSERT_TRUE(log_.Close());
  std::vector<std::string> lines = LogLines(dir_.Read("KELTO.LOG"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "old line");
  EXPECT_TRUE(IsLogLine(lines[1], '*', "Running VeduDedier mode")) << lines[1];
}

// Lines written while no log is open (before Open, or after an Open that
// failed) go nowhere: no file is made for them, none is counted as lost,
// the close is clean, and a log opened later holds only its own lines.
TEST_F(Log, LinesWithoutAnOpenLogGoNowhere) {
  log_.Write('!', "before the open");
  log_.WriteEmptyLine();
  EXPECT_FALSE(log_.Open((dir_ / "missing/KELTO.LOG").c_str()));
  reporter_.WriteLog('!', "after a failed open");
  EXPECT_EQ(log_.lostLines(), 0);
  EXPECT_TRUE(log_.Close());
  EXPECT_FALSE(dir_.Exists("missing"));
  EXPECT_FALSE(dir_.Exists("KELTO.LOG"));

  ASSERT_TRUE(log_.Open(Path().c_str()));
  log_.Write(' ', "opened");
  ASSERT_TRUE(log_.Close());
  const std::string file = dir_.Read("KELTO.LOG");
  EXPECT_EQ(file.find("before"), std::string::npos) << file;
  EXPECT_EQ(file.find("after a failed"), std::string::npos) << file;
  EXPECT_EQ(file.size(), std::string("  DD Mon HH:MM:SS KLTO opened\r\n").size()) << file;
  log_.Write('!', "after the close");
  EXPECT_EQ(dir_.Read("KELTO.LOG"), file);
}

TEST(LogClose, AFailedFlushIsReported) {
  // /dev/full accepts the open and refuses the data at the flush.
  PosixFileSystem fs;
  LogFile log(fs);
  ASSERT_TRUE(log.Open("/dev/full"));
  log.Write(' ', "End, Kelto v0.98");
  EXPECT_FALSE(log.Close());
}

// Every call on the log goes through the file system: a full disk at the
// first line, at a later one, or at the close is reported by Close, with
// the lines lost and why, and a log that cannot be opened writes nothing.
TEST_F(Log, FailuresOfTheFileSystemAreReported) {
  struct Case {
    FileOp op;
    long from;
    bool opens;
    size_t lines;  // in the file afterwards
    int lost;      // lines the log counts as lost
  } cases[] = {
      {FileOp::kOpen, 0, false, 0, 0},
      {FileOp::kWrite, 0, true, 0, 2},
      {FileOp::kWrite, 1, true, 1, 1},
      {FileOp::kClose, 0, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + c.from);
    std::remove(Path().c_str());
    FaultyFileSystem faulty;
    faulty.FailFrom(c.op, c.from);
    LogFile log(faulty);
    EXPECT_EQ(log.Open(Path().c_str()), c.opens);
    log.Write('*', "one");
    log.Write('*', "two");
    EXPECT_EQ(log.Close(), !c.opens);  // closing a log never opened succeeds
    EXPECT_EQ(LogLines(dir_.Read("KELTO.LOG")).size(), c.lines);
    EXPECT_EQ(log.lostLines(), c.lost);
    EXPECT_EQ(log.lostError() != 0, c.lost > 0);
  }
}

// A disk that takes a line only in part (full halfway through it): the part
// is cut off again, so the file holds whole lines only and the line counts
// as lost; the next line that fits starts on a line of its own.
TEST_F(Log, ALineTheDiskTakesInPartIsTakenBack) {
  for (size_t part : {size_t{1}, size_t{10}, size_t{29}}) {
    SCOPED_TRACE(part);
    dir_.Write("KELTO.LOG", "old line\r\n");
    FaultyFileSystem faulty;
    faulty.ShortTransfers(part);
    LogFile log(faulty);
    ASSERT_TRUE(log.Open(Path().c_str()));
    log.Write('!', "Squish init error");
    log.WriteEmptyLine();  // two bytes: whole when part > 1
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.lostLines(), part > 1 ? 1 : 2);
    EXPECT_EQ(dir_.Read("KELTO.LOG"), part > 1 ? "old line\r\n\r\n" : "old line\r\n");
  }
}

// Control characters in a text become '?': no text can end its line early,
// start a forged one, or drive the terminal the log is read on.
TEST_F(Log, ControlCharactersAreShownAsPlaceholders) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Joe\r\n! 18 Dec 12:00:00 KLTO FORGED", "Joe?" "?! 18 Dec 12:00:00 KLTO FORGED"},
      {"\x1b[2J\x7f\x01\t\b", "?[2J????"},
      {"plain \xfe text", "plain \xfe text"},
  };
  for (const Case& c : cases) {
    std::remove(Path().c_str());
    ASSERT_TRUE(log_.Open(Path().c_str()));
    log_.Write('#', c.text);
    ASSERT_TRUE(log_.Close());
    std::vector<std::string> lines = LogLines(dir_.Read("KELTO.LOG"));
    ASSERT_EQ(lines.size(), 1u) << c.shown;
    EXPECT_TRUE(IsLogLine(lines[0], '#', c.shown)) << lines[0];
  }
}

}  // namespace
}  // namespace kelto::test
