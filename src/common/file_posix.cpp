/*
 * Carries out the FileSystem calls directly on the system and turns their outcomes into Status and
 * Result values. Nearly every call that can be interrupted goes through Retried; Outcome or
 * Counted then reads errno at once, before another call can change it. Opens and reads instead
 * pass on -1 and leave errno to the caller. Looks at a path go through LookUpFailure, which tells
 * an absent name from other failures. The class keeps no state between calls.
 */
#include "common/file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace kelto {
namespace {

// A call tried again for as long as a signal interrupts it, so that EINTR
// never reaches a caller. (Not for close: the descriptor is gone either way.)
template <typename Call>
auto Retried(Call call) {
  // Takes the call's own type, int or ssize_t, so a large count is not narrowed.
  decltype(call()) r;
  do r = call();
  while (r < 0 && errno == EINTR);
  return r;
}

// The Status of a call that gives 0, or -1 and errno.
Status Outcome(int r) { return r == 0 ? Status::Ok() : Status::Failed(errno); }

// The Result of a transfer that gives a count, or -1 and errno.
Result<size_t> Counted(ssize_t r) {
  // The sign is tested before the cast, which would turn -1 into a huge count.
  if (r < 0) return Status::Failed(errno);
  return static_cast<size_t>(r);
}

}  // namespace

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return Retried([&] { return open(path.c_str(), flags, mode); });
}
int PosixFileSystem::OpenAt(int dirFd, const std::string&, const std::string& name, int flags, mode_t mode) {
  // The directory's name is not needed here, since dirFd finds it even after a rename.
  return Retried([&] { return openat(dirFd, name.c_str(), flags, mode); });
}
Status PosixFileSystem::Close(int fd) { return Outcome(close(fd)); }
ssize_t PosixFileSystem::Read(int fd, void* buf, size_t n) { return Retried([&] { return read(fd, buf, n); }); }
ssize_t PosixFileSystem::ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  // pread leaves the descriptor's position alone, so it can be mixed with Read.
  return Retried([&] { return pread(fd, buf, n, static_cast<off_t>(off)); });
}
Result<size_t> PosixFileSystem::Write(int fd, const void* buf, size_t n) {
  // A short count is a success here; WriteAll goes on with the rest.
  return Counted(Retried([&] { return write(fd, buf, n); }));
}
Result<size_t> PosixFileSystem::WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  return Counted(Retried([&] { return pwrite(fd, buf, n, static_cast<off_t>(off)); }));
}
Status PosixFileSystem::Truncate(int fd, uint64_t size) {
  return Outcome(Retried([&] { return ftruncate(fd, static_cast<off_t>(size)); }));
}
Status PosixFileSystem::Sync(int fd) { return Outcome(Retried([&] { return fsync(fd); })); }
Status PosixFileSystem::StartWriteback(int fd, uint64_t off, uint64_t n) {
#ifdef SYNC_FILE_RANGE_WRITE
  // This only starts the writing of dirty pages and does not make data or metadata durable, so
  // Sync is still needed. An n of 0 reaches to the end of the file.
  return Outcome(Retried(
      [&] { return sync_file_range(fd, static_cast<off_t>(off), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE); }));
#else
  (void)fd, (void)off, (void)n;
  return Status::Ok();
#endif
}
Status PosixFileSystem::Stat(int fd, struct stat* st) { return Outcome(Retried([&] { return fstat(fd, st); })); }
Status PosixFileSystem::Access(const std::string& path, int mode) {
  // AT_EACCESS checks with the effective user and group, the ones an open would use, where plain
  // access takes the real ones.
  return Outcome(Retried([&] { return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); }));
}
Status PosixFileSystem::ChangeMode(int fd, mode_t mode) { return Outcome(Retried([&] { return fchmod(fd, mode); })); }
Status PosixFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  return Outcome(Retried([&] { return fchown(fd, uid, gid); }));
}
Status PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return Outcome(Retried([&] { return rename(from.c_str(), to.c_str()); }));
}
Status PosixFileSystem::Unlink(const std::string& path) { return Outcome(Retried([&] { return unlink(path.c_str()); })); }
Status PosixFileSystem::LinkExclusive(const std::string& from, const std::string& to) {
  // link fails with EEXIST when to is taken, which makes the check and the naming one step.
  if (Retried([&] { return link(from.c_str(), to.c_str()); }) == 0) return Status::Ok();
  // Only errors that can mean hard links are not supported go on to the rename; EEXIST returns
  // here.
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return Status::Failed(errno);
  return Outcome(
      Retried([&] { return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); }));
}
Status PosixFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return Outcome(Retried([&] { return mkdir(path.c_str(), mode); }));
}
Status PosixFileSystem::Lock(int fd, int operation) { return Outcome(Retried([&] { return flock(fd, operation); })); }
Status PosixFileSystem::LockRange(int fd, short type, uint64_t start, uint64_t length) {
#ifdef F_OFD_SETLK
  // These locks belong to the open file description, so closing another descriptor of the same
  // file does not drop them, as it does with F_SETLK. Either form fails at once on a conflict
  // instead of waiting.
  constexpr int kSetLock = F_OFD_SETLK;
#else
  constexpr int kSetLock = F_SETLK;
#endif
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required by the open-file-description form
  return Outcome(Retried([&] { return fcntl(fd, kSetLock, &fl); }));
}
Status PosixFileSystem::Lease(int fd, int type) {
#ifdef F_SETLEASE
  // SIGURG, ignored by default, in place of SIGIO, which would end the process.
  if (type != F_UNLCK && fcntl(fd, F_SETSIG, SIGURG) != 0) return Status::Failed(errno);
  // The signal is set before the lease, because a break can be announced as soon as the lease is
  // held.
  return Outcome(Retried([&] { return fcntl(fd, F_SETLEASE, type); }));
#else
  (void)fd;
  (void)type;
  return Status::Failed(EINVAL);
#endif
}
Result<size_t> PosixFileSystem::ReadDirectory(int fd, void* buf, size_t n) {
  // A count of 0 is the end of the directory, where ForEachDirectoryEntry stops.
  const ssize_t got = Retried([&] { return getdents64(fd, buf, n); });
  if (got < 0) return Status::Failed(errno);
  return static_cast<size_t>(got);
}

Status LookUpFailure(const std::string& path, int error) {
  // ENOTDIR means a name above the last is not a directory, so path cannot exist either. The errno
  // stays in the Status for callers that tell the two apart.
  if (error == ENOENT || error == ENOTDIR) return Status::NotFound(path, error);
  return Status::Failed(error);
}

Status PosixFileSystem::StatPath(const std::string& path, struct stat* st) {
  return Retried([&] { return stat(path.c_str(), st); }) == 0 ? Status::Ok() : LookUpFailure(path, errno);
}

Status PosixFileSystem::StatLink(const std::string& path, struct stat* st) {
  return Retried([&] { return lstat(path.c_str(), st); }) == 0 ? Status::Ok() : LookUpFailure(path, errno);
}

}  // namespace kelto

namespace kelto {

int32_t PosixFileSystem::Now() { return static_cast<int32_t>(time(nullptr)); }

int64_t PosixFileSystem::SteadyMilliseconds() {
  struct timespec ts;
  // This clock is not moved when the time of day is set; only differences between two readings
  // mean anything.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 345678901 ns give 2345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

pid_t PosixFileSystem::ProcessId() { return getpid(); }

// EPERM: it exists, as another user's.
bool PosixFileSystem::ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

void PosixFileSystem::SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below a second.
  struct timespec left {ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time remaining in left, so the next round sleeps only the
  // rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace kelto
