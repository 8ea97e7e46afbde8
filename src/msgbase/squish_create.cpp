/*
 * Lays out an empty area on disk: the parent directories, a data file holding just a base header,
 * then an empty index, removing its own files again when a step fails.
 */
#include "msgbase/squish_create.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "common/le.h"
#include "msgbase/squish_format.h"

namespace kelto::squish {
namespace {

// Makes the directory that will hold `file`, with its parents.
bool MakeParentDirs(FileSystem& fs, const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  return MakeDirectories(fs, file.substr(0, slash));
}

}  // namespace

void FreshBaseHeader(const std::string& name, uint8_t* raw) {
  std::memset(raw, 0, kBaseSize);
  PutU16(raw + kBaseLen, kBaseSize);
  PutU32(raw + kBaseUid, 1);
  // At most 79 bytes are copied, so the zeroes set above keep the 80-byte field NUL-terminated.
  std::memcpy(raw + kBaseName, name.data(), std::min(name.size(), kBaseNameSize - 1));
  PutU32(raw + kBaseEndFrame, kBaseSize);
  PutU16(raw + kBaseSzSqhdr, kFrameSize);
}

bool CreateArea(FileSystem& fs, const std::string& name, const std::string& sqdPath,
                const std::string& sqiPath) {
  if (!MakeParentDirs(fs, sqdPath)) return false;
  FileHandle sqd = OpenFile(fs, sqdPath, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (!sqd.valid()) return false;
  FileHandle sqi = OpenFile(fs, sqiPath, O_RDWR | O_CREAT | O_EXCL, 0666);
  uint8_t raw[kBaseSize];
  FreshBaseHeader(name, raw);
  bool madeSqi = sqi.valid();
  bool ok = madeSqi && WriteAt(fs, sqd.fd(), 0, raw, kBaseSize);
  // Close stands before ok so that it runs even after an earlier failure.
  ok = sqd.Close() && ok;
  ok = sqi.Close() && ok;
  if (!ok) {
    fs.Unlink(sqdPath);
    // An index this call did not create may belong to another program, so it stays.
    if (madeSqi) fs.Unlink(sqiPath);
  }
  return ok;
}

}  // namespace kelto::squish
