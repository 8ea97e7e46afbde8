// The texts of the messages Kelto writes: the reply to a file-find request
// and the new-files announcement. Each is made from a plain description of
// what to say. Lines end in a bare carriage return; the texts are CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437_text.h"
#include "common/file.h"
#include "common/reporter.h"
#include "compose/parts.h"
#include "compose/results.h"
#include "config/config.h"
#include "msgbase/area_type.h"
#include "msgbase/message_area.h"

namespace kelto {

// A message text stays below this many bytes: with its NUL it fits in the
// 16384-byte buffer readers and tossers have for it.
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
  std::string downloadurl;  // the `downloadurl` template; empty: none
  std::string freqaddress;  // where files may be file-requested; empty: no line
};

struct AnnouncementText {
  HeaderLines header;
  int32_t files = 0;       // the number of new files
  int64_t totalsize = 0;   // of all new files
  Results areas;
  OriginLine origin;
  std::string downloadurl;  // the `downloadurl` template; empty: none
};

// The longest subject a message header holds (its field less the NUL).
constexpr size_t kSubjectWidth = kMsgSubjectField - 1;

// The subject of part `number` of `count`: " (n/m)" appended, the subject
// cut so that both fit the field. A message of one part keeps its subject.
std::string PartSubject(std::string_view subject, size_t number, size_t count);

// One message text laid out over as many parts as it needs, each within
// kMessageTextLimit bytes with its NUL. A text that fits in one message is
// the one text it has always been; a longer one is cut between file entries
// (see PartSplitter), every part ends with the tear and origin lines, and
// the closing text goes into the last part. The pieces are given in CP437
// and written in `charset`, which the limit counts the bytes of.
class MessageBuilder {
 public:
  // Takes each finished part's text and its number (from 1); false stops
  // the writing: no later part is given.
  using PartWriter = std::function<bool(std::string_view text, size_t number)>;

  // `closing` is the text before the origin lines in the last part;
  // `closingReserve` is the room every part of a split text keeps for it
  // (its longest form, when the numbers in it are not known yet). With
  // `whole` the text goes out as one part whatever its size.
  // `limit` bounds every part as kMessageTextLimit does: its text with the
  // NUL.
  MessageBuilder(Charset charset, const OriginLine& origin, std::string_view closing, size_t closingReserve,
                 bool whole, PartWriter writer, size_t limit = kMessageTextLimit);

  // The header file's lines and the intro line; the intro is laid out by
  // the length of `introReserve` bytes when that is more (a count not known
  // yet).
  void Head(const HeaderLines& header, std::string_view intro, size_t introReserve);
  // A `downloadurl` template: each area's heading gets a line with its URL,
  // or, when the template names files, each file a line with its own.
  void DownloadUrls(std::string_view tmpl);
  void Area(const ResultArea& area);
  void File(const ResultFile& file);
  // The same from texts cut as a ResultFile's are (CutFileTexts).
  void File(std::string_view name, std::string_view description, int64_t size);
  // An announcement's line of the area's total size.
  void AreaTotal(int64_t totalsize);
  // Writes the last part; false when a part could not be written.
  bool Finish();

  size_t parts() const { return splitter_.parts(); }
  // Bytes of the pieces given so far, as one text.
  uint64_t length() const { return splitter_.length(); }
  // Bytes of the closing and origin lines, in the message's charset.
  size_t tailLength() const { return closing_.size() + origin_.size(); }

 private:
  std::string Convert(std::string_view cp437) const;

  PartSplitter::Sink SinkFor(const PartWriter& writer);

  Charset charset_;
  std::string closing_;
  std::string origin_;
  PartWriter writer_;
  PartSplitter splitter_;
  std::string lines_;  // the current file's lines
  std::string url_;    // the `downloadurl` template; empty: none
  bool urlPerFile_ = false;
  std::string areaName_;  // of the area being laid out, for its files' URLs
};

// Whether a text of `length` bytes of pieces and `tail` bytes of closing
// and origin lines fits in one message.
bool FitsOneMessage(uint64_t length, size_t tail);

// The pieces of the texts, in CP437.
std::string ReplyIntro(std::string_view query, int16_t files);
std::string ReplyClosing(bool stopped, int16_t files, std::string_view freqaddress = {});
std::string AnnouncementIntro(int32_t files);
std::string AnnouncementClosing(int64_t totalsize);

// The longest closing any total gives, for room kept before the total is
// known.
size_t LongestAnnouncementClosing();

// How a reply is laid out over messages, in bytes of text: a reply of at
// most `whole` bytes is one message, a longer one goes out in parts of at
// most `part` bytes each.
struct ReplyLayout {
  size_t whole = kMessageTextLimit - 1;
  size_t part = kMessageTextLimit - 1;
};
// FILEFIND echoes' rules: a list over 10 KiB in parts of at most 8 KiB.
constexpr ReplyLayout kFileFindLayout{10240, 8192};
// A list longer than this is not posted in an echo under those rules.
constexpr uint64_t kFileFindLongestList = 32768;

// The parts of a reply, each a whole message text. `length`, when given,
// gets the bytes the reply would have as one message.
std::vector<std::string> ComposeReply(const ReplyText& reply, Charset charset = Charset::kCp437,
                                      const ReplyLayout& layout = {}, uint64_t* length = nullptr);

// In place of a list too long for an echo: the reply's header and a note
// that the query was probably too ambiguous, with how to ask by netmail
// (`netmailByPercent`: a "%" before the request in the echo works;
// `netmailTo`, when not empty: the address a netmail request may go to).
std::string ComposeTooManyNote(const ReplyText& reply, bool netmailByPercent, std::string_view netmailTo,
                               Charset charset = Charset::kCp437);

// The most header lines an echo reply carries under FILEFIND echoes' rules.
constexpr size_t kEchoHeaderLines = 14;
// A header of more lines cut after the 14th, with a line that tells where
// the whole text comes from: a netmail with "%ABOUT" to `address`.
HeaderLines CutHeaderForEcho(HeaderLines header, const NetAddress& address);

// An address as the origin line writes it: "2:280/100", "2:280/100.7".
std::string AddressText(const NetAddress& address);
// An announcement as the announcer lays it out: the download URLs and the
// head (its intro laid out by the longest count, known only at the end),
// then each area with its files and its total.
void BeginAnnouncement(MessageBuilder& b, const HeaderLines& header, int32_t files, std::string_view downloadurl);
void AnnounceArea(MessageBuilder& b, const ResultArea& area);

// The parts of an announcement whose files are all at hand, laid out as
// the announcer lays them out.
std::vector<std::string> ComposeAnnouncement(const AnnouncementText& announcement,
                                             Charset charset = Charset::kCp437);

// The lines of config.headerfile (none when it is not set), read anew for
// each message. A file that cannot be read, is no regular file or holds
// more than kMaxCopiedText bytes is reported (console and log) and the
// message goes without it. DOS text: a CR before the line feed is
// dropped, NUL bytes are dropped, and a last line without line end gets one.
// Under `filesbbscharset utf-8` the file is read as UTF-8 and converted to
// CP437.
HeaderLines ReadHeaderLines(const Config& config, FileSystem& fs, Reporter& reporter);

// The same in two steps, for a run that reads the file before it knows
// whether it will write a message, and reports a failure only when it does.
struct HeaderFile {
  HeaderLines lines;
  bool unreadable = false;
  std::string problem;  // for the log: why, where more is known than "cannot be opened"
};
HeaderFile LoadHeaderFile(const Config& config, FileSystem& fs);
void ReportHeaderFile(const HeaderFile& header, Reporter& reporter);

}  // namespace kelto
