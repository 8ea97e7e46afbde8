#include "support/powercut_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace kelto {
namespace {

namespace stdfs = std::filesystem;

// path as an absolute, lexically normal name (the model's key).
std::string Absolute(const std::string& path) {
  stdfs::path p = path;
  if (p.is_relative()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    p = stdfs::path(cwd) / p;
  }
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string PathOfDescriptor(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The content of the regular file at path (no link followed), or, with
// follow, of what the link leads to (a descriptor's /proc/self/fd/N: opened
// anew for reading, so a descriptor open only for writing serves too).
std::string ContentOf(const std::string& path, bool follow = false) {
  const int fd = open(path.c_str(), O_RDONLY | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string out = ReadAll(fd);
  close(fd);
  return out;
}

void PutContent(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t at = 0; at < content.size();) {
    const ssize_t n = write(fd, content.data() + at, content.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(fd);
}

std::string ParentOf(const std::string& abs) {
  const size_t slash = abs.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : abs.substr(0, slash);
}

}  // namespace

// ---- noting the state on the disk before a change ----

void PowerCutFileSystem::BeforeDataChange(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const Inode inode{st.st_dev, st.st_ino};
  if (data_.count(inode) != 0) return;
  const std::string path = PathOfDescriptor(fd);
  // Read through the descriptor itself where it reads: opening the file
  // anew would break a write lease its writer holds on it.
  const int flags = fcntl(fd, F_GETFL);
  const bool reads = flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
  data_[inode] = Durable{reads ? ReadAll(fd) : ContentOf("/proc/self/fd/" + std::to_string(fd), true), true};
  if (!path.empty()) seen_[inode].insert(path);
}

void PowerCutFileSystem::BeforeDataChangeAt(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const Inode inode{st.st_dev, st.st_ino};
  seen_[inode].insert(path);
  if (data_.count(inode) == 0) data_[inode] = Durable{ContentOf(path), true};
}

void PowerCutFileSystem::BeforeNameChange(const std::string& path) {
  struct stat st;
  const bool there = lstat(path.c_str(), &st) == 0;
  if (names_.count(path) == 0) {
    names_[path] = there ? std::optional<Inode>(Inode{st.st_dev, st.st_ino}) : std::nullopt;
  }
  // The file may lose this name, its last: its content is kept for a
  // power cut that brings the name back.
  if (there && S_ISREG(st.st_mode)) {
    const Inode inode{st.st_dev, st.st_ino};
    seen_[inode].insert(path);
    if (gone_.count(inode) == 0) {
      auto d = data_.find(inode);
      gone_[inode] = d != data_.end() ? d->second : Durable{ContentOf(path), true};
    }
  }
}

// ---- the calls ----

int PowerCutFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  const std::string abs = Absolute(path);
  struct stat st;
  const bool there = lstat(abs.c_str(), &st) == 0;
  if ((flags & O_CREAT) && !there) BeforeNameChange(abs);
  if ((flags & O_TRUNC) && there) BeforeDataChangeAt(abs);
  const int fd = FaultyFileSystem::Open(path, flags, mode);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const Inode inode{st.st_dev, st.st_ino};
    seen_[inode].insert(abs);
    if ((flags & O_CREAT) && !there && data_.count(inode) == 0) data_[inode] = Durable{{}, false};
  }
  return fd;
}

Result<size_t> PowerCutFileSystem::Write(int fd, const void* buf, size_t n) {
  BeforeDataChange(fd);
  return FaultyFileSystem::Write(fd, buf, n);
}

Result<size_t> PowerCutFileSystem::WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  BeforeDataChange(fd);
  return FaultyFileSystem::WriteAt(fd, buf, n, off);
}

Status PowerCutFileSystem::Truncate(int fd, uint64_t size) {
  BeforeDataChange(fd);
  return FaultyFileSystem::Truncate(fd, size);
}

Status PowerCutFileSystem::Sync(int fd) {
  Status r = FaultyFileSystem::Sync(fd);
  struct stat st;
  if (!r.ok() || fstat(fd, &st) != 0) return r;
  if (S_ISREG(st.st_mode)) {
    data_.erase(Inode{st.st_dev, st.st_ino});
  } else if (S_ISDIR(st.st_mode)) {
    // The names in this directory are on the disk as they are now.
    const std::string dir = PathOfDescriptor(fd);
    for (auto it = names_.begin(); it != names_.end();) {
      it = ParentOf(it->first) == dir ? names_.erase(it) : std::next(it);
    }
  }
  return r;
}

Status PowerCutFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string absFrom = Absolute(from), absTo = Absolute(to);
  BeforeNameChange(absFrom);
  BeforeNameChange(absTo);
  Status r = FaultyFileSystem::Rename(from, to);
  struct stat st;
  if (r.ok() && lstat(absTo.c_str(), &st) == 0) seen_[Inode{st.st_dev, st.st_ino}].insert(absTo);
  return r;
}

