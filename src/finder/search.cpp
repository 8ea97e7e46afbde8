#include "finder/search.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "common/accents.h"
#include "common/cp437_text.h"
#include "common/dospath.h"
#include "common/text.h"
#include "filebase/filesbbs.h"
#include "filebase/filesize_cache.h"
#include "filebase/multimatch.h"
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
// The terms of the requests that share one pass, in bytes: this bounds the
// matcher's tables (a few MiB); more requests make further passes.
constexpr size_t kMaxPassTermBytes = 16384;

// The accepted terms of one request, upper case: wildcard terms are the
// text a file name must begin with, substring terms are looked for anywhere
// in the entry line.
struct QueryTerms {
  std::vector<std::string> wild;
  std::vector<std::string> subs;
  int stopWords = 0;   // dropped as stop words
  int shortTerms = 0;  // dropped as shorter than the least length
  bool empty() const { return wild.empty() && subs.empty(); }
  // An empty term of either kind makes every entry a candidate.
  bool MatchesAll() const {
    auto isEmpty = [](const std::string& t) { return t.empty(); };
    return std::any_of(wild.begin(), wild.end(), isEmpty) || std::any_of(subs.begin(), subs.end(), isEmpty);
  }
  size_t bytes() const {
    size_t n = 0;
    for (const std::string& t : wild) n += t.size();
    for (const std::string& t : subs) n += t.size();
    return n;
  }
};

bool IsWordChar(unsigned char c, bool accented) {
  return IsAsciiAlnum(c) || (accented && c >= 0x80) || (c != '\0' && std::strchr("*/?.-_!@#$%^", c) != nullptr);
}

// The term as the search text has it: upper case, at most `width`
// characters. A term of accented words is UTF-8 and takes the search form
// the lists then have, one byte per character.
std::string UpperCut(std::string_view term, size_t width, bool accented) {
  std::string s = accented ? SearchFormOfUtf8(term) : std::string(term.substr(0, width));
  if (s.size() > width) s.resize(width);
  if (!accented) {
    for (char& c : s) c = AsciiUpper(c);
  }
  return s;
}

// The part of a wildcard term before its first wildcard, upper case.
void AcceptWildTerm(std::string term, const Config& config, const FindLimits& limits, QueryTerms& q,
                    bool accented) {
  if (config.replaceextension) {
    // NAME.Z?P becomes NAME.*
    size_t dot = term.find('.');
    if (dot != std::string::npos) {
      term.resize(dot + 1);
      term += '*';
    }
  }
  if (q.wild.size() == kMaxTerms) return;
  term.resize(std::min(term.find_first_of("*?"), term.size()));
  std::string w = UpperCut(term, kWildLength, accented);
  if (w.size() >= static_cast<uint16_t>(limits.minwild)) {
    q.wild.push_back(std::move(w));
  } else {
    ++q.shortTerms;
  }
}

void AcceptTerm(std::string_view term, const FindArea& area, const Config& config, const FindLimits& limits,
                QueryTerms& q, bool accented) {
  if (IsSkipWord(term, area, config)) {
    ++q.stopWords;
    return;
  }
  if (term.find_first_of("*?") != std::string_view::npos) {
    AcceptWildTerm(std::string(term), config, limits, q, accented);
    return;
  }
  if (q.subs.size() == kMaxTerms) return;
  if (!term.empty() && term[0] == '/') term.remove_prefix(1);
  std::string s = UpperCut(term, kSubsLength, accented);
  if (s.size() >= static_cast<uint16_t>(limits.minsubs)) {
    q.subs.push_back(std::move(s));
  } else {
    ++q.shortTerms;
  }
}

// A request with accented words is read as UTF-8, in its own character
// set; its terms are turned into the CP437 of the search text.
QueryTerms ParseQuery(std::string_view request, std::string_view chrs, const FindArea& area, const Config& config,
                      const FindLimits& limits) {
  QueryTerms q;
  std::string term;
  size_t pos = 0;
  const bool accented = SearchesAccentedWords(config);
  const std::string text = accented ? RequestTextAsUtf8(request, chrs) : std::string();
  if (accented) request = text;
  while (NextQueryTerm(request, pos, term, accented)) AcceptTerm(term, area, config, limits, q, accented);
  return q;
}

