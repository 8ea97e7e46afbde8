#include "filebase/filesize_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/dospath.h"
#include "common/text.h"
#include "filebase/filesize.h"

namespace kelto {
namespace {

constexpr size_t kDirectoryBuffer = 32 * 1024;

bool IsNotThere(int error) { return error == ENOENT || error == ENOTDIR; }

// The size of a regular file, as the file system gives it.
uint64_t RegularSize(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint64_t RegularSize(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.StatPath(path, &st).ok() ? RegularSize(st) : 0;
}

// The eight bytes of w with ASCII a-z made A-Z, all at once: a byte gets
// its 0x80 bit in `lower` when it is in 'a'..'z', and loses 0x20 then.
uint64_t FoldWord(uint64_t w) {
  constexpr uint64_t kEach = 0x0101010101010101ULL;
  const uint64_t low7 = w & (0x7F * kEach);
  const uint64_t fromA = low7 + (0x80 - 'a') * kEach;     // 0x80 set from 'a' up
  const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kEach;  // 0x80 set above 'z'
  const uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kEach);
  return w - (lower >> 2);
}

// A hash of a name that ignores ASCII letter case, taken eight bytes at a
// time: every name is hashed when its directory is read, and every name
// looked up in it.
uint64_t FoldedHash(std::string_view s) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ULL;
  uint64_t h = s.size() * kMix;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ FoldWord(w)) * kMix;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < s.size(); ++k) tail |= uint64_t{static_cast<unsigned char>(s[i + k])} << (8 * k);
  h = (h ^ FoldWord(tail)) * kMix;
  return h ^ (h >> 29);
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

// The names of one directory in the order the system lists them, with a
// hash table of their first occurrence in any letter case.
class FileSizeCache::Listing {
 public:
  enum class State { kListed, kMissing, kUnreadable };

  // The directory as written is opened first; only when it is not there is
  // it looked for in another letter case. Names are read straight into the
  // table with getdents64, in `scratch`, kept from listing to listing.
  Listing(FileSystem& fs, const std::string& dir, std::vector<char>& scratch) : path_(dir) {
    int fd = OpenDirectory(fs, path_);
    int error = errno;
    if (fd < 0 && IsNotThere(error)) {
      std::string resolved = ResolveDosPath(fs, dir);
      if (resolved != dir) {
        path_ = std::move(resolved);
        fd = OpenDirectory(fs, path_);
        error = errno;
      }
    }
    if (fd < 0) {
      state_ = IsNotThere(error) ? State::kMissing : State::kUnreadable;
      error_ = error;
      return;
    }
    const Status read = ReadNames(fs, fd, scratch);
    error_ = read.error();
    (void)fs.Close(fd);
    if (!read.ok()) {
      state_ = State::kUnreadable;
      return;
    }
    Index();
  }

  State state() const { return state_; }
  int error() const { return error_; }  // why it is unreadable
  const std::string& path() const { return path_; }
  size_t bytes() const { return path_.size() + names_.size() + 4 * (offsets_.size() + slots_.size()); }

  // The name on disk for `name`: the same name, else the first that equals
  // it in another letter case; empty when there is none.
  std::string_view Match(std::string_view name) const {
    if (slots_.empty()) return {};
    for (size_t i = FoldedHash(name) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == 0) return {};
      std::string_view first = Name(slots_[i] - 1);
      if (!EqualNoCase(first, name)) continue;
      if (first == name || !foldedTwins_) return first;
      for (size_t k = 0; k < offsets_.size(); ++k) {
        if (Name(k) == name) return name;
      }
      return first;
    }
  }

 private:
  std::string_view Name(size_t k) const { return std::string_view(names_.data() + offsets_[k]); }

  static int OpenDirectory(FileSystem& fs, const std::string& dir) {
    return fs.Open(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK, 0);
  }

  // Every name of the directory, in the order the system lists them.
  Status ReadNames(FileSystem& fs, int fd, std::vector<char>& scratch) {
    return ForEachDirectoryName(fs, fd, scratch, kDirectoryBuffer, [this](const char* name) {
      offsets_.push_back(static_cast<uint32_t>(names_.size()));
      names_ += name;
      names_ += '\0';
    });
  }

  // Open addressing, at most half full; slot value is entry number + 1.
  void Index() {
    size_t size = 16;
    while (size < 2 * offsets_.size()) size *= 2;
    slots_.assign(size, 0);
    for (size_t k = 0; k < offsets_.size(); ++k) {
      for (size_t i = FoldedHash(Name(k)) & (size - 1);; i = (i + 1) & (size - 1)) {
        if (slots_[i] == 0) {
          slots_[i] = static_cast<uint32_t>(k + 1);
          break;
        }
        if (EqualNoCase(Name(slots_[i] - 1), Name(k))) {
          foldedTwins_ = true;  // the first one stays in the table
          break;
        }
      }
    }
  }

  std::string path_;  // the directory as found on disk ("" is the current one)
  State state_ = State::kListed;
  int error_ = 0;
  std::string names_;  // each name followed by a NUL
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> slots_;
  bool foldedTwins_ = false;  // two names that differ in letter case only
};

