// Files: the one seam every file access of the program passes (so a test can
// make the k-th write of any writer fail), positioned reads and writes that
// loop over short transfers, mkdir -p, and AtomicFile, which replaces a file
// as a whole or not at all.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/status.h"

namespace kelto {

// The system calls behind every change to a file or directory and every
// transfer through a descriptor, with their POSIX meaning: -1 (or a negative
// count) and errno on failure. (Looking at a path with stat needs no seam;
// whether this process may read or write one, Access, goes through it, so
// that a test run as root can be refused.) The driver makes one PosixFileSystem and hands it down by
// reference; tests hand down a FaultyFileSystem instead.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* buf, size_t n) = 0;
  virtual ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) = 0;
  virtual ssize_t Write(int fd, const void* buf, size_t n) = 0;
  virtual ssize_t WriteAt(int fd, const void* buf, size_t n, uint64_t off) = 0;
  virtual int Truncate(int fd, uint64_t size) = 0;
  virtual int Sync(int fd) = 0;
  // Starts writing n bytes at off to the disk without waiting for them, so
  // that a later Sync has less left to do. A hint: 0 where there is no such
  // call, and a failure changes nothing.
  virtual int StartWriteback(int fd, uint64_t off, uint64_t n) = 0;
  virtual int Stat(int fd, struct stat* st) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  virtual int ChangeOwner(int fd, uid_t uid, gid_t gid) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // Gives the file named from the name to as well, failing with EEXIST
  // when to names anything: link(2), or on a file system without hard links
  // a rename that replaces nothing (from is gone then).
  virtual int LinkExclusive(const std::string& from, const std::string& to) = 0;
  virtual int MakeDirectory(const std::string& path, mode_t mode) = 0;
  // flock(2) on an open file (LOCK_EX, LOCK_NB, ...).
  virtual int Lock(int fd, int operation) = 0;
  // A POSIX record lock on bytes [start, start + length) of an open file,
  // without waiting: type F_WRLCK, F_RDLCK or F_UNLCK. An open-file-
  // description lock where the system has it (closing another descriptor
  // of the file keeps it), else a process one. EAGAIN or EACCES: another
  // holds it.
  virtual int LockRange(int fd, short type, uint64_t start, uint64_t length) = 0;
  // Reads directory entries of a directory opened with O_DIRECTORY, as
  // getdents64(2) does: bytes of dirent64 records, 0 at the end.
  virtual ssize_t ReadDirectory(int fd, void* buf, size_t n) = 0;
  // Whether the process, as its effective user and group, may use path as
  // mode says (R_OK, W_OK, X_OK or F_OK, as for access(2)): 0, or -1 and
  // errno.
  virtual int Access(const std::string& path, int mode) = 0;
};

// The real system calls (EINTR is left to the loops below).
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buf, size_t n) override;
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override;
  ssize_t Write(int fd, const void* buf, size_t n) override;
  ssize_t WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  int Truncate(int fd, uint64_t size) override;
  int Sync(int fd) override;
  int StartWriteback(int fd, uint64_t off, uint64_t n) override;
  int Stat(int fd, struct stat* st) override;
  int ChangeMode(int fd, mode_t mode) override;
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int LinkExclusive(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int Lock(int fd, int operation) override;
  int LockRange(int fd, short type, uint64_t start, uint64_t length) override;
  ssize_t ReadDirectory(int fd, void* buf, size_t n) override;
  int Access(const std::string& path, int mode) override;
};

// The operations a FaultyFileSystem can make fail.
enum class FileOp {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kSync,
  kRename,
  kMakeDirectory,
  kTruncate,
  kUnlink,
  kChangeMode,  // chmod and chown
  kStat,
  kLock,  // flock and record locks
  kReadDirectory,
  kAccess,
  kLink,
  kCount
};

