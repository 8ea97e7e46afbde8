// MSGID serials: the next serial by clock and last serial, the serial file,
// and a store that never repeats a serial, across runs and over damaged or
// unwritable files.
#include "compose/serials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The next serial is the clock, unless the last one is at or above it; then it is last plus one.
// UINT32_MAX plus one would wrap to 0, so that row falls back to the clock.
TEST(Serials, NextSerial) {
  struct Case {
    const char* what;
    // Empty means that no last serial is known, which a plain number could not tell from a real
    // serial.
    std::optional<uint32_t> last;
    // Signed, as the clock delivers it. The bits are then taken as unsigned, so -2 gives
    // 4294967294.
    int32_t now;
    uint32_t next;
  } cases[] = {
      {"first serial: the clock", std::nullopt, 1700000000, 1700000000},
      {"last below the clock", 1600000000, 1700000000, 1700000000},
      {"same second", 1700000000, 1700000000, 1700000001},
      {"clock went back", 1700000500, 1700000000, 1700000501},
      {"nothing above the last", UINT32_MAX, 1700000000, 1700000000},
      {"never 0", std::nullopt, 0, 1},
      {"a clock past 2038 counts on unsigned", std::nullopt, -2, 0xFFFFFFFE},
  };
  for (const auto& c : cases) EXPECT_EQ(NextSerial(c.last, c.now), c.next) << c.what;
}

