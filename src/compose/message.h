// The texts of the messages Kelto writes: the reply to a file-find request
// and the new-files announcement. Each is made from a plain description of
// what to say. Lines end in a bare carriage return; the texts are CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/reporter.h"
#include "compose/results.h"
#include "config/config.h"
#include "msgbase/area_type.h"

namespace kelto {

// A message text stays below this many bytes (it once had to fit, with a
// NUL, into a buffer of this size): a piece that would pass it is dropped
// whole, and later shorter pieces still go in.
constexpr size_t kMessageTextLimit = 16384;

// "KeltFind " and the version: the program as the tear line names it.
std::string TearName();
// The single control line of every message Kelto writes, without line end:
// byte 0x01, "PID: " and the tear line's name.
std::string PidControlLine();
// "Keltora File Finder " and the version: the sender of every reply.
std::string FinderName();

// The tear line and origin line at the end of every message.
struct OriginLine {
  std::string origin;  // the `origin` setting; may be empty
  NetAddress address;  // of the find area or new-files area
};

// The operator's header file, placed at the top of every message.
using HeaderLines = std::vector<std::string>;  // each ends in "\r"

struct ReplyText {
  HeaderLines header;
  std::string query;  // the request's subject
  int16_t files = 0;  // the number of files reported
  bool stopped = false;  // the search stopped at maxfinds: say there may be more
  Results areas;
  OriginLine origin;
};

struct AnnouncementText {
  HeaderLines header;
  int16_t files = 0;       // the number of new files
  int32_t totalsize = 0;   // of all new files
  Results areas;
  OriginLine origin;
};

std::string ComposeReply(const ReplyText& reply);
std::string ComposeAnnouncement(const AnnouncementText& announcement);

// The lines of config.headerfile (none when it is not set), read anew for
// each message. A file that cannot be read is reported (console and log)
// and the message goes without it. DOS text: a CR before the line feed is
// dropped, NUL bytes are dropped, and a last line without line end gets one.
HeaderLines ReadHeaderLines(const Config& config, FileSystem& fs, Reporter& reporter);

}  // namespace kelto
