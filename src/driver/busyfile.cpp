#include "driver/busyfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/tempname.h"
#include "driver/runlock.h"
#include "driver/signal_cleanup.h"

namespace kelto {
namespace {

constexpr std::string_view kOwnerWord = " kelto\n";
constexpr int kRetryMilliseconds = 50;
// Some programs make the file without O_EXCL after finding it missing
// (crashmail truncates it): one that looked a moment before we made it has
// made it its own within this time, and its truncation shows.
constexpr int kSettleMilliseconds = 20;
constexpr size_t kMaxText = 64;


// Ok: the file is held in `file`; TimedOut: another program has it now;
// Failed: it cannot be a busy file, and why.
struct Claimed {
  Status status = Status::TimedOut();
  FileHandle file;
  std::optional<pid_t> takenFrom;  // taken over from a killed run
};

Claimed Busy() { return {}; }

Claimed Failed(Status why) {
  Claimed c;
  c.status = std::move(why);
  return c;
}

Claimed Taken(FileHandle file, std::optional<pid_t> from = std::nullopt) {
  Claimed c;
  c.status = Status::Ok();
  c.file = std::move(file);
  c.takenFrom = from;
  return c;
}

bool LockNow(FileSystem& fs, int fd) { return fs.Lock(fd, LOCK_EX | LOCK_NB).ok(); }

// Locks a file just made, then writes its text.
Status LockAndWrite(FileSystem& fs, int fd, const std::string& text) {
  if (Status locked = fs.Lock(fd, LOCK_EX | LOCK_NB); !locked.ok()) return locked;
  return WriteAll(fs, fd, text) ? Status::Ok() : Status::Failed(errno);
}

// A file just made is ours once it still holds our text after the settle
// time; otherwise another program made it its own at the same moment (its
// text is gone) or took it away, and it is left to that program.
Claimed Settle(FileSystem& fs, const std::string& path, FileHandle file, size_t size) {
  fs.SleepMilliseconds(kSettleMilliseconds);
  struct stat st;
  if (!fs.Stat(file.fd(), &st).ok() || static_cast<size_t>(st.st_size) != size ||
      !PathNamesOpenFile(fs, path, file.fd())) {
    return Busy();
  }
  return Taken(std::move(file));
}

// For file systems without hard links: made in place, then written.
Claimed CreateInPlace(FileSystem& fs, const std::string& path, const std::string& text) {
  FileHandle file = OpenFile(fs, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (!file.valid()) return errno == EEXIST ? Busy() : Failed(Status::Failed(errno));
  if (Status written = LockAndWrite(fs, file.fd(), text); !written.ok()) {
    (void)fs.Unlink(path);
    return Failed(std::move(written));
  }
  return Settle(fs, path, std::move(file), text.size());
}

// Makes the file with its text already in it: written under a temporary
// name, then linked to its name, which fails when the name exists.
Claimed Create(FileSystem& fs, const std::string& path, uint64_t unique) {
  const std::string text = BusyFileText(fs.ProcessId());
  const std::string tmp = TemporaryFileName(path, fs.ProcessId(), unique);
  FileHandle file = OpenFile(fs, tmp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (!file.valid()) return Failed(Status::Failed(errno));
  if (Status written = LockAndWrite(fs, file.fd(), text); !written.ok()) {
    (void)fs.Unlink(tmp);
    return Failed(std::move(written));
  }
  const int linked = link(tmp.c_str(), path.c_str());
  const int e = errno;
  (void)fs.Unlink(tmp);
  if (linked == 0) return Settle(fs, path, std::move(file), text.size());
  if (e == EEXIST) return Busy();
  if (e == EPERM || e == EOPNOTSUPP || e == EMLINK) {
    file.Close();
    return CreateInPlace(fs, path, text);
  }
  return Failed(Status::Failed(e));
}

// The Kelto run that left the open file, when it is a busy file of a gone
// run: its text names one, this process holds its lock now, and it is
// still the file at path.
std::optional<pid_t> LeftBy(FileSystem& fs, const std::string& path, const FileHandle& file) {
  if (!file.valid() || !LockNow(fs, file.fd())) return std::nullopt;
  char buf[kMaxText];
  const ssize_t n = ReadAt(fs, file.fd(), 0, buf, sizeof buf);
  std::optional<pid_t> owner = n > 0 ? BusyFileOwner({buf, static_cast<size_t>(n)}) : std::nullopt;
  if (!owner || !PathNamesOpenFile(fs, path, file.fd())) return std::nullopt;
  return owner;
}

// An existing file is taken over only when a Kelto run wrote it and no run
// holds its lock any more; anything else is another program's flag.
Claimed TakeOver(FileSystem& fs, const std::string& path) {
  FileHandle file = OpenFile(fs, path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  const std::optional<pid_t> owner = LeftBy(fs, path, file);
  if (!owner) return Busy();
  const std::string text = BusyFileText(fs.ProcessId());
  if (Status cut = fs.Truncate(file.fd(), 0); !cut.ok()) return Failed(std::move(cut));
  if (!WriteAt(fs, file.fd(), 0, text.data(), text.size())) return Failed(Status::Failed(errno));
  return Taken(std::move(file), owner);
}

Claimed TryClaim(FileSystem& fs, const std::string& path, uint64_t unique) {
  struct stat st;
  if (Status look = fs.StatLink(path, &st); !look.ok()) {
    return look.notFound() && look.error() == ENOENT ? Create(fs, path, unique) : Failed(Status::Failed(look.error()));
  }
  if (S_ISDIR(st.st_mode)) return Failed(Status::Failed(EISDIR));
  if (!S_ISREG(st.st_mode)) return Failed(Status::Failed("not a regular file"));
  return TakeOver(fs, path);
}

}  // namespace

std::string BusyFileText(pid_t pid) { return std::to_string(pid) + std::string(kOwnerWord); }

std::optional<pid_t> BusyFileOwner(std::string_view text) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end == text.data() || pid <= 0) return std::nullopt;
  if (std::string_view(end, static_cast<size_t>(text.data() + text.size() - end)) != kOwnerWord) {
    return std::nullopt;
  }
  return pid;
}

std::optional<pid_t> RemoveLeftBusyFile(FileSystem& fs, const std::string& path) {
  FileHandle file = OpenFile(fs, path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  const std::optional<pid_t> owner = LeftBy(fs, path, file);
  if (!owner || !fs.Unlink(path).ok()) return std::nullopt;
  return owner;
}

void BusyFiles::Add(const std::string& path, FileHandle file) {
  RemoveOnSignal(path, file.fd());
  held_.push_back({path, std::move(file)});
}

void BusyFiles::Release() {
  while (!held_.empty()) {
    Held& h = held_.back();
    ForgetOnSignal(h.path);
    if (PathNamesOpenFile(fs_, h.path, h.file.fd())) (void)fs_.Unlink(h.path);
    h.file.Close();
    held_.pop_back();
  }
}

BusyAttempt TakeBusyFiles(const std::vector<std::string>& paths, int waitSeconds, FileSystem& fs,
                          const BusyWatch& watch, BusyFiles* held) {
  const int64_t deadline = DeadlineIn(fs, waitSeconds);
  uint64_t unique = 0;
  BusyAttempt a;
  for (const std::string& path : paths) {
    bool told = false;
    for (;;) {
      Claimed c = TryClaim(fs, path, unique++);
      if (c.status.ok()) {
        if (c.takenFrom && watch.onTakeOver) watch.onTakeOver(path, *c.takenFrom);
        held->Add(path, std::move(c.file));
        break;
      }
      a.path = path;
      a.status = c.status;
      if (!c.status.timedOut() || fs.SteadyMilliseconds() >= deadline) {
        held->Release();
        return a;
      }
      if (!told && watch.onWait) watch.onWait(path);
      told = true;
      fs.SleepMilliseconds(kRetryMilliseconds);
    }
  }
  return BusyAttempt{};
}

}  // namespace kelto
