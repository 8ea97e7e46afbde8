#include "keltool/filescompile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/dosdate.h"
#include "common/dospath.h"
#include "common/le.h"
#include "filebase/compiled.h"
#include "filebase/compiled_format.h"
#include "filebase/filesbbs.h"

namespace keltool {
namespace {

using namespace kelto;

// Where a listed file lies: a name with a directory part names it itself,
// any other is looked up in the download directory.
std::string DiskPath(const FileListEntry& e, const std::string& downloadDir) {
  if (e.path.find('\\') != std::string::npos) return ResolveDosPath(e.path);
  std::string dir = downloadDir;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return ResolveDosPath(dir + e.name);
}

// One FILES.DAT record. A file that is missing (or no regular file) gets
// size 0 and a zero date and time: offline.
void MakeRecord(const FileListEntry& e, const std::string& downloadDir, int32_t descOffset, uint8_t* rec) {
  std::memset(rec, 0, kFilesDatRecordSize);
  const size_t n = std::min(e.name.size(), kFilesDatNameSize - 1);
  std::memcpy(rec + kFilesDatNameOffset, e.name.data(), n);

  struct stat st;
  std::string disk = DiskPath(e, downloadDir);
  if (stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    DosStamp stamp = TimeToDos(static_cast<int32_t>(st.st_mtime));
    PutU16(rec + kFilesDatDateOffset, stamp.date);
    PutU16(rec + kFilesDatTimeOffset, stamp.time);
    int64_t size = st.st_size > INT32_MAX ? INT32_MAX : st.st_size;
    PutU32(rec + kFilesDatSizeOffset, static_cast<uint32_t>(size));
  }
  PutU32(rec + kFilesDatDescOffsetOffset, static_cast<uint32_t>(descOffset));
}

bool WriteWholeFile(const std::string& path, const std::string& data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace

bool CompileFileList(const std::string& filesbbs, const std::string& downloadDir, std::string* error) {
  FileListPtr list = OpenFileList(filesbbs);
  if (!list) {
    *error = "cannot open " + filesbbs;
    return false;
  }
  const FileArea area;  // only names with a directory part use the path
  std::string dat;
  std::string dmp(kFilesDmpHeaderSize, '\0');  // the empty entry at offset 0
  FileListEntry e;
  bool ok = true;
  while (NextFileListEntry(*list, area, &e)) {
    const size_t textLength = e.description.size() + 1;  // with its NUL
    if (dmp.size() + kFilesDmpLengthSize + textLength > INT32_MAX) {
      *error = "descriptions too large for FILES.DMP";
      ok = false;
      break;
    }
    uint8_t rec[kFilesDatRecordSize];
    MakeRecord(e, downloadDir, static_cast<int32_t>(dmp.size()), rec);
    dat.append(reinterpret_cast<const char*>(rec), sizeof rec);
    uint8_t length[kFilesDmpLengthSize];
    PutU16(length, static_cast<uint16_t>(textLength));
    dmp.append(reinterpret_cast<const char*>(length), sizeof length);
    dmp.append(e.description.c_str(), textLength);
  }
  list.reset();
  if (!ok) return false;
  return WriteWholeFile(CompiledListPath(filesbbs, ".DAT"), dat, error) &&
         WriteWholeFile(CompiledListPath(filesbbs, ".DMP"), dmp, error);
}

}  // namespace keltool
