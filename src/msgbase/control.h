// Control information ("kludges"): stored as a string of 0x01-led items
// without line ends (Squish), or as 0x01 lines at the top of a message text
// (*.MSG, packets).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

// Stored items as text lines: 0x01 item CR each; an "AREA:" item loses its 0x01.
std::string ControlToLines(std::string_view stored);

// Splits the leading control lines off a body. Returns the stored form
// (items, no NUL) and sets *textStart to where the text begins. The line end
// of each control line is consumed; empty lines after the block stay text.
std::string SplitControl(std::string_view body, size_t* textStart);

// Whether the leading control lines of a body that begins with `head` (no
// NUL in it) end inside head: SplitControl then gives the same for head as
// for the whole body.
bool ControlEndsWithin(std::string_view head);

// The value of the first item "<name> ..." (e.g. "INTL"), or false.
bool FindControlItem(std::string_view stored, std::string_view name, std::string* value);

}  // namespace kelto
