#include "common/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "common/file_links.h"
#include "common/tempname.h"

namespace kelto {

// ---- the real system calls ----

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return open(path.c_str(), flags, mode);
}
int PosixFileSystem::Close(int fd) { return close(fd); }
ssize_t PosixFileSystem::Read(int fd, void* buf, size_t n) { return read(fd, buf, n); }
ssize_t PosixFileSystem::ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  return pread(fd, buf, n, static_cast<off_t>(off));
}
ssize_t PosixFileSystem::Write(int fd, const void* buf, size_t n) { return write(fd, buf, n); }
ssize_t PosixFileSystem::WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  return pwrite(fd, buf, n, static_cast<off_t>(off));
}
int PosixFileSystem::Truncate(int fd, uint64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }
int PosixFileSystem::Sync(int fd) { return fsync(fd); }
int PosixFileSystem::StartWriteback(int fd, uint64_t off, uint64_t n) {
#ifdef SYNC_FILE_RANGE_WRITE
  return sync_file_range(fd, static_cast<off_t>(off), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)off, (void)n;
  return 0;
#endif
}
int PosixFileSystem::Stat(int fd, struct stat* st) { return fstat(fd, st); }
int PosixFileSystem::Access(const std::string& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
}
int PosixFileSystem::ChangeMode(int fd, mode_t mode) { return fchmod(fd, mode); }
int PosixFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) { return fchown(fd, uid, gid); }
int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}
int PosixFileSystem::Unlink(const std::string& path) { return unlink(path.c_str()); }
int PosixFileSystem::LinkExclusive(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
int PosixFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return mkdir(path.c_str(), mode);
}
int PosixFileSystem::Lock(int fd, int operation) { return flock(fd, operation); }
int PosixFileSystem::LockRange(int fd, short type, uint64_t start, uint64_t length) {
#ifdef F_OFD_SETLK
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
  return fcntl(fd, kSetLock, &fl);
}
ssize_t PosixFileSystem::ReadDirectory(int fd, void* buf, size_t n) { return getdents64(fd, buf, n); }

// ---- the test file system ----

void FaultyFileSystem::FailFrom(FileOp op, long k) {
  failFrom_[Index(op)] = k;
  calls_[Index(op)] = 0;
}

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

bool FaultyFileSystem::AllowOn(FileOp op, int fd) {
  auto it = openPaths_.find(fd);
  return Decide(op, {}, it == openPaths_.end() ? std::string_view() : std::string_view(it->second));
}

int FaultyFileSystem::Access(const std::string& path, int mode) {
  if (!Allow(FileOp::kAccess, path)) return -1;
  return PosixFileSystem::Access(path, mode);
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (!Allow(FileOp::kOpen, path)) return -1;
  const int fd = PosixFileSystem::Open(path, flags, mode);
  if (fd >= 0 && !pathFaults_.empty()) openPaths_[fd] = path;
  return fd;
}

int FaultyFileSystem::Close(int fd) {
  // The descriptor goes either way, as with a close that reports an error.
  bool allowed = AllowOn(FileOp::kClose, fd);
  openPaths_.erase(fd);
  int r = PosixFileSystem::Close(fd);
  if (!allowed) {
    errno = EIO;
    return -1;
  }
  return r;
}