// For tests: the real system calls, except that from the k-th call (0-based)
// of an operation on, every call of it fails without doing anything, as if
// the disk had filled up or the process had been killed just before. Write
// and WriteAt count as one operation, Read and ReadAt as another. Also
// counts the calls, so a test can first run a writer once to learn how many
// writes it makes and then fail each of them in turn.
class FaultyFileSystem : public PosixFileSystem {
 public:
  FaultyFileSystem() { failFrom_.fill(-1); }
  // Fails the k-th write and every later one.
  explicit FaultyFileSystem(long failWritesFrom) : FaultyFileSystem() {
    FailFrom(FileOp::kWrite, failWritesFrom);
  }

  // k < 0 switches the fault off again; the call count restarts at 0.
  void FailFrom(FileOp op, long k);
  // Every call of op on a path holding `part` fails with `error`; a call on
  // a descriptor counts under the path it was opened with. Several may be
  // set; an empty part stands for every path.
  void FailPath(FileOp op, std::string part, int error) { pathFaults_.push_back({op, std::move(part), error}); }
  // At most n bytes per read or write call (n > 0), to exercise the loops.
  void ShortTransfers(size_t n) { maxTransfer_ = n; }
  // Calls of op made so far (failed ones included).
  long Calls(FileOp op) const { return calls_[Index(op)]; }
  // Calls hook before every call, with the path it names ("" for a call on
  // a descriptor; a rename's new name): a test can stop the process there,
  // as if it had been killed.
  void OnCall(std::function<void(FileOp, std::string_view path)> hook) { onCall_ = std::move(hook); }

  int Open(const std::string& path, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buf, size_t n) override;
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override;
  ssize_t Write(int fd, const void* buf, size_t n) override;
  ssize_t WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path, mode_t mode) override;
  int Truncate(int fd, uint64_t size) override;
  int Unlink(const std::string& path) override;
  int LinkExclusive(const std::string& from, const std::string& to) override;
  int ChangeMode(int fd, mode_t mode) override;
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  int Stat(int fd, struct stat* st) override;
  int Lock(int fd, int operation) override;
  int LockRange(int fd, short type, uint64_t start, uint64_t length) override;
  ssize_t ReadDirectory(int fd, void* buf, size_t n) override;
  int Access(const std::string& path, int mode) override;

 private:
  struct PathFault {
    FileOp op;
    std::string part;
    int error;
  };
  static size_t Index(FileOp op) { return static_cast<size_t>(op); }
  // Counts a call of op; false (errno set) when it is to fail.
  bool Allow(FileOp op, std::string_view path = {}) { return Decide(op, path, path); }
  // The same for a call on a descriptor: the hook sees "", a path fault
  // looks at the path it was opened with.
  bool AllowOn(FileOp op, int fd);
  bool Decide(FileOp op, std::string_view hookPath, std::string_view path);
  size_t Cap(size_t n) const { return maxTransfer_ > 0 && n > maxTransfer_ ? maxTransfer_ : n; }

  static constexpr size_t kOps = static_cast<size_t>(FileOp::kCount);
  std::array<long, kOps> calls_ = {};
  std::array<long, kOps> failFrom_;
  size_t maxTransfer_ = 0;
  std::function<void(FileOp, std::string_view)> onCall_;
  std::vector<PathFault> pathFaults_;
  std::unordered_map<int, std::string> openPaths_;  // descriptor -> the path it was opened with
};

// Reads up to n bytes at off, going on after short reads until n bytes or
// the end of the file. The count read, or -1 on an error.
ssize_t ReadAt(FileSystem& fs, int fd, uint64_t off, void* buf, size_t n);
// Exactly n bytes at off; false on an error or an early end of file.
bool ReadExactAt(FileSystem& fs, int fd, uint64_t off, void* buf, size_t n);
// All n bytes at off; false on any failed write.
bool WriteAt(FileSystem& fs, int fd, uint64_t off, const void* buf, size_t n);
// All of data at the file's current position; false on any failed write.
bool WriteAll(FileSystem& fs, int fd, std::string_view data);
// Size of an open file, or -1.
int64_t FileSize(FileSystem& fs, int fd);

