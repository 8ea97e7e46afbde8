// A file system that reads and refuses every change: what a dry run works
// through, so that whatever it does, it writes nothing.
#pragma once

#include "common/file_wrapper.h"

namespace kelto {

// Reads through the file system it wraps. Opening for writing (or creating or
// truncating), writing, renaming, linking, removing, making a directory and
// changing a file's size, mode or owner fail with EROFS and change nothing; a Squish
// area, offered no read/write descriptor, is then opened read-only. A record
// lock and a lease are refused the same way (only the release passes), so that a dry run
// never holds one that another program would have to wait for.
class ReadOnlyFileSystem final : public FileSystemWrapper {
 public:
  explicit ReadOnlyFileSystem(FileSystem& target) : FileSystemWrapper(target) {}

  int Open(const std::string& path, int flags, mode_t mode) override;
  Result<size_t> Write(int fd, const void* buf, size_t n) override;
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  Status Truncate(int fd, uint64_t size) override;
  Status ChangeMode(int fd, mode_t mode) override;
  Status ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  Status LinkExclusive(const std::string& from, const std::string& to) override;
  Status MakeDirectory(const std::string& path, mode_t mode) override;
  Status LockRange(int fd, short type, uint64_t start, uint64_t length) override;
  Status Lease(int fd, int type) override;
};

}  // namespace kelto
