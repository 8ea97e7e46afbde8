// The time stamp file KELTO.NFA: reading, matching, writing and keeping the
// old file whole when it cannot be replaced.
#include "announce/timestamps.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "announce_test_util.h"

namespace kelto::test {
namespace {

// One 84-byte record as the format sheet lays it out, built by hand.
std::string Record(const std::string& path, int32_t stamp) {
  std::string r(84, '\0');
  std::memcpy(r.data(), path.data(), path.size() < 80 ? path.size() : 80);
  uint32_t u = static_cast<uint32_t>(stamp);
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

TEST(ParseTimeStamps, TakesWholeRecordsOnly) {
  struct Case {
    size_t size;
    size_t records;
  } cases[] = {{0, 0}, {83, 0}, {84, 1}, {168, 2}, {170, 2}};
  for (const auto& c : cases) {
    std::string bytes = Record("a", 1) + Record("b", 2) + "xy";
    bytes.resize(c.size);
    EXPECT_EQ(ParseTimeStamps(bytes).size(), c.records) << c.size << " bytes";
  }
  auto recs = ParseTimeStamps(Record("msg/news", -2) + Record(std::string(80, 'x'), 5));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].path, "msg/news");
  EXPECT_TRUE(recs[0].terminated);
  EXPECT_EQ(recs[0].stamp, -2);
  EXPECT_EQ(recs[1].path, std::string(80, 'x'));
  EXPECT_FALSE(recs[1].terminated);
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
    AreaList areas;
    for (const auto& b : c.basenames) areas.Add(b, 7);
    SetDefaults(settings);
    settings.newfilesareas = areas.head();
    std::string out = RunInDir(dir, [] { ReadTimeStamps(); });
    settings.newfilesareas = nullptr;
    EXPECT_EQ(out, Cp437(c.console));
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(areas[i].timestamp, c.expected[i]) << i;
    EXPECT_EQ(dir.Read("KELTO.LOG"), "");
    if (c.file) {
      EXPECT_EQ(dir.Read("KELTO.NFA"), *c.file);
    }
  }
}

TEST(ReadTimeStamps, ADirectoryNamedKeltoNfaCannotBeOpened) {
  TempDir dir;
  dir.Mkdir("KELTO.NFA");
  SetDefaults(settings);
  EXPECT_EQ(RunInDir(dir, [] { ReadTimeStamps(); }), Cp437("■ Can't open old time stamp file\n"));
}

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
    AreaList areas;
    std::string expected;
    for (const auto& [name, stamp] : c.areas) {
      areas.Add(name, stamp);
      expected += Record(name, stamp);
    }
    SetDefaults(settings);
    settings.newfilesareas = areas.head();
    EXPECT_EQ(RunInDir(dir, [] { WriteTimeStamps(); }), "");
    settings.newfilesareas = nullptr;
    EXPECT_EQ(dir.Read("KELTO.NFA"), expected);
    EXPECT_EQ(dir.Read("KELTO.LOG"), "");
    EXPECT_TRUE(StrayTemporaries(dir).empty());
  }
}

TEST(WriteTimeStamps, WhatIsWrittenIsReadBack) {
  TempDir dir;
  AreaList written;
  written.Add("msg/a", 123456789);
  written.Add("msg/b", -1);
  SetDefaults(settings);
  settings.newfilesareas = written.head();
  RunInDir(dir, [] { WriteTimeStamps(); });
  AreaList read;
  read.Add("msg/b", 0);
  read.Add("msg/a", 0);
  settings.newfilesareas = read.head();
  RunInDir(dir, [] { ReadTimeStamps(); });
  settings.newfilesareas = nullptr;
  EXPECT_EQ(read[0].timestamp, -1);
  EXPECT_EQ(read[1].timestamp, 123456789);
}

