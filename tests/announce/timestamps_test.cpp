// The time stamp file KELTO.NFA: reading, matching, writing and keeping the
// old file whole when it cannot be replaced.
#include "announce/timestamps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "announce_test_util.h"
#include "support/recording_reporter.h"

namespace kelto::test {
namespace {

// One 84-byte record as the format sheet lays it out, built by hand.
std::string Record(const std::string& path, int32_t stamp) {
  // The zero fill supplies the NUL padding behind the path. A path of 80 bytes fills the field to
  // its end and leaves no NUL, which is how the tests below make a damaged record.
  std::string r(84, '\0');
  std::memcpy(r.data(), path.data(), path.size() < 80 ? path.size() : 80);
  uint32_t u = static_cast<uint32_t>(stamp);
  // Lowest byte first, whatever the byte order of the host. The stamp -2 becomes FE FF FF FF in
  // bytes 80 to 83.
  for (int i = 0; i < 4; ++i) r[80 + i] = static_cast<char>(u >> (8 * i));
  return r;
}

std::vector<std::string> StrayTemporaries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n.rfind("KELTO.NFA.", 0) == 0) names.push_back(n);
  }
  return names;
}

// Writes the areas' stamps into dir/KELTO.NFA through fs.
Status WriteIn(const TempDir& dir, const std::vector<std::pair<std::string, int32_t>>& stamps,
               FileSystem& fs, RecordingReporter& reporter) {
  std::vector<NewFilesArea> areas;
  for (const auto& [name, stamp] : stamps) {
    areas.emplace_back().basename = name;
    areas.back().timestamp = stamp;
  }
  std::string old = std::filesystem::current_path().string();
  // WriteTimeStamps is given no directory, so the file lands in the current one. That setting
  // belongs to the whole process and has to be put back before returning, or later tests would run
  // inside a directory that is gone.
  std::filesystem::current_path(dir.path());
  Status status = WriteTimeStamps(areas, fs, reporter);
  std::filesystem::current_path(old);
  return status;
}

// A record is 84 bytes, so the count is the size divided by 84, rounded down: 83 bytes give none,
// and 170 give two with two bytes ignored.
TEST(ParseTimeStamps, TakesWholeRecordsOnly) {
  struct Case {
    size_t size;
    size_t records;
  } cases[] = {{0, 0}, {83, 0}, {84, 1}, {168, 2}, {170, 2}};
  for (const auto& c : cases) {
    // Always 170 bytes at first; the resize then cuts them to the size of the case, so every input
    // is the front part of the same file.
    std::string bytes = Record("a", 1) + Record("b", 2) + "xy";
    bytes.resize(c.size);
    EXPECT_EQ(ParseTimeStamps(bytes).size(), c.records) << c.size << " bytes";
  }
  // The negative stamp checks that the sign survives the four bytes. The 80-character path must
  // come back whole but marked as not terminated, the mark that sets such a record apart from a
  // usable one.
  auto recs = ParseTimeStamps(Record("msg/news", -2) + Record(std::string(80, 'x'), 5));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].path, "msg/news");
  EXPECT_TRUE(recs[0].terminated);
  EXPECT_EQ(recs[0].stamp, -2);
  EXPECT_EQ(recs[1].path, std::string(80, 'x'));
  EXPECT_FALSE(recs[1].terminated);
}

// KELTO.NFA byte for byte: 84-byte records, the path NUL-terminated in the
// first 80 bytes (zeros behind it as this writer leaves them; whatever a
// reader finds there means nothing), the stamp as a signed little-endian
// 32-bit number at 80.
TEST(TimeStampFile, GoldenFile) {
  const std::string golden =
      std::string("msg/newfiles") + std::string(68, '\0') + std::string("\xe6\xfe\x41\x2f", 4) +  // 792854246
      std::string("/bbs/msg/NEW") + std::string(68, '\0') + std::string("\x80\xae\xfe\xff", 4);   // -86400
  ASSERT_EQ(golden.size(), 168u);
  TempDir dir;
  PosixFileSystem fs;
  RecordingReporter reporter;
  std::vector<NewFilesArea> areas = MakeAreas({{"msg/newfiles", 792854246}, {"/bbs/msg/NEW", -86400}});
  InDir(dir, [&] { EXPECT_TRUE(WriteTimeStamps(areas, fs, reporter).ok()); });
  EXPECT_EQ(dir.Read("KELTO.NFA"), golden);

  // Read back from a file whose path fields carry bytes behind the NUL, with
  // a piece too short for a record at the end.
  std::string file = golden;
  file.replace(13, 3, "old");
  file.replace(84 + 40, 2, "\xff\xff");
  file += std::string("\x01\x02\x03", 3);
  dir.Write("KELTO.NFA", file);
  std::vector<NewFilesArea> read = MakeAreas({{"/bbs/msg/NEW", 7}, {"msg/newfiles", 7}, {"msg/other", 7}});
  InDir(dir, [&] { EXPECT_TRUE(ReadTimeStamps(read, fs, reporter).ok()); });
  EXPECT_EQ(read[0].timestamp, -86400);
  EXPECT_EQ(read[1].timestamp, 792854246);
  EXPECT_EQ(read[2].timestamp, 7);
}

