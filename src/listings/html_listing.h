// The file list as one self-contained HTML5 page (UTF-8; no outside scripts,
// fonts or styles), written as a stream: the head with the table of contents
// first, then one section per area, row by row, so that a file base of any
// size is written in constant memory. Every text given to it is CP437 from
// the BBS's files and is converted and escaped here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"

namespace kelto {

// Appends CP437 text as UTF-8 that HTML shows as the same text, in element
// content and in quoted attribute values alike: & < > " ' become character
// references, control characters other than tab and line end become U+FFFD.
void AppendHtmlText(std::string* out, std::string_view cp437);

// Appends the size column's text: "Offline" for a file listed but not on
// line, else the plain number of bytes, as the text listing shows it.
void AppendHtmlSize(std::string* out, uint64_t size, bool offline);

// Appends a DOS date word as YYYY-MM-DD; nothing for a word that holds no
// date (month not 1 to 12, or day 0).
void AppendHtmlDate(std::string* out, uint16_t dosDate);

// One line of the table of contents: an area with its files and bytes
// (online files only, as the listing counts them).
struct HtmlAreaSummary {
  std::string name;         // CP437
  std::string description;  // CP437
  int32_t files = 0;
  int64_t bytes = 0;
};

// What the page shows above the table of contents.
struct HtmlHead {
  std::string_view title;   // CP437
  std::string_view header;  // the filelistheader text, CP437, "\n" line ends; may be empty
};

// One row of an area's table.
struct HtmlFileRow {
  std::string_view name;         // CP437
  uint64_t size = 0;             // in bytes
  bool offline = false;          // listed but not on disk
  uint16_t date = 0;             // DOS date word
  std::string_view description;  // CP437, up to a NUL
  bool isNew = false;            // listed in NEWFILES.LST
};

class HtmlListing {
 public:
  explicit HtmlListing(FileSystem& fs) : file_(fs) {}
  HtmlListing(const HtmlListing&) = delete;
  HtmlListing& operator=(const HtmlListing&) = delete;

  // Starts the page at path under a temporary name beside it (see
  // AtomicFile::Create); fails when it cannot be made. The old page stays.
  Status Create(const std::string& path);

  // The head of the page: title, header text, the search box and the table
  // of contents.
  void Begin(const HtmlHead& head, const std::vector<HtmlAreaSummary>& toc);
  // An area's section (anchor = its name) and the head of its table.
  void BeginArea(std::string_view name, std::string_view description);
  void AddFile(const HtmlFileRow& row);
  // A `downloadurl` template: every file name links to its URL (the
  // file's own when the template names files, else its area's).
  void LinkFiles(std::string_view tmpl) { downloadUrl_.assign(tmpl); }
  // Closes the area's table with its totals.
  void EndArea(int64_t bytes, int32_t files);

  // Ends the page (the filter script), writes it out, syncs and closes it.
  // Fails when any write since Create failed.
  Status Finish();
  // Puts the finished page in place of the old one (see AtomicFile).
  Status Publish() { return file_.Publish(); }
  Status PutInPlace() { return file_.PutInPlace(); }
  void SyncDirectory() { file_.SyncDirectory(); }

  const std::string& target() const { return file_.target(); }

 private:
  void Put(std::string_view text);
  void FlushIfFull();

  AtomicFile file_;
  std::string buf_;
  std::string downloadUrl_;  // empty: file names are no links
  std::string area_;         // of the section being written
};

}  // namespace kelto
