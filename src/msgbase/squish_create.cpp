#include "msgbase/squish_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/le.h"
#include "msgbase/fileio.h"
#include "msgbase/squish_format.h"

namespace kelto::squish {
namespace {

// Makes the directory that will hold `file`, with its parents.
bool MakeParentDirs(const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = file.substr(0, slash);
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void FreshBaseHeader(const std::string& name, uint8_t* raw) {
  std::memset(raw, 0, kBaseSize);
  PutU16(raw + kBaseLen, kBaseSize);
  PutU32(raw + kBaseUid, 1);
  std::memcpy(raw + kBaseName, name.data(), std::min(name.size(), kBaseNameSize - 1));
  PutU32(raw + kBaseEndFrame, kBaseSize);
  PutU16(raw + kBaseSzSqhdr, kFrameSize);
}

bool CreateArea(const std::string& name, const std::string& sqdPath, const std::string& sqiPath) {
  if (!MakeParentDirs(sqdPath)) return false;
  int sqd = open(sqdPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (sqd < 0) return false;
  int sqi = open(sqiPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  uint8_t raw[kBaseSize];
  FreshBaseHeader(name, raw);
  bool ok = sqi >= 0 && msgio::WriteAt(sqd, 0, raw, kBaseSize);
  close(sqd);
  if (sqi >= 0) close(sqi);
  if (!ok) {
    unlink(sqdPath.c_str());
    if (sqi >= 0) unlink(sqiPath.c_str());
  }
  return ok;
}

}  // namespace kelto::squish