// Calls onName(const char*) for every name of the open directory fd, in the
// order the system lists them, reading through scratch (resized to n bytes,
// and kept by the caller so a run of listings allocates once). False, with
// errno set, when a read fails.
template <typename OnName>
bool ForEachDirectoryName(FileSystem& fs, int fd, std::vector<char>& scratch, size_t n, OnName onName) {
  scratch.resize(n);  // dirent64 records; the vector's storage is aligned for any of them
  for (;;) {
    const ssize_t got = fs.ReadDirectory(fd, scratch.data(), scratch.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(scratch.data() + at);
      onName(static_cast<const char*>(e->d_name));
      at += e->d_reclen;
    }
  }
}

// The same with each entry's type as the listing gives it (DT_REG, DT_DIR,
// DT_LNK, ...; DT_UNKNOWN where the file system does not say).
template <typename OnEntry>
bool ForEachDirectoryEntry(FileSystem& fs, int fd, std::vector<char>& scratch, size_t n, OnEntry onEntry) {
  scratch.resize(n);
  for (;;) {
    const ssize_t got = fs.ReadDirectory(fd, scratch.data(), scratch.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(scratch.data() + at);
      onEntry(static_cast<const char*>(e->d_name), static_cast<unsigned char>(e->d_type));
      at += e->d_reclen;
    }
  }
}

// The names in directory dir ("" is the current one), "." and ".." among
// them, in the order the system lists them, appended to *names. False, with
// *error set, when the directory cannot be opened or read.
bool ReadDirectoryNames(FileSystem& fs, const std::string& dir, std::vector<std::string>* names, int* error);

// Makes path and every missing directory above it (mode 0777 less the
// umask), as mkdir -p does. True when path is a directory afterwards.
bool MakeDirectories(FileSystem& fs, const std::string& path);

// How many of the directories on the way to dir are not there yet, dir
// itself first (0 when dir is a directory): what MakeDirectories will make.
int MissingDirectories(const std::string& dir);

// Syncs directory dir, then the `above` directories over it, so that the
// names of new files in dir, and those of the new directories on the way
// (above: the count MissingDirectories gave), are on the disk. The first
// failure, with its reason.
Status SyncDirectories(FileSystem& fs, const std::string& dir, int above = 0);

// An open descriptor, closed through its file system when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& o) noexcept : fs_(o.fs_), fd_(o.fd_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it then.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false when the close failed (a write may be lost). A
  // handle that holds nothing closes successfully.
  bool Close();

 private:
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

// Opens path (flags and mode as for open(2); O_CLOEXEC is added). An
// invalid handle, errno set, on failure.
FileHandle OpenFile(FileSystem& fs, const std::string& path, int flags, mode_t mode = 0666);

// What became of an input file: opened, or why it cannot be used.
enum class InputStatus {
  kOk,
  kMissing,     // not there (nor the directory it would be in)
  kUnreadable,  // there, but cannot be opened: no permission, a symbolic link loop or one to nothing, ...
  kNotRegular,  // a directory, FIFO, device or socket
  kTooLarge,    // larger than the reader takes
  kReadFailed,  // a read failed
  kBadLength,   // a file of 68-byte records whose length is no multiple of 68
};

// Why an input file was refused, as a failed Status whose reason follows
// the file's path in a log line ("is not a regular file", "cannot be opened
// (Permission denied)"); Ok for kOk, a failure without reason for kMissing,
// whose lines say it all. limit is the size kTooLarge stands for, error the
// errno of a failed call (0 when not known).
Status InputFailure(InputStatus status, uint64_t limit = 0, int error = 0);

// kMissing when the errno of a failed look or open says the file is not
// there, else kUnreadable.
InputStatus OpenFailure(int error);

struct InputFile {
  FileHandle file;  // valid when status is kOk
  InputStatus status = InputStatus::kMissing;
  int64_t size = 0;                    // when opened
  Status failure = Status::Failed();  // why not, as InputFailure gives it; Ok when opened
};

