// The real file system: the POSIX calls behind the seam.
#pragma once

#include "common/file_system.h"

namespace kelto {

// The real system calls, each tried again when a signal interrupts it.
class PosixFileSystem : public FileSystem {
 public:
  // Gives a descriptor the caller must close, or -1 with errno to be read before any other call.
  int Open(const std::string& path, int flags, mode_t mode) override;
  int OpenAt(int dirFd, const std::string& dir, const std::string& name, int flags, mode_t mode) override;
  Status Close(int fd) override;
  ssize_t Read(int fd, void* buf, size_t n) override;
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override;
  Result<size_t> Write(int fd, const void* buf, size_t n) override;
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  Status Truncate(int fd, uint64_t size) override;
  Status Sync(int fd) override;
  // Ok does not mean that the data has reached the disk, or even that writing was started.
  Status StartWriteback(int fd, uint64_t off, uint64_t n) override;
  Status Stat(int fd, struct stat* st) override;
  Status ChangeMode(int fd, mode_t mode) override;
  Status ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  // Never replaces to. On success from may still be there as a second name or be gone, depending
  // on the file system, so callers must allow for both.
  Status LinkExclusive(const std::string& from, const std::string& to) override;
  Status MakeDirectory(const std::string& path, mode_t mode) override;
  Status Lock(int fd, int operation) override;
  // A length of 0 locks from start to the end of the file, however far it grows.
  Status LockRange(int fd, short type, uint64_t start, uint64_t length) override;
  Status Lease(int fd, int type) override;
  Result<size_t> ReadDirectory(int fd, void* buf, size_t n) override;
  Status Access(const std::string& path, int mode) override;
  Status StatPath(const std::string& path, struct stat* st) override;
  // Succeeds on a link to nothing, where StatPath reports NotFound.
  Status StatLink(const std::string& path, struct stat* st) override;
  int32_t Now() override;
  int64_t SteadyMilliseconds() override;
  void SleepMilliseconds(int ms) override;
  pid_t ProcessId() override;
  // Expects a positive pid, since 0 and negative values address process groups.
  bool ProcessExists(pid_t pid) override;
};

}  // namespace kelto
