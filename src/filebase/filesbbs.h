// FILES.BBS text file lists: one entry line per file, name first.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/cp437_text.h"
#include "common/file.h"
#include "common/result.h"
#include "filebase/filearea.h"

namespace kelto {

class MultiMatcher;

// One entry line. Each field is filled by assignment, so an entry reused
// through a walk allocates only while its fields grow.
struct FileListEntry {
  std::string name;         // upper case, without directory part; at most 80 characters
  std::string path;         // where the file lies (DOS form, as the list says)
  std::string description;  // at most 249 characters, own case (1023 with continuation lines)
  std::string searchtext;   // the kept line, upper case (or its search form); at most 511 characters
};

// An open text file list; closed when destroyed.
class FileList;
struct FileListCloser {
  void operator()(FileList* list) const;
};
using FileListPtr = std::unique_ptr<FileList, FileListCloser>;

// Opens an area's file list (resolving the DOS path), or says why not
// (NotFound when it is not there). A list in UTF-8 is read as CP437 (see
// Utf8ToCp437Reader). It is opened and read through fs, which must outlive
// it.
Result<FileListPtr> OpenFileList(FileSystem& fs, std::string_view path, Charset charset = Charset::kCp437);

// The errno of the read that failed and so ended the list early; 0 while
// none failed.
int FileListReadError(const FileList& list);

// Makes the search text of each entry (and the name inside it) its search
// form (FoldSearchText), in which an accented letter stands in either case;
// in a UTF-8 list a Latin-1 letter that CP437 lacks is told from other
// characters that became '?'. The entry's name and path keep their letters
// as they are, since they name the file on disk, and its description stays
// as read. Given before the first line; later it is not taken.
void FoldAccentsOfFileList(FileList& list);

// The next entry line; false at the end of the list or when it cannot be
// read any further.
bool NextFileListEntry(FileList& list, const FileArea& area, FileListEntry* entry);

// A cheaper walk for a search that tests every entry line but wants the
// fields of only a few: NextFileListLine gives the search text and the name
// of the next entry line (both upper case, both inside the list and valid
// until the next call on it), and FillFileListEntry fills the whole entry of
// the line last given, exactly as NextFileListEntry would have.
struct FileListLine {
  std::string_view searchtext;
  std::string_view name;  // inside searchtext
};
bool NextFileListLine(FileList& list, FileListLine* line);
void FillFileListEntry(const FileList& list, const FileArea& area, FileListEntry* entry);
// Only the path of that entry, for a caller that wants the rest only when
// the file is there.
void FillFileListPath(const FileList& list, const FileArea& area, std::string* path);
// Makes the walk read each entry's continuation lines (indented by blanks
// or tabs, then "|" or "+") as part of its description, joined as the BBS's
// compiler joins them: the marker dropped, the rest after one blank (none
// when it begins with one), the description at most 1023 characters and a
// line that would pass them left out. Given before the first line; lines
// are then never passed over (AddFileListNeedle, SkipLinesWithout).
void JoinContinuationLines(FileList& list);

// Whether that entry's name field names its own directory (its path is the
// name field, "D:\CDROM\WINZIP.ZIP", not the area's download path).
// The name field of the line last read, in upper case, as it lies in the
// reader's buffer (valid until the next read); with FileListEntryHasDirectory
// false it is the file's name, and the path is the download path and it.
std::string_view FileListNameField(const FileList& list);
bool FileListEntryHasDirectory(const FileList& list);

// A search's terms as needles, given after opening and before the first
// line: NextFileListLine (and NextFileListEntry) may then pass over entry
// lines in which no needle occurs anywhere (ASCII case folded), as a search
// whose candidates all contain one of its terms can never want them; every
// line that holds a needle is still given. An empty needle, one longer than
// 64, more than 40, or a needle given after reading began turns the
// skipping off for the rest of the walk.
void AddFileListNeedle(FileList& list, std::string_view needle);

// The same with the needles of a matcher, which may serve many lists and
// must outlive the walk: lines in which the matcher finds none of its
// needles may be passed over. (It never finds an empty needle: a search
// with an empty term must not skip.) Given after reading began, or
// together with AddFileListNeedle, it turns the skipping off.
void SkipLinesWithout(FileList& list, const MultiMatcher& matcher);

}  // namespace kelto
