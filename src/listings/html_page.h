// The HTML page of the /ALL mode, named by the htmllisting keyword: started
// beside the two listings, fed by their walk, published when complete.
#pragma once

#include <memory>
#include <vector>

#include "common/file.h"
#include "common/reporter.h"
#include "config/config.h"
#include "filebase/filearea.h"
#include "listings/html_listing.h"

namespace kelto {

// Files and bytes of every area whose compiled list can be opened, counted
// the way the listing counts them, for the table of contents at the top of
// the page. Reads only the file records, says nothing: the walk that follows
// reports what it finds.
std::vector<HtmlAreaSummary> CountAreaFiles(FileSystem& fs, const FileAreas& fileAreas);

// Creates the page. Null, after a console and a log line, when the page
// cannot be made; the old page then stays.
std::unique_ptr<HtmlListing> CreateHtmlListing(const Config& config, FileSystem& fs, Reporter& reporter);

// Writes the page's head: title, the operator's header text (CP437, "\n"
// line ends, as the listings got it) and the table of contents.
void BeginHtmlListing(FileSystem& fs, HtmlListing& page, const Config& config, const FileAreas& fileAreas,
                      const std::string& headerText);

// The console and log lines of a page that could not be written whole (the
// old page stays), and its cause. The page is finished and put in place
// together with the listings.
void ReportHtmlListingNotWritten(const Config& config, const Status& failure, Reporter& reporter);

}  // namespace kelto
