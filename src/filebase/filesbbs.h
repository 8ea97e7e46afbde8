// FILES.BBS text file lists: one entry line per file, name first.
#pragma once

#include "filebase/areasetup.h"

namespace kelto {

struct FileListEntry {
  char name[81];          // upper case, without directory part
  char path[256];         // where the file lies (DOS form, as the list says)
  char description[250];  // at most 249 characters, own case
  char searchtext[512];   // the kept line, upper case
};

struct FileList;  // an open text file list

// Opens an area's file list (resolving the DOS path); null when it cannot be
// opened.
FileList* OpenFileList(const char* path);

// The next entry line; false at the end of the list or when it cannot be
// read any further.
bool NextFileListEntry(FileList* list, const FileArea& area, FileListEntry* entry);

void CloseFileList(FileList* list);

}  // namespace kelto
