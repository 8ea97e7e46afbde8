// The keywords of the control file Kelto.Ctl: one table that drives the
// reader (each context's keywords in the order in which it tests them), and
// that the configuration check and the manual-page checks read too.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelto {

// Where a keyword is read: at the top level of the file, or inside a block.
enum class KeywordContext { kTopLevel, kFindArea, kNewFilesArea };

// How a keyword's value is read.
enum class ValueForm {
  kNone,        // no value; anything behind the keyword is ignored
  kWord,        // the value's first word; an empty value leaves the field as it was
  kNumber,      // a signed 16-bit decimal number at the value's start
  kText,        // the whole value, blanks and all
  kTypeWord,    // squish, else *.MSG
  kAddress,     // zone:net/node or zone:net/node.point
  kWordAndRest, // a name or path, then the rest of the value (a list, a type word)
  kCharset,     // cp437 or utf-8
};

// One line being read and where it goes (config/statement.h).
struct Statement;
enum class ConfigStatus;
using StatementReader = ConfigStatus (*)(Statement&);

struct ControlFileKeyword {
  KeywordContext context;
  std::string_view name;  // lower case; the file may use any case
  ValueForm form;
  // Reads the value into the field it sets (named in the reader's template
  // argument), or adds the record, or reads the block.
  StatementReader read;
  // The values a number may take; a value outside is a problem for a check.
  int16_t min = INT16_MIN;
  int16_t max = INT16_MAX;
};

// Every keyword the control-file reader knows. A line is taken by the first
// keyword of its context that it begins with.
std::span<const ControlFileKeyword> ControlFileKeywords();

// The keyword of the context that takes the line: the first whose letters
// the line begins with (after white space, in any ASCII case); null when
// none does.
const ControlFileKeyword* KeywordOfLine(KeywordContext context, const char* line);

// "top", "findarea" or "newfilesarea".
std::string_view KeywordContextName(KeywordContext context);

}  // namespace kelto
