// The run lock between processes: a second taker waits, times out, or gets
// the lock once the holder ends or is killed.
#include "common/file.h"
#include "driver/runlock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/lock_outcome.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The real system calls, for the calls that take a file system.
FileSystem& Posix() {
  static PosixFileSystem fs;
  return fs;
}



// Time that passes only while the run waits: every wait moves the steady
// clock on by its length at once.
class VirtualTime : public FileSystemWrapper {
 public:
  VirtualTime() : FileSystemWrapper(Posix()) {}
  int64_t SteadyMilliseconds() override { return now_; }
  void SleepMilliseconds(int ms) override {
    now_ += ms;
    ++sleeps;
  }
  int sleeps = 0;

 private:
  int64_t now_ = 1000000;
};

// A child process that holds the lock until told to let go (or is killed).
class Holder {
 public:
  explicit Holder(const std::string& path) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      LockAttempt a = TakeRunLock(Posix(), path, 0, nullptr);
      char c = Outcome(a) == "locked" ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      if (read(go[0], &c, 1) < 0) _exit(2);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
    go_ = go[1];
  }
  ~Holder() {
    Release();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  void Release() {
    if (go_ >= 0) close(go_);
    go_ = -1;
  }
  void Kill() { kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

TEST(RunLock, FreeLockIsTakenAndTheFileStays) {
  TempDir dir;
  std::string path = dir / "KELTO.LCK";
  {
    int waits = 0;
    LockAttempt a = TakeRunLock(Posix(), path, 5, [&] { ++waits; });
    EXPECT_EQ(Outcome(a), "locked");
    EXPECT_TRUE(a.lock.held());
    EXPECT_EQ(waits, 0);
  }
  EXPECT_TRUE(dir.Exists("KELTO.LCK"));
  // Released with its object: the next taker gets it at once.
  EXPECT_EQ(Outcome(TakeRunLock(Posix(), path, 0, nullptr)), "locked");
}

TEST(RunLock, SecondTakerWaitsThenTimesOut) {
  TempDir dir;
  std::string path = dir / "KELTO.LCK";
  Holder holder(path);
  int waits = 0;
  LockAttempt now = TakeRunLock(Posix(), path, 0, [&] { ++waits; });
  EXPECT_EQ(Outcome(now), "timed out");
  EXPECT_FALSE(now.lock.held());
  EXPECT_EQ(waits, 0);  // no wait at all, so no line about it
  LockAttempt later = TakeRunLock(Posix(), path, 1, [&] { ++waits; });
  EXPECT_EQ(Outcome(later), "timed out");
  EXPECT_EQ(waits, 1);
}

// The wait is measured and sat out on the file system's clocks: a wait of
// 3 s is some sixty pauses of 50 ms, and the seconds left are rounded up.
TEST(RunLock, TheWaitRunsOnTheSeamsClock) {
  TempDir dir;
  std::string path = dir / "KELTO.LCK";
  Holder holder(path);
  VirtualTime time;
  int waits = 0;
  LockAttempt a = TakeRunLock(time, path, 3, [&] { ++waits; });
  EXPECT_EQ(Outcome(a), "timed out");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(time.sleeps, 60);
  const int64_t deadline = DeadlineIn(time, 2);
  EXPECT_EQ(SecondsLeft(time, deadline), 2);
  time.SleepMilliseconds(1);
  EXPECT_EQ(SecondsLeft(time, deadline), 2);
  time.SleepMilliseconds(999);
  EXPECT_EQ(SecondsLeft(time, deadline), 1);
  time.SleepMilliseconds(1000);
  EXPECT_EQ(SecondsLeft(time, deadline), 0);
  EXPECT_EQ(SecondsLeft(time, DeadlineIn(time, -5)), 0);
}

TEST(RunLock, SecondTakerGetsTheLockWhenTheHolderEnds) {
  for (bool killed : {false, true}) {
    TempDir dir;
    std::string path = dir / "KELTO.LCK";
    Holder holder(path);
    int waits = 0;
    LockAttempt a = TakeRunLock(Posix(), path, 60, [&] {
      ++waits;
      if (killed) {
        holder.Kill();
      } else {
        holder.Release();
      }
    });
    EXPECT_EQ(Outcome(a), "locked") << killed;
    EXPECT_EQ(waits, 1) << killed;
  }
}

TEST(RunLock, LockFileThatCannotBeWrittenOrIsNoFile) {
  TempDir dir;
  dir.Mkdir("dir.lck");
  ASSERT_EQ(mkfifo((dir / "fifo.lck").c_str(), 0666), 0);
  LockAttempt d = TakeRunLock(Posix(), dir / "dir.lck", 0, nullptr);
  EXPECT_EQ(Outcome(d), "failed");
  EXPECT_EQ(d.status.reason(), "Is a directory");
  LockAttempt f = TakeRunLock(Posix(), dir / "fifo.lck", 0, nullptr);
  EXPECT_EQ(Outcome(f), "failed");
  EXPECT_EQ(f.status.reason(), "not a regular file");
  LockAttempt m = TakeRunLock(Posix(), dir / "missing/KELTO.LCK", 0, nullptr);
  EXPECT_EQ(Outcome(m), "failed");
  EXPECT_EQ(m.status.reason(), "No such file or directory");

  // A read-only lock file, tried by a user who may not write it (root
  // writes anything, so the try runs as nobody).
  std::string ro = dir.Write("ro.lck", "");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    LockAttempt r = TakeRunLock(Posix(), ro, 0, nullptr);
    _exit(Outcome(r) == "failed" && r.status.reason() == "Permission denied" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kelto::test
