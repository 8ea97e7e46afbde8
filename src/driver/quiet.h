// What a quiet console (--quiet) shows: warnings and errors only, without
// the line ends or carriage returns some of them begin with to step past a
// progress line, since a quiet console never shows one.
#pragma once

#include <string_view>

#include "common/reporter.h"

namespace kelto {

// The part of a console text a console shows: all of it when not quiet;
// when quiet, nothing for progress and ordinary lines, a warning or an
// error without its leading CR and LF characters, and a dry run's result
// as it is.
std::string_view ConsoleTextShown(LineKind kind, std::string_view cp437, bool quiet);

// Whether a console shows texts of this kind at all.
bool ConsoleShowsKind(LineKind kind, bool quiet);

}  // namespace kelto
