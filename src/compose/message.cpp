#include "compose/message.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/dospath.h"
#include "common/linecut.h"
#include "common/version.h"

namespace kelto {
namespace {

constexpr size_t kWrapColumn = 77;
constexpr size_t kIndentWidth = 23;  // the name and size columns with their blanks
constexpr size_t kQueryWidth = 255;
constexpr std::string_view kRule =
    "------------------------------------------------------------------------------\r";

// A message text under construction: pieces that would take it to the
// limit are dropped whole.
class MessageText {
 public:
  void Add(std::string_view piece) {
    if (text_.size() + piece.size() + 1 > kMessageTextLimit) return;
    text_.append(piece);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

__attribute__((format(printf, 1, 2))) std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

void AddHeader(MessageText& text, const HeaderLines& header) {
  for (const std::string& line : header) text.Add(line);
}

// One file line, wrapped at column 77 with its further lines indented by 23
// blanks. A line of 78 characters with no blank to cut at is cut on its own
// "\r": its visible text fits already, so it goes out as it stands.
void AddFileLine(MessageText& text, const ResultFile& file) {
  std::string line = Format("%-13s %8ld %s\r", file.name.c_str(), static_cast<long>(file.size),
                            file.description.c_str());
  while (line.size() > kWrapColumn) {
    LineCut cut = SplitAtBlank(line, kWrapColumn);
    if (cut.rest.empty()) break;
    text.Add(std::string(cut.kept) + '\r');
    line = std::string(kIndentWidth, ' ').append(cut.rest);
  }
  text.Add(line);
}

// Each area's heading, rule and file lines; announcements close each area
// with its total.
void AddAreas(MessageText& text, const Results& areas, bool withTotals) {
  for (const ResultArea& area : areas) {
    text.Add(Format("\rArea %s : %s\r", area.name.c_str(), area.description.c_str()));
    text.Add(kRule);
    for (const ResultFile& file : area.files) AddFileLine(text, file);
    if (withTotals) {
      text.Add(std::string(kRule) +
               Format("Total size of new files in this area : %ld\r", static_cast<long>(area.totalsize)));
    }
  }
}

void AddOrigin(MessageText& text, const OriginLine& o) {
  const NetAddress& a = o.address;
  const std::string tear = TearName();
  if (a.point == 0) {
    text.Add(Format("--- %s\r * Origin: %s (%d:%d/%d)\r", tear.c_str(), o.origin.c_str(), a.zone, a.net,
                    a.node));
  } else {
    text.Add(Format("--- %s\r * Origin: %s (%d:%d/%d.%d)\r", tear.c_str(), o.origin.c_str(), a.zone,
                    a.net, a.node, a.point));
  }
}

// The header file's lines: "\n" ends a line, a "\r" just before it is
// dropped, NUL bytes are dropped.
HeaderLines SplitHeaderText(std::string_view content) {
  HeaderLines lines;
  std::string line;
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line += '\r';
    lines.push_back(std::move(line));
    line.clear();
  };
  for (char c : content) {
    if (c == '\n') {
      finish();
    } else if (c != '\0') {
      line += c;
    }
  }
  if (!line.empty()) finish();
  return lines;
}

}  // namespace

std::string TearName() { return std::string("KeltFind ") + kVersion; }
std::string PidControlLine() { return "\x01PID: " + TearName(); }
std::string FinderName() { return std::string("Keltora File Finder ") + kVersion; }

std::string ComposeReply(const ReplyText& reply) {
  MessageText text;
  AddHeader(text, reply.header);
  std::string_view query = reply.query;
  query = query.substr(0, query.find('\0')).substr(0, kQueryWidth);
  text.Add(Format("Your request, '%.*s' matches the following %d files/descriptions in our filebase.\r\r",
                  static_cast<int>(query.size()), query.data(), reply.files));
  AddAreas(text, reply.areas, false);
  if (reply.stopped) {
    text.Add(Format("\r\rThe search was stopped after %d files, there are probably more available.\r",
                    reply.files));
  }
  text.Add("\rThank you for using the Keltora File Finder.\r\r");
  AddOrigin(text, reply.origin);
  return text.Take();
}

std::string ComposeAnnouncement(const AnnouncementText& announcement) {
  MessageText text;
  AddHeader(text, announcement.header);
  text.Add(Format("The following %d new files where found on the BBS : \r", announcement.files));
  AddAreas(text, announcement.areas, true);
  text.Add(Format("\r\rTotal size of all new files : %ld bytes.\r\rThis newfiles report was created "
                  "with :\r\rThe Keltora File Finder. (The only NewFileAnnouncer where you can\r"
                  "configure the minimum number of files for an announcement!)\r\r",
                  static_cast<long>(announcement.totalsize)));
  AddOrigin(text, announcement.origin);
  return text.Take();
}

HeaderLines ReadHeaderLines(const Config& config, FileSystem& fs, Reporter& reporter) {
  if (config.headerfile.empty()) return {};
  // Only a regular file serves: a directory would give no line, and a FIFO
  // could hold the run.
  std::optional<std::string> content = ReadWholeFile(fs, ResolveDosPath(config.headerfile));
  if (!content) {
    reporter.Say(LineKind::kWarning, "■ Error opening headerfile\n");
    reporter.WriteLog('!', "Error opening headerfile");
    return {};
  }
  return SplitHeaderText(*content);
}

}  // namespace kelto