FileSizeCache::FileSizeCache(FileSystem& fs, size_t budget) : fs_(fs), budget_(budget) {}
FileSizeCache::~FileSizeCache() = default;

FileSizeCache::Listing* FileSizeCache::Find(std::string_view dir) {
  if (last_ && recent_.front().first == dir) return last_;
  auto it = byDir_.find(std::string(dir));
  if (it == byDir_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, it->second);
  last_ = it->second->second.get();
  return last_;
}

FileSizeCache::Listing& FileSizeCache::Read(std::string_view dir) {
  auto listing = std::make_unique<Listing>(fs_, std::string(dir), scratch_);
  ++directoriesRead_;
  used_ += listing->bytes();
  recent_.emplace_front(std::string(dir), std::move(listing));
  byDir_[recent_.front().first] = recent_.begin();
  // Over the budget, the listings used longest ago go; never the new one.
  while (used_ > budget_ && recent_.size() > 1) {
    used_ -= recent_.back().second->bytes();
    byDir_.erase(recent_.back().first);
    recent_.pop_back();
  }
  last_ = recent_.front().second.get();
  if (last_->state() == Listing::State::kUnreadable) Unreadable(dir, last_->error());
  return *last_;
}

void FileSizeCache::Unreadable(std::string_view dir, int error) {
  auto [it, added] = reported_.emplace(dir);
  if (!added) return;
  problems_.push_back(std::string(dir) + " " + Status::Failed("cannot be read", error).reason());
}

std::vector<std::string> FileSizeCache::TakeProblems() {
  std::vector<std::string> taken;
  taken.swap(problems_);
  return taken;
}

uint64_t FileSizeCache::SizeOf(std::string_view dospath) {
  // Lookups come in runs from one directory, mostly written the same way:
  // the name is matched against the last listing without building a path.
  const char* const begin = dospath.data();
  const char* afterSep = begin + dospath.size();
  while (afterSep != begin && afterSep[-1] != '/' && afterSep[-1] != '\\') --afterSep;
  const size_t sep = afterSep == begin ? std::string_view::npos : static_cast<size_t>(afterSep - begin) - 1;
  const std::string_view name = sep == std::string_view::npos ? dospath : dospath.substr(sep + 1);
  const std::string_view given = sep == std::string_view::npos ? std::string_view() : dospath.substr(0, sep + 1);
  if (last_ && lastGiven_ && given == *lastGiven_ && !name.empty() && name != "." && name != "..") {
    return SizeIn(*last_, name, dospath);
  }
  std::string& path = path_;  // reused: no allocation per lookup
  path.assign(dospath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::string_view all(path);
  const std::string_view dir = sep == std::string::npos ? "" : all.substr(0, sep == 0 ? 1 : sep);
  // Paths that name no file in a directory are left to the plain lookup.
  if (name.empty() || name == "." || name == "..") return FileSizeOnDisk(fs_, path.c_str());

  Listing* listing = Find(dir);
  if (!listing) {
    // Not read yet: the path as written first, as the plain lookup does.
    struct stat st;
    const Status look = fs_.StatPath(path, &st);
    if (look.ok()) return RegularSize(st);
    if (!look.notFound()) {
      // The directory is there but cannot be searched (no permission, a
      // link loop): its files are taken as absent, and that is said.
      Unreadable(dir, look.error());
      return 0;
    }
    listing = &Read(dir);
  }
  lastGiven_.emplace(given);
  return SizeIn(*listing, name, dospath);
}

uint64_t FileSizeCache::SizeOfIn(std::string_view dir, std::string_view name) {
  // One look at each byte of the name (find_first_of would search the set
  // once per byte).
  const bool separated = std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; });
  const bool lastPart = !dir.empty() && (dir.back() == '/' || dir.back() == '\\') && !name.empty() &&
                        name != "." && name != ".." && !separated;
  if (lastPart && last_ && lastGiven_ && dir == *lastGiven_ && last_->state() == Listing::State::kListed) {
    const std::string_view onDisk = last_->Match(name);
    return onDisk.empty() ? 0 : RegularSize(fs_, Join(last_->path(), onDisk));
  }
  joined_.assign(dir).append(name);
  return SizeOf(joined_);
}

uint64_t FileSizeCache::SizeIn(const Listing& listing, std::string_view name, std::string_view dospath) const {
  switch (listing.state()) {
    case Listing::State::kMissing:
      return 0;
    case Listing::State::kUnreadable:
      return FileSizeOnDisk(fs_, dospath);
    case Listing::State::kListed:
      break;
  }
  const std::string_view onDisk = listing.Match(name);
  return onDisk.empty() ? 0 : RegularSize(fs_, Join(listing.path(), onDisk));
}

}  // namespace kelto
