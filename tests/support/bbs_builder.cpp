/*
 * Collects areas and files from a test, writes them out as a working BBS directory, runs the
 * program there and reads message areas back. AddArea and AddFile fill areas_; Build then writes
 * each area's files, compiles its list, and puts AREA.DAT on disk last. written_ runs parallel to
 * areas_ and counts the files already handled, which is what lets Build be repeated. A hand-made
 * compiled pair has to be written after Build, since a later Build compiles that area again.
 */
#include "support/bbs_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "common/file.h"
#include "common/le.h"
#include "filebase/compiled_format.h"
#include "keltool/filescompile.h"

namespace kelto::test {

// Expects bare newlines: a CR already in the text stays, so CR LF comes out as CR CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ConsolePreamble(const PreambleSpec& spec) {
  static const char kSpinner[] = "/-|";
  std::string spinner;
  // One step more than there are records, each a character and a backspace: 3 records give / - |
  // and / again.
  for (int k = 0; k <= spec.records; ++k) spinner += std::string{kSpinner[k % 3], '\b'};
  int areas = spec.areas < 0 ? spec.records : spec.areas;
  std::string text = Cp437("■ Getting configured\n" + spec.remarks + "■ Reading Maximus area setup ") +
                     spinner + "(" + std::to_string(areas) + " areas found)\n" + Cp437(spec.beforeMode);
  switch (spec.mode) {
    case RunMode::kNone: break;
    case RunMode::kFind: text += Cp437("■ Running VeduDedier mode\n"); break;
    case RunMode::kAnnounce: text += Cp437("■ Running Newfiles announcement mode\n"); break;
    case RunMode::kListings: text += Cp437("■ Running Filelist generator mode\n"); break;
  }
  return text;
}

// The setting is process-wide and stays after the builder is gone, so the builder made last
// decides. tzset makes localtime_r see the new zone.
BbsBuilder::BbsBuilder(std::string tz) : tz_(std::move(tz)) {
  setenv("TZ", tz_.c_str(), 1);
  tzset();
}

void BbsBuilder::WriteControl(std::string_view text) const { dir.Write("Kelto.Ctl", text); }

void BbsBuilder::AddArea(BbsArea area) {
  if (!area.spec.download.empty()) dir.Mkdir(area.spec.download);
  areas_.push_back(std::move(area));
  written_.push_back(0);
}

void BbsBuilder::AddArea(const std::string& name, const std::string& description) {
  // The path ends in a slash because file names are appended to it as they are.
  AddArea(BbsArea{{name, "files/" + name + "/", "", description, 0}});
}

void BbsBuilder::AddFile(ListedFile file) {
  if (areas_.empty()) {
    ADD_FAILURE() << "a file needs an area: " << file.name;
    return;
  }
  areas_.back().files.push_back(std::move(file));
}

int BbsBuilder::fileAreas() const {
  int n = 0;
  for (const BbsArea& a : areas_) n += !a.spec.download.empty();
  return n;
}

// The two counts differ when an area has no download path: two areas, one of them without, give
// three spinner steps but "(1 areas found)".
std::string BbsBuilder::Preamble(RunMode mode, std::string_view beforeMode) const {
  return ConsolePreamble({records(), fileAreas(), "", std::string(beforeMode), mode});
}

RunResult BbsBuilder::Run(const std::vector<std::string>& args) const {
  return RunKelto(dir.path(), args, tz_);
}

// The files of the area not written yet; each is written once, so that a
// second Build keeps what a test changed on disk in between.
void BbsBuilder::WriteFiles(BbsArea& area) {
  // The index comes from the element's address, so area has to be an element of areas_, not a
  // copy. done is a reference: the loop advances the stored count.
  size_t& done = written_[static_cast<size_t>(&area - areas_.data())];
  for (; done < area.files.size(); ++done) {
    const ListedFile& f = area.files[done];
    if (f.size < 0) continue;
    std::string rel = area.spec.download + (f.diskName.empty() ? f.name : f.diskName);
    std::string path = f.fill == '\0' ? dir.Write(rel, "")
                                      : dir.Write(rel, std::string(static_cast<size_t>(f.size), f.fill));
    if (f.fill == '\0' && truncate(path.c_str(), static_cast<off_t>(f.size)) != 0) {
      ADD_FAILURE() << "cannot size " << path;
    }
    // Dated last, because writing or resizing the file would set a new modification time.
    if (f.mtime != 0) {
      struct utimbuf times = {f.mtime, f.mtime};
      if (utime(path.c_str(), &times) != 0) ADD_FAILURE() << "cannot date " << path;
    }
  }
}

bool BbsBuilder::CompileArea(const BbsArea& area) const {
  std::string list = area.filesBbs.value_or("");
  if (!area.filesBbs) {
    for (const ListedFile& f : area.files) {
      // Pads up to the column, with one blank as the minimum: at column 14 a 12-character name
      // gets 2 blanks, a 13-character name 1.
      size_t pad = f.name.size() + 1 < static_cast<size_t>(area.column) ? area.column - f.name.size() : 1;
      list += f.name + std::string(pad, ' ') + f.description + "\r\n";
    }
  }
  std::string listPath = dir.Write(area.spec.download + "FILES.BBS", list);
  std::string error;
  // Files dated ahead keep their dates, so that runs can be tested on them.
  keltool::CompileOptions options;
  options.keepFutureDates = true;
  if (!keltool::CompileFileList(listPath, dir / area.spec.download, &error, options)) {
    ADD_FAILURE() << error;
    return false;
  }
  if (area.dropDmp) std::filesystem::remove(dir / (area.spec.download + "FILES.DMP"));
  return true;
}

