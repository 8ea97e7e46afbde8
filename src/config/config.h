// The configuration as a value: what Kelto.Ctl says, parsed once by the
// driver and handed down. Field names are the control-file keywords that set
// them. Texts are cut at parse time to the widths the program has always
// used (the width - 1 characters noted beside each), so every cut stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437_text.h"
#include "common/version.h"
#include "common/dospath.h"
#include "msgbase/area_type.h"

namespace kelto {

// A named area-pattern list (a `group` line).
struct AreaGroup {
  std::string name;          // 9 characters
  std::string areapatterns;  // comma-separated, "!" negates
};

// Where a reply goes.
enum class ReplyMode : uint8_t { kInArea = 1, kNetmail = 2, kToReplyArea = 3 };

// A message area watched for file-find requests (a `findarea` block).
struct FindArea {
  std::string name;      // 47
  std::string basename;  // 79
  uint8_t msgtype = kTypeMsg | kTypeEcho;
  NetAddress address;
  std::string replyarea;  // 79
  uint8_t replyatype = 0;
  ReplyMode replymode = ReplyMode::kInArea;
  std::optional<std::string> areapatterns;  // none: every file area
  std::string group;  // the name of the group that set areapatterns, as the line gave it
  // The block's own limits, where it sets them; else the top level's.
  std::optional<int16_t> minsubs;
  std::optional<int16_t> minwild;
  std::optional<int16_t> maxfinds;
  std::optional<int16_t> maxrequestage;
  std::vector<std::string> skipwords;  // beside the top level's
  std::string downloadurl;             // 255; empty: the top level's
  std::string echotag;                 // 79; the tag of the echo area replies go into; empty: the name
};

// A message area that receives new-files announcements (a `newfilesarea` block).
struct NewFilesArea {
  std::string basename;  // 79
  uint8_t msgtype = kTypeMsg | kTypeEcho;
  NetAddress address;
  int16_t minfiles = 1;
  int32_t timestamp = 0;
  std::optional<std::string> areapatterns;  // none: every file area
  std::string group;  // the name of the group that set areapatterns, as the line gave it
  std::string downloadurl;  // 255; empty: the top level's
  std::string echotag;      // 79; empty: the area path's last name
};

constexpr int kMaxSkipNames = 10;

struct Config {
  std::string areafile = "AREA.DAT";  // 79
  std::string headerfile;             // 79
  int16_t maxseclevel = 0;
  int16_t maxfinds = 50;
  int16_t minwild = 2;
  int16_t minsubs = 2;
  std::string netmail;  // 79
  uint8_t netmailtype = 0;
  std::vector<AreaGroup> groups;  // in the order of the control file
  // Both area lists hold their blocks in the order the run walks them: the
  // reverse of their order in the control file.
  std::vector<FindArea> findareas;
  std::string origin;  // 49
  int16_t maxrequestage = 0;
  int16_t defaultage = 0;
  std::vector<NewFilesArea> newfilesareas;
  std::string newfilefrom = std::string("Keltora File Finder ") + kVersion;  // 35
  std::string newfileto = "All";                                          // 35
  std::string newfilesubject = "New Files Found";                         // 35
  std::vector<std::string> skipnames;  // up to kMaxSkipNames, 13 each
  int16_t newfilelistage = 30;
  std::string filelistheader;  // 79
  std::string htmllisting;     // 79; the /ALL mode's HTML page, none when empty
  bool killsent = false;
  bool replaceextension = false;
  bool searchcontinuations = false;  // FILES.BBS continuation lines are part of the description
  bool skiplocal = false;
  bool dontallowfuture = false;
  bool replywithquery = false;
  DriveMap drives;  // `drive` lines; the last line for a drive wins
  // `busyfile` lines, in file order: the flag files of the tossers that
  // share the message areas. Kept whole: a cut path would name another file.
  std::vector<std::string> busyfiles;
  // `echotosslog`: the tosser's export list, where each echo area a run
  // wrote into gets its tag appended; none when empty.
  std::string echotosslog;  // 79
  // `flock` lines, in file order: files (or directories) each run holds an
  // exclusive flock(2) on while it works in message areas, as an event
  // script does with flock(1) around the tosser. Kept whole.
  std::vector<std::string> flocks;
  bool msgid = false;  // MSGID lines (and REPLY lines in replies)
  bool chrs = false;   // CHRS lines naming messagecharset
  Charset filesbbscharset = Charset::kCp437;  // of FILES.BBS and the header files
  Charset messagecharset = Charset::kCp437;   // of the message texts written
  Charset consolecharset = Charset::kCp437;   // of the console (UTF-8: everywhere, as --utf8)
  bool searchaccents = false;  // search words may hold letters above 127 (always so with UTF-8 lists)
  // The rules of FILEFIND echoes: netmail replies asked for with "%" or
  // "!", least term lengths of 3, a request age of at most 365 days, MSGID
  // lines, a header of 14 lines in echo replies, long lists in 8 KiB parts.
  bool filefindrules = false;
  std::vector<std::string> skipwords;  // terms dropped from every request
  bool answerfilefind = false;         // messages to FileFind are requests too
  bool netmailrequests = false;        // requests and commands sent by netmail are answered
  std::string helpfile;                // 79; the text of the %HELP netmail command
  std::string downloadurl;             // 255; "{area}" and maybe "{name}": where files are fetched
  std::string freqaddress;             // 35; the address files are file-requested from
};

}  // namespace kelto
