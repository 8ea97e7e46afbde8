// Compiled file lists: FILES.DAT (records) and FILES.DMP (descriptions),
// named after the area's file list path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/dosdate.h"
#include "common/file.h"
#include "common/result.h"
#include "common/reporter.h"
#include "filebase/compiled_format.h"

namespace kelto {

struct FileRecord {
  std::string name;        // 12 characters, 13 when the field lacks its NUL
  uint16_t date = 0;       // DOS date word, local time
  uint16_t time = 0;       // DOS time word
  uint32_t size = 0;       // in bytes
  int32_t descOffset = 0;  // offset of the description entry in FILES.DMP
  bool hasFlags = false;   // a record in the BBS's own layout
  uint16_t flags = 0;      // its flags (kFileFlag...); 0 for older records

  // Listed but not on disk: the offline flag, or, in a record of an older
  // tool, a size of 0.
  bool offline() const { return hasFlags ? (flags & kFileFlagOffline) != 0 : size == 0; }
};

// An open FILES.DAT/FILES.DMP pair; closed when destroyed.
class CompiledFileList;
struct CompiledFileListCloser {
  void operator()(CompiledFileList* list) const;
};
using CompiledFileListPtr = std::unique_ptr<CompiledFileList, CompiledFileListCloser>;

// The name of one file of the pair: the file list path cut at the last "."
// of its last component, and ext (".DAT" or ".DMP") appended. A last
// component without "." gets ext appended to the whole path.
std::string CompiledListPath(std::string_view filelistpath, std::string_view ext);

// Opens the pair for the file list path, or says why not: a failure whose
// path() is the file of the pair that could not be opened, NotFound when
// that is not there (an area without files). A FILES.DAT of the Linux
// port's 68-byte records whose length is no multiple of 68 is refused: its
// records cannot be told apart. Both are opened and read through fs, which
// must outlive the pair.
Result<CompiledFileListPtr> OpenCompiledFileList(FileSystem& fs, std::string_view filelistpath);

// The next record; false when none is left. Records that the BBS marks
// deleted are passed over, and so are records without a file name (counted,
// see NamelessRecords): no BBS tool writes them, and an all-zero record is
// no file.
bool ReadFileRecord(CompiledFileList& list, FileRecord* rec);
// The next record dated after the cutoff; false when none is left. The
// date is tested in the record's bytes, so records passed over are not
// decoded.
bool ReadFileRecordDatedAfter(CompiledFileList& list, const DosCutoff& cutoff, FileRecord* rec);
// The records ReadFileRecord would give from here on that are not offline
// (see FileRecord::offline), and their sizes summed; the list is read to
// its end. Counted from the records' bytes, none decoded.
struct OnlineFiles {
  int64_t files = 0;
  int64_t bytes = 0;
};
OnlineFiles CountOnlineFiles(CompiledFileList& list);
// The errno of a read of FILES.DAT that failed and so ended the records
// early; 0 when every read succeeded.
int CompiledListReadError(const CompiledFileList& list);
// The same for FILES.DMP: a description that could not be read is empty.
int CompiledDumpReadError(const CompiledFileList& list);
// Reports each file of the pair whose reading failed: "\rCan't read <path>"
// on the console, a "!" log line with the path and the reason. True when
// one failed (the area's records or descriptions are incomplete).
bool ReportCompiledReadErrors(const CompiledFileList& list, std::string_view filelistpath, Reporter& reporter);

// Records of FILES.DAT, and of those the ones without a file name.
struct NamelessCount {
  uint64_t records = 0;
  uint64_t nameless = 0;
  // More than half of the records: the list is garbage (a file of zeros, a
  // sparse file), not a list with a few bad records.
  bool mostly() const { return nameless > records - nameless; }
};
// What the reads so far met.
NamelessCount NamelessRecords(const CompiledFileList& list);
// The whole FILES.DAT counted ahead of the records' reading, which must not
// have begun (a reader that writes as it reads must know before it writes).
// A failed read ends the count and is kept as CompiledListReadError says.
NamelessCount CountNamelessRecords(CompiledFileList& list);
// Names FILES.DAT once when it has records without a name: a "!" line
// that they were passed over, or, when they are most of its records, that
// it is damaged ("\rCan't use <path>" on the console, then the cause). True
// in that case: the area is left out.
bool ReportNamelessRecords(const NamelessCount& count, std::string_view filelistpath, Reporter& reporter);

// The record's local date and time as a time value (process TZ).
int32_t FileTime(const FileRecord& rec);

// The same, converted only where a comparison needs it.
DosMoment FileMoment(const FileRecord& rec);

// The listing form, at most 255 characters, or 1023 in a list of the BBS's
// own layout: offset 0 or a longer length report their "Suspicious ..."
// console line and give an empty description. *out is reused, so a walk
// allocates once.
void ReadDescriptionForListing(CompiledFileList& list, int32_t offset, Reporter& reporter, std::string* out);

// The announcer form: no checks, any length. The text lies in the list's
// read buffer: it holds until the next read from the list.
std::string_view DescriptionForAnnouncer(CompiledFileList& list, int32_t offset);

}  // namespace kelto
