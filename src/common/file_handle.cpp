/*
 * Moves a descriptor from handle to handle, emptying the source, so that one owner closes it.
 */
#include "common/file_handle.h"

#include <fcntl.h>

#include <cerrno>

namespace kelto {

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
  // Emptied before the close, so that even a failed one is not repeated on a reused number.
  fd_ = -1;
  return fs_->Close(fd).ok();
}

FileHandle OpenFile(FileSystem& fs, const std::string& path, int flags, mode_t mode) {
  const int fd = fs.Open(path, flags | O_CLOEXEC, mode);  // never EINTR: the seam tries again
  if (fd < 0) return FileHandle();
  return FileHandle(fs, fd);
}

}  // namespace kelto