bool BbsBuilder::Build(uint16_t reclen) {
  std::vector<keltool::AreaSpec> specs;
  for (BbsArea& area : areas_) {
    specs.push_back(area.spec);
    if (area.spec.download.empty()) continue;
    WriteFiles(area);
    if (!CompileArea(area)) return false;
  }
  if (!keltool::WriteAreaDat(dir / "AREA.DAT", specs, reclen)) {
    ADD_FAILURE() << "cannot write AREA.DAT";
    return false;
  }
  return true;
}

void BbsBuilder::WriteCompiledList(size_t i, const std::vector<HandMadeRecord>& records,
                                   uint8_t lengthByte) const {
  const FilesDatLayout& layout = lengthByte == kFilesDatLinuxRecordSize ? kLinuxLayout : kPackedLayout;
  std::string dat;
  std::string dmp = "DMP";  // offset 0 is never used by the records
  for (const HandMadeRecord& r : records) {
    std::string rec(layout.recordSize, '\0');
    rec.replace(kFilesDatNameOffset, std::min(r.name.size(), kFilesDatNameSize),
                r.name.substr(0, kFilesDatNameSize));
    struct tm tm = {};
    localtime_r(&r.time, &tm);
    auto* p = reinterpret_cast<uint8_t*>(rec.data());
    p[kFilesDatLengthOffset] = lengthByte;
    PutU16(p + kFilesDatFlagsOffset, r.flags);
    // Year since 1980, month and day in 7, 4 and 5 bits: 15 March 1997 gives 17, 3 and 15, packed
    // as 8815. tm_year counts from 1900 and tm_mon from 0.
    PutU16(p + layout.dateOffset,
           static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday));
    // Seconds are stored in steps of two: 13:45:31 is stored with 15 and reads back as 13:45:30.
    PutU16(p + layout.timeOffset, static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)));
    PutU32(p + layout.sizeOffset, static_cast<uint32_t>(r.size));
    // Taken before the description is appended, so it points at this record's length word. The
    // first is 3, after "DMP"; a 10-character description takes 2 + 10 + 1 bytes, putting the next
    // at 16.
    PutU32(p + layout.descOffsetOffset, static_cast<uint32_t>(dmp.size()));
    dat += rec;
    uint8_t len[2];
    // A given lengthWord changes only this word; the description still follows in full with its
    // NUL.
    PutU16(len, static_cast<uint16_t>(r.lengthWord >= 0 ? r.lengthWord : r.description.size() + 1));
    dmp.append(reinterpret_cast<const char*>(len), sizeof len);
    dmp += r.description;
    dmp += '\0';
  }
  dir.Write(areas_[i].spec.download + "FILES.DAT", dat);
  dir.Write(areas_[i].spec.download + "FILES.DMP", dmp);
}

uint32_t BbsBuilder::Post(const std::string& area, AreaType type, const MessageHeader& header,
                          std::string_view control, std::string_view text) const {
  PosixFileSystem fs;
  OpenedArea opened = OpenMessageArea(fs, dir / area, type, OpenMode::kCreate);
  if (!opened.area) {
    ADD_FAILURE() << "cannot open " << area << ": " << opened.status.reason();
    return 0;
  }
  MsgResult<uint32_t> number = opened.area->Append(header, control, text);
  // Closed even when Append failed, and a failed close counts as a failed post.
  bool closed = opened.area->Close();
  if (!number || !closed) {
    ADD_FAILURE() << "cannot post to " << area;
    return 0;
  }
  return number.value;
}

// An area that cannot be opened or has no high number gives nothing without failing the test; a
// message that cannot be read does fail it. A high number of 0 gives an empty list.
std::optional<std::vector<StoredMessage>> BbsBuilder::Messages(const std::string& area, AreaType type) const {
  PosixFileSystem fs;
  OpenedArea opened = OpenMessageArea(fs, dir / area, type, OpenMode::kExisting);
  if (!opened.area) return std::nullopt;
  std::optional<uint32_t> high = opened.area->HighMessage();
  if (!high) return std::nullopt;
  std::vector<StoredMessage> messages;
  for (uint32_t n = 1; n <= *high; ++n) {
    MsgResult<StoredMessage> m = opened.area->ReadMessage(n);
    if (!m) {
      ADD_FAILURE() << "cannot read message " << n << " of " << area;
      return std::nullopt;
    }
    messages.push_back(std::move(m.value));
  }
  return messages;
}

BbsArea UtilArea() {
  return BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                 {{"UTIL.ZIP", 1234, 0, "", "", 'u'}},
                 0,
                 "UTIL.ZIP     Disk tools\r\n"};
}

}  // namespace kelto::test