TEST(ReadTimeStamps, OverwritesTheStampsOfMatchingAreas) {
  const std::string kLongName(79, 'x');
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no KELTO.NFA
    std::vector<std::string> basenames;
    std::vector<int32_t> expected;  // every area starts at 7
    const char* console;
  } cases[] = {
      {"missing file", std::nullopt, {"msg/a"}, {7}, "■ Can't open old time stamp file\n"},
      {"empty file", std::string(), {"msg/a"}, {7}, "■ Reading time stamp file\n"},
      {"170 bytes: two records, two bytes left over",
       Record("msg/a", 100) + Record("msg/b", 200) + "zz",
       {"msg/a", "msg/b", "msg/c"},
       {100, 200, 7},
       "■ Reading time stamp file\n"},
      {"two records for one path: the later wins", Record("msg/a", 100) + Record("msg/a", 300),
       {"msg/a"}, {300}, "■ Reading time stamp file\n"},
      {"a path that differs only in case does not match", Record("MSG/A", 100), {"msg/a"}, {7},
       "■ Reading time stamp file\n"},
      {"two areas with one basename both take the stamp", Record("msg/a", -9),
       {"msg/a", "msg/a"}, {-9, -9}, "■ Reading time stamp file\n"},
      {"no areas configured", Record("msg/a", 100), {}, {}, "■ Reading time stamp file\n"},
      {"a path without NUL matches nothing, not even its first 79 characters",
       Record(std::string(80, 'x'), 100) + Record("msg/a", 5),
       {kLongName, "msg/a"},
       {7, 5},
       "■ Reading time stamp file\n■ Ignored 1 damaged records in time stamp file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.file) dir.Write("KELTO.NFA", *c.file);
    std::vector<NewFilesArea> areas;
    for (const auto& b : c.basenames) areas.push_back(MakeAreas({{b, 7}})[0]);
    PosixFileSystem fs;
    RecordingReporter reporter;
    InDir(dir, [&] { EXPECT_TRUE(ReadTimeStamps(areas, fs, reporter).ok()); });
    EXPECT_EQ(reporter.console, Cp437(c.console));
    ASSERT_EQ(areas.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(areas[i].timestamp, c.expected[i]) << i;
    EXPECT_TRUE(reporter.log.empty());
    if (c.file) {
      EXPECT_EQ(dir.Read("KELTO.NFA"), *c.file);
    }
  }
}

// Neither a directory nor a FIFO named KELTO.NFA is read (a FIFO would
// hold the run), and either fails the reading: what it stands for is not
// known.
TEST(ReadTimeStamps, OnlyARegularFileIsRead) {
  for (bool fifo : {false, true}) {
    TempDir dir;
    if (fifo) {
      ASSERT_EQ(mkfifo((dir / "KELTO.NFA").c_str(), 0600), 0);
    } else {
      dir.Mkdir("KELTO.NFA");
    }
    std::vector<NewFilesArea> areas = MakeAreas({{"msg/a", 7}});
    PosixFileSystem fs;
    RecordingReporter reporter;
    InDir(dir, [&] { EXPECT_FALSE(ReadTimeStamps(areas, fs, reporter).ok()); });
    EXPECT_EQ(reporter.console, Cp437("■ Can't open old time stamp file\n■ KELTO.NFA is not a regular file\n")) << fifo;
    EXPECT_EQ(areas[0].timestamp, 7);
  }
}

// Records follow the list one for one, without sorting or merging: the first case names msg/a
// twice and expects three records, 252 bytes. In the second, 170 old bytes shrink to 84, so a
// leftover tail or a kept msg/old would show.
TEST(WriteTimeStamps, WritesOneRecordPerAreaInListOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> old;
    std::vector<std::pair<std::string, int32_t>> areas;
  } cases[] = {
      {"new file", std::nullopt, {{"msg/a", 100}, {"msg/b", -5}, {"msg/a", 0x7FFFFFFF}}},
      {"replaces a longer file", Record("msg/a", 1) + Record("msg/old", 2) + "zz", {{"msg/a", 42}}},
      {"no areas: empty file", Record("msg/a", 1), {}},
      {"79-character path", std::nullopt, {{std::string(79, 'p'), 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.old) dir.Write("KELTO.NFA", *c.old);
    // Expected bytes come from the hand-built Record, not from the reader, so a layout mistake
    // shared by reader and writer cannot cancel itself out.
    std::string expected;
    for (const auto& [name, stamp] : c.areas) expected += Record(name, stamp);
    PosixFileSystem fs;
    RecordingReporter reporter;
    EXPECT_TRUE(WriteIn(dir, c.areas, fs, reporter).ok());
    EXPECT_EQ(reporter.console, "");
    EXPECT_EQ(dir.Read("KELTO.NFA"), expected);
    EXPECT_TRUE(reporter.log.empty());
    EXPECT_TRUE(StrayTemporaries(dir).empty());
  }
}

TEST(WriteTimeStamps, WhatIsWrittenIsReadBack) {
  TempDir dir;
  PosixFileSystem fs;
  RecordingReporter reporter;
  ASSERT_TRUE(WriteIn(dir, {{"msg/a", 123456789}, {"msg/b", -1}}, fs, reporter).ok());
  std::vector<NewFilesArea> read = MakeAreas({{"msg/b", 0}, {"msg/a", 0}});
  InDir(dir, [&] { EXPECT_TRUE(ReadTimeStamps(read, fs, reporter).ok()); });
  EXPECT_EQ(read[0].timestamp, -1);
  EXPECT_EQ(read[1].timestamp, 123456789);
}

// Permission bits without the file type. A file that cannot be examined gives 0, which equals none
// of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// KELTO.NFA follows the one rule of every replaced file: a new one gets
// 0666 less the umask (it used to be 0600 whatever the umask), a replaced
// one keeps its mode. AtomicFile's tests cover the rule in full.
TEST(WriteTimeStamps, ANewFileFollowsTheUmaskAReplacedOneKeepsItsMode) {
  TempDir dir;
  PosixFileSystem fs;
  RecordingReporter reporter;
  // The umask belongs to the whole process. At 0 it takes nothing away, so a new file must show
  // the full 0666; the checks up to the restoring call are EXPECTs, which do not leave the test
  // early with the mask still changed.
  mode_t oldMask = umask(0);
  EXPECT_TRUE(WriteIn(dir, {{"msg/a", 1}}, fs, reporter).ok());
  EXPECT_EQ(ModeOf(dir / "KELTO.NFA"), static_cast<mode_t>(0666));
  // Differs from the 0666 that a new file would get here, so the second write shows whether the
  // mode was carried over.
  chmod((dir / "KELTO.NFA").c_str(), 0640);
  EXPECT_TRUE(WriteIn(dir, {{"msg/a", 1}}, fs, reporter).ok());
  EXPECT_EQ(ModeOf(dir / "KELTO.NFA"), static_cast<mode_t>(0640));
  umask(oldMask);
  EXPECT_EQ(reporter.console, "");
  EXPECT_TRUE(reporter.log.empty());
}

// Where KELTO.NFA cannot be replaced, the old file stays byte for byte and
// one console line and one log line say so. (The ways a replacement can
// fail are AtomicFile's, tested with it.)
TEST(WriteTimeStamps, AFileThatCannotBeReplacedKeepsItsOldRecords) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;
    FileOp failing;  // FileOp::kCount: none
    long k;
    const char* reason;  // the log line that says why
  } cases[] = {
      {"read-only file", [](const TempDir& d) { chmod((d / "KELTO.NFA").c_str(), 0444); }, FileOp::kCount, 0,
       "KELTO.NFA is read-only"},
      {"directory named KELTO.NFA",
       [](const TempDir& d) {
         std::filesystem::remove(d / "KELTO.NFA");
         d.Mkdir("KELTO.NFA");
       },
       FileOp::kCount, 0, "KELTO.NFA is not a regular file"},
      {"disk full at the first write", nullptr, FileOp::kWrite, 0,
       "KELTO.NFA cannot be written (No space left on device)"},
      {"the sync fails", nullptr, FileOp::kSync, 0, "KELTO.NFA cannot be written (Input/output error)"},
      {"the rename fails", nullptr, FileOp::kRename, 0, "KELTO.NFA cannot be replaced (Input/output error)"},
      {"the temporary file cannot be made", nullptr, FileOp::kOpen, 0,
       "KELTO.NFA cannot be replaced (Input/output error)"},
      {"its mode cannot be set", nullptr, FileOp::kChangeMode, 0, "KELTO.NFA cannot be replaced (Input/output error)"},
  };
  const std::string old = Record("msg/a", 11) + Record("msg/gone", 22);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("KELTO.NFA", old);
    if (c.setup) c.setup(dir);
    FaultyFileSystem fs;
    if (c.failing != FileOp::kCount) fs.FailFrom(c.failing, c.k);
    RecordingReporter reporter;
    Status status = WriteIn(dir, {{"msg/a", 1000}, {"msg/b", 2000}, {"msg/c", 3000}}, fs, reporter);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.fatal());
    // The cause follows on the console as in the log.
    EXPECT_EQ(reporter.console, Cp437("■ Can't open time stamp file for writing\n■ " + std::string(c.reason) + "\n"));
    EXPECT_EQ(reporter.log,
              (std::vector<std::string>{"! Can't open time stamp file for writing", std::string("! ") + c.reason}));
    if (std::filesystem::is_directory(dir / "KELTO.NFA")) {
      EXPECT_TRUE(std::filesystem::is_empty(dir / "KELTO.NFA"));
    } else {
      EXPECT_EQ(dir.Read("KELTO.NFA"), old);
    }
    EXPECT_TRUE(StrayTemporaries(dir).empty());
  }
}

}  // namespace
}  // namespace kelto::test
