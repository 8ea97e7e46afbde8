/*
 * Turns a line-based description of areas into a file of fixed-length binary records.
 * ParseAreaDescription cuts each line into a keyword and a value and hands them to
 * Description::Statement, which fills the caller's vector and record length. WriteAreaDat takes
 * both, encodes the records in memory and writes them one after another in the vector's order. A
 * single record length serves the whole file.
 */
#include "keltool/areadat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "common/le.h"
#include "filebase/areadat_format.h"

namespace keltool {
namespace {

using namespace kelto;

// Puts a text into a NUL-terminated field; false when it does not fit.
bool PutField(uint8_t* rec, size_t offset, size_t size, const std::string& text) {
  // Size must leave room for the NUL, so a text as long as the field is refused. The NUL itself is
  // not written: the record has to be zeroed beforehand. A NUL inside the text would end the field
  // early for a reader.
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(rec + offset, text.data(), text.size());
  return true;
}

bool EncodeRecord(const AreaSpec& a, uint16_t reclen, std::vector<uint8_t>* rec) {
  // The zero fill supplies the terminators PutField counts on and the value of bytes not set
  // below. reclen must cover the fixed fields, which WriteAreaDat checks before calling.
  rec->assign(reclen, 0);
  uint8_t* r = rec->data();
  std::memcpy(r + kAreaDatIdOffset, kAreaDatId, kAreaDatIdSize);
  PutU16(r + kAreaDatRecLenOffset, reclen);
  // The cast keeps the bit pattern, so a level of -1 is stored as 0xFFFF.
  PutU16(r + kAreaDatLevelOffset, static_cast<uint16_t>(a.level));
  return PutField(r, kAreaDatNameOffset, kAreaDatNameSize, a.name) &&
         PutField(r, kAreaDatDownloadOffset, kAreaDatDownloadSize, a.download) &&
         PutField(r, kAreaDatFileListOffset, kAreaDatFileListSize, a.filelist) &&
         PutField(r, kAreaDatDescriptionOffset, kAreaDatDescriptionSize, a.description);
}

// Counting '\r' as a blank lets files with CR LF line ends parse like those with LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts a comment: "#" at the start or after a blank.
std::string_view CutComment(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // "FILES#1" keeps its '#', while "area X # note" becomes "area X ", whose last blank Trim then
    // removes.
    if (s[i] == '#' && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
  }
  return s;
}

bool ParseNumber(std::string_view s, long lo, long hi, long* out) {
  std::string t(s);
  // strtol would turn an empty text into 0 with end at the NUL, which the test below would accept.
  if (t.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like an error.
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A description being read: where its areas go and the line it is at.
struct Description {
  std::vector<AreaSpec>* areas;
  uint16_t* reclen;
  std::string* error;
  int lineno;

  // "line N: " and the parts as the error; always false. Built by
  // appending: g++ 12 at -O3 warns falsely (restrict) on chains of string
  // operator+.
  bool Fail(std::initializer_list<std::string_view> parts) const {
    error->assign("line ").append(std::to_string(lineno)).append(": ");
    for (std::string_view p : parts) error->append(p);
    return false;
  }

  // One statement; false (with the error) when it is wrong.
  bool Statement(std::string_view key, const std::string& value) {
    if (key == "reclen") {
      // One length applies to all records, so it is fixed before any area exists. Until then
      // reclen may be repeated, and the last one counts.
      if (!areas->empty()) return Fail({"reclen must come before the first area"});
      long v = 0;
      if (!ParseNumber(value, static_cast<long>(kAreaDatMinRecord), 65535, &v)) {
        return Fail({"reclen must be a number from 1120 to 65535"});
      }
      *reclen = static_cast<uint16_t>(v);
      return true;
    }
    if (key == "area") {
      if (value.empty()) return Fail({"area without a name"});
      // Starts with empty texts and level 0, which stay when the area has no line for them. Names
      // are not compared, so a repeated name gives a second record.
      areas->push_back(AreaSpec{});
      areas->back().name = value;
      return true;
    }
    // Tested before the check for an area, so a misspelled keyword is reported as unknown even at
    // the top of the file.
    if (key != "download" && key != "filelist" && key != "description" && key != "level") {
      return Fail({"unknown keyword '", key, "'"});
    }
    if (areas->empty()) return Fail({"'", key, "' before the first area"});
    return AreaField(areas->back(), key, value);
  }

  bool AreaField(AreaSpec& a, std::string_view key, const std::string& value) const {
    if (key == "download") {
      a.download = value;
    } else if (key == "filelist") {
      a.filelist = value;
    } else if (key == "description") {
      a.description = value;
    } else {
      // Reached only for "level", because Statement lets just four keywords through. A new keyword
      // needs both its list and a branch here, or its value would be parsed as a level.
      long v = 0;
      if (!ParseNumber(value, -32768, 32767, &v)) return Fail({"level must be a 16-bit number"});
      a.level = static_cast<int16_t>(v);
    }
    return true;
  }

  // Values too long for their fields are caught here, with a useful message
  // (on the last line's number, as they are checked at the end).
  bool FieldsFit() const {
    for (const AreaSpec& a : *areas) {
      if (a.name.size() >= kAreaDatNameSize) return Fail({"area name '", a.name, "' longer than 39"});
      if (a.download.size() >= kAreaDatDownloadSize) return Fail({"download path of ", a.name, " longer than 79"});
      if (a.filelist.size() >= kAreaDatFileListSize) return Fail({"file list path of ", a.name, " longer than 79"});
      if (a.description.size() >= kAreaDatDescriptionSize) {
        return Fail({"description of ", a.name, " longer than 79"});
      }
    }
    return true;
  }
};

}  // namespace

bool WriteAreaDat(const std::string& path, const std::vector<AreaSpec>& areas, uint16_t reclen) {
  if (reclen < kAreaDatMinRecord) return false;
  // Every record is encoded before the file is opened, since "wb" truncates: a value that does not
  // fit leaves an existing file as it was. With no areas the result is an empty file and true.
  std::vector<std::vector<uint8_t>> records(areas.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    if (!EncodeRecord(areas[i], reclen, &records[i])) return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const auto& rec : records) {
    if (std::fwrite(rec.data(), 1, rec.size(), f) != rec.size()) ok = false;
  }
  // Buffered data may reach the disk only at fclose, so a full disk can first show here. After a
  // write error the partial file stays.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool ParseAreaDescription(std::string_view text, std::vector<AreaSpec>* areas, uint16_t* reclen,
                          std::string* error) {
  areas->clear();
  *reclen = static_cast<uint16_t>(kAreaDatMinRecord);
  // d writes through the caller's pointers as it goes, so after a syntax error *areas and *reclen
  // hold what was read before it.
  Description d{areas, reclen, error, 0};
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline uses up the rest of the text, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // file.
    ++d.lineno;
    line = Trim(CutComment(line));
    if (line.empty()) continue;
    size_t sp = 0;
    while (sp < line.size() && !IsBlank(line[sp])) ++sp;
    // The line is trimmed and not empty, so the keyword has at least one character. "level  5"
    // gives "level" and "5"; blanks inside a value are kept.
    if (!d.Statement(line.substr(0, sp), std::string(Trim(line.substr(sp))))) return false;
  }
  return d.FieldsFit();
}

}  // namespace keltool
