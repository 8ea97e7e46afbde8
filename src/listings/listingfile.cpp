#include "listings/listingfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kelto {
namespace {

// Output is written in pieces of this size: large enough that a listing of
// a million files costs a few hundred writes.
constexpr size_t kBufferSize = 1 << 20;

// The file that `name` stands for: the target of a symbolic link, else the
// name itself.
std::string TargetOf(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = realpath(name.c_str(), nullptr);
  if (!real) return name;  // a dangling link is replaced like a missing file
  std::string target(real);
  free(real);
  return target;
}

mode_t CurrentUmask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

ListingFile::~ListingFile() { Discard(); }

bool ListingFile::Create(const std::string& name) {
  Discard();
  std::string target = TargetOf(name);

  // An existing listing keeps its permission bits and, where the system
  // allows, its owner. A read-only one is refused even where the process
  // could override that (running as root).
  struct stat st;
  mode_t mode;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 0777;
  } else {
    if (errno != ENOENT) return false;
    mode = 0666 & ~CurrentUmask();
  }

  std::string tmpl = target + ".XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not allowed to give it the old owner: it becomes ours, as a new file.
  }
  if (fchmod(fd, mode) != 0) {
    close(fd);
    unlink(tmpl.c_str());
    return false;
  }
  fd_ = fd;
  failed_ = false;
  finalName_ = target;
  tmpName_ = tmpl;
  buf_.clear();
  buf_.reserve(kBufferSize + 4096);
  return true;
}

void ListingFile::Put(std::string_view text) {
  if (fd_ < 0) return;
  while (!text.empty()) {
    const void* lf = memchr(text.data(), '\n', text.size());
    size_t run = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    buf_.append(text.data(), run);
    if (lf) {
      buf_.append("\r\n", 2);
      ++run;
    }
    text.remove_prefix(run);
    if (buf_.size() >= kBufferSize) WriteOut();
  }
}

void ListingFile::WriteOut() {
  const char* p = buf_.data();
  size_t left = buf_.size();
  while (left > 0 && !failed_) {
    ssize_t n = write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  buf_.clear();
}

bool ListingFile::Finish() {
  if (fd_ < 0) return false;
  WriteOut();
  if (close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

bool ListingFile::Publish() {
  if (fd_ >= 0 || failed_ || tmpName_.empty()) return false;
  if (rename(tmpName_.c_str(), finalName_.c_str()) != 0) return false;
  tmpName_.clear();
  return true;
}

void ListingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tmpName_.empty()) unlink(tmpName_.c_str());
  tmpName_.clear();
  buf_.clear();
}

}  // namespace kelto
