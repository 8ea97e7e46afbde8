// Transfers through the seam that go on over short reads and writes (and
// EINTR), a file's size, and directories: their names, mkdir -p and the
// syncs that put new names on the disk.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/result.h"
#include "common/status.h"

namespace kelto {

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

// Calls onEntry(const char* name, unsigned char type) for every entry of
// the open directory fd, in the order the system lists them, with its type
// as the listing gives it (DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN where the
// file system does not say), reading through scratch (resized to n bytes,
// and kept by the caller so a run of listings allocates once). Ok, or the
// failure of a read.
template <typename OnEntry>
Status ForEachDirectoryEntry(FileSystem& fs, int fd, std::vector<char>& scratch, size_t n, OnEntry onEntry) {
  scratch.resize(n);  // dirent64 records; the vector's storage is aligned for any of them
  for (;;) {
    Result<size_t> read = fs.ReadDirectory(fd, scratch.data(), scratch.size());
    if (!read.ok()) return read.status();
    const size_t got = read.value();
    if (got == 0) return Status::Ok();
    for (size_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(scratch.data() + at);
      onEntry(static_cast<const char*>(e->d_name), static_cast<unsigned char>(e->d_type));
      at += e->d_reclen;
    }
  }
}

// The same with the names alone: onName(const char*).
template <typename OnName>
Status ForEachDirectoryName(FileSystem& fs, int fd, std::vector<char>& scratch, size_t n, OnName onName) {
  return ForEachDirectoryEntry(fs, fd, scratch, n, [&onName](const char* name, unsigned char) { onName(name); });
}

// The names in directory dir ("" is the current one), "." and ".." among
// them, in the order the system lists them; or why not, with the errno
// (NotFound when there is no such directory).
Result<std::vector<std::string>> ReadDirectoryNames(FileSystem& fs, const std::string& dir);

// What fs finds at path, symbolic links followed: a directory, a regular
// file. False also when it cannot look.
bool IsDirectory(FileSystem& fs, const std::string& path);
bool IsRegularFile(FileSystem& fs, const std::string& path);
// Whether anything is at path itself, a symbolic link to nothing included.
bool Exists(FileSystem& fs, const std::string& path);

// Makes path and every missing directory above it (mode 0777 less the
// umask), as mkdir -p does. True when path is a directory afterwards.
bool MakeDirectories(FileSystem& fs, const std::string& path);

// How many of the directories on the way to dir are not there yet, dir
// itself first (0 when dir is a directory): what MakeDirectories will make.
int MissingDirectories(FileSystem& fs, const std::string& dir);

// Syncs directory dir, then the `above` directories over it, so that the
// names of new files in dir, and those of the new directories on the way
// (above: the count MissingDirectories gave), are on the disk. The first
// failure, with its reason.
Status SyncDirectories(FileSystem& fs, const std::string& dir, int above = 0);

}  // namespace kelto
