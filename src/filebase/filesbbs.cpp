#include "filebase/filesbbs.h"

namespace kelto {

// Placeholder until the reader lands.
FileList* OpenFileList(const char*) { return nullptr; }
bool NextFileListEntry(FileList*, const FileArea&, FileListEntry*) { return false; }
void CloseFileList(FileList*) {}

}  // namespace kelto
