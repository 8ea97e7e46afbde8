// For tests: a power cut. The file system forgets what was not synced when
// the power goes, so a writer that records "done" (a request's mark, a time
// stamp) before what it did is on the disk can lose work that a kill never
// loses. PowerCutFileSystem keeps, beside the real calls, what the disk is
// sure to hold: the bytes of every file as of its last fsync, and the names
// in every directory as of that directory's last fsync. CutPower puts the
// files back to that state, as the disk would come up after the cut.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "support/faulty_fs.h"

namespace kelto {

class PowerCutFileSystem : public FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;

  // What becomes of the changes not synced when the power goes.
  enum class Unsynced {
    // All lost: every file as of its last fsync, every directory as of its
    // last fsync (new names gone, removed or replaced ones back).
    kLost,
    // The worst order for a writer that marks before it syncs: what was
    // rewritten in files that were already on the disk reached it (the
    // system wrote it back on its own), but new files, names and renames
    // not synced are lost.
    kRewritesKept,
  };

  // Puts every file and directory this file system changed back to what
  // the disk holds after a power cut now. Call it, then end the process
  // without any further file call (as the power cut would).
  void CutPower(Unsynced unsynced = Unsynced::kLost);

  int Open(const std::string& path, int flags, mode_t mode) override;
  Result<size_t> Write(int fd, const void* buf, size_t n) override;
  Result<size_t> WriteAt(int fd, const void* buf, size_t n, uint64_t off) override;
  Status Truncate(int fd, uint64_t size) override;
  Status Sync(int fd) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  Status LinkExclusive(const std::string& from, const std::string& to) override;
  Status MakeDirectory(const std::string& path, mode_t mode) override;
  Status Lease(int fd, int type) override;

 private:
  using Inode = std::pair<dev_t, ino_t>;
  struct Durable {
    std::string content;
    bool existed;  // on the disk before this file system first changed it
  };

  // The durable content of the inode that fd or path holds, taken before
  // its first change since its last sync.
  void BeforeDataChange(int fd);
  void BeforeDataChangeAt(const std::string& path);
  // Notes what the name stands for on the disk before its first change
  // since its directory's last sync.
  void BeforeNameChange(const std::string& path);

  std::map<Inode, Durable> data_;                       // inodes whose bytes changed since their sync
  std::map<std::string, std::optional<Inode>> names_;  // path -> the inode its directory's sync left it
  std::map<Inode, Durable> gone_;                       // inodes no name holds any more
  std::map<Inode, std::set<std::string>> seen_;         // the names each inode was seen under
  std::set<int> leased_;                                // descriptors holding a write lease
};

}  // namespace kelto