TEST(WriteTimeStamps, ASymbolicLinkIsFollowedAndKept) {
  TempDir dir;
  dir.Write("real.nfa", Record("msg/a", 1));
  ASSERT_EQ(symlink("real.nfa", (dir / "KELTO.NFA").c_str()), 0);
  AreaList areas;
  areas.Add("msg/a", 77);
  SetDefaults(settings);
  settings.newfilesareas = areas.head();
  EXPECT_EQ(RunInDir(dir, [] { WriteTimeStamps(); }), "");
  settings.newfilesareas = nullptr;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "KELTO.NFA"));
  EXPECT_EQ(dir.Read("real.nfa"), Record("msg/a", 77));
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(WriteTimeStamps, ANewFileIsReadWriteForTheUserAReplacedOneKeepsItsMode) {
  TempDir dir;
  AreaList areas;
  areas.Add("msg/a", 1);
  SetDefaults(settings);
  settings.newfilesareas = areas.head();
  mode_t oldMask = umask(0);
  RunInDir(dir, [] { WriteTimeStamps(); });
  EXPECT_EQ(ModeOf(dir / "KELTO.NFA"), static_cast<mode_t>(0600));
  chmod((dir / "KELTO.NFA").c_str(), 0664);
  RunInDir(dir, [] { WriteTimeStamps(); });
  EXPECT_EQ(ModeOf(dir / "KELTO.NFA"), static_cast<mode_t>(0664));
  umask(oldMask);
  settings.newfilesareas = nullptr;
}

// Stops every file from growing past 100 bytes in a child process, so that
// the new KELTO.NFA (three records, 252 bytes) fails halfway as on a full
// disk; returns the child's console output.
std::string WriteWithFullDisk(const TempDir& dir) {
  std::string outPath = dir / "console.txt";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = freopen(outPath.c_str(), "wb", stdout);
    if (!f || chdir(dir.path().c_str()) != 0) _exit(2);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
    OpenLog("KELTO.LOG");
    WriteTimeStamps();
    CloseLog();
    fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string out = dir.Read("console.txt");
  std::filesystem::remove(outPath);
  return out;
}

TEST(WriteTimeStamps, AFileThatCannotBeReplacedKeepsItsOldRecords) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;
    bool needsNonRoot;
  } cases[] = {
      {"read-only file", [](const TempDir& d) { chmod((d / "KELTO.NFA").c_str(), 0444); }, false},
      {"directory not writable", [](const TempDir& d) { chmod(d.path().c_str(), 0555); }, true},
      {"disk full halfway through the write", nullptr, false},
  };
  const std::string old = Record("msg/a", 11) + Record("msg/gone", 22);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes anyway
    TempDir dir;
    dir.Write("KELTO.NFA", old);
    dir.Write("KELTO.LOG", "");
    AreaList areas;
    areas.Add("msg/a", 1000);
    areas.Add("msg/b", 2000);
    areas.Add("msg/c", 3000);
    SetDefaults(settings);
    settings.newfilesareas = areas.head();
    std::string out;
    if (c.setup) {
      c.setup(dir);
      out = RunInDir(dir, [] { WriteTimeStamps(); });
      chmod(dir.path().c_str(), 0755);
    } else {
      out = WriteWithFullDisk(dir);
    }
    settings.newfilesareas = nullptr;
    EXPECT_EQ(out, Cp437("■ Can't open time stamp file for writing\n"));
    EXPECT_EQ(dir.Read("KELTO.NFA"), old);
    auto lines = LogLines(dir.Read("KELTO.LOG"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsLogLine(lines[0], '!', "Can't open time stamp file for writing")) << lines[0];
    EXPECT_TRUE(StrayTemporaries(dir).empty());
  }
}

TEST(WriteTimeStamps, ADirectoryNamedKeltoNfaIsNotReplaced) {
  TempDir dir;
  dir.Mkdir("KELTO.NFA");
  AreaList areas;
  areas.Add("msg/a", 1);
  SetDefaults(settings);
  settings.newfilesareas = areas.head();
  EXPECT_EQ(RunInDir(dir, [] { WriteTimeStamps(); }), Cp437("■ Can't open time stamp file for writing\n"));
  settings.newfilesareas = nullptr;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "KELTO.NFA"));
  EXPECT_TRUE(StrayTemporaries(dir).empty());
}

}  // namespace
}  // namespace kelto::test
