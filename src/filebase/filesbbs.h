// FILES.BBS text file lists: one entry line per file, name first.
#pragma once

#include <cstddef>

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

// A cheaper walk for a search that tests every entry line but wants the
// fields of only a few: NextFileListLine gives the search text and the name
// of the next entry line (both upper case, both inside the list and valid
// until the next call on it), and FillFileListEntry fills the whole entry of
// the line last given, exactly as NextFileListEntry would have.
struct FileListLine {
  const char* searchtext;  // NUL-terminated
  size_t searchlength;
  const char* name;  // inside searchtext; not NUL-terminated
  size_t namelength;
};
bool NextFileListLine(FileList* list, FileListLine* line);
void FillFileListEntry(FileList* list, const FileArea& area, FileListEntry* entry);

void CloseFileList(FileList* list);

}  // namespace kelto
