// Busy files: made when missing and removed on release, waited for while
// another program's file (or a live run's) is there, taken over when a
// killed run left one, refused when the path cannot be a file; and removed
// when a signal ends the holder.
#include "driver/busyfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/lock_outcome.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {


// What a take reported on the way.
struct Seen {
  std::vector<std::string> waited;
  std::vector<pid_t> takenFrom;
};

BusyAttempt Take(FileSystem& fs, const std::vector<std::string>& paths, int wait, BusyFiles* held,
                 Seen* seen) {
  BusyWatch watch;
  watch.onWait = [seen](const std::string& p) { seen->waited.push_back(p); };
  watch.onTakeOver = [seen](const std::string&, pid_t pid) { seen->takenFrom.push_back(pid); };
  return TakeBusyFiles(paths, wait, fs, watch, held);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(BusyFileText, OnlyKeltosOwnTextNamesAnOwner) {
  EXPECT_EQ(BusyFileText(4711), "4711 kelto\n");
  struct Case {
    std::string text;
    std::optional<pid_t> owner;
  } cases[] = {
      {"4711 kelto\n", 4711},
      {BusyFileText(getpid()), getpid()},
      {"", std::nullopt},             // crashmail's empty flag
      {"4711\n", std::nullopt},       // another program's pid file
      {"4711 kelto", std::nullopt},   // cut short
      {"4711 kelto\nmore", std::nullopt},
      {"0 kelto\n", std::nullopt},
      {"-5 kelto\n", std::nullopt},
      {"x kelto\n", std::nullopt},
      {"99999999999999999999 kelto\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BusyFileOwner(c.text), c.owner) << c.text;
}

TEST(BusyFiles, AMissingFileIsMadeHeldAndRemoved) {
  TempDir dir;
  PosixFileSystem fs;
  const std::vector<std::string> paths = {dir / "crashmail.prefs.busy", dir / "hpt.lock"};
  {
    BusyFiles held(fs);
    Seen seen;
    BusyAttempt a = Take(fs, paths, 0, &held, &seen);
    ASSERT_EQ(Outcome(a), "taken") << a.status.reason();
    EXPECT_EQ(held.size(), 2u);
    EXPECT_TRUE(seen.waited.empty());
    for (const std::string& p : paths) EXPECT_EQ(dir.Read(p.substr(dir.path().size() + 1)), BusyFileText(getpid()));
    EXPECT_EQ(DirectoryEntries(dir.path()), (std::set<std::string>{"crashmail.prefs.busy", "hpt.lock"}));

    // Held: a second taker (another run) finds both busy.
    BusyFiles other(fs);
    EXPECT_EQ(Outcome(Take(fs, {paths[1]}, 0, &other, &seen)), "timed out");
    EXPECT_TRUE(seen.takenFrom.empty());
  }
  EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
}

TEST(BusyFiles, AnotherProgramsFileIsWaitedForAndLeftAlone) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string flag = dir.Write("crashmail.prefs.busy", "");
  BusyFiles held(fs);
  Seen seen;
  BusyAttempt a = Take(fs, {flag}, 0, &held, &seen);
  EXPECT_EQ(Outcome(a), "timed out");
  EXPECT_EQ(a.path, flag);
  EXPECT_TRUE(seen.waited.empty());  // no wait with 0 seconds
  EXPECT_TRUE(dir.Exists("crashmail.prefs.busy"));

  // With time to wait: one wait line, and the file is made once the
  // program has removed its own.
  std::thread tosser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    unlink(flag.c_str());
  });
  a = Take(fs, {flag}, 30, &held, &seen);
  tosser.join();
  EXPECT_EQ(Outcome(a), "taken");
  EXPECT_EQ(seen.waited, std::vector<std::string>{flag});
  EXPECT_EQ(dir.Read("crashmail.prefs.busy"), BusyFileText(getpid()));
}

TEST(BusyFiles, AKilledRunsFileIsTakenOverAndALiveRunsIsNot) {
  TempDir dir;
  PosixFileSystem fs;
  const pid_t killed = EndedProcess();
  const std::string flag = dir.Write("kelto.busy", BusyFileText(killed));

  // A live run holds its file's lock: waited for, whatever the text says.
  int live = open(flag.c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  BusyFiles held(fs);
  Seen seen;
  EXPECT_EQ(Outcome(Take(fs, {flag}, 0, &held, &seen)), "timed out");
  close(live);

  // Its lock gone, the run was killed: taken over, not waited for.
  ASSERT_EQ(Outcome(Take(fs, {flag}, 0, &held, &seen)), "taken");
  EXPECT_EQ(seen.takenFrom, std::vector<pid_t>{killed});
  EXPECT_EQ(dir.Read("kelto.busy"), BusyFileText(getpid()));
  held.Release();
  EXPECT_FALSE(dir.Exists("kelto.busy"));
}

TEST(BusyFiles, APathThatCannotBeABusyFileFails) {
  TempDir dir;
  PosixFileSystem fs;
  dir.Mkdir("adir");
  ASSERT_EQ(symlink("elsewhere", (dir / "alink").c_str()), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "adir", std::strerror(EISDIR)},
      {dir / "missing/dir/x.busy", std::strerror(ENOENT)},
      {dir / "alink", "not a regular file"},
  };
  for (const Case& c : cases) {
    // The good file before it is given back.
    BusyFiles held(fs);
    Seen seen;
    BusyAttempt a = Take(fs, {dir / "first.busy", c.path}, 5, &held, &seen);
    EXPECT_EQ(Outcome(a), "failed") << c.path;
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.status.reason(), c.reason) << c.path;
    EXPECT_EQ(held.size(), 0u);
    EXPECT_FALSE(dir.Exists("first.busy"));
    EXPECT_TRUE(seen.waited.empty());
  }
}

TEST(BusyFiles, ASignalThatEndsTheHolderRemovesItsFiles) {
  TempDir dir;
  const std::string flag = dir / "hpt.lock";
  const std::string other = dir.Write("other.busy", "");  // never ours: stays
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t pid = fork();
    if (pid == 0) {
      PosixFileSystem fs;
      BusyFiles held(fs);
      if (Outcome(TakeBusyFiles({flag}, 0, fs, {}, &held)) != "taken") _exit(2);
      raise(sig);
      _exit(3);  // not reached: the signal ends the process
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(dir.Exists("hpt.lock")) << sig;
    EXPECT_TRUE(dir.Exists("other.busy"));
  }
}

}  // namespace
}  // namespace kelto::test
