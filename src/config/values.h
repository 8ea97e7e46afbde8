// The value forms of control-file statements: keyword, value, number, word,
// type word and address. All texts are ASCII-classified only.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/area_type.h"

namespace kelto {

// A decimal number with optional sign at the start of v (leading white space
// allowed, anything behind the digits ignored). False when v does not start
// with a number or the number is outside the signed 16-bit range.
bool ParseNumber(const char* v, int16_t* out);

// The first run of characters other than white space; empty when none.
std::string_view FirstWord(const char* v);

// What follows the first word of v and the white space behind it.
const char* AfterFirstWord(const char* v);

// True when v, after white space, begins with "squish" in any case.
bool IsSquishWord(const char* v);

// zone:net/node.point or zone:net/node, each number optionally preceded by
// white space and followed directly by its separator; anything after the
// last number is ignored; without a point the point is 0. False when v fits
// neither form or a number is outside 16 bits.
bool ParseAddress(const char* v, NetAddress* out);

}  // namespace kelto
