#include "common/cp437_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/cp437.h"
#include "common/text.h"

namespace kelto {
namespace {

constexpr char kNoForm = '?';
constexpr uint32_t kByteOrderMark = 0xFEFF;

struct CodeToByte {
  uint32_t code;
  unsigned char byte;
};

// The bytes 0x80..0xFF by their code points, for a binary search.
std::array<CodeToByte, 128> MakeReverseTable() {
  std::array<CodeToByte, 128> t{};
  for (int b = 0; b < 128; ++b) {
    auto byte = static_cast<unsigned char>(0x80 + b);
    t[static_cast<size_t>(b)] = {Cp437ToUnicode(byte), byte};
  }
  std::sort(t.begin(), t.end(), [](const CodeToByte& a, const CodeToByte& b) { return a.code < b.code; });
  return t;
}

// Where converted text goes: the CP437 text and, when asked for, what each
// of its '?' stands for (see Utf8ToCp437Reader::Convert).
struct Output {
  std::string* text;
  std::string* marks;
  void Bytes(std::string_view bytes) const {
    text->append(bytes);
    if (marks) marks->append(CountOf(bytes, kNoForm), kNoForm);
  }
  void Byte(char cp437, char standsFor) const {
    *text += cp437;
    if (marks && cp437 == kNoForm) *marks += standsFor;
  }
};

void AppendCodePoint(uint32_t cp, const Output& out) {
  if (cp < 0x80) {
    out.Byte(static_cast<char>(cp), static_cast<char>(cp));
    return;
  }
  if (cp == kByteOrderMark) return;
  static const std::array<CodeToByte, 128> table = MakeReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), cp,
                             [](const CodeToByte& e, uint32_t c) { return e.code < c; });
  if (it != table.end() && it->code == cp) {
    out.Byte(static_cast<char>(it->byte), static_cast<char>(it->byte));
  } else {
    out.Byte(kNoForm, cp <= 0xFF ? static_cast<char>(cp) : kNoForm);
  }
}

// The length of the sequence a lead byte begins and the range its second
// byte must lie in (which rules out overlong forms, surrogates and code
// points above U+10FFFF); 0 when the byte begins none.
struct Lead {
  size_t length;
  unsigned char low, high;
};

Lead LeadOf(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes of s (from its start) form a valid sequence: its length
// when complete, 0 when it is invalid; *incomplete when s ends before the
// sequence does and what there is of it is valid.
size_t ValidPrefix(std::string_view s, bool* incomplete) {
  *incomplete = false;
  auto c = static_cast<unsigned char>(s[0]);
  Lead lead = LeadOf(c);
  if (lead.length == 0) return 0;
  for (size_t k = 1; k < lead.length; ++k) {
    if (k >= s.size()) {
      *incomplete = true;
      return 0;
    }
    auto b = static_cast<unsigned char>(s[k]);
    unsigned char low = k == 1 ? lead.low : 0x80;
    unsigned char high = k == 1 ? lead.high : 0xBF;
    if (b < low || b > high) return 0;
  }
  return lead.length;
}

uint32_t Decode(std::string_view s, size_t length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t cp = static_cast<unsigned char>(s[0]) & kLeadMask[length];
  for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

// Converts s from its start; returns how many bytes were used. Stops before
// a sequence that s cuts off, unless `last`.
size_t ConvertSome(std::string_view s, bool last, const Output& out) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Runs of ASCII, the common case, are copied whole.
      size_t j = i + 1;
      while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
      out.Bytes(s.substr(i, j - i));
      i = j;
      continue;
    }
    bool incomplete = false;
    size_t n = ValidPrefix(s.substr(i), &incomplete);
    if (incomplete && !last) return i;
    if (n == 0) {
      out.Byte(s[i], s[i]);  // not UTF-8: the byte stays
      ++i;
      continue;
    }
    AppendCodePoint(Decode(s.substr(i), n), out);
    i += n;
  }
  return i;
}

}  // namespace

void Utf8ToCp437Reader::Convert(std::string_view in, bool last, std::string* text, std::string* marks) {
  const Output out{text, marks};
  // Complete a held character from the front of the new piece first.
  while (heldLength_ > 0 && !in.empty()) {
    held_[heldLength_++] = in[0];
    in.remove_prefix(1);
    std::string_view held(held_, heldLength_);
    bool incomplete = false;
    size_t n = ValidPrefix(held, &incomplete);
    if (incomplete) continue;
    // Complete or broken: convert what is held and carry its unused bytes
    // back in front of the rest.
    size_t used = n > 0 ? n : 0;
    if (used > 0) {
      AppendCodePoint(Decode(held, n), out);
    } else {
      out.Byte(held_[0], held_[0]);
      used = 1;
    }
    std::string rest(held.substr(used));
    heldLength_ = 0;
    size_t done = ConvertSome(rest, false, out);
    for (size_t k = done; k < rest.size(); ++k) held_[heldLength_++] = rest[k];
  }
  if (heldLength_ > 0 && last) {
    std::string_view held(held_, heldLength_);
    heldLength_ = 0;
    ConvertSome(held, true, out);
  }
  size_t done = ConvertSome(in, last, out);
  for (size_t k = done; k < in.size(); ++k) held_[heldLength_++] = in[k];
}

std::string Utf8TextToCp437(std::string_view utf8, std::string* marks) {
  std::string out;
  out.reserve(utf8.size());
  Utf8ToCp437Reader reader;
  reader.Convert(utf8, true, &out, marks);
  return out;
}

void ConvertUtf8ToCp437(std::string* text) {
  for (char c : *text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      *text = Utf8TextToCp437(*text);
      return;
    }
  }
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kelto
