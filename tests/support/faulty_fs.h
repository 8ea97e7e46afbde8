// For tests: a file system whose calls fail where a test says, as a full
// disk, a lost permission or a kill would make them fail, and which counts
// them and lets a test stop the process before any of them.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file_wrapper.h"

namespace kelto {

// The operations a FaultyFileSystem can make fail.
enum class FileOp {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kSync,
  kRename,
  kMakeDirectory,
  kTruncate,
  kUnlink,
  kChangeMode,  // chmod and chown
  kStat,
  kLock,  // flock, record locks and leases
  kReadDirectory,
  kAccess,
  kLink,
  kLookUp,  // stat and lstat of a path
  kCount
};

// The calls of the file system it wraps (the real one unless told), except
// that from the k-th call (0-based) of an operation on, every call of it
// fails without doing anything, as if
// the disk had filled up or the process had been killed just before. Write
// and WriteAt count as one operation, Read and ReadAt as another. Also
// counts the calls, so a test can first run a writer once to learn how many
// writes it makes and then fail each of them in turn.
class FaultyFileSystem : public FileSystemWrapper {
 public:
  FaultyFileSystem();
  explicit FaultyFileSystem(FileSystem& target) : FileSystemWrapper(target) { failFrom_.fill(-1); }
  // Fails the k-th write and every later one.
  explicit FaultyFileSystem(long failWritesFrom) : FaultyFileSystem() {
    FailFrom(FileOp::kWrite, failWritesFrom);
  }

  // k < 0 switches the fault off again; the call count restarts at 0.
  void FailFrom(FileOp op, long k);
  // Every call of op on a path holding `part` fails with `error`; a call on
  // a descriptor counts under the path it was opened with. Several may be
  // set; an empty part stands for every path.
  void FailPath(FileOp op, std::string part, int error) { pathFaults_.push_back({op, std::move(part), error}); }
  // At most n bytes per read or write call (n > 0), to exercise the loops.
  void ShortTransfers(size_t n) { maxTransfer_ = n; }
  // Calls of op made so far (failed ones included).
  long Calls(FileOp op) const { return calls_[Index(op)]; }
  // Calls hook before every call, with the path it names ("" for a call on
  // a descriptor; a rename's new name): a test can stop the process there,
  // as if it had been killed.
  void OnCall(std::function<void(FileOp, std::string_view path)> hook) { onCall_ = std::move(hook); }

  int Open(const std::string& path, int flags, mode_t mode) override;
  Status Close(int fd) override;
  ssize_t Read(int fd, void* buf, size_t n) override;
  ssize_t ReadAt(int fd, void* buf, size_t n, uint64_t off) override;
  Result<size_t> Write(int fd, const void* buf, size_t n) override;
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  Status Sync(int fd) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status MakeDirectory(const std::string& path, mode_t mode) override;
  Status Truncate(int fd, uint64_t size) override;
  Status Unlink(const std::string& path) override;
  Status LinkExclusive(const std::string& from, const std::string& to) override;
  Status ChangeMode(int fd, mode_t mode) override;
  Status ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  Status Stat(int fd, struct stat* st) override;
  Status Lock(int fd, int operation) override;
  Status LockRange(int fd, short type, uint64_t start, uint64_t length) override;
  Status Lease(int fd, int type) override;
  Result<size_t> ReadDirectory(int fd, void* buf, size_t n) override;
  Status Access(const std::string& path, int mode) override;
  Status StatPath(const std::string& path, struct stat* st) override;
  Status StatLink(const std::string& path, struct stat* st) override;

 private:
  struct PathFault {
    FileOp op;
    std::string part;
    int error;
  };
  static size_t Index(FileOp op) { return static_cast<size_t>(op); }
  // Counts a call of op; false (errno set) when it is to fail.
  bool Allow(FileOp op, std::string_view path = {}) { return Decide(op, path, path); }
  // The same for a call on a descriptor: the hook sees "", a path fault
  // looks at the path it was opened with.
  bool AllowOn(FileOp op, int fd);
  bool Decide(FileOp op, std::string_view hookPath, std::string_view path);
  size_t Cap(size_t n) const { return maxTransfer_ > 0 && n > maxTransfer_ ? maxTransfer_ : n; }

  static constexpr size_t kOps = static_cast<size_t>(FileOp::kCount);
  std::array<long, kOps> calls_ = {};
  std::array<long, kOps> failFrom_;
  size_t maxTransfer_ = 0;
  std::function<void(FileOp, std::string_view)> onCall_;
  std::vector<PathFault> pathFaults_;
  std::unordered_map<int, std::string> openPaths_;  // descriptor -> the path it was opened with
};

}  // namespace kelto
