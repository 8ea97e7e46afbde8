/*
 * Answers the changing calls with EROFS before they reach the wrapped file system, and passes on
 * read-only opens and the release of locks and leases. Calls without an override here, such as
 * Sync and Lock, still go through the base class to the target.
 */
#include "common/readonly_fs.h"

#include <cerrno>

namespace kelto {
namespace {

template <typename T>
T Refused() {
  // Open reports failure the POSIX way, -1 with errno set, where the other calls return a Status.
  errno = EROFS;
  return static_cast<T>(-1);
}

}  // namespace

int ReadOnlyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  // Both halves are needed: O_RDONLY | O_CREAT has a reading access mode and could still make a
  // file.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))) return Refused<int>();
  return FileSystemWrapper::Open(path, flags, mode);
}

Result<size_t> ReadOnlyFileSystem::Write(int, const void*, size_t) { return Status::Failed(EROFS); }
Result<size_t> ReadOnlyFileSystem::WriteAt(int, const void*, size_t, uint64_t) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::Truncate(int, uint64_t) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::ChangeMode(int, mode_t) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::ChangeOwner(int, uid_t, gid_t) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::Rename(const std::string&, const std::string&) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::Unlink(const std::string&) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::LinkExclusive(const std::string&, const std::string&) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::MakeDirectory(const std::string&, mode_t) { return Status::Failed(EROFS); }
Status ReadOnlyFileSystem::LockRange(int fd, short type, uint64_t start, uint64_t length) {
  return type == F_UNLCK ? FileSystemWrapper::LockRange(fd, type, start, length) : Status::Failed(EROFS);
}
Status ReadOnlyFileSystem::Lease(int fd, int type) {
  return type == F_UNLCK ? FileSystemWrapper::Lease(fd, type) : Status::Failed(EROFS);
}

}  // namespace kelto
