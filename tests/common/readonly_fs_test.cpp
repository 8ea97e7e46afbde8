// The read-only file system of a dry run: reads go through, every change is
// refused with EROFS and leaves the files as they were.
#include "common/readonly_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/scenario.h"

namespace kelto {
namespace {

// A call that returns a Status, as one that gives 0, or -1 and errno.
long AsCall(const Status& s) {
  errno = s.error();
  return s.ok() ? 0 : -1;
}

TEST(ReadOnlyFileSystem, ReadsAndRefusesEveryChange) {
  test::TempDir dir;
  const std::string file = dir.Write("a.txt", "hello");
  ReadOnlyFileSystem ro(test::RealFiles());
  const int fd = ro.Open(file, O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(ro.ReadAt(fd, buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  char byte = 'x';
  struct Case {
    const char* what;
    std::function<long()> call;
  } cases[] = {
      {"open read/write", [&] { return static_cast<long>(ro.Open(file, O_RDWR, 0)); }},
      {"open write-only", [&] { return static_cast<long>(ro.Open(file, O_WRONLY, 0)); }},
      {"create", [&] { return static_cast<long>(ro.Open(dir / "new", O_RDONLY | O_CREAT, 0644)); }},
      {"truncate on open", [&] { return static_cast<long>(ro.Open(file, O_RDONLY | O_TRUNC, 0)); }},
      {"write", [&] { return AsCall(ro.Write(fd, &byte, 1).status()); }},
      {"link", [&] { return AsCall(ro.LinkExclusive(file, dir / "linked")); }},
      {"write at", [&] { return AsCall(ro.WriteAt(fd, &byte, 1, 0).status()); }},
      {"truncate", [&] { return AsCall(ro.Truncate(fd, 0)); }},
      {"change mode", [&] { return AsCall(ro.ChangeMode(fd, 0600)); }},
      {"change owner", [&] { return AsCall(ro.ChangeOwner(fd, getuid(), getgid())); }},
      {"rename", [&] { return AsCall(ro.Rename(file, dir / "b.txt")); }},
      {"unlink", [&] { return AsCall(ro.Unlink(file)); }},
      {"make directory", [&] { return AsCall(ro.MakeDirectory(dir / "d", 0755)); }},
      {"write lock", [&] { return AsCall(ro.LockRange(fd, F_WRLCK, 0, 1)); }},
      {"read lock", [&] { return AsCall(ro.LockRange(fd, F_RDLCK, 0, 1)); }},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, EROFS) << c.what;
  }
  EXPECT_TRUE(ro.LockRange(fd, F_UNLCK, 0, 1).ok());  // releasing what is not held changes nothing
  EXPECT_TRUE(ro.Close(fd).ok());
  EXPECT_EQ(dir.Read("a.txt"), "hello");
  EXPECT_EQ(test::DirectoryEntries(dir.path()), std::set<std::string>{"a.txt"});
}

// It reads through the file system it is given: a fault of that one shows
// through, and a wrapped faulty one still counts the calls.
TEST(ReadOnlyFileSystem, WrapsTheFileSystemItIsGiven) {
  test::TempDir dir;
  const std::string file = dir.Write("a.txt", "hello");
  FaultyFileSystem faulty;
  faulty.FailPath(FileOp::kRead, "a.txt", EIO);
  ReadOnlyFileSystem ro(faulty);
  FileHandle f = OpenFile(ro, file, O_RDONLY);
  ASSERT_TRUE(f.valid());
  char buf[8];
  errno = 0;
  EXPECT_EQ(ro.ReadAt(f.fd(), buf, 5, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(faulty.Calls(FileOp::kOpen), 1);
  EXPECT_EQ(faulty.Calls(FileOp::kRead), 1);
  EXPECT_EQ(ro.Write(f.fd(), buf, 1).status().error(), EROFS);
  EXPECT_EQ(faulty.Calls(FileOp::kWrite), 0);  // refused before it
}

}  // namespace
}  // namespace kelto