// Whether a term holds a byte above 127.
bool HasHighByte(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A term as the pass looks for it: wildcard terms must begin the name,
// substring terms may stand anywhere in the search text.
struct Needle {
  std::string text;
  bool wild = false;
};

}  // namespace

struct RequestSearches::Request {
  QueryTerms terms;
  bool matchesAll = false;  // an empty term: every entry is a candidate
  bool taken = false;
  bool listUnreadable = false;  // one was there but could not be read
  std::string unreadableList;   // the first of those
  int unreadableLists = 0;      // how many there were
  int16_t count = 0;
  Results areas;
  std::vector<size_t> areaOf;     // the file area of each result area
  std::vector<bool> longNames;    // per reported file: a name over 12 characters
  std::vector<uint32_t> needles;  // its terms in the pass's needle table
};

// One pass over the file base for some of the requests.
class RequestSearches::Pass {
 public:
  Pass(RequestSearches& owner, size_t first, size_t end);
  void Run();

 private:
  uint32_t NeedleOf(const std::string& text, bool wild);
  void ScanArea(size_t index);
  // Keeps why a file list could not be read, once, for the log.
  void KeepListProblem(std::string problem);
  // The file list of area `index` could not be read for r.
  void ListUnreadable(Request& r, size_t index);
  void TestLine(const FileListLine& line);
  uint64_t SizeOfLine(const FileList& list, const FileArea& area, FileListEntry* entry);
  bool IsCandidate(const Request& r) const;
  void Record(Request& r, size_t index, const FileListEntry& entry, uint64_t size);
  void DropFinished();

  RequestSearches& s_;
  std::vector<Request*> live_;  // the requests still searching
  std::vector<Needle> needles_;
  std::map<std::pair<std::string, bool>, uint32_t> needleIndex_;
  std::unique_ptr<MultiMatcher> matcher_;
  std::vector<char> hit_;  // per needle: in the line being tested
  bool accentedNeedles_ = false;  // a needle holds a byte above 127
  // The lists are read in their search form: with accented words, for
  // needles that hold a byte above 127 or a '?' (a character CP437 lacks).
  // A needle of ASCII letters and signs alone matches the plain upper-case
  // text just as well.
  bool foldLists_ = false;
};

RequestSearches::Pass::Pass(RequestSearches& owner, size_t first, size_t end) : s_(owner) {
  for (size_t i = first; i < end; ++i) {
    Request& r = s_.requests_[i];
    if (r.terms.empty()) continue;
    live_.push_back(&r);
    for (const std::string& w : r.terms.wild) {
      if (!w.empty()) r.needles.push_back(NeedleOf(w, true));
    }
    for (const std::string& t : r.terms.subs) {
      if (!t.empty()) r.needles.push_back(NeedleOf(t, false));
    }
  }
  std::vector<std::string_view> texts;
  for (const Needle& n : needles_) texts.push_back(n.text);
  accentedNeedles_ = std::any_of(needles_.begin(), needles_.end(), [](const Needle& n) { return HasHighByte(n.text); });
  foldLists_ = SearchesAccentedWords(s_.config_) &&
               (accentedNeedles_ || std::any_of(needles_.begin(), needles_.end(), [](const Needle& n) {
                  return n.text.find('?') != std::string::npos;
                }));
  matcher_ = std::make_unique<MultiMatcher>(texts);
  hit_.assign(needles_.size(), 0);
}

uint32_t RequestSearches::Pass::NeedleOf(const std::string& text, bool wild) {
  auto [it, added] = needleIndex_.try_emplace({text, wild}, static_cast<uint32_t>(needles_.size()));
  if (added) needles_.push_back({text, wild});
  return it->second;
}

void RequestSearches::Pass::Run() {
  const std::optional<std::string>& patterns = s_.findArea_.areapatterns;
  for (size_t index = 0; index < s_.fileAreas_.size() && !live_.empty(); ++index) {
    if (patterns && !IsAreaSelected(*patterns, s_.fileAreas_[index])) continue;
    ScanArea(index);
    // With maxfinds 0 or less a request ends after its first area, read or not.
    DropFinished();
  }
}

