#include "announce/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelto {
namespace {

constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR;

// The mode the replacement gets, or false when the existing file must not be
// replaced. Write permission is read from the mode bits as well as from
// access(), so that a read-only file stays read-only also for root.
bool ModeForReplacement(const char* path, mode_t* mode) {
  struct stat st;
  if (stat(path, &st) != 0) {
    if (errno != ENOENT) return false;
    *mode = kNewFileMode;
    return true;
  }
  if (!S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a failure here no longer endangers the
// content, so it is not reported.
void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A symbolic link is followed: its target is replaced, the link stays.
std::string TargetOf(const char* path) {
  char* real = realpath(path, nullptr);
  if (!real) return path;
  std::string target(real);
  free(real);
  return target;
}

}  // namespace

bool ReplaceFileContents(const char* givenPath, std::string_view content) {
  std::string target = TargetOf(givenPath);
  const char* path = target.c_str();
  mode_t mode;
  if (!ModeForReplacement(path, &mode)) return false;

  std::string tmp = target + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;

  bool ok = WriteAll(fd, content) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(path));
  return true;
}

}  // namespace kelto
