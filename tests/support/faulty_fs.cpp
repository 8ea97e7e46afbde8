/*
 * Puts a decision in front of every overridden call: the call is either passed to the wrapped file
 * system or refused before it gets there, with errno set as the system would set it. Calls that
 * name a path ask Allow, calls on a descriptor ask AllowOn, and both end in Decide, which runs the
 * hook, counts the call and looks for a fault. Open remembers descriptor paths so that path faults
 * can reach later calls on the descriptor, and Close forgets them. Close is the exception to
 * refusal, as it still closes the descriptor before reporting failure.
 */
#include "support/faulty_fs.h"

#include <cerrno>

#include "common/file_posix.h"

namespace kelto {

namespace {

// The real system calls, shared: they hold no state.
FileSystem& RealSystemCalls() {
  static PosixFileSystem real;
  return real;
}

}  // namespace

// Delegating matters here: the constructor it ends in fills failFrom_ with -1, and without that
// the thresholds would start indeterminate.
FaultyFileSystem::FaultyFileSystem() : FaultyFileSystem(RealSystemCalls()) {}

// Only this operation's count restarts, so k is counted from now. With k = 2 the next two calls
// pass, and the third and all later ones fail.
void FaultyFileSystem::FailFrom(FileOp op, long k) {
  failFrom_[Index(op)] = k;
  calls_[Index(op)] = 0;
}

// The hook runs before the count goes up, so Calls(op) read inside it doesn't include the current
// call. Path faults are tried first, in the order they were set, and the first match supplies
// errno.
bool FaultyFileSystem::Decide(FileOp op, std::string_view hookPath, std::string_view path) {
  if (onCall_) onCall_(op, hookPath);
  long n = calls_[Index(op)]++;
  for (const PathFault& f : pathFaults_) {
    if (f.op == op && path.find(f.part) != std::string_view::npos) {
      errno = f.error;
      return false;
    }
  }
  long from = failFrom_[Index(op)];
  if (from < 0 || n < from) return true;
  errno = op == FileOp::kWrite ? ENOSPC : EIO;
  return false;
}

// A descriptor with no recorded path is looked up as "", which only a fault with an empty part
// matches.
bool FaultyFileSystem::AllowOn(FileOp op, int fd) {
  auto it = openPaths_.find(fd);
  return Decide(op, {}, it == openPaths_.end() ? std::string_view() : std::string_view(it->second));
}

Status FaultyFileSystem::Access(const std::string& path, int mode) {
  if (!Allow(FileOp::kAccess, path)) return Status::Failed(errno);
  return FileSystemWrapper::Access(path, mode);
}

Status FaultyFileSystem::StatPath(const std::string& path, struct stat* st) {
  if (!Allow(FileOp::kLookUp, path)) return LookUpFailure(path, errno);
  return FileSystemWrapper::StatPath(path, st);
}

Status FaultyFileSystem::StatLink(const std::string& path, struct stat* st) {
  if (!Allow(FileOp::kLookUp, path)) return LookUpFailure(path, errno);
  return FileSystemWrapper::StatLink(path, st);
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (!Allow(FileOp::kOpen, path)) return -1;
  const int fd = FileSystemWrapper::Open(path, flags, mode);
  // Paths are recorded only once a path fault exists, so FailPath has to come before the Open
  // whose descriptor it should affect.
  if (fd >= 0 && !pathFaults_.empty()) openPaths_[fd] = path;
  return fd;
}

Status FaultyFileSystem::Close(int fd) {
  // The descriptor goes either way, as with a close that reports an error.
  bool allowed = AllowOn(FileOp::kClose, fd);
  // Has to follow AllowOn, which still needs the entry to match a path fault.
  openPaths_.erase(fd);
  Status r = FileSystemWrapper::Close(fd);
  if (!allowed) {
    errno = EIO;
    return Status::Failed(EIO);
  }
  return r;
}

ssize_t FaultyFileSystem::Read(int fd, void* buf, size_t n) {
  return AllowOn(FileOp::kRead, fd) ? FileSystemWrapper::Read(fd, buf, Cap(n)) : -1;
}
ssize_t FaultyFileSystem::ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  return AllowOn(FileOp::kRead, fd) ? FileSystemWrapper::ReadAt(fd, buf, Cap(n), off) : -1;
}
// With ShortTransfers(4), a 10-byte write passes on only 4 bytes, so the caller has to loop for
// the rest.
Result<size_t> FaultyFileSystem::Write(int fd, const void* buf, size_t n) {
  if (!AllowOn(FileOp::kWrite, fd)) return Status::Failed(errno);
  return FileSystemWrapper::Write(fd, buf, Cap(n));
}
Result<size_t> FaultyFileSystem::WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  if (!AllowOn(FileOp::kWrite, fd)) return Status::Failed(errno);
  return FileSystemWrapper::WriteAt(fd, buf, Cap(n), off);
}
Status FaultyFileSystem::Sync(int fd) {
  return AllowOn(FileOp::kSync, fd) ? FileSystemWrapper::Sync(fd) : Status::Failed(errno);
}
// Path faults are matched against the new name only; one set on the old name doesn't fire.
Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  return Allow(FileOp::kRename, to) ? FileSystemWrapper::Rename(from, to) : Status::Failed(errno);
}
Status FaultyFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return Allow(FileOp::kMakeDirectory, path) ? FileSystemWrapper::MakeDirectory(path, mode) : Status::Failed(errno);
}
Status FaultyFileSystem::Truncate(int fd, uint64_t size) {
  return AllowOn(FileOp::kTruncate, fd) ? FileSystemWrapper::Truncate(fd, size) : Status::Failed(errno);
}
Status FaultyFileSystem::Unlink(const std::string& path) {
  return Allow(FileOp::kUnlink, path) ? FileSystemWrapper::Unlink(path) : Status::Failed(errno);
}
Status FaultyFileSystem::LinkExclusive(const std::string& from, const std::string& to) {
  return Allow(FileOp::kLink, to) ? FileSystemWrapper::LinkExclusive(from, to) : Status::Failed(errno);
}
Status FaultyFileSystem::ChangeMode(int fd, mode_t mode) {
  return AllowOn(FileOp::kChangeMode, fd) ? FileSystemWrapper::ChangeMode(fd, mode) : Status::Failed(errno);
}
Status FaultyFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  return AllowOn(FileOp::kChangeMode, fd) ? FileSystemWrapper::ChangeOwner(fd, uid, gid) : Status::Failed(errno);
}
Status FaultyFileSystem::Stat(int fd, struct stat* st) {
  return AllowOn(FileOp::kStat, fd) ? FileSystemWrapper::Stat(fd, st) : Status::Failed(errno);
}

Status FaultyFileSystem::Lock(int fd, int operation) {
  return AllowOn(FileOp::kLock, fd) ? FileSystemWrapper::Lock(fd, operation) : Status::Failed(errno);
}
// Shares its count with Lock and Lease: after FailFrom(FileOp::kLock, 1), one Lock passes and a
// LockRange after it fails.
Status FaultyFileSystem::LockRange(int fd, short type, uint64_t start, uint64_t length) {
  return AllowOn(FileOp::kLock, fd) ? FileSystemWrapper::LockRange(fd, type, start, length) : Status::Failed(errno);
}
Status FaultyFileSystem::Lease(int fd, int type) {
  return AllowOn(FileOp::kLock, fd) ? FileSystemWrapper::Lease(fd, type) : Status::Failed(errno);
}
// The size goes through uncapped, as ShortTransfers covers only reads and writes.
Result<size_t> FaultyFileSystem::ReadDirectory(int fd, void* buf, size_t n) {
  if (!AllowOn(FileOp::kReadDirectory, fd)) return Status::Failed(errno);
  return FileSystemWrapper::ReadDirectory(fd, buf, n);
}

}  // namespace kelto
