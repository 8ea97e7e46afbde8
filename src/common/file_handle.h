// An open descriptor that closes itself through its file system, and the
// open that makes one.
#pragma once

#include <sys/types.h>

#include <string>

#include "common/file_system.h"

namespace kelto {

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

}  // namespace kelto
