// One listing being written: a temporary file beside the listing's final
// name, filled through a large buffer with text-mode line ends (every "\n"
// becomes CR LF), and renamed over the final name when complete.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kelto {

class ListingFile {
 public:
  ListingFile() = default;
  ~ListingFile();  // discards a listing that was not published
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;

  // Opens a temporary file beside `name` (beside the file a symbolic link
  // points to, so the link stays). False when the listing cannot be created:
  // the name is taken by something that is not a regular file, the existing
  // listing is read-only, or no file can be made in its directory. The
  // existing listing is not touched in any case.
  bool Create(const std::string& name);

  // Appends text; every "\n" is written as CR LF.
  void Put(std::string_view text);

  // Writes out the buffer and closes the temporary file. False when any
  // write since Create failed (the listing would be incomplete).
  bool Finish();

  // Renames the finished temporary file over the final name.
  bool Publish();

  // Closes and removes the temporary file; the old listing stays.
  void Discard();

  const std::string& temporaryName() const { return tmpName_; }

 private:
  void WriteOut();

  int fd_ = -1;
  bool failed_ = false;
  std::string finalName_;
  std::string tmpName_;  // empty once published or discarded
  std::string buf_;
};

}  // namespace kelto
