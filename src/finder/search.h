// Query parsing and the file search of requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/reporter.h"
#include "compose/results.h"
#include "config/config.h"
#include "config/rules.h"
#include "filebase/filearea.h"

namespace kelto {

class FileSizeCache;
class FileSystem;

// The longest term kept; the rest of a longer one is passed over.
constexpr size_t kMaxTermLength = 255;

// The next term of a request from pos on (advanced past it); false when
// there are no more terms: at the end of the text, or at a character that
// ends the request.
// With `accented` a byte above 127 belongs to a word instead of ending the
// request.
bool NextQueryTerm(std::string_view request, size_t& pos, std::string& term, bool accented = false);

// Whether search words may hold letters above 127: with `searchaccents`,
// and always for lists in UTF-8.
bool SearchesAccentedWords(const Config& config);

struct SearchResult {
  bool searched = false;  // false: the request gave no term; nothing was printed or logged
  int16_t count = 0;      // the matches counted
  bool reachedMax = false;  // the count reached maxfinds, which ended the search
  Results areas;          // the files reported, by file area
  // A file list it was to be searched in is there but could not be read:
  // the request is to be answered later, also when other lists gave
  // matches (a reply without that area's files would be final).
  bool unanswerable = false;
  // Terms of the request dropped before the search: stop words, and terms
  // shorter than the least length.
  int stopWords = 0;
  int shortTerms = 0;
  std::string unreadableList;  // the first list that could not be read
  int unreadableLists = 0;     // how many could not be read
};

// The searches of several requests of one find area, made together in one
// pass over the file base: every file list is read once for all of them,
// and each request gets what a search of its own would have given it (the
// same files in the same order, stopped at maxfinds where it would have
// stopped), with the same progress lines and log line, printed when its
// result is taken.
class RequestSearches {
 public:
  // The size lookups go through `sizes`, which may serve several passes.
  RequestSearches(const FindArea& findArea, const Config& config, const FileAreas& fileAreas,
                  FileSizeCache& sizes);
  ~RequestSearches();
  RequestSearches(const RequestSearches&) = delete;
  RequestSearches& operator=(const RequestSearches&) = delete;

  // Adds a request text; the number to take its result by. `chrs` names
  // the text's character set (its CHRS line's), which counts only when
  // words may hold accented letters: the text is then read in it (CP437
  // when there is none).
  size_t Add(std::string_view request, std::string_view chrs = {});
  // Searches for every request added since the last call.
  void Run();
  // The result of request `number`, its progress lines and log line
  // reported now; each result is taken once.
  SearchResult Take(size_t number, Reporter& reporter);

 private:
  struct Request;
  class Pass;
  void ShowAreaLines(const Request& r, Reporter& reporter) const;
  void WarnLongNames(const Request& r, Reporter& reporter) const;
  const FindArea& findArea_;
  const Config& config_;
  const FindLimits limits_;
  const FileAreas& fileAreas_;
  FileSizeCache& sizes_;
  std::vector<Request> requests_;
  size_t searchedUpTo_ = 0;  // requests before this one have been searched
  // Why file lists there could not be read ("<path> is not a regular
  // file"), each once, for the log at the next Take.
  std::vector<std::string> listProblems_;
  size_t listProblemsLogged_ = 0;
};

// Searches the file areas the find area covers for one request, with its
// progress lines and its log line; sizes and file lists are read through fs.
SearchResult SearchFiles(FileSystem& fs, std::string_view request, const FindArea& findArea, const Config& config,
                         const FileAreas& fileAreas, Reporter& reporter);

}  // namespace kelto
