// FILES.BBS text file lists: one entry line per file, name first.
#pragma once

#include <cstddef>
#include <string_view>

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

// A search's terms as needles, given after opening and before the first
// line: NextFileListLine (and NextFileListEntry) may then pass over entry
// lines in which no needle occurs anywhere (ASCII case folded), as a search
// whose candidates all contain one of its terms can never want them; every
// line that holds a needle is still given. An empty needle, one longer than
// 64, more than 40, or a needle given after reading began turns the
// skipping off for the rest of the walk.
void AddFileListNeedle(FileList* list, std::string_view needle);

void CloseFileList(FileList* list);

}  // namespace kelto
