// One listing being written: text-mode line ends (every "\n" becomes CR LF)
// gathered in a large buffer and written through an AtomicFile, so that the
// listing replaces its old version only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file.h"

namespace kelto {

class ListingFile {
 public:
  explicit ListingFile(FileSystem& fs) : file_(fs) {}
  // An unpublished listing is discarded when the ListingFile goes.
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;

  // Starts the listing `name` (see AtomicFile::Create). Fails when it cannot
  // be made: the name is taken by something that is not a regular file, the
  // existing listing is read-only, or no file can be made in its directory.
  // The existing listing is not touched in any case.
  Status Create(const std::string& name);
  // Starts a listing that is only measured (a dry run): nothing is made
  // and Put only counts.
  void CountOnly() { counting_ = true; }
  // The listing's size in bytes so far, CR LF line ends counted (all
  // put, written or not).
  uint64_t size() const { return size_; }

  // Appends text; every "\n" is written as CR LF.
  void Put(std::string_view text);

  // Writes out the buffer, syncs and closes the listing. Fails when any
  // write since Create failed (the listing would be incomplete).
  Status Finish();

  // Puts the finished listing in place of the old one (see AtomicFile).
  Status Publish() { return file_.Publish(); }
  Status PutInPlace() { return file_.PutInPlace(); }
  void SyncDirectory() { file_.SyncDirectory(); }

  // Drops the listing; the old one stays.
  void Discard();

  const std::string& temporaryName() const { return file_.temporaryName(); }

 private:
  void WriteOut();

  AtomicFile file_;
  std::string buf_;
  bool counting_ = false;
  uint64_t size_ = 0;
};

}  // namespace kelto