void RequestSearches::Pass::DropFinished() {
  const int16_t maxfinds = s_.limits_.maxfinds;
  std::erase_if(live_, [&](const Request* r) { return r->count >= maxfinds; });
}

// Tests the entries of one file area for every live request; a request
// leaves at the entry that brings it to maxfinds.
void RequestSearches::Pass::ScanArea(size_t index) {
  const FileArea& area = s_.fileAreas_[index];
  Result<FileListPtr> opened = OpenFileList(s_.sizes_.fileSystem(), area.filelistpath, s_.config_.filesbbscharset);
  if (!opened) {
    if (opened.status().notFound()) return;  // no list: an area without files
    for (Request* r : live_) ListUnreadable(*r, index);
    KeepListProblem(area.filelistpath + " " + opened.status().reason());
    return;
  }
  FileListPtr list = std::move(opened).value();
  // Every candidate line holds a term of some request, so the reader may
  // pass over lines that hold none; not when a request takes every entry,
  // nor with maxfinds 0 or less, when only the very first entry is looked at.
  // Lines that are left are mostly candidates: the file's size is looked up
  // first then, so that a line whose file is not there (an offline area)
  // costs no test of the terms.
  // A list whose reading fails counts as unreadable for the requests it was
  // searched for, so that they wait for a run that reads it whole.
  const std::vector<Request*> searched = live_;
  // The reader's skipping compares the list's own bytes, where an accented
  // letter may stand in either case: not with terms that hold one.
  const bool everyLine = std::any_of(live_.begin(), live_.end(), [](const Request* r) { return r->matchesAll; });
  // With continuation lines joined a term may stand after its entry line,
  // so no line is passed over.
  const bool skipping =
      s_.limits_.maxfinds > 0 && !everyLine && !accentedNeedles_ && !s_.config_.searchcontinuations;
  if (s_.config_.searchcontinuations) JoinContinuationLines(*list);
  if (foldLists_) FoldAccentsOfFileList(*list);
  if (skipping) SkipLinesWithout(*list, *matcher_);
  FileListLine line;
  FileListEntry entry;
  while (!live_.empty() && NextFileListLine(*list, &line)) {
    bool looked = skipping;  // the size of the line's file was looked up
    uint64_t size = skipping ? SizeOfLine(*list, area, &entry) : 0;
    if (looked && size == 0) continue;
    TestLine(line);
    for (Request* r : live_) {
      if (!IsCandidate(*r)) continue;
      if (!looked) {
        size = SizeOfLine(*list, area, &entry);
        looked = true;
        if (size == 0) break;  // missing, hidden or empty: no match for anyone
      }
      Record(*r, index, entry, size);
    }
    if ((looked && size > 0) || s_.limits_.maxfinds <= 0) DropFinished();
  }
  const int readError = FileListReadError(*list);
  if (readError != 0) {
    for (Request* r : searched) ListUnreadable(*r, index);
  }
  if (readError != 0) {
    KeepListProblem(area.filelistpath + " " + ReadFailure(readError).reason());
  }
}

void RequestSearches::Pass::ListUnreadable(Request& r, size_t index) {
  if (r.unreadableLists++ == 0) r.unreadableList = s_.fileAreas_[index].filelistpath;
  r.listUnreadable = true;
}

void RequestSearches::Pass::KeepListProblem(std::string problem) {
  std::vector<std::string>& known = s_.listProblems_;
  if (std::find(known.begin(), known.end(), problem) == known.end()) known.push_back(std::move(problem));
}