// Opens an input file (flags O_RDONLY or O_RDWR) only when it is a regular
// file; a symbolic link to one serves, for O_RDWR only one that
// ResolveWritePlace (common/file_links.h) lets a write follow (else
// kUnreadable, with its reason). Anything else is never waited for:
// a device is not even opened, and the open itself does not block, so that
// a FIFO put in the file's place cannot hold the run. A symbolic link to
// nothing, at the file's name or at a directory above it (a volume not
// mounted), is a file there that cannot be read, never a missing one. A
// file opened only for reading keeps O_NONBLOCK, which changes nothing for
// a regular file.
InputFile OpenRegularFile(FileSystem& fs, const std::string& path, int flags = O_RDONLY);

// The same for reading a file that should be a regular file and is read
// many times over in a run (a *.MSG area's messages, which its listing has
// just shown, and the BBS's file lists): opened at once, without a look
// first, non-blocking and with no controlling terminal taken, and refused
// by its descriptor's own type, the way careful readers open their input;
// one system call less than OpenRegularFile. A failure to open is told as
// OpenRegularFile tells it.
InputFile OpenRegularFileAtOnce(FileSystem& fs, const std::string& path);

// The whole content of a regular file of at most maxSize bytes.
struct SmallFile {
  std::string content;
  InputStatus status = InputStatus::kMissing;
  Status failure = Status::Failed();  // why not, as InputFailure gives it; Ok when read
};
SmallFile ReadSmallFile(FileSystem& fs, const std::string& path, size_t maxSize);

// The most an operator's text copied into the output (the header of the
// listings or of a message) may hold.
constexpr size_t kMaxCopiedText = 64 * 1024;

// Replaces a file's whole content so that a crash, a kill or a failed write
// never leaves it half written: the new content goes into a temporary file
// beside it (named as common/tempname.h says), every write is checked, the
// file is synced and then renamed over the old one. A new file gets mode 0666 less the umask; a replaced one
// keeps the old file's permission bits (and, where allowed, its owner). A
// symbolic link that ResolveWritePlace lets a write follow stays: the file
// it leads to is replaced, beside itself; any other link is refused.
// Until Publish succeeds the old file is untouched; a file neither published
// nor discarded is discarded when the AtomicFile goes.
class AtomicFile {
 public:
  explicit AtomicFile(FileSystem& fs) : fs_(fs) {}
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Each step fails with its reason, to follow the file's name in a log
  // line ("is read-only", "cannot be written (No space left on device)");
  // after a failure every later step fails with the first one's.
  //
  // Opens the temporary file for path. Fails, with nothing made, when the
  // existing file is read-only (also for root) or no regular file, when a
  // link on the way may not be followed, or when no file can be made in its
  // directory.
  Status Create(const std::string& path);
  // Appends data; fails once any write since Create has failed.
  Status Write(std::string_view data);
  // Syncs and closes the temporary file; fails when any write, the sync or
  // the close failed (the content would be incomplete).
  Status Finish();
  // Renames the finished temporary file over the target and syncs its
  // directory; fails (temporary still there, for Discard) when the rename
  // fails.
  Status Publish();
  // Publish in two steps, so that several files can be renamed back to
  // back and their directories synced afterwards.
  Status PutInPlace();
  void SyncDirectory();
  // Create, Write, Finish and Publish at once; on failure nothing is left.
  Status Replace(const std::string& path, std::string_view content);
  // Closes and removes the temporary file; the old file stays.
  void Discard();

  // The directory the temporary file for path is made in: that of the
  // file a symbolic link points to.
  static std::string TemporaryDirectory(const std::string& path);

  // The file being replaced (a link's target) and the temporary's name.
  const std::string& target() const { return target_; }
  const std::string& temporaryName() const { return tmpName_; }

 private:
  FileSystem& fs_;
  FileHandle file_;
  bool failed_ = false;
  bool finished_ = false;
  uint64_t written_ = 0;      // bytes written since Create
  uint64_t writtenBack_ = 0;  // of those, how many writeback was started for
  std::string target_;
  std::string tmpName_;  // empty once published or discarded
  Status failure_ = Status::Ok();  // the first failure since Create

  // Keeps the first failure; that one.
  Status Failed(const char* what, int error);
};

}  // namespace kelto
