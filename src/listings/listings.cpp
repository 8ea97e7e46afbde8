// WriteFileListings: the /ALL mode.
#include "listings/listings.h"

#include <string>

#include "common/dosdate.h"
#include "common/text.h"
#include "config/settings.h"
#include "driver/console.h"
#include "driver/log.h"
#include "filebase/areasetup.h"
#include "filebase/compiled.h"
#include "listings/layout.h"
#include "listings/listheader.h"
#include "listings/listingfile.h"
#include "listings/newfiles.h"

namespace kelto {
namespace {

struct Totals {
  int64_t bytes = 0;  // 64 bits: a large file base passes 2 GiB
  int32_t files = 0;
};

// Lists one area into both listings and adds it to the totals. An area
// whose compiled list cannot be opened is left out of both.
void ListArea(const FileArea& area, const NewFileRule& rule, ListingFile* allFiles,
              ListingFile* newFiles, Totals* totals, std::string* text) {
  std::string_view name = FieldText(area.name, sizeof area.name);
  Out("■ Processing area %-8.*s Files: %li Bytes: %li ", static_cast<int>(name.size()), name.data(),
      static_cast<long>(totals->files), static_cast<long>(totals->bytes));

  std::string failedName;
  CompiledFileList* list = OpenCompiledFileList(area.filelistpath, &failedName);
  if (!list) {
    Out("%cCan't open %s\n", 13, failedName.c_str());
    return;
  }

  Totals areaTotals;
  bool inNewFiles = false;
  std::string heading;
  AppendAreaHeading(&heading, name, FieldText(area.description, sizeof area.description));
  allFiles->Put(heading);

  FileRecord rec;
  char description[256];
  std::string newText;
  while (ReadFileRecord(list, &rec)) {
    ReadDescriptionForListing(list, rec.descOffset, description);
    description[sizeof description - 1] = '\0';
    std::string_view fileName = FieldText(rec.name, sizeof rec.name);
    text->clear();
    AppendFileColumns(text, fileName, rec.size);
    AppendDescriptionLines(text, description);
    allFiles->Put(*text);
    if (rec.size != 0) {
      ++areaTotals.files;
      areaTotals.bytes += rec.size;
      // An online file's line is the same in both listings.
      if (IsListedAsNew(rule, rec.size, FileTime(rec))) {
        if (!inNewFiles) {
          newFiles->Put(heading);
          inNewFiles = true;
        }
        newFiles->Put(*text);
      }
    }
  }

  text->clear();
  AppendAreaClose(text);
  if (inNewFiles) newFiles->Put(*text);
  AppendAreaTotals(text, areaTotals.bytes, areaTotals.files);
  allFiles->Put(*text);

  totals->files += areaTotals.files;
  totals->bytes += areaTotals.bytes;
  CloseCompiledFileList(list);
  Out("%c", 13);
}

}  // namespace

void WriteFileListings() {
  ListingFile allFiles(fs);
  ListingFile newFiles(fs);
  if (!allFiles.Create("ALLFILES.LST")) {
    Out("■ Can't open allfiles listing for write\n");
    WriteLog('!', "Can't open allfiles listing for write");
    return;
  }
  if (!newFiles.Create("NEWFILES.LST")) {
    Out("■ Can't open newfiles listing for write\n");
    WriteLog('!', "Can't open newfiles listing for write");
    return;  // the old ALLFILES.LST stays; its temporary file goes
  }

  std::string text;
  AppendBanner(&text, ListingKind::kAllFiles);
  allFiles.Put(text);
  text.clear();
  AppendBanner(&text, ListingKind::kNewFiles);
  newFiles.Put(text);

  if (settings.filelistheader[0] != '\0') {
    std::string_view header = FieldText(settings.filelistheader, sizeof settings.filelistheader);
    std::string path(header);
    if (!CopyListHeader(path.c_str(), &allFiles, &newFiles)) {
      Out("■ Can't open filelist header file %s\n", path.c_str());
      WriteLog('!', "Can't open filelist header file %s", path.c_str());
    }
  }

  NewFileRule rule = MakeNewFileRule(Now(), settings.newfilelistage, settings.dontallowfuture);
  Totals totals;
  text.reserve(4096);
  for (const FileArea* area = fileAreas.head; area; area = area->next) {
    ListArea(*area, rule, &allFiles, &newFiles, &totals, &text);
  }

  text.clear();
  AppendGrandTotal(&text, totals.bytes, totals.files);
  allFiles.Put(text);

  // Both listings are complete before either replaces its old version; a
  // listing that could not be written whole replaces nothing.
  bool allWritten = allFiles.Finish();
  bool newWritten = newFiles.Finish();
  if (allWritten && newWritten) {
    allWritten = allFiles.Publish();
    newWritten = newFiles.Publish();
  }

  Out("\r                                                                \r");
  if (!allWritten) {
    Out("■ Can't write allfiles listing\n");
    WriteLog('!', "Can't write allfiles listing");
  }
  if (!newWritten) {
    Out("■ Can't write newfiles listing\n");
    WriteLog('!', "Can't write newfiles listing");
  }
  if (allWritten && newWritten) {
    Out("■ Processed %li bytes in %li files\n", static_cast<long>(totals.bytes), static_cast<long>(totals.files));
  }
}

}  // namespace kelto
