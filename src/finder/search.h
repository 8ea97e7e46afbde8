// Query parsing and the file search of a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/reporter.h"
#include "compose/results.h"
#include "config/config.h"
#include "filebase/filearea.h"

namespace kelto {

// The longest term kept; the rest of a longer one is passed over.
constexpr size_t kMaxTermLength = 255;

// The next term of a request from pos on (advanced past it); false when
// there are no more terms: at the end of the text, or at a character that
// ends the request.
bool NextQueryTerm(std::string_view request, size_t& pos, std::string& term);

struct SearchResult {
  bool searched = false;  // false: the request gave no term; nothing was printed or logged
  int16_t count = 0;      // the matches counted
  bool reachedMax = false;  // the count reached maxfinds, which ended the search
  Results areas;          // the files reported, by file area
};

// Searches the file areas the find area covers for the request, with its
// progress lines and its log line.
SearchResult SearchFiles(std::string_view request, const FindArea& findArea, const Config& config,
                         const FileAreas& fileAreas, Reporter& reporter);

}  // namespace kelto