// The size of the file of the line last read, 0 when it is not there; when
// it is, the whole entry is filled in.
uint64_t RequestSearches::Pass::SizeOfLine(const FileList& list, const FileArea& area, FileListEntry* entry) {
  if (!FileListEntryHasDirectory(list)) {
    // The name is looked up where it lies; the entry is filled only for a
    // file that is there.
    const uint64_t size = s_.sizes_.SizeOfIn(area.downloadpath, FileListNameField(list));
    if (size > 0) FillFileListEntry(list, area, entry);
    return size;
  }
  FillFileListPath(list, area, &entry->path);
  // A full DOS path in the list ("D:\CDROM\WINZIP.ZIP") goes through the
  // drive map; on a drive without a directory the file is not there.
  if (FileListEntryHasDirectory(list) && DriveLetterOf(entry->path) != 0) {
    MappedPath mapped = MapDrive(s_.sizes_.fileSystem(), s_.config_.drives, entry->path);
    if (mapped.unmappedDrive) return 0;
    entry->path = std::move(mapped.path);
  }
  const uint64_t size = s_.sizes_.SizeOf(entry->path);
  if (size > 0) FillFileListEntry(list, area, entry);
  return size;
}

// Which needles the line holds: a wildcard term at the start of the name, a
// substring term anywhere in the search text.
void RequestSearches::Pass::TestLine(const FileListLine& line) {
  if (needles_.size() <= MultiMatcher::kMaxFiltered) {
    for (size_t i = 0; i < needles_.size(); ++i) {
      const Needle& n = needles_[i];
      hit_[i] = n.wild ? line.name.substr(0, n.text.size()) == n.text : line.searchtext.find(n.text) != std::string_view::npos;
    }
    return;
  }
  std::fill(hit_.begin(), hit_.end(), 0);
  const size_t nameAt = static_cast<size_t>(line.name.data() - line.searchtext.data());
  matcher_->ForEachMatch(line.searchtext, [&](size_t i, size_t end) {
    const Needle& n = needles_[i];
    if (!n.wild || (end - n.text.size() == nameAt && end <= nameAt + line.name.size())) hit_[i] = 1;
  });
}

bool RequestSearches::Pass::IsCandidate(const Request& r) const {
  if (r.matchesAll) return true;
  return std::any_of(r.needles.begin(), r.needles.end(), [&](uint32_t i) { return hit_[i] != 0; });
}

void RequestSearches::Pass::Record(Request& r, size_t index, const FileListEntry& entry, uint64_t size) {
  ++r.count;
  if (r.areaOf.empty() || r.areaOf.back() != index) {
    const FileArea& area = s_.fileAreas_[index];
    r.areas.push_back(MakeResultArea(area.name, area.description));
    r.areaOf.push_back(index);
  }
  r.longNames.push_back(entry.name.size() > kNameWarningLength);
  const int64_t reported = size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size);
  r.areas.back().files.push_back(MakeResultFile(entry.name, entry.description, reported));
}

RequestSearches::RequestSearches(const FindArea& findArea, const Config& config, const FileAreas& fileAreas,
                                 FileSizeCache& sizes)
    : findArea_(findArea), config_(config), limits_(LimitsOf(findArea, config)), fileAreas_(fileAreas), sizes_(sizes) {}

RequestSearches::~RequestSearches() = default;

bool SearchesAccentedWords(const Config& config) {
  return config.searchaccents || config.filesbbscharset == Charset::kUtf8;
}

size_t RequestSearches::Add(std::string_view request, std::string_view chrs) {
  Request& r = requests_.emplace_back();
  r.terms = ParseQuery(request, chrs, findArea_, config_, limits_);
  r.matchesAll = r.terms.MatchesAll();
  return requests_.size() - 1;
}

void RequestSearches::Run() {
  size_t first = searchedUpTo_;
  while (first < requests_.size()) {
    size_t end = first + 1;
    size_t bytes = requests_[first].terms.bytes();
    while (end < requests_.size() && bytes + requests_[end].terms.bytes() <= kMaxPassTermBytes) {
      bytes += requests_[end++].terms.bytes();
    }
    Pass(*this, first, end).Run();
    first = end;
  }
  searchedUpTo_ = requests_.size();
}

