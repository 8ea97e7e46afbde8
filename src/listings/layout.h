// The texts of the two listings, appended to a string with "\n" line ends
// (ListingFile turns them into CR LF). Everything appended is CP437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

enum class ListingKind { kAllFiles, kNewFiles };

// The four-line box at the top, with its empty lines before and after.
void AppendBanner(std::string* out, ListingKind kind);

// "\nArea <name> : <description>\n", the rule with the column marks and the
// column titles.
void AppendAreaHeading(std::string* out, std::string_view name, std::string_view description);

// The name and size columns of a file line: the name padded to 12, "│",
// the size right-aligned in 7 ("Offline" for a file listed but not on
// line; a wider size is shown whole and widens the column), "│".
void AppendFileColumns(std::string* out, std::string_view name, uint64_t size, bool offline);

// The description (up to a NUL) from column 22
// on, wrapped at 57 characters; each
// continuation line starts with blank name and size columns. Ends with "\n"
// (an empty description gives just the line end).
void AppendDescriptionLines(std::string* out, std::string_view description);

// The rule that closes an area's table.
void AppendAreaClose(std::string* out);

// "This area contains <bytes> bytes in <files> files." and the "═" rule.
void AppendAreaTotals(std::string* out, int64_t bytes, int32_t files);

// The box with the grand total at the end of ALLFILES.LST.
void AppendGrandTotal(std::string* out, int64_t bytes, int32_t files);

}  // namespace kelto
