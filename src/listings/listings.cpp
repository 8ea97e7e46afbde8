// WriteFileListings: the /ALL mode.
#include "listings/listings.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/cp437_text.h"
#include "common/dospath.h"
#include "common/tempname.h"
#include "common/text.h"
#include "filebase/compiled.h"
#include "listings/html_page.h"
#include "listings/layout.h"
#include "listings/listheader.h"
#include "listings/listingfile.h"
#include "listings/newfiles.h"

namespace kelto {
namespace {

constexpr char kReturn = 13;

struct Totals {
  int64_t bytes = 0;  // 64 bits: a large file base passes 2 GiB
  int32_t files = 0;
};

// One listing run: both listings being written and the totals so far.
struct ListingRun {
  FileSystem& fs;
  Reporter& reporter;
  ListingFile& allFiles;
  ListingFile& newFiles;
  NewFileRule rule;
  Totals totals;
  std::string text;         // reused for every piece written
  std::string description;  // reused for every file
  HtmlListing* page;        // the HTML page, when there is one
  Charset charset = Charset::kCp437;  // of the descriptions
  int32_t newCount = 0;     // files listed in NEWFILES.LST
  int32_t areaCount = 0;    // areas listed
};

// One area as it is listed.
struct AreaListing {
  std::string heading;
  Totals totals;
  bool inNewFiles = false;  // its heading is in NEWFILES.LST
};

// Writes one file's lines into ALLFILES.LST, and into NEWFILES.LST (after the
// area's heading, the first time) when the file is new.
void ListFile(ListingRun& run, CompiledFileList& list, const FileRecord& rec, AreaListing& area) {
  ReadDescriptionForListing(list, rec.descOffset, run.reporter, &run.description);
  if (run.charset == Charset::kUtf8) ConvertUtf8ToCp437(&run.description);
  run.text.clear();
  const bool offline = rec.offline();
  AppendFileColumns(&run.text, rec.name, rec.size, offline);
  AppendDescriptionLines(&run.text, run.description);
  run.allFiles.Put(run.text);
  const bool isNew = IsListedAsNew(run.rule, offline, rec.date, rec.time);
  if (run.page) run.page->AddFile({rec.name, rec.size, offline, rec.date, run.description, isNew});
  if (offline) return;
  ++area.totals.files;
  area.totals.bytes += rec.size;
  // An online file's line is the same in both listings.
  if (!isNew) return;
  if (!area.inNewFiles) {
    run.newFiles.Put(area.heading);
    area.inNewFiles = true;
  }
  run.newFiles.Put(run.text);
  ++run.newCount;
}

// Lists one area into both listings and adds it to the totals. An area
// whose compiled list cannot be opened is left out of both.
void ListArea(ListingRun& run, const FileArea& area) {
  run.reporter.Say(LineKind::kProgress, "■ Processing area %-8s Files: %li Bytes: %li ", Shown(area.name).c_str(),
                   static_cast<long>(run.totals.files), static_cast<long>(run.totals.bytes));
  Result<CompiledFileListPtr> opened = OpenCompiledFileList(run.fs, area.filelistpath);
  if (!opened) {
    const Status& failure = opened.status();
    run.reporter.Say(LineKind::kWarning, "%cCan't open %s\n", kReturn, Shown(failure.path()).c_str());
    run.reporter.Cause(failure.path(), failure);
    return;
  }
  CompiledFileListPtr list = std::move(opened).value();
  // A list of mostly nameless records (a file of zeros, a sparse file) is
  // damaged and left out whole, before anything of it is written.
  if (ReportNamelessRecords(CountNamelessRecords(*list), area.filelistpath, run.reporter)) return;

  ++run.areaCount;
  AreaListing listing;
  AppendAreaHeading(&listing.heading, area.name, area.description);
  run.allFiles.Put(listing.heading);
  if (run.page) run.page->BeginArea(area.name, area.description);
  FileRecord rec;
  while (ReadFileRecord(*list, &rec)) ListFile(run, *list, rec, listing);
  (void)ReportCompiledReadErrors(*list, area.filelistpath, run.reporter);

  run.text.clear();
  AppendAreaClose(&run.text);
  if (listing.inNewFiles) run.newFiles.Put(run.text);
  AppendAreaTotals(&run.text, listing.totals.bytes, listing.totals.files);
  run.allFiles.Put(run.text);
  if (run.page) run.page->EndArea(listing.totals.bytes, listing.totals.files);

  run.totals.files += listing.totals.files;
  run.totals.bytes += listing.totals.bytes;
  run.reporter.Say(LineKind::kProgress, "%c", kReturn);
}

// Starts both listings; false, after the line of the one that failed, when
// either cannot be made (the old listings then stay).
bool CreateListings(ListingFile& allFiles, ListingFile& newFiles, Reporter& reporter) {
  Status made = allFiles.Create("ALLFILES.LST");
  if (!made) {
    reporter.Say(LineKind::kError, "■ Can't open allfiles listing for write\n");
    reporter.WriteLog('!', "Can't open allfiles listing for write");
    reporter.Cause("ALLFILES.LST", made);
    return false;
  }
  made = newFiles.Create("NEWFILES.LST");
  if (!made) {
    reporter.Say(LineKind::kError, "■ Can't open newfiles listing for write\n");
    reporter.WriteLog('!', "Can't open newfiles listing for write");
    reporter.Cause("NEWFILES.LST", made);
    return false;
  }
  return true;
}

// The listings go on without a header that cannot be used: it only
// decorates them, and a file that was not meant (a device, a huge file) must
// not keep them from being made.
void ReportListHeader(const std::string& path, const Status& failure, Reporter& reporter) {
  reporter.Say(LineKind::kWarning, "■ Can't open filelist header file %s\n", path.c_str());
  reporter.WriteLog('!', "Can't open filelist header file %s", path.c_str());
  reporter.Cause(path, failure);
}

// The banners, then the operator's header text in both listings; the page,
// when there is one, gets the same text with its head.
void WriteHeads(ListingRun& run, const Config& config, const FileAreas& fileAreas, FileSystem& fs) {
  run.text.clear();
  AppendBanner(&run.text, ListingKind::kAllFiles);
  run.allFiles.Put(run.text);
  run.text.clear();
  AppendBanner(&run.text, ListingKind::kNewFiles);
  run.newFiles.Put(run.text);
  std::string header;
  if (!config.filelistheader.empty()) {
    Result<std::string> read = ReadListHeader(fs, config.filelistheader, config.filesbbscharset);
    if (!read) ReportListHeader(config.filelistheader, read.status(), run.reporter);
    header = std::move(read).value();
  }
  run.allFiles.Put(header);
  run.newFiles.Put(header);
  if (run.page) BeginHtmlListing(run.fs, *run.page, config, fileAreas, header);
}

// What came of the listings and the page at the end.
struct Published {
  Status allFiles = Status::Failed();
  Status newFiles = Status::Failed();
  Status page = Status::Failed();
};

// Completes the listings and the page, then renames them into place back to
// back (ALLFILES.LST, NEWFILES.LST, the page) and only then syncs their
// directories, so that a reader never finds a new listing beside an old one
// for longer than the renames take. The listings replace their old versions
// only both together; the page stands on its own and goes whenever whole.
Published PutInPlace(ListingRun& run) {
  Published p;
  p.allFiles = run.allFiles.Finish();
  p.newFiles = run.newFiles.Finish();
  if (run.page) p.page = run.page->Finish();
  if (p.allFiles && p.newFiles) {
    p.allFiles = run.allFiles.PutInPlace();
    p.newFiles = p.allFiles ? run.newFiles.PutInPlace() : Status::Failed();
  }
  if (p.page) p.page = run.page->PutInPlace();
  if (p.allFiles) run.allFiles.SyncDirectory();
  if (p.newFiles) run.newFiles.SyncDirectory();
  if (p.page) run.page->SyncDirectory();
  return p;
}

// The lines of the end of the run; Failed when a listing or the page could
// not be written.
Status ReportPublished(const ListingRun& run, const Published& p, const Config& config) {
  Reporter& r = run.reporter;
  r.Say(LineKind::kProgress, "\r                                                                \r");
  if (!p.allFiles) {
    r.Say(LineKind::kError, "■ Can't write allfiles listing\n");
    r.WriteLog('!', "Can't write allfiles listing");
    r.Cause("ALLFILES.LST", p.allFiles);
  }
  if (!p.newFiles) {
    r.Say(LineKind::kError, "■ Can't write newfiles listing\n");
    r.WriteLog('!', "Can't write newfiles listing");
    r.Cause("NEWFILES.LST", p.newFiles);
  }
  const bool listed = p.allFiles && p.newFiles;
  if (listed) {
    r.Out("■ Processed %li bytes in %li files\n", static_cast<long>(run.totals.bytes),
          static_cast<long>(run.totals.files));
  }
  if (run.page && !p.page) ReportHtmlListingNotWritten(config, p.page, r);
  return listed && (!run.page || p.page) ? Status::Ok() : Status::Failed();
}

// Removes the temporary files a killed run left beside the listings and the
// page (where a symbolic link puts them elsewhere); the run directory itself
// was swept as the run began.
void SweepListingDirectories(const Config& config, FileSystem& fs, Reporter& reporter) {
  std::vector<std::string> dirs = {".", AtomicFile::TemporaryDirectory(fs, "ALLFILES.LST"),
                                   AtomicFile::TemporaryDirectory(fs, "NEWFILES.LST")};
  if (!config.htmllisting.empty()) {
    dirs.push_back(AtomicFile::TemporaryDirectory(fs, ResolveDosPath(fs, config.htmllisting)));
  }
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& dir : dirs) {
    struct stat st;
    if (!fs.StatPath(dir, &st).ok()) continue;
    std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    if (!seen.empty()) SweepStaleTemporaries(fs, dir, reporter);
    seen.push_back(id);
  }
}

// A dry run's end: what the listings would hold.
Status ReportMeasured(const ListingRun& run, const Config& config) {
  Reporter& r = run.reporter;
  r.Say(LineKind::kProgress, "\r                                                                \r");
  r.Say(LineKind::kResult, "■ Would write ALLFILES.LST: %li files, %li bytes in %li areas (%llu bytes)\n",
        static_cast<long>(run.totals.files), static_cast<long>(run.totals.bytes), static_cast<long>(run.areaCount),
        static_cast<unsigned long long>(run.allFiles.size()));
  r.Say(LineKind::kResult, "■ Would write NEWFILES.LST: %li new files (%llu bytes)\n", static_cast<long>(run.newCount),
        static_cast<unsigned long long>(run.newFiles.size()));
  if (!config.htmllisting.empty()) r.Say(LineKind::kResult, "■ Would write the HTML page %s\n", config.htmllisting.c_str());
  return Status::Ok();
}

}  // namespace

