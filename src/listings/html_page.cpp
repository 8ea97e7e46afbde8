/*
 * Sets up the HTML page for a listing run and reports its failures. The page is created first,
 * then its head is written, which takes a pass of its own over the compiled lists because the
 * totals stand above the sections. The listing walk then adds the rows through the same
 * HtmlListing.
 */
#include "listings/html_page.h"

#include <optional>
#include <string>

#include "common/dospath.h"
#include "filebase/compiled.h"
#include "listings/listheader.h"

namespace kelto {

std::vector<HtmlAreaSummary> CountAreaFiles(FileSystem& fs, const FileAreas& fileAreas) {
  std::vector<HtmlAreaSummary> summaries;
  for (const FileArea& area : fileAreas) {
    CompiledFileListPtr list = OpenCompiledFileList(fs, area.filelistpath).value();
    if (!list) continue;
    const OnlineFiles online = CountOnlineFiles(*list);
    // The walk skips the same areas, so each contents entry has a section to point to. An area
    // with no online files still gets its entry, with zeros.
    if (NamelessRecords(*list).mostly()) continue;  // damaged: the listing leaves it out
    summaries.push_back({area.name, area.description, static_cast<int32_t>(online.files), online.bytes});
  }
  return summaries;
}

std::unique_ptr<HtmlListing> CreateHtmlListing(const Config& config, FileSystem& fs, Reporter& reporter) {
  auto page = std::make_unique<HtmlListing>(fs);
  Status made = page->Create(ResolveDosPath(fs, config.htmllisting));
  if (!made) {
    reporter.Say(LineKind::kError, "■ Can't open html listing %s for write\n", config.htmllisting.c_str());
    reporter.WriteLog('!', "Can't open html listing %s for write", config.htmllisting.c_str());
    reporter.Cause(config.htmllisting, made);
    // The caller takes null as "no page" and goes on with the two listings alone.
    return nullptr;
  }
  // Has to be set before the first row is added, as rows are written out as a stream.
  page->LinkFiles(config.downloadurl);
  return page;
}

void BeginHtmlListing(FileSystem& fs, HtmlListing& page, const Config& config, const FileAreas& fileAreas,
                      const std::string& headerText) {
  // HtmlHead holds only views, so this string must live until Begin returns.
  std::string title = config.origin.empty() ? "File list" : "File list of " + config.origin;
  page.Begin({title, headerText}, CountAreaFiles(fs, fileAreas));
}

// Called after the listings' own lines; a failed page makes the run fail even when both listings
// were replaced.
void ReportHtmlListingNotWritten(const Config& config, const Status& failure, Reporter& reporter) {
  reporter.Say(LineKind::kError, "■ Can't write html listing %s\n", config.htmllisting.c_str());
  reporter.WriteLog('!', "Can't write html listing %s", config.htmllisting.c_str());
  reporter.Cause(config.htmllisting, failure);
}

}  // namespace kelto
