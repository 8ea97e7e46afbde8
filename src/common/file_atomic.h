// AtomicFile: a file's content replaced as a whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_handle.h"
#include "common/file_system.h"
#include "common/status.h"

namespace kelto {

// Replaces a file's whole content so that a crash, a kill or a failed write
// never leaves it half written: the new content goes into a temporary file
// beside it (named as common/tempname.h says), every write is checked, the
// file is synced and then renamed over the old one. A new file gets mode 0666 less the umask; a replaced one
// keeps the old file's permission bits (and, where allowed, its owner). A
// symbolic link that ResolveWritePlace lets a write follow stays: the file
// it leads to is replaced, beside itself; any other link is refused.
// Until Publish succeeds the old file is untouched; a file neither published
// nor discarded is discarded when the AtomicFile goes.
class AtomicFile {
 public:
  explicit AtomicFile(FileSystem& fs) : fs_(fs) {}
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Each step fails with its reason, to follow the file's name in a log
  // line ("is read-only", "cannot be written (No space left on device)");
  // after a failure every later step fails with the first one's.
  //
  // Opens the temporary file for path. Fails, with nothing made, when the
  // existing file is read-only (also for root) or no regular file, when a
  // link on the way may not be followed, or when no file can be made in its
  // directory.
  Status Create(const std::string& path);
  // Appends data; fails once any write since Create has failed.
  Status Write(std::string_view data);
  // Syncs and closes the temporary file; fails when any write, the sync or
  // the close failed (the content would be incomplete).
  Status Finish();
  // Renames the finished temporary file over the target and syncs its
  // directory; fails (temporary still there, for Discard) when the rename
  // fails.
  Status Publish();
  // Publish in two steps, so that several files can be renamed back to
  // back and their directories synced afterwards.
  Status PutInPlace();
  void SyncDirectory();
  // Create, Write, Finish and Publish at once; on failure nothing is left.
  Status Replace(const std::string& path, std::string_view content);
  // Closes and removes the temporary file; the old file stays.
  void Discard();

  // The directory the temporary file for path is made in: that of the
  // file a symbolic link points to.
  static std::string TemporaryDirectory(FileSystem& fs, const std::string& path);

  // The file being replaced (a link's target) and the temporary's name.
  const std::string& target() const { return target_; }
  const std::string& temporaryName() const { return tmpName_; }

 private:
  FileSystem& fs_;
  FileHandle file_;
  bool failed_ = false;
  bool finished_ = false;
  uint64_t written_ = 0;      // bytes written since Create
  uint64_t writtenBack_ = 0;  // of those, how many writeback was started for
  std::string target_;
  std::string tmpName_;  // empty once published or discarded
  Status failure_ = Status::Ok();  // the first failure since Create

  // Keeps the first failure; that one.
  Status Failed(const char* what, int error);
};

}  // namespace kelto
