/*
 * Keeps a transfer going until all its bytes have moved, the file ends or a call fails, and builds
 * directory work from single calls on fs. Descriptors passed in stay open and remain the caller's.
 * To create a path whose names outlast a crash, MissingDirectories counts first, MakeDirectories
 * then makes the path, and SyncDirectories takes that count to know how far up to sync.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/file_handle.h"

namespace kelto {

ssize_t ReadAt(FileSystem& fs, int fd, uint64_t off, void* buf, size_t n) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    // Buffer and offset advance together: if 10 bytes are wanted at 100 and 4 arrive, the next
    // call asks for 6 at 104.
    ssize_t r = fs.ReadAt(fd, p + done, n - done, off + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are not reported once a later read fails.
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
    Result<size_t> r = fs.WriteAt(fd, p + done, n - done, off + done);
    // A write that moves nothing counts as failed, or the loop would never end.
    if (!r.ok() || r.value() == 0) return false;
    done += r.value();
  }
  return true;
}

bool WriteAll(FileSystem& fs, int fd, std::string_view data) {
  while (!data.empty()) {
    Result<size_t> r = fs.Write(fd, data.data(), data.size());
    if (!r.ok() || r.value() == 0) return false;
    data.remove_prefix(r.value());
  }
  return true;
}

int64_t FileSize(FileSystem& fs, int fd) {
  struct stat st;
  if (!fs.Stat(fd, &st).ok()) return -1;
  return st.st_size;
}

Result<std::vector<std::string>> ReadDirectoryNames(FileSystem& fs, const std::string& dir) {
  FileHandle d = OpenFile(fs, dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  // O_DIRECTORY makes a plain file at dir fail with ENOTDIR, which LookUpFailure reports as not
  // found.
  if (!d.valid()) return LookUpFailure(dir, errno);
  std::vector<std::string> names;
  std::vector<char> buf;
  Status listed =
      ForEachDirectoryName(fs, d.fd(), buf, 32 * 1024, [&names](const char* name) { names.emplace_back(name); });
  if (!listed.ok()) return Status::Failed("cannot be read", listed.error());
  return names;
}

bool IsDirectory(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.StatPath(path, &st).ok() && S_ISDIR(st.st_mode);
}

bool IsRegularFile(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.StatPath(path, &st).ok() && S_ISREG(st.st_mode);
}

bool Exists(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.StatLink(path, &st).ok();
}

bool MakeDirectories(FileSystem& fs, const std::string& path) {
  // Starting at 1 keeps the root slash from giving an empty name; "a/b" makes "a", then "a/b".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      std::string part = path.substr(0, pos);
      const Status made = fs.MakeDirectory(part, 0777);
      if (!made.ok() && made.error() != EEXIST) return false;
    }
  }
  // EEXIST is also given for a file in the way, so only this look decides.
  return IsDirectory(fs, path);
}

namespace {

// The directory above dir, by name: "." above a plain name.
std::string ParentDirectory(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

}  // namespace

int MissingDirectories(FileSystem& fs, const std::string& dir) {
  int missing = 0;
  // With only /x there, /x/y/z counts z and y and gives 2.
  for (std::string d = dir; d != "." && d != "/" && !d.empty(); d = ParentDirectory(d)) {
    struct stat st;
    if (fs.StatPath(d, &st).ok()) break;
    ++missing;
  }
  return missing;
}

Status SyncDirectories(FileSystem& fs, const std::string& dir, int above) {
  std::string d = dir.empty() ? "." : dir;
  for (int i = 0;; ++i) {
    FileHandle h = OpenFile(fs, d, O_RDONLY | O_DIRECTORY);
    if (!h.valid()) return Status::Failed("cannot be put on disk", errno);
    if (Status synced = fs.Sync(h.fd()); !synced.ok()) return Status::Failed("cannot be put on disk", synced.error());
    // A new name is stored in its parent: for /x/y/z and above 2, this syncs z, y and x.
    if (i >= above || d == "." || d == "/") return Status::Ok();
    d = ParentDirectory(d);
  }
}

}  // namespace kelto
