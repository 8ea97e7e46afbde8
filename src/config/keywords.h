// The keywords of the control file Kelto.Ctl, one table for every place that
// needs the list (documentation checks, a configuration check).
#pragma once

#include <span>
#include <string_view>

namespace kelto {

// Where a keyword is read: at the top level of the file, or inside a block.
enum class KeywordContext { kTopLevel, kFindArea, kNewFilesArea };

struct ControlFileKeyword {
  KeywordContext context;
  std::string_view name;  // lower case; the file may use any case
};

// Every keyword the control-file reader knows, each context's keywords in
// the order in which the reader tests them.
std::span<const ControlFileKeyword> ControlFileKeywords();

// "top", "findarea" or "newfilesarea".
std::string_view KeywordContextName(KeywordContext context);

}  // namespace kelto
