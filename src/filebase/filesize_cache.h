// Size lookups of listed files for a whole run of searches, with each
// directory read at most once.
//
// A search asks for the size of every candidate, and most candidates of a
// common word are files that are not on the disk: each of those would cost
// a stat and, to rule out another letter case, a read of its directory.
// Here the exact path is tried first, with one stat, until the first miss
// in a directory; that directory is then read once and every later lookup
// in it is answered from its names (a stat only for a file that is there).
// Answers are those of FileSizeOnDisk for a disk that does not change
// during the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file.h"

namespace kelto {

class FileSizeCache {
 public:
  // Directory names are kept up to about `budget` bytes; beyond, those used
  // longest ago are dropped (and read again if asked for again).
  static constexpr size_t kDefaultBudget = 16 << 20;
  // Sizes are looked up and directories read through fs.
  explicit FileSizeCache(FileSystem& fs, size_t budget = kDefaultBudget);
  ~FileSizeCache();
  FileSizeCache(const FileSizeCache&) = delete;
  FileSizeCache& operator=(const FileSizeCache&) = delete;

  // The file system it reads through; a search that asks it for sizes
  // opens its file lists through the same one.
  FileSystem& fileSystem() const { return fs_; }

  // What FileSizeOnDisk gives for the (DOS) path.
  uint64_t SizeOf(std::string_view dospath);
  // The same for the path dir + name (the name as a file list holds it):
  // a name in the directory looked up last is hashed where it lies, no
  // path built.
  uint64_t SizeOfIn(std::string_view dir, std::string_view name);

  // Directories read so far (for tests).
  size_t directoriesRead() const { return directoriesRead_; }

  // Download directories that are there but could not be read or searched
  // since the last call, each once a run ("<dir> cannot be read (<why>)").
  std::vector<std::string> TakeProblems();

 private:
  class Listing;
  using Entry = std::pair<std::string, std::unique_ptr<Listing>>;
  Listing* Find(std::string_view dir);
  Listing& Read(std::string_view dir);
  // The size of `name` (a path's last part) in the listing of its directory.
  uint64_t SizeIn(const Listing& listing, std::string_view name, std::string_view dospath) const;
  void Unreadable(std::string_view dir, int error);

  FileSystem& fs_;
  size_t budget_;
  size_t used_ = 0;
  size_t directoriesRead_ = 0;
  std::list<Entry> recent_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byDir_;
  Listing* last_ = nullptr;  // the front of recent_, once anything is read
  // The directory part of the path looked up last, as written (separator
  // included), whose listing is last_.
  std::optional<std::string> lastGiven_;
  std::string path_;           // the path being looked up
  std::string joined_;         // SizeOfIn's dir + name, where it needs them joined
  std::vector<char> scratch_;  // for reading directories
  std::set<std::string, std::less<>> reported_;  // unreadable directories said so far
  std::vector<std::string> problems_;           // not taken yet
};

}  // namespace kelto
