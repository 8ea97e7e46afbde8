/*
 * Turns search results and new-file lists into finished message texts, and loads the operator's
 * header lines that go on top of them. Free functions format the pieces in CP437 with "\r" line
 * ends; MessageBuilder converts each piece to the message's character set and passes it to its
 * PartSplitter, which calls back with each part's text so that the closing and origin lines can be
 * added. The compose functions feed the same pieces twice, first to a builder without a writer
 * that only measures, then to one that writes. A builder expects the URL template before the
 * areas, each area before its files, and Finish last.
 */
#include "compose/message.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/cp437.h"
#include "common/download_url.h"
#include "common/dospath.h"
#include "common/linecut.h"
#include "common/version.h"

namespace kelto {
namespace {

constexpr size_t kWrapColumn = 77;
// The sum of the columns AppendFirstFileLine writes: 13 for the name, a blank, 8 for the size, a
// blank. A change to one of them needs a change here, or wrapped lines no longer start under the
// description.
constexpr size_t kIndentWidth = 23;  // the name and size columns with their blanks
constexpr size_t kQueryWidth = 255;
constexpr std::string_view kRule =
    "------------------------------------------------------------------------------\r";

__attribute__((format(printf, 1, 2))) std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The measuring call uses up ap, so the writing call needs a copy of its own, taken before that.
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // n does not count the NUL. The second call gets size() + 1 because vsnprintf writes one, and it
  // lands on the string's own terminator. A negative n, a formatting error, gives an empty string.
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

// The text right-aligned in a field of width blanks, as printf pads it.
void AppendRightAligned(std::string* out, std::string_view text, size_t width) {
  if (text.size() < width) out->append(width - text.size(), ' ');
  out->append(text);
}

// Appends "%-13s %8ld %s\r" of the file's name, size and description, put
// together without printf, which would cost more than the rest of a large
// announcement's layout.
void AppendFirstFileLine(std::string* out, std::string_view name, std::string_view description, int64_t size) {
  // The longest int64_t, "-9223372036854775808", takes 20 characters. to_chars writes no NUL, so
  // the end pointer is what gives the length.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  out->append(name);
  // A longer name or size is not cut, it pushes the rest of the line to the right. "FOO.ZIP" with
  // 1234 bytes gets 6 blanks, the separating blank, 4 more blanks and "1234", so its description
  // starts after 23 characters.
  if (name.size() < 13) out->append(13 - name.size(), ' ');
  *out += ' ';
  AppendRightAligned(out, std::string_view(digits, static_cast<size_t>(end - digits)), 8);
  out->append(1, ' ').append(description).append(1, '\r');
}

// Appends one file line, wrapped at column 77 with its further lines
// indented by 23 blanks. A line of 78 characters with no blank to cut at is
// cut on its own "\r": its visible text fits already, so it goes out as it
// stands. The wrapping is done in place: it runs for every file of an
// announcement.
void AppendFileLines(std::string* out, std::string_view name, std::string_view description, int64_t size) {
  static constexpr std::string_view kBreak = "\r                       ";
  static_assert(kBreak.size() == 1 + kIndentWidth);
  size_t lineStart = out->size();
  AppendFirstFileLine(out, name, description, size);
  // The length counted includes the closing "\r", and from the second round on also the 23 blanks
  // of the indent, which leaves 54 characters for the text of a further line.
  while (out->size() - lineStart > kWrapColumn) {
    const LineCut cut = SplitAtBlank(std::string_view(*out).substr(lineStart), kWrapColumn);
    if (cut.rest.empty()) break;
    // The position is taken as an offset into the whole buffer, since cut holds views into *out
    // that the insert below may invalidate.
    const size_t at = lineStart + cut.kept.size();
    out->insert(at, kBreak);
    // Steps over the "\r" of the break only, so that the indent is measured as part of the new
    // line.
    lineStart = at + 1;
  }
}

std::string AreaHeading(const ResultArea& area) {
  return Format("\rArea %s : %s\r", area.name.c_str(), area.description.c_str()).append(kRule);
}

std::string OriginText(const OriginLine& o) {
  const NetAddress& a = o.address;
  const std::string tear = TearName();
  if (a.point == 0) {
    return Format("--- %s\r * Origin: %s (%d:%d/%d)\r", tear.c_str(), o.origin.c_str(), a.zone, a.net, a.node);
  }
  return Format("--- %s\r * Origin: %s (%d:%d/%d.%d)\r", tear.c_str(), o.origin.c_str(), a.zone, a.net, a.node,
                a.point);
}

// Lays the pieces out twice: once to learn the parts and whether the text
// fits in one message, then to write them.
template <typename Feed>
std::vector<std::string> ComposeParts(Charset charset, const OriginLine& origin, const std::string& closing,
                                      Feed feed, const ReplyLayout& layout = {}, uint64_t* length = nullptr) {
  // The limit counts the NUL and layout.part does not, hence the 1 added. feed is called once for
  // each builder and must give the same pieces both times, or the decision made from the first
  // pass does not match the text written in the second.
  MessageBuilder count(charset, origin, closing, closing.size(), false, nullptr, layout.part + 1);
  feed(count);
  (void)count.Finish();
  const uint64_t total = count.length() + count.tailLength();
  if (length) *length = total;
  // The whole and part limits are independent. With kFileFindLayout a reply of 9000 bytes stays
  // one message although a part may hold only 8192, while one of 10241 bytes is split into parts
  // of at most 8192.
  const bool whole = total <= layout.whole;
  std::vector<std::string> parts;
  MessageBuilder write(
      charset, origin, closing, closing.size(), whole,
      [&](std::string_view text, size_t) {
        parts.emplace_back(text);
        return true;
      },
      layout.part + 1);
  feed(write);
  (void)write.Finish();
  return parts;
}

// The header file's lines: "\n" ends a line, a "\r" just before it is
// dropped, NUL bytes are dropped.
HeaderLines SplitHeaderText(std::string_view content) {
  // "a\r\n\nb" gives "a\r", "\r" and "b\r": an empty line in the middle is kept. Only one "\r" is
  // dropped before a line feed, and one elsewhere in a line stays.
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
  // After a final line feed the buffer is empty, so a file that ends properly gets no extra blank
  // line.
  if (!line.empty()) finish();
  return lines;
}

}  // namespace

std::string TearName() { return std::string("KeltFind ") + kVersion; }
std::string PidControlLine() { return "\x01PID: " + TearName(); }
std::string FinderName() { return std::string("Keltora File Finder ") + kVersion; }

std::string PartSubject(std::string_view subject, size_t number, size_t count) {
  // The subject may come from a fixed field, so whatever follows its first NUL is left out before
  // anything is appended.
  subject = subject.substr(0, subject.find('\0'));
  if (count <= 1) return std::string(subject);
  std::string suffix = " (" + std::to_string(number) + "/" + std::to_string(count) + ")";
  // For part 2 of 3 the suffix " (2/3)" takes 6 bytes, so the subject keeps at most kSubjectWidth
  // - 6. A suffix as wide as the field leaves it none, and the last substr then cuts the suffix
  // itself.
  size_t keep = suffix.size() < kSubjectWidth ? kSubjectWidth - suffix.size() : 0;
  return std::string(subject.substr(0, keep)).append(suffix).substr(0, kSubjectWidth);
}

// The initializers depend on the order in which the class declares its members: splitter_ comes
// after closing_, origin_ and writer_, whose values set its room and its sink. A part's room is
// the limit less the NUL, the origin lines and the larger of the reserve and the converted
// closing, because UTF-8 can make the closing longer than its CP437 form. The limit must exceed
// the sum of these, as the subtraction is unsigned.
MessageBuilder::MessageBuilder(Charset charset, const OriginLine& origin, std::string_view closing,
                               size_t closingReserve, bool whole, PartWriter writer, size_t limit)
    : charset_(charset),
      closing_(Convert(closing)),
      origin_(Convert(OriginText(origin))),
      writer_(std::move(writer)),
      splitter_(whole ? PartSplitter::kWholeText
                      : limit - 1 - origin_.size() -
                            (closingReserve > closing_.size() ? closingReserve : closing_.size()),
                charset == Charset::kUtf8, SinkFor(writer_)) {}

// Without a writer the layout only counts the parts: the splitter gets no
// sink then, and keeps no part text.
PartSplitter::Sink MessageBuilder::SinkFor(const PartWriter& writer) {
  if (!writer) return nullptr;
  // The sink holds this, so a builder must stay where it was constructed: a copied or moved one
  // would still call into the old object. The parameter is only tested; the call goes to the
  // member writer_.
  return [this](std::string_view text, bool last) {
    std::string part(text);
    if (last) part += closing_;
    part += origin_;
    return writer_(part, splitter_.parts());
  };
}

std::string MessageBuilder::Convert(std::string_view cp437) const {
  return charset_ == Charset::kUtf8 ? Cp437ToUtf8(cp437) : std::string(cp437);
}

void MessageBuilder::Head(const HeaderLines& header, std::string_view intro, size_t introReserve) {
  // Each piece is converted before it reaches the splitter, so the sizes counted there are bytes
  // of the final character set.
  for (const std::string& line : header) splitter_.Head(Convert(line));
  splitter_.Head(Convert(intro), introReserve);
}

void MessageBuilder::DownloadUrls(std::string_view tmpl) {
  url_.assign(tmpl);
  urlPerFile_ = UrlNamesFiles(tmpl);
}

void MessageBuilder::Area(const ResultArea& area) {
  std::string heading = AreaHeading(area);
  // An area gets a URL line of its own only when the template names no files; otherwise File
  // writes one for each file.
  if (!url_.empty() && !urlPerFile_) heading.append("Download: ").append(DownloadUrl(url_, area.name)).append("\r");
  // File builds its URLs with this name, so an area has to be given before its files.
  areaName_ = area.name;
  splitter_.Area(Convert(heading));
}

void MessageBuilder::File(const ResultFile& file) { File(file.name, file.description, file.size); }

// Runs for every file of an announcement: the lines are put together in a
// buffer kept from file to file.
void MessageBuilder::File(std::string_view name, std::string_view description, int64_t size) {
  lines_.clear();
  AppendFileLines(&lines_, name, description, size);
  if (urlPerFile_) {
    // Added after the wrapping, so a long URL is never broken. It goes into the same entry as the
    // file's lines, which keeps the two together when the splitter cuts between entries.
    lines_.append(kIndentWidth, ' ').append(DownloadUrl(url_, areaName_, name)).append("\r");
  }
  if (charset_ == Charset::kUtf8) {
    splitter_.Entry(Cp437ToUtf8(lines_));
  } else {
    splitter_.Entry(lines_);
  }
}

void MessageBuilder::AreaTotal(int64_t totalsize) {
  splitter_.AreaEnd(std::string(kRule) +
                    Format("Total size of new files in this area : %lld\r", static_cast<long long>(totalsize)));
}

bool MessageBuilder::Finish() { return splitter_.Finish(); }

// The 1 is the NUL: pieces and tail of 16383 bytes together fit, 16384 do not.
bool FitsOneMessage(uint64_t length, size_t tail) { return length + tail + 1 <= kMessageTextLimit; }

std::string ReplyIntro(std::string_view query, int16_t files) {
  query = query.substr(0, query.find('\0')).substr(0, kQueryWidth);
  // The query is a view that need not end in a NUL, so its length goes along as the precision.
  return Format("Your request, '%.*s' matches the following %d files/descriptions in our filebase.\r\r",
                static_cast<int>(query.size()), query.data(), files);
}

std::string ReplyClosing(bool stopped, int16_t files, std::string_view freqaddress) {
  std::string closing;
  if (stopped) {
    closing = Format("\r\rThe search was stopped after %d files, there are probably more available.\r", files);
  }
  if (!freqaddress.empty()) {
    closing += Format("\rFile request (FREQ) from %.*s\r", static_cast<int>(freqaddress.size()), freqaddress.data());
  }
  return closing.append("\rThank you for using the Keltora File Finder.\r\r");
}

std::string AnnouncementIntro(int32_t files) {
  return Format("The following %ld new files where found on the BBS : \r", static_cast<long>(files));
}

std::string AnnouncementClosing(int64_t totalsize) {
  return Format("\r\rTotal size of all new files : %lld bytes.\r\rThis newfiles report was created "
                "with :\r\rThe Keltora File Finder. (The only NewFileAnnouncer where you can\r"
                "configure the minimum number of files for an announcement!)\r\r",
                static_cast<long long>(totalsize));
}

// INT64_MIN has the longest decimal form, 20 characters with its sign, so no total gives a longer
// closing.
size_t LongestAnnouncementClosing() { return AnnouncementClosing(INT64_MIN).size(); }

std::vector<std::string> ComposeReply(const ReplyText& reply, Charset charset, const ReplyLayout& layout,
                                      uint64_t* length) {
  return ComposeParts(
      charset, reply.origin, ReplyClosing(reply.stopped, reply.files, reply.freqaddress),
      [&](MessageBuilder& b) {
        b.DownloadUrls(reply.downloadurl);
        b.Head(reply.header, ReplyIntro(reply.query, reply.files), 0);
        for (const ResultArea& area : reply.areas) {
          // The heading is written even for an area without files.
          b.Area(area);
          for (const ResultFile& file : area.files) b.File(file);
        }
      },
      layout, length);
}

std::string ComposeTooManyNote(const ReplyText& reply, bool netmailByPercent, std::string_view netmailTo,
                               Charset charset) {
  std::string_view query = reply.query;
  query = query.substr(0, query.find('\0')).substr(0, kQueryWidth);
  std::string text;
  for (const std::string& line : reply.header) text += line;
  // The note is put together directly, without a MessageBuilder, so no part limit applies to it.
  // All of it is CP437 until the return converts it in one go.
  text += Format("Your request, '%.*s' matches %d files/descriptions in our filebase: too many to list here,\r"
                 "so the query was probably too ambiguous. Please ask again with longer or more\r"
                 "precise search words.\r",
                 static_cast<int>(query.size()), query.data(), reply.files);
  if (netmailByPercent) {
    // This literal is appended as it stands and does not pass through Format, so its "%" signs are
    // not doubled.
    text += "\rTo get the whole list by netmail, begin the subject of your request with % and\r"
            "a blank, as in '% /fsc /fts'.\r";
  }
  if (!netmailTo.empty()) {
    text += Format("\rOr send your request as a netmail to AllFix at %.*s, with the search words\r"
                   "as its subject: the answer comes back by netmail.\r",
                   static_cast<int>(netmailTo.size()), netmailTo.data());
  }
  text += ReplyClosing(false, reply.files);
  text += OriginText(reply.origin);
  return charset == Charset::kUtf8 ? Cp437ToUtf8(text) : text;
}

std::string AddressText(const NetAddress& a) {
  if (a.point == 0) return Format("%d:%d/%d", a.zone, a.net, a.node);
  return Format("%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
}

HeaderLines CutHeaderForEcho(HeaderLines header, const NetAddress& address) {
  // A header of 14 lines or fewer comes back unchanged; one of 20 comes back as 15, its first 14
  // and the line that points to the netmail.
  if (header.size() <= kEchoHeaderLines) return header;
  header.resize(kEchoHeaderLines);
  header.push_back("The whole ABOUT comes by netmail: send %ABOUT to AllFix at " + AddressText(address) + ".\r");
  return header;
}

void BeginAnnouncement(MessageBuilder& b, const HeaderLines& header, int32_t files, std::string_view downloadurl) {
  b.DownloadUrls(downloadurl);
  // INT32_MIN gives the longest intro, its count taking 11 characters, so the layout is the same
  // whatever the final count turns out to be.
  b.Head(header, AnnouncementIntro(files), AnnouncementIntro(INT32_MIN).size());
}

void AnnounceArea(MessageBuilder& b, const ResultArea& area) {
  b.Area(area);
  for (const ResultFile& file : area.files) b.File(file);
  b.AreaTotal(area.totalsize);
}

std::vector<std::string> ComposeAnnouncement(const AnnouncementText& a, Charset charset) {
  const std::string closing = AnnouncementClosing(a.totalsize);
  auto feed = [&](MessageBuilder& b) {
    BeginAnnouncement(b, a.header, a.files, a.downloadurl);
    for (const ResultArea& area : a.areas) AnnounceArea(b, area);
  };
  // The longest closing is reserved although the total is known here, so that the parts break
  // where they do for an announcer that learns the total only at the end.
  MessageBuilder count(charset, a.origin, closing, LongestAnnouncementClosing(), false, nullptr);
  feed(count);
  std::vector<std::string> parts;
  MessageBuilder write(charset, a.origin, closing, LongestAnnouncementClosing(),
                       FitsOneMessage(count.length(), count.tailLength()), [&](std::string_view text, size_t) {
                         parts.emplace_back(text);
                         return true;
                       });
  feed(write);
  (void)write.Finish();
  return parts;
}

HeaderFile LoadHeaderFile(const Config& config, FileSystem& fs) {
  HeaderFile h;
  // With no header file set, unreadable stays false and ReportHeaderFile says nothing.
  if (config.headerfile.empty()) return h;
  // Only a regular file serves: a directory would give no line, and a FIFO
  // could hold the run. Its size is bounded, as every message carries it.
  SmallFile file = ReadSmallFile(fs, ResolveDosPath(fs, config.headerfile), kMaxCopiedText);
  if (!file.failure.ok()) {
    h.unreadable = true;
    // The path is given as the operator configured it, not as resolved. Without a reason from the
    // read, problem stays empty and unreadable alone marks the failure.
    if (!file.failure.reason().empty()) h.problem = config.headerfile + " " + file.failure.reason();
    return h;
  }
  // Converted before the split, so that the lines are CP437 like the other pieces and
  // MessageBuilder can convert them to the message's character set.
  if (config.filesbbscharset == Charset::kUtf8) file.content = Utf8TextToCp437(file.content);
  h.lines = SplitHeaderText(file.content);
  return h;
}

void ReportHeaderFile(const HeaderFile& header, Reporter& reporter) {
  if (!header.unreadable) return;
  reporter.Say(LineKind::kWarning, "■ Error opening headerfile\n");
  reporter.WriteLog('!', "Error opening headerfile");
  reporter.Cause("", Status::Failed(header.problem));
}

HeaderLines ReadHeaderLines(const Config& config, FileSystem& fs, Reporter& reporter) {
  HeaderFile header = LoadHeaderFile(config, fs);
  ReportHeaderFile(header, reporter);
  return std::move(header.lines);
}

}  // namespace kelto