Status PowerCutFileSystem::Unlink(const std::string& path) {
  BeforeNameChange(Absolute(path));
  return FaultyFileSystem::Unlink(path);
}

Status PowerCutFileSystem::LinkExclusive(const std::string& from, const std::string& to) {
  const std::string absFrom = Absolute(from), absTo = Absolute(to);
  BeforeNameChange(absFrom);  // a rename where there are no hard links
  BeforeNameChange(absTo);
  Status r = FaultyFileSystem::LinkExclusive(from, to);
  struct stat st;
  if (r.ok() && lstat(absTo.c_str(), &st) == 0) seen_[Inode{st.st_dev, st.st_ino}].insert(absTo);
  return r;
}

Status PowerCutFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  const std::string abs = Absolute(path);
  struct stat st;
  if (lstat(abs.c_str(), &st) != 0) BeforeNameChange(abs);
  return FaultyFileSystem::MakeDirectory(path, mode);
}

// ---- the cut ----

Status PowerCutFileSystem::Lease(int fd, int type) {
  Status r = FaultyFileSystem::Lease(fd, type);
  if (r.ok() && type != F_UNLCK) leased_.insert(fd);
  if (r.ok() && type == F_UNLCK) leased_.erase(fd);
  return r;
}

void PowerCutFileSystem::CutPower(Unsynced unsynced) {
  // A lease held now would make the files' restoring below wait for it.
  for (int fd : leased_) fcntl(fd, F_SETLEASE, F_UNLCK);
  leased_.clear();
  auto lost = [unsynced](const Durable& d) { return unsynced == Unsynced::kLost || !d.existed; };
  // What each changed name holds after the cut (nothing: no file), worked
  // out before anything is touched.
  std::map<std::string, std::optional<std::string>> names;
  for (const auto& [path, inode] : names_) {
    struct stat st;
    const bool there = lstat(path.c_str(), &st) == 0;
    if (inode && there && Inode{st.st_dev, st.st_ino} == *inode) continue;  // the same file: its bytes below
    if (!inode) {
      names[path] = std::nullopt;
      continue;
    }
    auto d = data_.find(*inode);
    auto g = gone_.find(*inode);
    if (d != data_.end() && lost(d->second)) {
      names[path] = d->second.content;
    } else if (g != gone_.end()) {
      names[path] = g->second.content;
    } else {
      for (const std::string& seen : seen_[*inode]) {
        if (lstat(seen.c_str(), &st) == 0 && Inode{st.st_dev, st.st_ino} == *inode) {
          names[path] = ContentOf(seen);
          break;
        }
      }
    }
  }
  // The bytes of files that keep their names.
  for (const auto& [inode, d] : data_) {
    if (!lost(d)) continue;
    for (const std::string& path : seen_[inode]) {
      struct stat st;
      if (names.count(path) == 0 && lstat(path.c_str(), &st) == 0 && Inode{st.st_dev, st.st_ino} == inode) {
        PutContent(path, d.content);
      }
    }
  }
  // The names: removals from the deepest on, then what comes back.
  std::vector<std::string> order;
  for (const auto& [path, content] : names) order.push_back(path);
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::error_code ec;
  for (const std::string& path : order) stdfs::remove_all(path, ec);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (names[*it]) PutContent(*it, *names[*it]);
  }
}

}  // namespace kelto
