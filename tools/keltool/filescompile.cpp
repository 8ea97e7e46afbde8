/*
 * Turns a FILES.BBS list into a record file and a dump of strings, both built in memory and
 * written at the end. Each list entry is expanded to zero or more files on disk; for each file the
 * description and access string go into the dump first, because the record stores their offsets.
 * Names are resolved as DOS paths on the real disk.
 */
#include "keltool/filescompile.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/dosdate.h"
#include "common/dospath.h"
#include "common/le.h"
#include "common/text.h"
#include "filebase/compiled.h"
#include "filebase/compiled_format.h"
#include "keltool/filesbbs_entries.h"

namespace keltool {
namespace {

using namespace kelto;

// Reading stops once this much is gathered; the rest of a longer list is left out without an
// error.
constexpr size_t kLongestListRead = 64 << 20;

// One file as it goes into a record: its name and what the disk says.
struct CompiledFile {
  std::string name;  // upper case, at most 12 characters
  bool found = false;
  uint64_t size = 0;
  time_t mtime = 0;
};

std::string UpperName(std::string_view name) {
  // Leaves room for a NUL in the name field, which MakeRecord relies on when it copies the name
  // without one.
  std::string s(name.substr(0, kFilesDatNameSize - 1));
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

CompiledFile Stat(std::string_view name, const std::string& path) {
  CompiledFile f{UpperName(name)};
  struct stat st;
  // A directory or device counts as missing: the name is kept, but found stays false.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    f.found = true;
    f.size = static_cast<uint64_t>(st.st_size);
    f.mtime = st.st_mtime;
  }
  return f;
}

std::string DirectoryOf(const std::string& downloadDir) {
  std::string dir = downloadDir;
  // An empty directory stays empty, so the name is looked up relative to the current one.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// The files one entry stands for: a wildcard name those of the download
// directory that match it (in name order), any other name its one file,
// looked up beside the list or, with a directory part, where it says.
std::vector<CompiledFile> FilesOf(const CompilerEntry& e, const std::string& downloadDir) {
  const size_t slash = e.nameField.find_last_of('\\');
  const std::string name = slash == std::string::npos ? e.nameField : e.nameField.substr(slash + 1);
  PosixFileSystem posix;  // the tool reads the real disk
  if (name.find_first_of("*?") == std::string::npos) {
    if (slash != std::string::npos) return {Stat(name, ResolveDosPath(posix, e.nameField))};
    return {Stat(name, ResolveDosPath(posix, DirectoryOf(downloadDir) + name))};
  }
  const std::string dir = slash == std::string::npos ? ResolveDosPath(posix, DirectoryOf(downloadDir))
                                                     : ResolveDosPath(posix, e.nameField.substr(0, slash + 1));
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (struct dirent* de = readdir(d)) {
      // Case is ignored, as in DOS: "*.zip" also matches A.ZIP.
      if (fnmatch(name.c_str(), de->d_name, FNM_CASEFOLD) == 0) names.emplace_back(de->d_name);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting makes the record order repeatable.
  std::sort(names.begin(), names.end());
  std::vector<CompiledFile> files;
  for (const std::string& n : names) {
    CompiledFile f = Stat(n, DirectoryOf(dir) + n);
    // Drops subdirectories, "." and "..", which "*" matches too. A wildcard without matches thus
    // gives no record, while a plain missing name gives an offline one.
    if (f.found) files.push_back(std::move(f));
  }
  return files;
}

// Appends one dump entry; its offset.
uint32_t AddEntry(std::string* dmp, std::string_view text) {
  const uint32_t at = static_cast<uint32_t>(dmp->size());
  uint8_t length[kFilesDmpLengthSize];
  // The stored length counts the closing NUL: "abc" is stored with length 4. The returned offset
  // points at this length, not at the text.
  PutU16(length, static_cast<uint16_t>(text.size() + 1));
  dmp->append(reinterpret_cast<const char*>(length), sizeof length);
  dmp->append(text).push_back('\0');
  return at;
}

// One record. A file that is missing is offline with size and dates 0; one
// dated after now gets 1980-01-01 00:00 in both date fields.
std::string MakeRecord(const FilesDatLayout& layout, const CompiledFile& f, const CompilerEntry& e,
                       uint32_t descAt, uint32_t accessAt, time_t futureAfter) {
  std::string rec(layout.recordSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(rec.data());
  std::copy(f.name.begin(), f.name.end(), rec.begin() + kFilesDatNameOffset);
  p[kFilesDatLengthOffset] = static_cast<uint8_t>(layout.recordSize);
  PutU16(p + kFilesDatFlagsOffset, static_cast<uint16_t>(kFileFlagFile | e.flags | (f.found ? 0 : kFileFlagOffline)));
  PutU32(p + layout.accessOffset, accessAt);
  PutU32(p + layout.counterOffset, e.counter);
  if (f.found) {
    // 0x0021 is year 0, month 1, day 1: (0 << 9) | (1 << 5) | 1.
    DosStamp stamp = f.mtime > futureAfter ? DosStamp{0x0021, 0x0000} : TimeToDos(static_cast<int32_t>(f.mtime));
    for (size_t at : {layout.fileDateOffset, layout.dateOffset}) {
      PutU16(p + at, stamp.date);
      PutU16(p + at + 2, stamp.time);
    }
    // The field has 32 bits, so a file of 5 GB is stored as 4294967295.
    PutU32(p + layout.sizeOffset, f.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(f.size));
  }
  PutU32(p + layout.descOffsetOffset, descAt);
  return rec;
}

bool ReadList(const std::string& path, std::string* text, std::string* error) {
  PosixFileSystem posix;
  FILE* f = std::fopen(ResolveDosPath(posix, path).c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text->size() < kLongestListRead) text->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) *error = "cannot read " + path;
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose writes out what is still buffered, so its result counts as well. It stands first so
  // that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace

bool CompileFileList(const std::string& filesbbs, const std::string& downloadDir, std::string* error,
                     const CompileOptions& options) {
  std::string text;
  if (!ReadList(filesbbs, &text, error)) return false;
  const FilesDatLayout& layout = options.linuxLayout ? kLinuxLayout : kPackedLayout;
  // The clock is read once, so all files are judged by the same moment. INT32_MAX still catches
  // dates past 2038, which wouldn't fit the int32_t cast in MakeRecord.
  const time_t futureAfter = options.keepFutureDates ? INT32_MAX : time(nullptr);
  std::string dat;
  std::string dmp(kFilesDmpHeaderSize, '\0');
  // Cut to the same limit as a description, so that the room check below covers both strings.
  const std::string access = options.access.substr(0, kLongestJoinedDescription);
  for (const CompilerEntry& e : ParseCompilerEntries(text)) {
    for (const CompiledFile& f : FilesOf(e, downloadDir)) {
      // Asks for room for two entries of the largest size before adding them, which keeps offsets
      // within a signed 32-bit value. Nothing has been written yet, so stopping here leaves an
      // existing pair as it was.
      if (dmp.size() + 2 * (kFilesDmpLengthSize + kLongestJoinedDescription + 1) > INT32_MAX) {
        *error = "descriptions too large for FILES.DMP";
        return false;
      }
      const uint32_t descAt = AddEntry(&dmp, e.description);
      const uint32_t accessAt = AddEntry(&dmp, access);
      dat += MakeRecord(layout, f, e, descAt, accessAt, futureAfter);
    }
  }
  return WriteWholeFile(CompiledListPath(filesbbs, ".DAT"), dat, error) &&
         WriteWholeFile(CompiledListPath(filesbbs, ".DMP"), dmp, error);
}

}  // namespace keltool
