#include "filebase/compiled.h"

namespace kelto {

// Placeholder until the reader lands.
CompiledFileList* OpenCompiledFileList(const char* filelistpath, std::string* failedName) {
  *failedName = filelistpath;
  return nullptr;
}
bool ReadFileRecord(CompiledFileList*, FileRecord*) { return false; }
int32_t FileTime(const FileRecord&) { return 0; }
void ReadDescriptionForListing(CompiledFileList*, int32_t, char out[256]) { out[0] = 0; }
bool ReadDescriptionForAnnouncer(CompiledFileList*, int32_t, std::string* out) {
  out->clear();
  return true;
}
void CloseCompiledFileList(CompiledFileList*) {}

}  // namespace kelto
