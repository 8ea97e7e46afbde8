#include "msgbase/squish_create.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/le.h"
#include "common/tempname.h"
#include "msgbase/squish_format.h"

namespace kelto::squish {
namespace {

// Makes the directory that will hold `file`, with its parents.
bool MakeParentDirs(FileSystem& fs, const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  return MakeDirectories(fs, file.substr(0, slash));
}

constexpr unsigned kTemporaryTries = 8;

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

bool CompleteArea(FileSystem& fs, const std::string& sqdPath, const std::string& sqiPath) {
  FileHandle sqi = OpenFile(fs, sqiPath, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (!sqi.valid()) {
    const int error = errno;
    if (error != EEXIST) (void)fs.Unlink(sqdPath);  // ours, fresh: nothing is lost
    errno = error;
    return false;
  }
  return sqi.Close();
}

bool IsLoneFreshData(FileSystem& fs, const std::string& sqdPath) {
  InputFile in = OpenRegularFile(fs, sqdPath, O_RDONLY);
  uint8_t raw[kBaseSize];
  if (!in.failure.ok() || in.size != static_cast<int64_t>(kBaseSize) ||
      !ReadExactAt(fs, in.file.fd(), 0, raw, kBaseSize)) {
    return false;
  }
  for (size_t ofs : {kBaseNumMsg, kBaseHighMsg, kBaseBeginFrame, kBaseLastFrame, kBaseFreeFrame,
                     kBaseLastFreeFrame}) {
    if (GetU32(raw + ofs) != 0) return false;
  }
  return GetU16(raw + kBaseLen) == kBaseSize && GetU32(raw + kBaseEndFrame) == kBaseSize &&
         GetU16(raw + kBaseSzSqhdr) == kFrameSize;
}

bool CreateArea(FileSystem& fs, const std::string& name, const std::string& sqdPath,
                const std::string& sqiPath) {
  if (!MakeParentDirs(fs, sqdPath)) return false;
  if (Exists(fs, sqdPath) || Exists(fs, sqiPath)) {
    errno = EEXIST;
    return false;
  }
  uint8_t raw[kBaseSize];
  FreshBaseHeader(name, raw);
  // The data file is written whole under a temporary name, then renamed
  // into place; the empty .sqi comes last. A kill leaves no area, a lone
  // fresh .sqd (which the next open completes), or the whole area.
  std::string tmp;
  FileHandle f;
  const auto now = static_cast<uint64_t>(fs.SteadyMilliseconds());
  for (unsigned attempt = 0; attempt < kTemporaryTries && !f.valid(); ++attempt) {
    tmp = TemporaryFileName(sqdPath, fs.ProcessId(), now * 7919 + attempt);
    f = OpenFile(fs, tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!f.valid() && errno != EEXIST) return false;
  }
  if (!f.valid()) return false;
  bool ok = WriteAt(fs, f.fd(), 0, raw, kBaseSize);
  int error = errno;
  ok = f.Close() && ok;
  // Another creator may have been quicker: its file is never replaced.
  if (ok && Exists(fs, sqdPath)) {
    ok = false;
    error = EEXIST;
  }
  if (ok) {
    const Status renamed = fs.Rename(tmp, sqdPath);
    ok = renamed.ok();
    error = renamed.error();
  }
  if (!ok) {
    (void)fs.Unlink(tmp);
    errno = error;
    return false;
  }
  return CompleteArea(fs, sqdPath, sqiPath);
}

}  // namespace kelto::squish
