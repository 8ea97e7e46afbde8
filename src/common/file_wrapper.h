// A file system that hands every call on to another: the base of the file
// systems that change a few calls and leave the rest to whatever they wrap
// (the read-only one of a dry run, the tests' faulty and power-cut ones).
#pragma once

#include "common/file_system.h"

namespace kelto {

// Hands each call it overrides on to the wrapped target with the same arguments, so that a derived
// class overrides just the calls it means to change. Such an override can still reach the plain
// behaviour by calling the FileSystemWrapper version by name. Nothing is cached, checked or
// retried on the way. The clock, the waits and the process queries go through too, so in a stack
// of wrappers they are answered by the innermost file system unless a layer overrides them.
class FileSystemWrapper : public FileSystem {
 public:
  // Keeps a reference and takes no ownership: the target must outlive the wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // The file system the calls go on to.
  FileSystem& target() const { return target_; }

  // OpenAt is not forwarded: the inherited one joins dir and name and calls the virtual Open, so
  // an override of Open in a derived class decides about both. An OpenAt that went straight to the
  // target would pass such an override by.
  int Open(const std::string& path, int flags, mode_t mode) override { return target_.Open(path, flags, mode); }
  Status Close(int fd) override { return target_.Close(fd); }
  ssize_t Read(int fd, void* buf, size_t n) override { return target_.Read(fd, buf, n); }
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override { return target_.ReadAt(fd, buf, n, off); }
  Result<size_t> Write(int fd, const void* buf, size_t n) override { return target_.Write(fd, buf, n); }
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override {
    return target_.WriteAt(fd, buf, n, off);
  }
  Status Truncate(int fd, uint64_t size) override { return target_.Truncate(fd, size); }
  Status Sync(int fd) override { return target_.Sync(fd); }
  Status StartWriteback(int fd, uint64_t off, uint64_t n) override { return target_.StartWriteback(fd, off, n); }
  Status Stat(int fd, struct stat* st) override { return target_.Stat(fd, st); }
  Status ChangeMode(int fd, mode_t mode) override { return target_.ChangeMode(fd, mode); }
  Status ChangeOwner(int fd, uid_t uid, gid_t gid) override { return target_.ChangeOwner(fd, uid, gid); }
  Status Rename(const std::string& from, const std::string& to) override { return target_.Rename(from, to); }
  Status Unlink(const std::string& path) override { return target_.Unlink(path); }
  Status LinkExclusive(const std::string& from, const std::string& to) override {
    return target_.LinkExclusive(from, to);
  }
  Status MakeDirectory(const std::string& path, mode_t mode) override { return target_.MakeDirectory(path, mode); }
  Status Lock(int fd, int operation) override { return target_.Lock(fd, operation); }
  Status LockRange(int fd, short type, uint64_t start, uint64_t length) override {
    return target_.LockRange(fd, type, start, length);
  }
  Status Lease(int fd, int type) override { return target_.Lease(fd, type); }
  Result<size_t> ReadDirectory(int fd, void* buf, size_t n) override { return target_.ReadDirectory(fd, buf, n); }
  Status Access(const std::string& path, int mode) override { return target_.Access(path, mode); }
  Status StatPath(const std::string& path, struct stat* st) override { return target_.StatPath(path, st); }
  Status StatLink(const std::string& path, struct stat* st) override { return target_.StatLink(path, st); }
  int32_t Now() override { return target_.Now(); }
  int64_t SteadyMilliseconds() override { return target_.SteadyMilliseconds(); }
  void SleepMilliseconds(int ms) override { target_.SleepMilliseconds(ms); }
  pid_t ProcessId() override { return target_.ProcessId(); }
  bool ProcessExists(pid_t pid) override { return target_.ProcessExists(pid); }

 private:
  // A reference cannot be reseated, so a wrapper keeps one target for life and cannot be assigned
  // to.
  FileSystem& target_;
};

}  // namespace kelto
