// Text files kept in UTF-8 (FILES.BBS, header files), turned into the CP437
// bytes the messages and listings are made of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

// The character sets a text file or a message text may be kept in.
enum class Charset : unsigned char { kCp437, kUtf8 };

// Converts UTF-8 text to CP437 piece by piece, as it is read: a character
// cut by the end of one piece is completed by the next. A character without
// a CP437 form becomes '?', a byte-order mark (U+FEFF) is dropped, and bytes
// that are not valid UTF-8 are kept as they are. The output is never longer
// than the input given so far.
class Utf8ToCp437Reader {
 public:
  // Appends the CP437 form of `in` to *out. With `last`, a character left
  // incomplete at the end is kept as its bytes.
  // With `marks`, one byte is appended there for each '?' appended to
  // *out, in order: what it stands for, which is '?' for a '?' of the text
  // and for a character without a Latin-1 form, and the Latin-1 byte of a
  // character of U+0080..U+00FF that CP437 lacks.
  void Convert(std::string_view in, bool last, std::string* out, std::string* marks = nullptr);
  // Bytes held back for a character not yet complete (at most 3).
  size_t held() const { return heldLength_; }

 private:
  char held_[4] = {};
  size_t heldLength_ = 0;
};

// The CP437 form of a whole UTF-8 text (see Utf8ToCp437Reader), and with
// `marks` what its '?' stand for.
std::string Utf8TextToCp437(std::string_view utf8, std::string* marks = nullptr);
// The same in place; a text of ASCII only is left as it is, unread twice.
void ConvertUtf8ToCp437(std::string* text);

// Latin-1 text as UTF-8: its bytes are the code points U+0000..U+00FF.
std::string Latin1ToUtf8(std::string_view latin1);

}  // namespace kelto
