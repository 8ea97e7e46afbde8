#include "common/file_atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "common/file_io.h"
#include "common/file_links.h"
#include "common/tempname.h"

namespace kelto {

namespace {

// The file that name stands for (see ResolveWritePlace), or the name itself
// when a link on the way may not be followed.
std::string TargetOf(FileSystem& fs, const std::string& name) {
  Result<std::string> target = ResolveWritePlace(fs, name);
  return target ? std::move(target).value() : name;
}

// Whether the file at path may be replaced (if not, why not, to follow its
// name), and the mode and owner the replacement takes over (nothing for a
// new file). A read-only file is refused by its mode bits as well as by
// access(), so that it stays read-only also for root.
Status MayReplace(FileSystem& fs, const std::string& path, std::optional<struct stat>* old) {
  struct stat st;
  if (Status look = fs.StatLink(path, &st); !look.ok()) {
    old->reset();
    return look.notFound() && look.error() == ENOENT ? Status::Ok() : Status::Failed("cannot be replaced", look.error());
  }
  if (!S_ISREG(st.st_mode)) return Status::Failed("is not a regular file");
  if ((st.st_mode & 0222) == 0) return Status::Failed("is read-only");
  if (Status may = fs.Access(path, W_OK); !may.ok()) return Status::Failed("cannot be replaced", may.error());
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

// A fresh name beside target: this process's id and a number from the
// steady clock and the attempt; O_EXCL settles a clash with another file.
std::string TemporaryName(FileSystem& fs, const std::string& target, unsigned attempt) {
  constexpr uint64_t kSixDigits = 2176782336;  // 36^6
  const auto now = static_cast<uint64_t>(fs.SteadyMilliseconds());
  uint64_t x = now * 0x9E3779B97F4A7C15ull ^ attempt * 0xBF58476D1CE4E5B9ull;
  return TemporaryFileName(target, fs.ProcessId(), (x >> 20) % kSixDigits);
}

}  // namespace

Status AtomicFile::Failed(const char* what, int error) {
  if (failure_.ok()) failure_ = Status::Failed(what, error);
  return failure_;
}

Status AtomicFile::Create(const std::string& path) {
  Discard();
  failure_ = Status::Ok();
  Result<std::string> place = ResolveWritePlace(fs_, path);
  failure_ = place.status();
  if (!failure_.ok()) return failure_;
  const std::string target = std::move(place).value();
  std::optional<struct stat> old;
  failure_ = MayReplace(fs_, target, &old);
  if (!failure_.ok()) return failure_;

  // Made with mode 0666, so that the system applies the umask (or the
  // directory's default ACL) to a new file exactly as for any other.
  std::string tmp;
  FileHandle f;
  for (unsigned attempt = 0; attempt < 100 && !f.valid(); ++attempt) {
    tmp = TemporaryName(fs_, target, attempt);
    f = OpenFile(fs_, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!f.valid() && errno != EEXIST) return Failed("cannot be replaced", errno);
  }
  if (!f.valid()) return Failed("cannot be replaced", EEXIST);
  if (old) {
    // Not allowed to give it the old owner: it becomes ours, as a new file.
    (void)fs_.ChangeOwner(f.fd(), old->st_uid, old->st_gid);
    if (Status moded = fs_.ChangeMode(f.fd(), old->st_mode & 0777); !moded.ok()) {
      Status failed = Failed("cannot be replaced", moded.error());
      f.Close();
      (void)fs_.Unlink(tmp);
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
  if (Status synced = fs_.Sync(file_.fd()); !synced.ok()) {
    failed_ = true;
    (void)Failed("cannot be written", synced.error());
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
  if (Status renamed = fs_.Rename(tmpName_, target_); !renamed.ok()) return Failed("cannot be replaced", renamed.error());
  tmpName_.clear();
  finished_ = false;
  return Status::Ok();
}

void AtomicFile::SyncDirectory() {
  // A failure here no longer endangers the content, so it is not reported.
  FileHandle dir = OpenFile(fs_, DirectoryOf(target_), O_RDONLY | O_DIRECTORY);
  if (dir.valid()) (void)fs_.Sync(dir.fd());
}

std::string AtomicFile::TemporaryDirectory(FileSystem& fs, const std::string& path) {
  return DirectoryOf(TargetOf(fs, path));
}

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
  if (!tmpName_.empty()) (void)fs_.Unlink(tmpName_);
  tmpName_.clear();
  failed_ = false;
  finished_ = false;
}

}  // namespace kelto
