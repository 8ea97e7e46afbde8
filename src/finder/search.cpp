#include "finder/search.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "filebase/filesbbs.h"
#include "filebase/filesize.h"
#include "filebase/patterns.h"

namespace kelto {
namespace {

constexpr size_t kMaxTerms = 20;
constexpr size_t kWildLength = 13;
constexpr size_t kSubsLength = 30;
constexpr size_t kNameWarningLength = 12;
constexpr char kBackspace = 8;
constexpr char kReturn = 13;
// They put the cursor back onto the count of the scanning line.
constexpr const char* kElevenBackspaces = "\b\b\b\b\b\b\b\b\b\b\b";

// The accepted terms of one request, upper case: wildcard terms are the
// text a file name must begin with, substring terms are looked for anywhere
// in the entry line.
struct QueryTerms {
  std::vector<std::string> wild;
  std::vector<std::string> subs;
  bool empty() const { return wild.empty() && subs.empty(); }
};

bool IsWordChar(unsigned char c) {
  return IsAsciiAlnum(c) || (c != '\0' && std::strchr("*/?.-_!@#$%^", c) != nullptr);
}

std::string UpperCut(std::string_view term, size_t width) {
  std::string s(term.substr(0, width));
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

void AcceptWildTerm(std::string term, const Config& config, QueryTerms& q) {
  if (config.replaceextension) {
    // NAME.Z?P becomes NAME.*
    size_t dot = term.find('.');
    if (dot != std::string::npos) {
      term.resize(dot + 1);
      term += '*';
    }
  }
  if (q.wild.size() == kMaxTerms) return;
  std::string w = UpperCut(term, kWildLength);
  w.resize(std::min(w.find('*'), w.size()));
  w.resize(std::min(w.find('?'), w.size()));
  if (w.size() >= static_cast<uint16_t>(config.minwild)) q.wild.push_back(std::move(w));
}

void AcceptTerm(std::string_view term, const Config& config, QueryTerms& q) {
  if (term.find_first_of("*?") != std::string_view::npos) {
    AcceptWildTerm(std::string(term), config, q);
    return;
  }
  if (q.subs.size() == kMaxTerms) return;
  if (!term.empty() && term[0] == '/') term.remove_prefix(1);
  std::string s = UpperCut(term, kSubsLength);
  if (s.size() >= static_cast<uint16_t>(config.minsubs)) q.subs.push_back(std::move(s));
}

QueryTerms ParseQuery(std::string_view request, const Config& config) {
  QueryTerms q;
  std::string term;
  size_t pos = 0;
  while (NextQueryTerm(request, pos, term)) AcceptTerm(term, config, q);
  return q;
}

// Wildcard terms are prefixes of the name; substring terms are looked for in
// the whole upper-cased line. Tested on the list's own line, before any
// entry is filled in.
bool IsCandidate(const FileListLine& line, const QueryTerms& q) {
  for (const std::string& w : q.wild) {
    if (line.name.substr(0, w.size()) == w) return true;
  }
  for (const std::string& s : q.subs) {
    if (line.searchtext.find(s) != std::string_view::npos) return true;
  }
  return false;
}

// The search of one request as it goes.
struct Search {
  const Config& config;
  const QueryTerms& terms;
  Reporter& reporter;
  int16_t count = 0;
  Results areas;

  bool ReachedMax() const { return count >= config.maxfinds; }
};

void RecordMatch(Search& s, const FileArea& area, bool& areaOpen, const FileListEntry& entry,
                 int32_t size) {
  if (!areaOpen) {
    s.areas.push_back(MakeResultArea(area.name, area.description));
    areaOpen = true;
  }
  if (entry.name.size() > kNameWarningLength) s.reporter.Say(LineKind::kWarning, "Suspicious file name length!\n");
  s.areas.back().files.push_back(MakeResultFile(entry.name, entry.description, size));
}

// Tests every entry of one file area; stops at maxfinds.
void ScanArea(Search& s, const FileArea& area) {
  FileListPtr list = OpenFileList(area.filelistpath);
  if (!list) return;
  // Every candidate line holds one of the terms, so the reader may pass over
  // the lines that hold none. Not with maxfinds 0 or less: then only the
  // list's very first entry is looked at, candidate or not.
  if (s.config.maxfinds > 0) {
    for (const std::string& w : s.terms.wild) AddFileListNeedle(*list, w);
    for (const std::string& t : s.terms.subs) AddFileListNeedle(*list, t);
  }
  FileListLine line;
  FileListEntry entry;
  bool areaOpen = false;
  while (NextFileListLine(*list, &line)) {
    if (IsCandidate(line, s.terms)) {
      FillFileListEntry(*list, area, &entry);
      uint32_t size = FileSizeOnDisk(entry.path);
      if (size > 0) {
        ++s.count;
        s.reporter.Say(LineKind::kProgress, "%3d%c%c%c", s.count, kBackspace, kBackspace, kBackspace);
        // The size field is signed: a file of 2 GiB or more is reported at
        // the largest size it holds rather than as a negative one.
        const int32_t reported = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
        RecordMatch(s, area, areaOpen, entry, reported);
      }
    }
    if (s.ReachedMax()) break;
  }
}

}  // namespace

bool NextQueryTerm(std::string_view request, size_t& pos, std::string& term) {
  term.clear();
  size_t i = pos;
  while (i < request.size() && (request[i] == ' ' || request[i] == '\t' || request[i] == '\r' || request[i] == '\n')) {
    ++i;
  }
  pos = i;
  // A NUL ends the text as its end does.
  if (i == request.size() || request[i] == '\0') return false;
  const char c = request[i];
  auto take = [&](char ch) {
    if (term.size() < kMaxTermLength) term += ch;
  };
  if (c == '"' || c == '\'') {
    for (++i; i < request.size() && request[i] != '\0' && request[i] != c; ++i) take(request[i]);
    if (i < request.size() && request[i] == c) ++i;
  } else if (IsWordChar(static_cast<unsigned char>(c))) {
    for (; i < request.size() && IsWordChar(static_cast<unsigned char>(request[i])); ++i) take(request[i]);
  } else {
    return false;  // any other character ends the request
  }
  pos = i;
  return true;
}

SearchResult SearchFiles(std::string_view request, const FindArea& findArea, const Config& config,
                         const FileAreas& fileAreas, Reporter& reporter) {
  const QueryTerms terms = ParseQuery(request, config);
  if (terms.empty()) return {};

  Search s{config, terms, reporter, 0, {}};
  for (const FileArea& area : fileAreas) {
    if (findArea.areapatterns && !IsAreaSelected(*findArea.areapatterns, area)) continue;
    reporter.Say(LineKind::kProgress, "Scanning area %-8s [%3d]       ", area.name.c_str(), s.count);
    reporter.Say(LineKind::kProgress, "%s", kElevenBackspaces);
    ScanArea(s, area);
    reporter.Say(LineKind::kProgress, "%c", kReturn);
    if (s.ReachedMax()) break;
  }

  reporter.Say(LineKind::kProgress, "%c                                         %c", kReturn, kReturn);
  reporter.Out("■ A total of %d matches was found\n", s.count);
  reporter.WriteLog('#', "Number of files matching : %d%s", s.count, s.ReachedMax() ? " [Maximum]" : "");
  return SearchResult{true, s.count, s.ReachedMax(), std::move(s.areas)};
}

}  // namespace kelto