// The scanning line of every area the search read, the count rising with
// each match, and the warning of a long name where its file is counted.
void RequestSearches::ShowAreaLines(const Request& r, Reporter& reporter) const {
  const int16_t maxfinds = limits_.maxfinds;
  int16_t count = 0;
  size_t next = 0;  // the next result area
  size_t file = 0;  // the next reported file, over all areas
  for (size_t index = 0; index < fileAreas_.size(); ++index) {
    const FileArea& area = fileAreas_[index];
    if (findArea_.areapatterns && !IsAreaSelected(*findArea_.areapatterns, area)) continue;
    reporter.Say(LineKind::kProgress, "Scanning area %-8s [%3d]       ", Shown(area.name).c_str(), count);
    reporter.Say(LineKind::kProgress, "%s", kElevenBackspaces);
    if (next < r.areas.size() && r.areaOf[next] == index) {
      for (size_t k = 0; k < r.areas[next].files.size(); ++k) {
        ++count;
        reporter.Say(LineKind::kProgress, "%3d%c%c%c", count, kBackspace, kBackspace, kBackspace);
        if (r.longNames[file++]) reporter.Say(LineKind::kWarning, "Suspicious file name length!\n");
      }
      ++next;
    }
    reporter.Say(LineKind::kProgress, "%c", kReturn);
    if (count >= maxfinds) break;
  }
}

// The warnings ShowAreaLines gives, without the lines nobody sees: the
// result areas alone hold every file it counts (the search stopped where
// the count reached maxfinds).
void RequestSearches::WarnLongNames(const Request& r, Reporter& reporter) const {
  int16_t count = 0;
  size_t file = 0;
  for (const ResultArea& area : r.areas) {
    for (size_t k = 0; k < area.files.size(); ++k) {
      ++count;
      if (r.longNames[file++]) reporter.Say(LineKind::kWarning, "Suspicious file name length!\n");
    }
    if (count >= limits_.maxfinds) break;
  }
}

// Reports the search as it went, area by area: the scanning line of every
// area it read, the count rising with each match, the total and the log line.
SearchResult RequestSearches::Take(size_t number, Reporter& reporter) {
  for (; listProblemsLogged_ < listProblems_.size(); ++listProblemsLogged_) {
    reporter.Cause("", Status::Failed(listProblems_[listProblemsLogged_]));
  }
  for (const std::string& problem : sizes_.TakeProblems()) reporter.Cause("", Status::Failed(problem));
  Request& r = requests_[number];
  if (r.terms.empty() || r.taken) {
    SearchResult none;
    none.stopWords = r.terms.stopWords;
    none.shortTerms = r.terms.shortTerms;
    return none;
  }
  r.taken = true;
  if (reporter.Wants(LineKind::kProgress)) {
    ShowAreaLines(r, reporter);
  } else {
    WarnLongNames(r, reporter);
  }
  const bool reachedMax = r.count >= limits_.maxfinds;
  reporter.Say(LineKind::kProgress, "%c                                         %c", kReturn, kReturn);
  reporter.Out("■ A total of %d matches was found\n", r.count);
  reporter.WriteLog('#', "Number of files matching : %d%s", r.count, reachedMax ? " [Maximum]" : "");
  return SearchResult{true,
                      r.count,
                      reachedMax,
                      std::move(r.areas),
                      r.listUnreadable,
                      r.terms.stopWords,
                      r.terms.shortTerms,
                      std::move(r.unreadableList),
                      r.unreadableLists};
}

bool NextQueryTerm(std::string_view request, size_t& pos, std::string& term, bool accented) {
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
  } else if (IsWordChar(static_cast<unsigned char>(c), accented)) {
    for (; i < request.size() && IsWordChar(static_cast<unsigned char>(request[i]), accented); ++i) take(request[i]);
  } else {
    return false;  // any other character ends the request
  }
  pos = i;
  return true;
}

SearchResult SearchFiles(FileSystem& fs, std::string_view request, const FindArea& findArea, const Config& config,
                         const FileAreas& fileAreas, Reporter& reporter) {
  FileSizeCache sizes(fs);
  RequestSearches searches(findArea, config, fileAreas, sizes);
  const size_t number = searches.Add(request);
  searches.Run();
  return searches.Take(number, reporter);
}

}  // namespace kelto
