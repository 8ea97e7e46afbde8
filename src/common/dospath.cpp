/*
 * Takes a DOS path to a path of this system in two separate steps. MapDrive exchanges the drive
 * letter for a directory held in a DriveMap, whose letter and directory pairs ParseDriveLine can
 * read from text. ResolveDosPath then fits the letter case of each component to what is on disk.
 * Both steps use the same directory search that ignores case, and nothing found on disk is
 * remembered between calls.
 */
#include "common/dospath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "common/file.h"
#include "common/text.h"

namespace kelto {
namespace {

// The name of the first entry in dir that equals name in any ASCII case,
// or "" (also when dir cannot be listed).
std::string FindNoCase(FileSystem& fs, const std::string& dir, std::string_view name) {
  // An empty dir is the current directory; ResolveDosPath passes it for the first component of a
  // relative path.
  FileHandle d = OpenFile(fs, dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!d.valid()) return {};
  std::string found;
  std::vector<char> scratch;
  const Status listed = ForEachDirectoryName(fs, d.fd(), scratch, 8 * 1024, [&](const char* entry) {
    // The first match in listing order wins, so with both "Max" and "MAX" present either may
    // answer for "max".
    if (found.empty() && EqualNoCase(entry, name)) found = entry;
  });
  // A listing that fails part way counts as no match, even when a name was already found.
  return listed.ok() ? found : std::string();
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// dir joined with the rest of a drive path, separators made "/".
std::string JoinOnDrive(const std::string& dir, std::string_view rest) {
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  // dir must not be empty, because out.back() is read below; Find and FindAbsent return only
  // non-empty ones. Trailing slashes go but a lone "/" stays: "/srv/c/" with "\MAX" gives
  // "/srv/c/MAX".
  std::string out = dir;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (rest.empty()) return out;
  if (out.back() != '/') out += '/';
  for (char c : rest) out += c == '\\' ? '/' : c;
  return out;
}

}  // namespace

// Clearing the absent entry keeps a letter in at most one of the two arrays. The answer looks at
// dirs_ alone, so replacing an absent drive gives false.
bool DriveMap::Set(char letter, std::string dir) {
  const size_t i = static_cast<size_t>(AsciiUpper(letter) - 'A');
  std::string& slot = dirs_[i];
  bool had = !slot.empty();
  slot = std::move(dir);
  absent_[i].clear();
  return had;
}

void DriveMap::SetAbsent(char letter, std::string dir) {
  const size_t i = static_cast<size_t>(AsciiUpper(letter) - 'A');
  dirs_[i].clear();
  absent_[i] = std::move(dir);
}

const std::string* DriveMap::FindAbsent(char letter) const {
  char up = AsciiUpper(letter);
  if (up < 'A' || up > 'Z') return nullptr;
  const std::string& slot = absent_[static_cast<size_t>(up - 'A')];
  return slot.empty() ? nullptr : &slot;
}

const std::string* DriveMap::Find(char letter) const {
  char up = AsciiUpper(letter);
  if (up < 'A' || up > 'Z') return nullptr;
  const std::string& slot = dirs_[static_cast<size_t>(up - 'A')];
  return slot.empty() ? nullptr : &slot;
}

char DriveLetterOf(std::string_view dospath) {
  if (dospath.size() < 2 || dospath[1] != ':') return 0;
  if (!IsAsciiAlpha(static_cast<unsigned char>(dospath[0]))) return 0;
  return AsciiUpper(dospath[0]);
}

MappedPath MapDrive(FileSystem& fs, const DriveMap& drives, std::string_view dospath) {
  char letter = DriveLetterOf(dospath);
  if (letter == 0) return {std::string(dospath), 0};
  if (const std::string* dir = drives.Find(letter)) return {JoinOnDrive(*dir, dospath.substr(2)), 0};
  const char name[] = {letter, ':', '\0'};
  std::string local = FindNoCase(fs, ".", name);
  // The path keeps its own case even if the entry is "c:", since ResolveDosPath matches that
  // component again.
  if (!local.empty() && IsDirectory(fs, local)) return {std::string(dospath), 0};
  MappedPath unmapped{std::string(), letter};
  if (const std::string* dir = drives.FindAbsent(letter)) {
    unmapped.absentDir = *dir;
    unmapped.absentPath = JoinOnDrive(*dir, dospath.substr(2));
  }
  return unmapped;
}

Result<DriveLine> ParseDriveLine(std::string_view value) {
  DriveLine line;
  value = TrimSpace(value);
  size_t wordEnd = 0;
  while (wordEnd < value.size() && !IsAsciiSpace(static_cast<unsigned char>(value[wordEnd]))) ++wordEnd;
  std::string_view word = value.substr(0, wordEnd);
  std::string_view drive;
  std::string_view rest;
  if (word.size() >= 2 && word[1] == ':') {
    drive = word.substr(0, 1);  // "C:" or "C:/dir"
    // Cut from value, not from word, so that a directory with spaces stays whole: "C:/my dir"
    // gives "/my dir".
    rest = value.substr(2);
  } else if (word.size() == 1 || (!word.empty() && word.back() == ':')) {
    drive = word.substr(0, word.size() - (word.back() == ':' ? 1 : 0));  // "C", "1:", "CD:"
    rest = value.substr(wordEnd);
  }
  // Also reached by "/srv/c", which fits neither form above, and by a lone ":".
  if (drive.empty()) return Status::Failed("names no drive letter");
  if (drive.size() != 1 || !IsAsciiAlpha(static_cast<unsigned char>(drive[0]))) {
    return Status::Failed("names no drive letter A-Z");
  }
  line.letter = AsciiUpper(drive[0]);
  line.dir = std::string(TrimSpace(rest));
  if (line.dir.empty()) return Status::Failed("names no directory");
  return line;
}

std::string ResolveDosPath(FileSystem& fs, std::string_view dospath) {
  std::string path(dospath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A path that exists as written is taken without listing any directory.
  if (path.empty() || Exists(fs, path)) return path;

  // Walk the components; `out` is the resolved prefix ("" means the current
  // directory, "/" the root).
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  // pos may equal the size: "max/" takes a last round at pos 4 with an empty component, which
  // restores the trailing slash.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view comp(path.data() + pos, end - pos);
    bool last = end == path.size();
    if (!comp.empty()) {
      std::string joined = out.empty() || out.back() == '/' ? out : out + "/";
      std::string exact = joined + std::string(comp);
      if (comp == "." || comp == ".." || Exists(fs, exact)) {
        out = exact;
      } else {
        // With MAX/AREA.DAT on disk, "max/Area.dat" finds "MAX" in the current directory, then
        // "AREA.DAT" in "MAX".
        std::string match = FindNoCase(fs, out, comp);
        if (match.empty()) {
          // Nothing on disk: keep the rest as given.
          return joined + path.substr(pos);
        }
        out = joined + match;
      }
    }
    if (last) {
      // Keep a trailing separator of the input.
      if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
      break;
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace kelto
