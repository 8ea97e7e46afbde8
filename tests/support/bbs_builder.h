// The small BBS of the scenario tests, built in a temporary directory:
// Kelto.Ctl, AREA.DAT (through keltool's writer), download directories with
// their files, FILES.BBS compiled by keltool's compiler (or a compiled pair
// made by hand, damage included), and message areas written and read back
// through the message base. Also the console text that every run prints
// between the banner (see StripBanner) and its mode's own lines.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dosdate.h"
#include "keltool/areadat.h"
#include "msgbase/message_area.h"
#include "support/scenario.h"

namespace kelto::test {

// Central European time with its summer rule, in POSIX form so that no time
// zone database is needed.
constexpr const char* kCetTz = "CET-1CEST,M3.5.0,M10.5.0/3";

// A file of a file area: listed in FILES.BBS and (unless size is -1) on disk.
struct ListedFile {
  std::string name;           // as listed in FILES.BBS
  int64_t size = 0;           // bytes on disk; -1: listed, but not on disk
  time_t mtime = 0;           // modification time; 0: the time of writing
  std::string description = {};  // the rest of the FILES.BBS line
  std::string diskName = {};     // the name on disk, where it differs (case)
  char fill = '\0';              // the content's bytes ('\0': a sparse file)
};

// A record of AREA.DAT and, when it has a download path, its file section.
struct BbsArea {
  keltool::AreaSpec spec;
  std::vector<ListedFile> files = {};
  int column = 0;                         // FILES.BBS description column (at least one blank)
  std::optional<std::string> filesBbs = {};  // FILES.BBS as given instead of made from files
  bool dropDmp = false;                   // FILES.DMP removed after compiling
};

// One file record of a compiled list made by hand (FILES.DAT/FILES.DMP).
struct HandMadeRecord {
  std::string name;  // up to 13 bytes; 13 leave the field without NUL
  time_t time;       // stored as a DOS date and time in local time
  int64_t size;      // stored as 32 bits
  std::string description = {};
  int lengthWord = -1;  // -1: the description's size + 1 (with its NUL)
  uint16_t flags = 0;   // the flags word (read in the BBS's layouts only)
};

// What the console shows from "■ Getting configured" to the mode line.
enum class RunMode { kNone, kFind, kAnnounce, kListings };
struct PreambleSpec {
  int records = 0;          // AREA.DAT records: a spinner step each, one for the end
  int areas = -1;           // "(N areas found)"; -1: as many as records
  std::string remarks = {};     // control file remarks after "Getting configured" (UTF-8)
  std::string beforeMode = {};  // lines between area setup and mode line (UTF-8)
  RunMode mode = RunMode::kNone;  // kNone: no mode line
};
// CP437 bytes, as a run prints them.
std::string ConsolePreamble(const PreambleSpec& spec);

class BbsBuilder {
 public:
  // Sets TZ for this process too, so that file times are stored in the
  // local time the runs use.
  explicit BbsBuilder(std::string tz = "UTC");

  TempDir dir;

  const std::string& tz() const { return tz_; }

  // Kelto.Ctl as given.
  void WriteControl(std::string_view text) const;

  // An area record; with a download path its directory is made.
  void AddArea(BbsArea area);
  void AddArea(const std::string& name, const std::string& description);  // download files/<name>/
  // A file of the last area added.
  void AddFile(ListedFile file);

  // Writes what is new: the files, every FILES.BBS, the compiled lists (by
  // keltool's compiler) and AREA.DAT with records of reclen bytes. May be
  // called again after more areas or files were added. False, with a test
  // failure, when something could not be made.
  bool Build(uint16_t reclen = 1120);

  // Replaces the compiled pair of area i with hand-made records.
  // lengthByte goes into byte 13 of every record: 64 or 68 make the BBS's
  // own layouts (68 the Linux port's), anything else an older tool's.
  void WriteCompiledList(size_t i, const std::vector<HandMadeRecord>& records, uint8_t lengthByte = 0) const;

  int records() const { return static_cast<int>(areas_.size()); }
  int fileAreas() const;  // records with a download path
  // The console preamble of a run over this BBS.
  std::string Preamble(RunMode mode, std::string_view beforeMode = "") const;

  // The real kelto run in the directory, with this BBS's time zone.
  RunResult Run(const std::vector<std::string>& args = {}) const;

  // Appends a message to the area at the path (relative to dir), made when
  // missing; its number, 0 with a test failure when that failed.
  uint32_t Post(const std::string& area, AreaType type, const MessageHeader& header,
                std::string_view control, std::string_view text) const;
  // Every message of the area, in number order; nothing when the area
  // cannot be opened.
  std::optional<std::vector<StoredMessage>> Messages(const std::string& area, AreaType type) const;

 private:
  void WriteFiles(BbsArea& area);
  bool CompileArea(const BbsArea& area) const;

  std::string tz_;
  std::vector<BbsArea> areas_;
  std::vector<size_t> written_;  // files of each area already on disk
};

// The small file base most finder tests search: area UTIL with UTIL.ZIP
// (1,234 bytes, "Disk tools").
BbsArea UtilArea();

// text with every "\n" as CR LF, as the BBS's text files are.
std::string WithCrLf(std::string_view text);

// A request to "AllFix" for subject from 2:280/5 to 2:280/100, written a
// minute ago.
inline MessageHeader RequestHeader(const std::string& from, const std::string& subject) {
  MessageHeader h;
  h.from = from;
  h.to = "AllFix";
  h.subject = subject;
  h.orig = {2, 280, 5, 0};
  h.dest = {2, 280, 100, 0};
  h.written = TimeToDos(Now() - 60);
  return h;
}

// The same as posted in an echo area: to no node (0:0/0.0).
inline MessageHeader EchoRequestHeader(const std::string& from, const std::string& subject) {
  MessageHeader h = RequestHeader(from, subject);
  h.dest = {};
  return h;
}

}  // namespace kelto::test
