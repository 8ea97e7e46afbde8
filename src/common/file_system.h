// The file system seam: every system call behind a change to a file or
// directory, and every transfer through a descriptor, goes through one
// FileSystem that the driver hands down (so a test can make the k-th write
// of any writer fail, or cut the power there).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/status.h"

namespace kelto {

// The system calls behind every change to a file or directory, every
// transfer through a descriptor and every look at a path. Each call but
// Open returns a Status, or a Result with the count, Failed with the errno;
// Open keeps its POSIX meaning, -1 and errno. Never EINTR: an interrupted
// call is tried again. The driver makes one PosixFileSystem and hands it
// down by reference; tests hand down one that wraps it and fails where they
// say.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  // Opens name in the directory dir, held open as dirFd (openat(2)), so
  // that dir's path is not walked again. By default through Open, so that
  // a wrapper that sees every Open sees this one too.
  virtual int OpenAt(int dirFd, const std::string& dir, const std::string& name, int flags, mode_t mode) {
    (void)dirFd;
    return Open(dir + "/" + name, flags, mode);
  }
  // Ok, or Failed with the errno (the descriptor is gone either way).
  virtual Status Close(int fd) = 0;
  // The count read (0 at the end), or Failed with the errno.
  virtual Result<size_t> Read(int fd, void* buf, size_t n) = 0;
  virtual Result<size_t> ReadAt(int fd, void* buf, size_t n, uint64_t off) = 0;
  // The count written (short on a full disk), or Failed with the errno.
  virtual Result<size_t> Write(int fd, const void* buf, size_t n) = 0;
  virtual Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) = 0;
  // Cuts or lengthens an open file to size bytes (ftruncate(2)).
  virtual Status Truncate(int fd, uint64_t size) = 0;
  // Puts an open file's data, or a directory's names, on the disk (fsync(2)).
  virtual Status Sync(int fd) = 0;
  // Starts writing n bytes at off to the disk without waiting for them, so
  // that a later Sync has less left to do. A hint: 0 where there is no such
  // call, and a failure changes nothing.
  virtual Status StartWriteback(int fd, uint64_t off, uint64_t n) = 0;
  virtual Status Stat(int fd, struct stat* st) = 0;
  virtual Status ChangeMode(int fd, mode_t mode) = 0;
  virtual Status ChangeOwner(int fd, uid_t uid, gid_t gid) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Unlink(const std::string& path) = 0;
  // Gives the file named from the name to as well, Failed with EEXIST
  // when to names anything: link(2), or on a file system without hard
  // links a rename that replaces nothing (from is gone then).
  virtual Status LinkExclusive(const std::string& from, const std::string& to) = 0;
  virtual Status MakeDirectory(const std::string& path, mode_t mode) = 0;
  // flock(2) on an open file (LOCK_EX, LOCK_NB, ...).
  // Failed with EWOULDBLOCK: LOCK_NB and another holds it.
  virtual Status Lock(int fd, int operation) = 0;
  // A POSIX record lock on bytes [start, start + length) of an open file,
  // without waiting: type F_WRLCK, F_RDLCK or F_UNLCK. An open-file-
  // description lock where the system has it (closing another descriptor
  // of the file keeps it), else a process one. Failed with EAGAIN or
  // EACCES: another holds it.
  virtual Status LockRange(int fd, short type, uint64_t start, uint64_t length) = 0;
  // A lease on an open file (fcntl F_SETLEASE): F_WRLCK, granted only while
  // no other descriptor anywhere has the file open, makes every other open
  // of the file wait until it is given up with F_UNLCK. The kernel's notice
  // that one waits goes to a signal that is ignored by default, so that the
  // process need not catch it. Failed with EAGAIN: the file is open
  // elsewhere.
  virtual Status Lease(int fd, int type) = 0;
  // Reads directory entries of a directory opened with O_DIRECTORY, as
  // getdents64(2) does: the count of bytes of dirent64 records, 0 at the
  // end; or Failed with the errno.
  virtual Result<size_t> ReadDirectory(int fd, void* buf, size_t n) = 0;
  // Whether the process, as its effective user and group, may use path as
  // mode says (R_OK, W_OK, X_OK or F_OK, as for access(2)): Ok, or Failed
  // with the errno.
  virtual Status Access(const std::string& path, int mode) = 0;
  // What path names, symbolic links followed (stat(2)) into *st: Ok;
  // NotFound when nothing is there (also a link to nothing); else Failed
  // with the errno (no permission to search a directory above, a loop).
  virtual Status StatPath(const std::string& path, struct stat* st) = 0;
  // The same for path itself, a symbolic link not followed (lstat(2)).
  virtual Status StatLink(const std::string& path, struct stat* st) = 0;

  // The clock and the waits go through the seam as well, so that a test can
  // stand time still or count the waits instead of sitting them out.
  // Seconds since 1970 UTC, signed 32-bit, as time(2) gives them.
  virtual int32_t Now() = 0;
  // Milliseconds on a clock that only goes forward, for deadlines.
  virtual int64_t SteadyMilliseconds() = 0;
  // Waits ms milliseconds (a signal does not cut the wait short).
  virtual void SleepMilliseconds(int ms) = 0;

  // This process's id, and whether the process with id pid still exists
  // (another user's too): what tells a file left by a gone run from one
  // that a run still going is writing.
  virtual pid_t ProcessId() = 0;
  virtual bool ProcessExists(pid_t pid) = 0;
};

// The Status of a failed lookup of path with this errno, as StatPath gives
// it: NotFound for ENOENT and ENOTDIR, else Failed.
Status LookUpFailure(const std::string& path, int error);

}  // namespace kelto