// The writer has one form, eight lower-case hex digits and a line feed. The reader also takes
// capitals, CR LF or no line end, but the digits must number exactly eight: seven, nine or a
// leading space give no serial.
TEST(Serials, FileContent) {
  EXPECT_EQ(EncodeSerialFile(0x6553f100), "6553f100\n");
  struct Case {
    std::string content;
    std::optional<uint32_t> last;
  } cases[] = {
      {"6553f100\n", 0x6553f100}, {"6553F100", 0x6553f100}, {"6553f100\r\n", 0x6553f100},
      {"", std::nullopt},         {"6553f10\n", std::nullopt}, {"6553f1000\n", std::nullopt},
      {"6553g100\n", std::nullopt}, {"6553f100\n\n", std::nullopt}, {" 6553f10\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSerialFile(c.content), c.last) << c.content;
}

// Built anew for each run, so that nothing but the file on disk carries the last serial over.
struct StoreRun {
  FaultyFileSystem fs;
  RecordingReporter reporter;
};

// With the clock at 1700000000 the first run takes ..000 to ..002 and the second ..003 to ..014.
// The third has an older clock, yet goes on from the file with ..015 to ..020.
TEST(SerialStore, UniqueAcrossRunsInTheSameSecondAndWhenTheClockGoesBack) {
  TempDir dir;
  const std::string path = dir / "KELTO.SER";
  std::set<uint32_t> seen;
  auto run = [&](int32_t now, uint32_t count) {
    StoreRun r;
    SerialStore store(r.fs, r.reporter, [now] { return now; }, path);
    for (int m = 0; m < 3; ++m) {
      // Reserve returns the first of `count` consecutive serials; the rest follow without another
      // call.
      uint32_t first = store.Reserve(count);
      for (uint32_t k = 0; k < count; ++k) EXPECT_TRUE(seen.insert(first + k).second) << first + k;
    }
    EXPECT_EQ(r.reporter.console, "");
    EXPECT_TRUE(r.reporter.log.empty());
  };
  run(1700000000, 1);
  run(1700000000, 4);  // the same second
  run(1600000000, 2);  // the clock went back
  EXPECT_EQ(seen.size(), 3u + 12u + 6u);
  EXPECT_EQ(*seen.begin(), 1700000000u);
  // The file holds the last serial handed out, here 1700000020, not the next free one.
  EXPECT_EQ(dir.Read("KELTO.SER"), EncodeSerialFile(*seen.rbegin()));
}

TEST(SerialStore, DamagedEmptyOrUnreadableFileWarnsAndGoesOnFromTheClock) {
  struct Case {
    const char* what;
    std::string content;  // "<dir>": a directory in its place
    std::string warning;
  } cases[] = {
      {"damaged", "not a serial\n", "■ Warning : %s is damaged, MSGID serials go on from the clock\n"},
      {"too long", std::string(100, '0') + "\n", "■ Warning : %s is damaged, MSGID serials go on from the clock\n"},
      {"empty", "", "■ Warning : %s is empty, MSGID serials go on from the clock\n"},
      {"a directory", "<dir>", "■ Warning : can't read %s, MSGID serials go on from the clock\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "KELTO.SER";
    if (c.content == "<dir>") {
      dir.Mkdir("KELTO.SER");
    } else {
      dir.Write("KELTO.SER", c.content);
    }
    StoreRun r;
    SerialStore store(r.fs, r.reporter, [] { return 1700000000; }, path);
    EXPECT_EQ(store.Reserve(1), 1700000000u) << c.what;
    EXPECT_EQ(store.Reserve(1), 1700000001u) << c.what;
    std::string expected = c.warning;
    expected.replace(expected.find("%s"), 2, path);
    if (c.content == "<dir>") {
      // Each warning is followed by its cause. Nor can it be replaced: one
      // more warning, for the writing.
      const std::string cause = "■ " + path + " is not a regular file\n";
      expected += cause + "■ Warning : can't write " + path + ", MSGID serials go on from the clock\n" + cause;
    } else {
      EXPECT_EQ(dir.Read("KELTO.SER"), "6553f101\n") << c.what;  // mended
    }
    EXPECT_EQ(r.reporter.console, Cp437(expected)) << c.what;
    // A directory: why it cannot be read, and the warning for the writing
    // with why.
    EXPECT_EQ(r.reporter.log.size(), c.content == "<dir>" ? 4u : 1u) << c.what;
    if (c.content == "<dir>") {
      EXPECT_EQ(r.reporter.log[1], "! " + path + " is not a regular file");
      EXPECT_EQ(r.reporter.log[3], "! " + path + " is not a regular file");
    }
  }
}

// A serial file that is simply not there says nothing; one whose directory
// is a file is not there either, but cannot be read, and says so.
TEST(SerialStore, AMissingFileSaysNothingOneBehindAFileWarns) {
  TempDir dir;
  dir.Write("PLAIN", "a file, no directory");
  for (const char* name : {"KELTO.SER", "PLAIN/KELTO.SER"}) {
    const std::string path = dir / name;
    StoreRun r;
    SerialStore store(r.fs, r.reporter, [] { return 1700000000; }, path);
    EXPECT_EQ(store.Reserve(1), 1700000000u) << name;
    const std::string warning = Cp437("■ Warning : can't read " + path + ", MSGID serials go on from the clock\n");
    EXPECT_EQ(r.reporter.console.find(warning) == 0, std::string(name) != "KELTO.SER") << r.reporter.console;
  }
}

TEST(SerialStore, UnwritableFileWarnsOnceAndNeverRepeatsWithinTheRun) {
  TempDir dir;
  const std::string path = dir / "KELTO.SER";
  dir.Write("KELTO.SER", "6553f200\n");
  StoreRun r;
  r.fs.FailFrom(FileOp::kWrite, 0);
  SerialStore store(r.fs, r.reporter, [] { return 1700000000; }, path);
  std::set<uint32_t> seen;
  for (int m = 0; m < 5; ++m) EXPECT_TRUE(seen.insert(store.Reserve(1)).second);
  EXPECT_EQ(*seen.begin(), 0x6553f201u);  // on from the file's last serial
  EXPECT_EQ(r.reporter.console, Cp437("■ Warning : can't write " + path +
                                      ", MSGID serials go on from the clock\n■ " + path +
                                      " cannot be written (No space left on device)\n"));
  ASSERT_EQ(r.reporter.log.size(), 2u);
  EXPECT_EQ(r.reporter.log[0], "! Can't write " + path);
  EXPECT_EQ(r.reporter.log[1], "! " + path + " cannot be written (No space left on device)");
  EXPECT_EQ(dir.Read("KELTO.SER"), "6553f200\n");  // untouched
}

}  // namespace
}  // namespace kelto::test