ssize_t FaultyFileSystem::Read(int fd, void* buf, size_t n) {
  return AllowOn(FileOp::kRead, fd) ? PosixFileSystem::Read(fd, buf, Cap(n)) : -1;
}
ssize_t FaultyFileSystem::ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  return AllowOn(FileOp::kRead, fd) ? PosixFileSystem::ReadAt(fd, buf, Cap(n), off) : -1;
}
ssize_t FaultyFileSystem::Write(int fd, const void* buf, size_t n) {
  return AllowOn(FileOp::kWrite, fd) ? PosixFileSystem::Write(fd, buf, Cap(n)) : -1;
}
ssize_t FaultyFileSystem::WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  return AllowOn(FileOp::kWrite, fd) ? PosixFileSystem::WriteAt(fd, buf, Cap(n), off) : -1;
}
int FaultyFileSystem::Sync(int fd) { return AllowOn(FileOp::kSync, fd) ? PosixFileSystem::Sync(fd) : -1; }
int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  return Allow(FileOp::kRename, to) ? PosixFileSystem::Rename(from, to) : -1;
}
int FaultyFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return Allow(FileOp::kMakeDirectory, path) ? PosixFileSystem::MakeDirectory(path, mode) : -1;
}
int FaultyFileSystem::Truncate(int fd, uint64_t size) {
  return AllowOn(FileOp::kTruncate, fd) ? PosixFileSystem::Truncate(fd, size) : -1;
}
int FaultyFileSystem::Unlink(const std::string& path) {
  return Allow(FileOp::kUnlink, path) ? PosixFileSystem::Unlink(path) : -1;
}
int FaultyFileSystem::LinkExclusive(const std::string& from, const std::string& to) {
  return Allow(FileOp::kLink, to) ? PosixFileSystem::LinkExclusive(from, to) : -1;
}
int FaultyFileSystem::ChangeMode(int fd, mode_t mode) {
  return AllowOn(FileOp::kChangeMode, fd) ? PosixFileSystem::ChangeMode(fd, mode) : -1;
}
int FaultyFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  return AllowOn(FileOp::kChangeMode, fd) ? PosixFileSystem::ChangeOwner(fd, uid, gid) : -1;
}
int FaultyFileSystem::Stat(int fd, struct stat* st) {
  return AllowOn(FileOp::kStat, fd) ? PosixFileSystem::Stat(fd, st) : -1;
}

int FaultyFileSystem::Lock(int fd, int operation) {
  return AllowOn(FileOp::kLock, fd) ? PosixFileSystem::Lock(fd, operation) : -1;
}
int FaultyFileSystem::LockRange(int fd, short type, uint64_t start, uint64_t length) {
  return AllowOn(FileOp::kLock, fd) ? PosixFileSystem::LockRange(fd, type, start, length) : -1;
}
ssize_t FaultyFileSystem::ReadDirectory(int fd, void* buf, size_t n) {
  return AllowOn(FileOp::kReadDirectory, fd) ? PosixFileSystem::ReadDirectory(fd, buf, n) : -1;
}

// ---- reads and writes ----