Status WriteFileListings(const Config& config, const FileAreas& fileAreas, FileSystem& fs, Reporter& reporter,
                         const Clock& clock, const Preview* preview) {
  ListingFile allFiles(fs);
  ListingFile newFiles(fs);
  std::unique_ptr<HtmlListing> page;
  if (preview) {
    allFiles.CountOnly();
    newFiles.CountOnly();
  } else {
    SweepListingDirectories(config, fs, reporter);
    // The old listings stay when either cannot be started; a temporary file
    // already made goes with its ListingFile.
    if (!CreateListings(allFiles, newFiles, reporter)) return Status::Failed();
    // The page is left out, after its own lines, when it cannot be started.
    if (!config.htmllisting.empty()) page = CreateHtmlListing(config, fs, reporter);
  }

  ListingRun run{fs, reporter, allFiles, newFiles, {}, {}, {}, {}, page.get(), config.filesbbscharset};
  WriteHeads(run, config, fileAreas, fs);
  run.rule = MakeNewFileRule(clock(), config.newfilelistage, config.dontallowfuture);
  run.text.reserve(4096);
  for (const FileArea& area : fileAreas) ListArea(run, area);

  run.text.clear();
  AppendGrandTotal(&run.text, run.totals.bytes, run.totals.files);
  allFiles.Put(run.text);
  if (preview) return ReportMeasured(run, config);
  return ReportPublished(run, PutInPlace(run), config);
}

}  // namespace kelto
