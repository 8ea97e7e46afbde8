/*
 * Builds and recognises temporary file names that carry their writer's process id, and removes the
 * files whose writer is gone. TemporaryFileOwner undoes what TemporaryFileName makes, so a change
 * to the pattern must be made in both. The sweep lists a directory first, then checks each
 * candidate's process and file type before it unlinks.
 */
#include "common/tempname.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace kelto {
namespace {

constexpr std::string_view kStem = "kelto-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kMaxPidDigits = 10;
constexpr size_t kMaxUniqueDigits = 13;  // 36^13 > 2^64

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUniqueChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }

// Splits "<field>-<rest>" off the front of *s when field is 1..maxLen
// characters that pass `ok`.
template <typename Pred>
bool TakeField(std::string_view* s, char end, size_t maxLen, Pred ok, std::string_view* field) {
  // Counting may run one past maxLen, so that a field too long is refused rather than cut short.
  size_t n = 0;
  while (n < s->size() && n <= maxLen && ok((*s)[n])) ++n;
  if (n == 0 || n > maxLen || n >= s->size() || (*s)[n] != end) return false;
  *field = s->substr(0, n);
  s->remove_prefix(n + 1);
  return true;
}

}  // namespace

std::string TemporaryFileName(std::string_view base, pid_t owner, uint64_t unique) {
  std::string digits;
  // Base 36, lowest digit first, each put in front: 37 gives "11". The loop runs at least once, so
  // 0 gives "0" and the field is never empty.
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[unique % 36]);
    unique /= 36;
  } while (unique > 0);
  std::string name(base);
  if (!name.empty()) name += '.';
  name.append(kStem);
  name += std::to_string(static_cast<long>(owner));
  name += '-';
  name += digits;
  name.append(kSuffix);
  return name;
}

std::optional<pid_t> TemporaryFileOwner(std::string_view name) {
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // "kelto-" at the start, or after a "." that follows a name of its own.
  size_t at = name.rfind(kStem);
  // The last stem counts, as the base may hold one too. "a.kelto-42-11.tmp" has it at 2 and
  // passes; ".kelto-42-11.tmp" has it at 1, with no name before the dot, and does not.
  if (at == std::string_view::npos || (at > 0 && (at < 2 || name[at - 1] != '.'))) return std::nullopt;
  std::string_view rest = name.substr(at + kStem.size());
  std::string_view pid, unique;
  if (!TakeField(&rest, '-', kMaxPidDigits, IsDigit, &pid) || pid[0] == '0') return std::nullopt;
  if (!TakeField(&rest, '.', kMaxUniqueDigits, IsUniqueChar, &unique) || rest != kSuffix.substr(1)) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (char c : pid) value = value * 10 + static_cast<uint64_t>(c - '0');
  // Ten digits fit easily in 64 bits but can exceed a pid, so the range is checked before the
  // cast.
  if (value > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<pid_t>(value);
}

int RemoveStaleTemporaries(FileSystem& fs, const std::string& dir) {
  // Only other processes' temporary files are kept from the listing: a
  // message area's directory may hold a great many other names.
  const pid_t self = fs.ProcessId();
  std::vector<std::pair<std::string, pid_t>> found;
  {
    FileHandle d = OpenFile(fs, dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!d.valid()) return 0;
    std::vector<char> scratch;
    if (!ForEachDirectoryName(fs, d.fd(), scratch, 32 * 1024, [&](const char* name) {
           std::optional<pid_t> owner = TemporaryFileOwner(name);
           if (owner && *owner != self) found.emplace_back(name, *owner);
         }).ok()) {
      // A listing that breaks off removes nothing, even if it had already found candidates.
      return 0;
    }
  }
  int removed = 0;
  for (const auto& [name, owner] : found) {
    // An id since reused by another process counts as running, so that file stays.
    if (fs.ProcessExists(owner)) continue;
    std::string path = dir + "/" + name;
    struct stat st;
    // StatLink does not follow a symbolic link, so a link bearing such a name is skipped.
    if (!fs.StatLink(path, &st).ok() || !S_ISREG(st.st_mode)) continue;
    if (fs.Unlink(path).ok()) ++removed;
  }
  return removed;
}

void SweepStaleTemporaries(FileSystem& fs, const std::string& dir, Reporter& reporter) {
  int removed = RemoveStaleTemporaries(fs, dir);
  if (removed == 0) return;
  reporter.WriteLog(' ', "Removed %d stale temporary file%s in %s", removed, removed == 1 ? "" : "s",
                    dir.c_str());
}

}  // namespace kelto