ssize_t ReadAt(FileSystem& fs, int fd, uint64_t off, void* buf, size_t n) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = fs.ReadAt(fd, p + done, n - done, off + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool ReadExactAt(FileSystem& fs, int fd, uint64_t off, void* buf, size_t n) {
  return ReadAt(fs, fd, off, buf, n) == static_cast<ssize_t>(n);
}

bool WriteAt(FileSystem& fs, int fd, uint64_t off, const void* buf, size_t n) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = fs.WriteAt(fd, p + done, n - done, off + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(FileSystem& fs, int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t r = fs.Write(fd, data.data(), data.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data.remove_prefix(static_cast<size_t>(r));
  }
  return true;
}

int64_t FileSize(FileSystem& fs, int fd) {
  struct stat st;
  if (fs.Stat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool ReadDirectoryNames(FileSystem& fs, const std::string& dir, std::vector<std::string>* names, int* error) {
  FileHandle d = OpenFile(fs, dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!d.valid()) {
    *error = errno;
    return false;
  }
  std::vector<char> buf;
  if (ForEachDirectoryName(fs, d.fd(), buf, 32 * 1024, [names](const char* name) { names->emplace_back(name); })) {
    return true;
  }
  *error = errno;
  return false;
}

bool MakeDirectories(FileSystem& fs, const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (fs.MakeDirectory(part, 0777) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The directory above dir, by name: "." above a plain name.
std::string ParentDirectory(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

}  // namespace

int MissingDirectories(const std::string& dir) {
  int missing = 0;
  for (std::string d = dir; d != "." && d != "/" && !d.empty(); d = ParentDirectory(d)) {
    struct stat st;
    if (stat(d.c_str(), &st) == 0) break;
    ++missing;
  }
  return missing;
}

Status SyncDirectories(FileSystem& fs, const std::string& dir, int above) {
  std::string d = dir.empty() ? "." : dir;
  for (int i = 0;; ++i) {
    FileHandle h = OpenFile(fs, d, O_RDONLY | O_DIRECTORY);
    if (!h.valid() || fs.Sync(h.fd()) != 0) return Status::Failed("cannot be put on disk", errno);
    if (i >= above || d == "." || d == "/") return Status::Ok();
    d = ParentDirectory(d);
  }
}

// ---- descriptors ----

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    Close();
    fs_ = o.fs_;
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  return fs_->Close(fd) == 0;
}

FileHandle OpenFile(FileSystem& fs, const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = fs.Open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileHandle();
  return FileHandle(fs, fd);
}

// ---- input files ----

Status InputFailure(InputStatus status, uint64_t limit, int error) {
  switch (status) {
    case InputStatus::kOk: return Status::Ok();
    case InputStatus::kMissing: return Status::Failed();
    case InputStatus::kUnreadable: return Status::Failed("cannot be opened", error);
    case InputStatus::kNotRegular: return Status::Failed("is not a regular file");
    case InputStatus::kTooLarge: return Status::Failed("is larger than " + std::to_string(limit) + " bytes");
    case InputStatus::kReadFailed: return Status::Failed("could not be read", error);
    case InputStatus::kBadLength: return Status::Failed("is no whole number of 68-byte records");
  }
  return Status::Failed();
}

InputStatus OpenFailure(int error) {
  return error == ENOENT || error == ENOTDIR ? InputStatus::kMissing : InputStatus::kUnreadable;
}

namespace {

// The symbolic link on the way to path (path itself or a directory above
// it) that points to nothing, as a failure to follow path's name; Ok when
// there is none and path is simply not there. A link to a volume that is
// not mounted makes the file unreadable, not absent: what it holds is
// unknown.
Status DanglingLinkOn(const std::string& path) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st;
    if (lstat(part.c_str(), &st) != 0) return Status::Ok();  // really not there
    if (S_ISLNK(st.st_mode) && stat(part.c_str(), &st) != 0 && errno == ENOENT) {
      if (end == std::string::npos) return Status::Failed("is a symbolic link to a missing file", ENOENT);
      return Status::Failed("lies under " + part + ", a symbolic link to a missing directory", ENOENT);
    }
    if (end == std::string::npos) return Status::Ok();
  }
}

}  // namespace

InputFile OpenRegularFile(FileSystem& fs, const std::string& path, int flags) {
  InputFile in;
  // A look first, so that a device is not opened at all (opening one can
  // do things, such as raise a serial line); the descriptor's own type
  // below settles a file swapped in between.
  auto failed = [&in](InputStatus status, int error) {
    in.status = status;
    in.failure = InputFailure(status, 0, error);
    errno = error;
    return std::move(in);
  };
  // A file opened for writing is reached only through links that no other
  // user could have planted, and is opened where they lead, with no link
  // followed any more.
  std::string target = path;
  int noFollow = 0;
  if ((flags & O_ACCMODE) != O_RDONLY) {
    Status place = ResolveWritePlace(path, &target);
    if (!place.ok()) {
      in.status = InputStatus::kUnreadable;
      in.failure = std::move(place);
      errno = in.failure.error() != 0 ? in.failure.error() : ELOOP;
      return in;
    }
    noFollow = O_NOFOLLOW;
  }
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      if (Status dangling = DanglingLinkOn(path); !dangling.ok()) {
        in = failed(InputStatus::kUnreadable, error);
        in.failure = std::move(dangling);
        errno = error;
        return in;
      }
    }
    return failed(OpenFailure(error), error);
  }
  if (!S_ISREG(st.st_mode)) return failed(InputStatus::kNotRegular, 0);
  FileHandle f = OpenFile(fs, target, flags | noFollow | O_NONBLOCK | O_NOCTTY);
  if (!f.valid()) return failed(OpenFailure(errno), errno);
  if (fs.Stat(f.fd(), &st) != 0) return failed(OpenFailure(errno), errno);
  if (!S_ISREG(st.st_mode)) return failed(InputStatus::kNotRegular, 0);
  // Reads of a regular file never wait, with the flag or without, so a
  // reader keeps it. A file opened for writing is handed on with the status
  // flags asked for (the access mode and creation flags in them are ignored
  // here).
  if ((flags & O_ACCMODE) != O_RDONLY) (void)fcntl(f.fd(), F_SETFL, flags & ~O_NONBLOCK);
  in.file = std::move(f);
  in.status = InputStatus::kOk;
  in.failure = Status::Ok();
  in.size = st.st_size;
  return in;
}

InputFile OpenRegularFileAtOnce(FileSystem& fs, const std::string& path) {
  FileHandle f = OpenFile(fs, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  // Any failure is told as OpenRegularFile tells it (a link to nothing, a
  // file gone since the listing).
  if (!f.valid()) return OpenRegularFile(fs, path);
  InputFile in;
  struct stat st;
  if (fs.Stat(f.fd(), &st) != 0) {
    in.status = OpenFailure(errno);
    in.failure = InputFailure(in.status, 0, errno);
    return in;
  }
  if (!S_ISREG(st.st_mode)) {
    in.status = InputStatus::kNotRegular;
    in.failure = InputFailure(in.status, 0, 0);
    return in;
  }
  in.file = std::move(f);
  in.status = InputStatus::kOk;
  in.failure = Status::Ok();
  in.size = st.st_size;
  return in;
}

SmallFile ReadSmallFile(FileSystem& fs, const std::string& path, size_t maxSize) {
  SmallFile out;
  InputFile in = OpenRegularFile(fs, path);
  out.status = in.status;
  out.failure = in.failure;
  if (in.status != InputStatus::kOk) return out;
  if (static_cast<uint64_t>(in.size) > maxSize) {
    out.status = InputStatus::kTooLarge;
    out.failure = InputFailure(out.status, maxSize);
    return out;
  }
  // One byte more than allowed tells a file that grew since the look.
  std::string content(maxSize + 1, '\0');
  size_t got = 0;
  while (got < content.size()) {
    ssize_t r = fs.Read(in.file.fd(), content.data() + got, content.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      out.status = InputStatus::kReadFailed;
      out.failure = InputFailure(out.status, 0, errno);
      return out;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  if (got > maxSize) {
    out.status = InputStatus::kTooLarge;
    out.failure = InputFailure(out.status, maxSize);
    return out;
  }
  content.resize(got);
  out.content = std::move(content);
  return out;
}

// ---- replacing a file whole ----

namespace {

// The file that name stands for (see ResolveWritePlace), or the name itself
// when a link on the way may not be followed.
std::string TargetOf(const std::string& name) {
  std::string target;
  return ResolveWritePlace(name, &target).ok() ? target : name;
}

// Whether the file at path may be replaced (if not, why not, to follow its
// name), and the mode and owner the replacement takes over (nothing for a
// new file). A read-only file is refused by its mode bits as well as by
// access(), so that it stays read-only also for root.
Status MayReplace(const std::string& path, std::optional<struct stat>* old) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    old->reset();
    return errno == ENOENT ? Status::Ok() : Status::Failed("cannot be replaced", errno);
  }
  if (!S_ISREG(st.st_mode)) return Status::Failed("is not a regular file");
  if ((st.st_mode & 0222) == 0) return Status::Failed("is read-only");
  if (access(path.c_str(), W_OK) != 0) return Status::Failed("cannot be replaced", errno);
  *old = st;
  return Status::Ok();
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// How much a file grows between two starts of its writeback.
constexpr uint64_t kWritebackStep = 4 << 20;

// A fresh name beside target; O_EXCL settles a clash with another file.
std::string TemporaryName(const std::string& target, unsigned attempt) {
  constexpr uint64_t kSixDigits = 2176782336;  // 36^6
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = static_cast<uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ attempt * 0xBF58476D1CE4E5B9ull;
  return TemporaryFileName(target, (x >> 20) % kSixDigits);
}

}  // namespace

Status AtomicFile::Failed(const char* what, int error) {
  if (failure_.ok()) failure_ = Status::Failed(what, error);
  return failure_;
}

Status AtomicFile::Create(const std::string& path) {
  Discard();
  failure_ = Status::Ok();
  std::string target;
  failure_ = ResolveWritePlace(path, &target);
  if (!failure_.ok()) return failure_;
  std::optional<struct stat> old;
  failure_ = MayReplace(target, &old);
  if (!failure_.ok()) return failure_;

  // Made with mode 0666, so that the system applies the umask (or the
  // directory's default ACL) to a new file exactly as for any other.
  std::string tmp;
  FileHandle f;
  for (unsigned attempt = 0; attempt < 100 && !f.valid(); ++attempt) {
    tmp = TemporaryName(target, attempt);
    f = OpenFile(fs_, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!f.valid() && errno != EEXIST) return Failed("cannot be replaced", errno);
  }
  if (!f.valid()) return Failed("cannot be replaced", EEXIST);
  if (old) {
    // Not allowed to give it the old owner: it becomes ours, as a new file.
    (void)fs_.ChangeOwner(f.fd(), old->st_uid, old->st_gid);
    if (fs_.ChangeMode(f.fd(), old->st_mode & 0777) != 0) {
      Status failed = Failed("cannot be replaced", errno);
      f.Close();
      fs_.Unlink(tmp);
      return failed;
    }
  }
  file_ = std::move(f);
  failed_ = false;
  finished_ = false;
  written_ = writtenBack_ = 0;
  target_ = target;
  tmpName_ = tmp;
  return Status::Ok();
}

Status AtomicFile::Write(std::string_view data) {
  if (!file_.valid()) failed_ = true;
  if (!failed_ && !WriteAll(fs_, file_.fd(), data)) {
    failed_ = true;
    return Failed("cannot be written", errno);
  }
  if (failed_) return failure_.ok() ? Status::Failed() : failure_;
  // A large file goes to the disk while the rest is still being made, so
  // that the sync at the end does not wait for all of it.
  written_ += data.size();
  if (written_ - writtenBack_ >= kWritebackStep) {
    (void)fs_.StartWriteback(file_.fd(), writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  return Status::Ok();
}

Status AtomicFile::Finish() {
  if (!file_.valid() || failed_) {
    failed_ = true;
    file_.Close();
    return failure_.ok() ? Status::Failed() : failure_;
  }
  if (fs_.Sync(file_.fd()) != 0) {
    failed_ = true;
    (void)Failed("cannot be written", errno);
  }
  if (!file_.Close() && !failed_) {
    failed_ = true;
    (void)Failed("cannot be written", errno);
  }
  finished_ = !failed_;
  return failure_;
}

Status AtomicFile::Publish() {
  Status placed = PutInPlace();
  if (placed.ok()) SyncDirectory();
  return placed;
}

Status AtomicFile::PutInPlace() {
  if (!finished_ || tmpName_.empty()) return failure_.ok() ? Status::Failed() : failure_;
  if (fs_.Rename(tmpName_, target_) != 0) return Failed("cannot be replaced", errno);
  tmpName_.clear();
  finished_ = false;
  return Status::Ok();
}

void AtomicFile::SyncDirectory() {
  // A failure here no longer endangers the content, so it is not reported.
  FileHandle dir = OpenFile(fs_, DirectoryOf(target_), O_RDONLY | O_DIRECTORY);
  if (dir.valid()) (void)fs_.Sync(dir.fd());
}

std::string AtomicFile::TemporaryDirectory(const std::string& path) { return DirectoryOf(TargetOf(path)); }

Status AtomicFile::Replace(const std::string& path, std::string_view content) {
  Status done = Create(path);
  if (done.ok()) done = Write(content);
  if (done.ok()) done = Finish();
  if (done.ok()) done = Publish();
  if (!done.ok()) Discard();
  return done;
}

void AtomicFile::Discard() {
  file_.Close();
  if (!tmpName_.empty()) fs_.Unlink(tmpName_);
  tmpName_.clear();
  failed_ = false;
  finished_ = false;
}

}  // namespace kelto
