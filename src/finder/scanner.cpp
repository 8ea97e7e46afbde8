#include "finder/scanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/dosdate.h"
#include "common/text.h"
#include "compose/kludges.h"
#include "compose/message.h"
#include "compose/netmail_replies.h"
#include "compose/open_area.h"
#include "compose/request_text.h"
#include "compose/requester.h"
#include "compose/written.h"
#include "filebase/filesize_cache.h"
#include "finder/search.h"
#include "msgbase/message_area.h"

namespace kelto {
namespace {

constexpr std::string_view kRequestNames[] = {"AllFix", "KeltFind", "VeduDedi"};
constexpr std::string_view kFileFindName = "FileFind";
constexpr const char* kReplySubject = "Your query's results";
constexpr int64_t kSecondsPerDay = 86400;

// One scan of a find area: what it was handed, the area it reads, and the
// searches of its requests.
struct SeenMessage;

struct Scan {
  const FindArea& area;
  const Config& config;
  const FileAreas& fileAreas;
  FileSystem& fs;
  Reporter& reporter;
  const Clock& clock;
  SerialStore& serials;
  WrittenMessages& written;  // by the whole run: dupe keys, echo areas written into
  MessageArea& base;
  RequestSearches& searches;
  const Preview* preview;  // a dry run: replies shown, nothing written
  FindLimits limits;       // of this find area
  LockRetry lock;          // how long a Squish area's lock is waited for
  // The netmail area's scan: requests sent to this system by netmail,
  // answered by netmail into the same area, each with a reply.
  bool netmail = false;
  // The requests answered and not marked yet: marked a batch at a time,
  // once the batch's replies are on the disk.
  std::vector<SeenMessage*>* unmarked = nullptr;
};

// How many requests a batch holds at most: what a power cut or a kill
// before the marks can cost is a second reply to each.
constexpr size_t kMarkBatch = 64;

constexpr size_t kNoSearch = static_cast<size_t>(-1);

// A message that needs more than its progress line, as the first walk over
// the area found it: one whose header could not be read, or a request.
struct SeenMessage {
  uint32_t id = 0;
  MsgStep failed = MsgStep::kNone;
  MessageHeader header;  // a request's, its texts cut to what can be written
  bool local = false;    // skipped: written on this system
  bool tooOld = false;   // skipped: older than maxrequestage
  size_t search = kNoSearch;
  Status failure = Status::Ok();  // why its header could not be read, as far as the area knows
  // Under FILEFIND echoes' rules: a "%" or "!" before the request asks for a
  // netmail reply; without a netmail area the request is passed over.
  bool netmailAsked = false;
  // A request's, from its whole message: the MSGID (when the run writes
  // REPLY lines), its CHRS character set, and the address a netmail reply
  // goes to (none: passed over).
  std::optional<std::string> msgId;
  std::string charset;
  std::optional<NetAddress> requester;
  NetmailCommand command = NetmailCommand::kNone;  // a netmail's command
};

// With `answerfilefind`, messages to FileFind (the name some echoes' users
// write to) are requests too.
bool IsAddressedToUs(std::string_view to, const Config& config) {
  for (std::string_view name : kRequestNames) {
    if (StartsWithNoCase(to, name)) return true;
  }
  return config.answerfilefind && StartsWithNoCase(to, kFileFindName);
}

// Whether a netmail is for this system: sent to the address of one of its
// find or new-files areas (the zone compared where both have one: *.MSG
// headers hold none). A set-up that names no address takes every netmail
// that was not written here, since those written here go out.
bool IsSentToUs(const Config& config, const MessageHeader& h) {
  auto same = [&](const NetAddress& a) {
    return a.net == h.dest.net && a.node == h.dest.node && a.point == h.dest.point &&
           (a.zone == 0 || h.dest.zone == 0 || a.zone == h.dest.zone);
  };
  bool any = false;
  for (const FindArea& a : config.findareas) {
    if (a.address.net == 0 && a.address.node == 0) continue;
    any = true;
    if (same(a.address)) return true;
  }
  for (const NewFilesArea& a : config.newfilesareas) {
    if (a.address.net == 0 && a.address.node == 0) continue;
    any = true;
    if (same(a.address)) return true;
  }
  return !any && (h.attr & kAttrLocal) == 0;
}

// A request's texts as a header can hold them when written (a field
// filled to its last byte has no room for the NUL): these are the texts the
// request is shown, searched and answered with.
void CutToWritable(MessageHeader& h) {
  auto cut = [](std::string& text, size_t field) {
    if (text.size() > field - 1) text.resize(field - 1);
  };
  cut(h.from, kMsgNameField);
  cut(h.to, kMsgNameField);
  cut(h.subject, kMsgSubjectField);
}

// Older than maxrequestage days. Counted in 64 bits so that a large limit
// or a date far off cannot wrap around.
bool IsTooOld(const Scan& s, const MessageHeader& h, int16_t maxrequestage) {
  int64_t written = DosToTime(h.written.date, h.written.time);
  int64_t age = static_cast<int64_t>(s.clock()) - written;
  return age > static_cast<int64_t>(maxrequestage) * kSecondsPerDay;
}

// Where the reply to a request goes: the area's reply mode, or netmail
// when the request asked for it.
ReplyMode ModeOf(const Scan& s, const SeenMessage& m) {
  if (s.netmail) return ReplyMode::kInArea;  // the netmail area itself
  return m.netmailAsked ? ReplyMode::kNetmail : s.area.replymode;
}

// Under FILEFIND echoes' rules a subject that begins with "%" or "!" asks
// for the reply by netmail; the search words follow the sign.
bool AsksForNetmail(std::string_view subject) {
  const size_t at = subject.find_first_not_of(" \t");
  return at != std::string_view::npos && (subject[at] == '%' || subject[at] == '!');
}

std::string_view SearchWordsOf(std::string_view subject, bool netmailAsked) {
  if (!netmailAsked) return subject;
  return subject.substr(subject.find_first_not_of(" \t") + 1);
}

// Whether the reply goes out as netmail: by its mode, or from the netmail
// area's scan.
bool ByNetmail(const Scan& s, const SeenMessage& m) { return s.netmail || ModeOf(s, m) == ReplyMode::kNetmail; }

// The address a reply comes from: the find area's, or for a request sent
// by netmail the address it was sent to.
NetAddress OurAddress(const Scan& s, const MessageHeader& request) {
  if (!s.netmail || (request.dest.net == 0 && request.dest.node == 0)) return s.area.address;
  NetAddress a = request.dest;
  if (a.zone == 0) a.zone = s.area.address.zone;  // *.MSG headers hold no zone
  return a;
}

MessageHeader ReplyHeader(const Scan& s, const MessageHeader& request, ReplyMode mode,
                          const NetAddress& requester) {
  const bool netmail = mode == ReplyMode::kNetmail || s.netmail;
  MessageHeader h;
  h.from = FinderName();
  h.to = request.from;
  h.subject = s.config.replywithquery ? request.subject : kReplySubject;
  h.attr = kAttrLocal | (netmail && s.config.killsent ? kAttrKillSent : 0);
  h.orig = OurAddress(s, request);
  if (netmail) h.dest = requester;
  h.written = TimeToDos(s.clock());
  return h;
}

// The area a reply goes to: the find area itself, or the netmail or reply
// area opened for this one reply. Null, after its line, when that cannot
// be opened.
struct ReplyTarget {
  std::unique_ptr<MessageArea> own;  // opened for this reply
  MessageArea* area = nullptr;
  std::string path;
  std::string echoTag;  // of an echo area; empty for netmail
};

ReplyTarget OpenReplyTarget(const Scan& s, ReplyMode mode) {
  ReplyTarget t;
  if (mode == ReplyMode::kInArea) {
    t.area = &s.base;
    t.path = s.area.basename;
    if (s.area.msgtype & kTypeEcho) t.echoTag = EchoTag(s.area.echotag, s.area.name, s.area.basename);
    return t;
  }
  const bool netmail = mode == ReplyMode::kNetmail;
  if (netmail && s.config.netmail.empty()) {
    const std::string& name = s.area.name.empty() ? s.area.basename : s.area.name;
    s.reporter.Say(LineKind::kError,
                   "■ Error : Find area %s replies by netmail, but Kelto.Ctl has no netmail line\n",
                   name.c_str());
    s.reporter.WriteLog('!', "No netmail line for the replies of find area %s", name.c_str());
    return t;
  }
  t.path = netmail ? s.config.netmail : s.area.replyarea;
  if (!netmail && (s.area.replyatype & kTypeEcho)) t.echoTag = EchoTag(s.area.echotag, "", s.area.replyarea);
  OpenedArea opened =
      OpenMessageArea(s.fs, t.path, netmail ? s.config.netmailtype : s.area.replyatype, OpenMode::kExisting, s.lock);
  t.own = std::move(opened.area);
  if (!t.own) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgOpenArea in area %s\n", t.path.c_str());
    if (opened.status.refused()) {
      s.reporter.Cause(t.path, opened.status);  // "is not read, as reply.sqd is a symbolic link ..."
    } else if (Unusable(opened.status)) {
      s.reporter.Cause(t.path, Status::Failed("is damaged (" + opened.status.reason() + ")"));
    } else if (LeftForNow(opened.status)) {
      s.reporter.Cause(t.path, opened.status);  // "is locked by another program (...)"
    } else {
      s.reporter.Cause("", opened.status);  // a sentence of its own ("no Squish area msg/netmail")
    }
  }
  t.area = t.own.get();
  return t;
}

// Writes the parts of a reply into the target, one message each, all with
// the same header but for the subject's " (n/m)", and adds their ids to
// *ids. Stops at the first part that fails; the parts written before it stay.
MsgResult<uint32_t> WriteParts(const Scan& s, const ReplyTarget& target, const MessageHeader& header,
                               const std::vector<std::string>& parts, const std::optional<std::string>& replyTo,
                               std::vector<uint32_t>* ids) {
  const bool msgid = RepliesCarryMsgId(s.config);
  const uint32_t first = msgid ? s.serials.Reserve(static_cast<uint32_t>(parts.size())) : 0;
  MsgResult<uint32_t> written;
  for (size_t k = 0; k < parts.size() && written.ok(); ++k) {
    MessageHeader h = header;
    h.subject = PartSubject(header.subject, k + 1, parts.size());
    // No two messages of the run in one area look alike to a dupe check.
    h.written = s.written.DistinctStamp(target.path, h);
    std::optional<uint32_t> serial;
    if (msgid) serial = first + static_cast<uint32_t>(k);
    std::optional<Charset> chrs;
    if (s.config.chrs) chrs = s.config.messagecharset;
    written = target.area->Append(h, ControlInfo(header.orig, serial, replyTo.value_or(""), chrs), parts[k]);
    if (!written) break;
    ids->push_back(target.area->NumberToId(written.value));
    if (!target.echoTag.empty()) s.written.WroteEchoArea(target.echoTag);
  }
  return written;
}

// The first part of a reply that no longer holds what was written, 0 when
// every part does. A *.MSG area has no lock: a program that makes its next
// message by truncating N.msg may have written over one.
uint32_t FirstOverwritten(MessageArea& target, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    if (!target.HoldsAppended(id)) return id;
  }
  return 0;
}

// The texts of a reply: its parts, laid out as the set-up says. Under
// FILEFIND echoes' rules an echo reply's header is cut to 14 lines, a long
// list goes out in 8 KiB parts, and one too long for an echo is replaced by
// a note. The query is quoted as the requester wrote it: from the
// character set its CHRS line names (`chrs`).
std::vector<std::string> ReplyParts(const Scan& s, const MessageHeader& request, std::string_view chrs,
                                    SearchResult found, ReplyMode mode) {
  const bool rules = s.config.filefindrules;
  const bool echo = mode != ReplyMode::kNetmail && !s.netmail;
  ReplyText reply;
  reply.header = ReadHeaderLines(s.config, s.fs, s.reporter);
  if (rules && echo) reply.header = CutHeaderForEcho(std::move(reply.header), s.area.address);
  reply.query = RequestTextAsCp437(request.subject, chrs);
  reply.files = found.count;
  reply.stopped = found.reachedMax;
  reply.areas = std::move(found.areas);
  reply.origin = {s.config.origin, OurAddress(s, request)};
  reply.downloadurl = DownloadUrlOf(s.area.downloadurl, s.config);
  reply.freqaddress = s.config.freqaddress;
  const Charset charset = s.config.messagecharset;
  if (!rules) return ComposeReply(reply, charset);
  uint64_t length = 0;
  std::vector<std::string> parts = ComposeReply(reply, charset, kFileFindLayout, &length);
  if (!echo || length <= kFileFindLongestList) return parts;
  s.reporter.Out("■ The list is too long for the echo, a note is written in its place\n");
  s.reporter.WriteLog('#', "List of %lu bytes too long for the echo, replaced by a note",
                      static_cast<unsigned long>(length));
  const std::string netmailTo = s.config.netmailrequests ? AddressText(s.area.address) : std::string();
  return {ComposeTooManyNote(reply, !s.config.netmail.empty(), netmailTo, charset)};
}

// Closes a reply area opened for this one reply, after putting a reply
// written whole on the disk (the find area's own replies wait for the
// batch's sync). False, with its lines, when it could not be put there.
bool CloseOnDisk(const Scan& s, ReplyTarget& target, uint32_t requestId, bool written) {
  if (!target.own) return true;
  Status durable = written ? target.own->MakeDurable() : Status::Ok();
  if (!target.own->Close()) s.reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  if (durable.ok()) return true;
  s.reporter.Say(LineKind::kError, "■ Reply can't be put on disk, request left for the next run\n");
  s.reporter.WriteLog('!', "Reply in area %s could not be put on disk; request #%lu left unanswered",
                      target.path.c_str(), static_cast<unsigned long>(requestId));
  s.reporter.Cause(target.path, durable);
  return false;
}

// Writes the parts of a reply where `mode` says (a netmail request's into
// the netmail area it came from), then checks that they were not written
// over. Ok when written; else why not, its lines already given.
Status DeliverReply(const Scan& s, const SeenMessage& m, const std::vector<std::string>& parts,
                          ReplyMode mode) {
  const MessageHeader header = ReplyHeader(s, m.header, mode, m.requester.value_or(NetAddress{}));

  ReplyTarget target = OpenReplyTarget(s, mode);
  if (!target.area) {
    if (!target.path.empty()) s.reporter.WriteLog('!', "Could not write the reply in area %s", target.path.c_str());
    return Status::Failed("the reply's area cannot be opened");
  }
  if (s.preview) {
    ShowPlannedMessage({target.path, header, parts}, *s.preview, s.config.messagecharset, s.reporter);
    return Status::Ok();
  }
  std::vector<uint32_t> ids;
  MsgResult<uint32_t> written = WriteParts(s, target, header, parts, m.msgId, &ids);
  if (!written) s.reporter.WriteLog('!', "Could not write the reply in area %s", target.path.c_str());
  if (written.failed == MsgStep::kOpenMsg) {
    ReportInternalError(s.reporter, MsgStep::kOpenMsg, target.path);
    s.reporter.Cause(target.path, written.status);
    return Status::Failed("the reply's area takes no new message");
  }
  if (!written) {
    ReportInternalError(s.reporter, MsgStep::kWriteMsg, s.area.basename);
    s.reporter.Cause(target.path, written.status);
  }
  const uint32_t overwritten = written ? FirstOverwritten(*target.area, ids) : 0;
  const bool onDisk = CloseOnDisk(s, target, m.id, written.ok());
  if (!written || !onDisk) return Status::Failed("the reply cannot be written");
  s.reporter.Out("■ Reply written\n");
  if (overwritten == 0) return Status::Ok();
  // The request is left for the next run, which answers it again.
  s.reporter.Say(LineKind::kWarning, "■ Reply #%lu was overwritten by another program\n",
                 static_cast<unsigned long>(overwritten));
  s.reporter.WriteLog('!', "Reply #%lu in area %s was overwritten by another program; request #%lu left unanswered",
                      static_cast<unsigned long>(overwritten), target.path.c_str(),
                      static_cast<unsigned long>(m.id));
  return Status::Failed("the reply was written over");
}

// Composes the reply to one request from its search and writes it.
Status WriteReply(const Scan& s, const SeenMessage& m, SearchResult found, ReplyMode mode) {
  return DeliverReply(s, m, ReplyParts(s, m.header, m.charset, std::move(found), mode), mode);
}

// The layout of replies by netmail: as echo replies', in 8 KiB parts under
// FILEFIND echoes' rules.
ReplyLayout NetmailLayout(const Config& config) { return config.filefindrules ? kFileFindLayout : ReplyLayout{}; }

// The lines that answer a netmail command.
HeaderLines CommandLines(const Scan& s, NetmailCommand command) {
  const bool utf8 = s.config.filesbbscharset == Charset::kUtf8;
  switch (command) {
    case NetmailCommand::kHelp: {
      TextLines help;
      if (!s.config.helpfile.empty()) {
        help = ReadTextLines(s.fs, s.config.helpfile, kMaxCopiedText, utf8);
        if (help.unreadable) {
          s.reporter.Say(LineKind::kWarning, "■ Error opening helpfile %s\n", s.config.helpfile.c_str());
          s.reporter.WriteLog('!', "Error opening helpfile %s", s.config.helpfile.c_str());
          s.reporter.Cause(s.config.helpfile, help.failure);
        }
      }
      return HelpLines(help, ReadHeaderLines(s.config, s.fs, s.reporter));
    }
    case NetmailCommand::kAbout: return AboutLines(ReadHeaderLines(s.config, s.fs, s.reporter));
    case NetmailCommand::kNewFiles:
      return NewFilesLines(ReadTextLines(s.fs, kNewFilesListing, kMaxNewFilesText, false));
    case NetmailCommand::kNone: break;
  }
  return {};
}

// A netmail's reply of text lines: a command's answer, or why its request
// found nothing.
Status WriteTextReply(const Scan& s, const SeenMessage& m, const HeaderLines& lines) {
  const OriginLine origin{s.config.origin, OurAddress(s, m.header)};
  const std::vector<std::string> parts =
      ComposeTextReply(lines, origin, s.config.messagecharset, NetmailLayout(s.config));
  return DeliverReply(s, m, parts, ReplyMode::kInArea);
}

// Why a request found nothing, as its search saw it.
NothingFound WhyNothing(const SearchResult& found) {
  if (found.searched) return NothingFound::kNoMatch;
  if (found.shortTerms > 0) return NothingFound::kTooShort;
  if (found.stopWords > 0) return NothingFound::kAllStopWords;
  return NothingFound::kNoWords;
}

// Reports the checks of one request and answers it from its search. Ok
// when it is to be marked received (answered, skipped or nothing found);
// a failure leaves it unmarked, for a later run to answer (its reply could
// not be written, a list it searches could not be read).
Status HandleRequest(const Scan& s, const SeenMessage& m) {
  Reporter& r = s.reporter;
  const MessageHeader& h = m.header;
  r.Out("\n");
  r.Out("■ Processing request from %s\n", Shown(h.from).c_str());
  r.Out("■ Request : %s\n", Shown(h.subject).c_str());
  r.WriteLog('#', "Request from %s", h.from.c_str());
  r.WriteLog('#', "Requested : %s", h.subject.c_str());

  if (m.local) {
    r.Say(LineKind::kWarning, "■ Request originated locally\n");
    r.WriteWarning("Request originated locally");
  }
  if (m.tooOld) {
    r.Say(LineKind::kWarning, "■ Request too old\n");
    r.WriteWarning("Request too old");
  }
  if (m.netmailAsked && s.config.netmail.empty()) {
    r.Say(LineKind::kWarning, "■ Reply by netmail asked for, but there is no netmail area: passed over\n");
    r.WriteWarning("Reply by netmail asked for, but Kelto.Ctl has no netmail line: passed over");
  }
  if (ByNetmail(s, m) && !m.requester && !m.local && !m.tooOld) {
    // A netmail reply would go to 0:0/0; no later run finds an address either.
    r.Say(LineKind::kWarning, "■ Request has no address to reply to, passed over\n");
    r.WriteWarning("Request #%lu in area %s has no address to reply to, passed over",
                   static_cast<unsigned long>(m.id), s.area.basename.c_str());
  }
  if (m.command != NetmailCommand::kNone && m.requester && !m.local && !m.tooOld) {
    return WriteTextReply(s, m, CommandLines(s, m.command));
  }
  if (m.search == kNoSearch) return Status::Ok();

  SearchResult found = s.searches.Take(m.search, r);
  if (found.unanswerable) {
    // A reply without the files of a list that could not be read would be
    // final: a later run that can read every list answers it.
    const std::string more =
        found.unreadableLists > 1 ? " and " + std::to_string(found.unreadableLists - 1) + " more" : "";
    r.Say(LineKind::kError, "■ File list %s%s could not be read, request left for the next run\n",
          Shown(found.unreadableList).c_str(), more.c_str());
    r.WriteLog('!', "File list %s%s could not be read, request #%lu left for the next run",
               found.unreadableList.c_str(), more.c_str(), static_cast<unsigned long>(m.id));
    return Status::Failed("a file list it searches cannot be read");
  }
  if (found.areas.empty() && s.netmail) {
    // A netmail request always gets an answer, also when it found nothing.
    const bool wild = h.subject.find_first_of("*?") != std::string::npos;
    const int least = wild ? s.limits.minwild : s.limits.minsubs;
    const std::string query = RequestTextAsCp437(h.subject, m.charset);
    return WriteTextReply(s, m, NothingFoundLines(query, WhyNothing(found), least));
  }
  if (found.areas.empty()) return Status::Ok();
  return WriteReply(s, m, std::move(found), ModeOf(s, m));
}

// "■ Msg <number> [#<id>]\r", the line each message of the walk gets, put
// together without printf, which would cost more than the rest of the
// message's work.
class ProgressLine {
 public:
  ProgressLine() {
    std::string head = Utf8ToCp437("■ Msg ");
    headLen_ = head.copy(line_, kHeadMax);
  }

  std::string_view operator()(uint32_t number, uint32_t id) {
    char* p = std::to_chars(line_ + headLen_, line_ + sizeof line_, number).ptr;
    *p++ = ' ';
    *p++ = '[';
    *p++ = '#';
    p = std::to_chars(p, line_ + sizeof line_, id).ptr;
    *p++ = ']';
    *p++ = '\r';
    return {line_, static_cast<size_t>(p - line_)};
  }

 private:
  static constexpr size_t kHeadMax = 8;
  char line_[kHeadMax + 2 * 10 + 5];  // head, two uint32_t and " [#", "]\r"
  size_t headLen_ = 0;
};

// Walks the ids first..last, jumping over gaps, and hands each message's
// number and id to visit. The bounds are fixed before the walk, so replies
// written into this area during the scan are not read.
template <typename Visit>
void WalkMessages(MessageArea& base, uint32_t first, uint32_t last, Visit&& visit) {
  uint32_t id = first;
  for (;;) {
    uint32_t number = base.IdToNumber(id, IdMatch::kNext);
    // Ids grow with numbers: when no message has this id or a higher one,
    // none has any later id either.
    if (number == 0) return;
    uint32_t found = base.NumberToId(number);
    if (found > id) id = found;  // a base that answers with a lower id must not loop
    if (id > last) return;
    visit(number, id);
    if (id == last) return;
    ++id;
  }
}

// What the reply to request `number` takes from its whole message: the
// MSGID, the CHRS character set and the requester's address. A message
// whose body cannot be read gives what its header gives.
void ReadRequestDetails(const Scan& s, uint32_t number, SeenMessage* m) {
  MsgResult<StoredMessage> read = s.base.ReadMessage(number);
  StoredMessage whole;
  if (read) {
    whole = std::move(read.value);
    if (RepliesCarryMsgId(s.config)) m->msgId = FindMsgId(whole.control);
    m->charset = FindCharsetName(whole.control);
  }
  whole.header = m->header;
  m->requester = RequesterAddress(whole, s.area.address.zone);
}

// The first walk, which prints nothing: reads every header, keeps what the
// second walk needs and hands the subject of every request that is to be
// searched to the searches.
std::vector<SeenMessage> CollectRequests(const Scan& s, uint32_t first, uint32_t last) {
  std::vector<SeenMessage> seen;
  WalkMessages(s.base, first, last, [&](uint32_t number, uint32_t id) {
    // Most messages are no requests: where the area gives a quick look, the
    // attributes and the to-field decide before the header is decoded.
    if (std::optional<MessageArea::Glimpse> g = s.base.GlimpseHeader(number)) {
      if ((g->attr & kAttrReceived) || !IsAddressedToUs(g->to.substr(0, kMsgNameField - 1), s.config)) return;
    }
    MsgResult<StoredHeader> read = s.base.ReadHeader(number);
    if (!read) {
      SeenMessage failed;
      failed.id = id;
      failed.failed = read.failed;
      failed.failure = read.status;
      seen.push_back(std::move(failed));
      return;
    }
    MessageHeader& h = read.value.header;
    CutToWritable(h);
    if ((h.attr & kAttrReceived) || !IsAddressedToUs(h.to, s.config)) return;
    if (s.netmail && !IsSentToUs(s.config, h)) return;
    SeenMessage m;
    m.id = id;
    m.header = std::move(h);
    m.local = s.config.skiplocal && (m.header.attr & kAttrLocal);
    m.tooOld = s.limits.maxrequestage != 0 && IsTooOld(s, m.header, s.limits.maxrequestage);
    m.netmailAsked = s.config.filefindrules && AsksForNetmail(m.header.subject);
    const bool passedOver = m.netmailAsked && s.config.netmail.empty();
    if (s.netmail) m.command = NetmailCommandOf(m.header.subject);
    if (!m.local && !m.tooOld && !passedOver) {
      ReadRequestDetails(s, number, &m);
      const std::string charset = SearchesAccentedWords(s.config) ? m.charset : std::string();
      if ((!ByNetmail(s, m) || m.requester) && m.command == NetmailCommand::kNone) {
        m.search = s.searches.Add(SearchWordsOf(m.header.subject, m.netmailAsked), charset);
      }
    }
    seen.push_back(std::move(m));
  });
  return seen;
}

// A request whose message cannot be marked as answered (a *.MSG file made
// read-only, say) is not answered: it would be answered again on every run.
void LeaveUnmarkable(const Scan& s, uint32_t id, const Status& why) {
  s.reporter.Say(LineKind::kError, "■ Request #%lu can't be marked as answered (%s), left for the next run\n",
                 static_cast<unsigned long>(id), why.reason().c_str());
  s.reporter.WriteLog('!', "Request #%lu in area %s cannot be marked as answered (%s), left unanswered",
                      static_cast<unsigned long>(id), s.area.basename.c_str(), why.reason().c_str());
}

// Answers one message the first walk kept: the error of one that could
// not be read, or the request answered and marked. False when the message
// could not even be opened (its progress line is then not shown).
bool CouldBeOpened(const Scan& s, SeenMessage& m) {
  if (m.failed == MsgStep::kOpenMsg) {
    ReportInternalError(s.reporter, MsgStep::kOpenMsg, s.area.name);
    // A message that is there and cannot be read is a failure of the run
    // (it may be a request, answered when it can be read again).
    s.reporter.Cause(s.area.basename, m.failure);
    return false;
  }
  return true;
}

void MarkBatch(const Scan& s);

void MarkAnswered(const Scan& s, SeenMessage& m) {
  const uint32_t id = m.id;
  if (m.failed != MsgStep::kNone) {
    ReportInternalError(s.reporter, MsgStep::kReadMsg, s.area.name);
    return;
  }
  if (!s.preview) {
    if (Status can = s.base.CanRewriteHeader(id); !can.ok()) {
      LeaveUnmarkable(s, id, can);
      return;
    }
  }
  if (!HandleRequest(s, m).ok() || s.preview) return;
  s.unmarked->push_back(&m);
  if (s.unmarked->size() >= kMarkBatch) MarkBatch(s);
}

// Marks one request whose reply is on the disk.
void Mark(const Scan& s, SeenMessage& m) {
  const uint32_t id = m.id;
  m.header.attr |= kAttrReceived;
  if (MsgResult<> marked = s.base.RewriteHeader(id, m.header); !marked) {
    ReportInternalError(s.reporter, MsgStep::kWriteMsg, s.area.basename);
    const std::string& why = marked.status.reason();
    s.reporter.WriteLog('!', "Request #%lu in area %s could not be marked as answered%s%s%s",
                        static_cast<unsigned long>(id), s.area.basename.c_str(), why.empty() ? "" : " (",
                        why.c_str(), why.empty() ? "" : ")");
  }
}

// The replies of the batch go on the disk before any of its requests is
// marked, with one sync for all: a power cut then costs at most a second
// reply, never a request. When they cannot be put there, the requests stay
// for the next run.
void MarkBatch(const Scan& s) {
  if (s.unmarked->empty()) return;
  if (Status durable = s.base.MakeDurable(); !durable.ok()) {
    const size_t n = s.unmarked->size();
    s.reporter.Say(LineKind::kError, "■ Replies can't be put on disk, %zu requests left for the next run\n", n);
    s.reporter.WriteLog('!', "Replies in area %s could not be put on disk; %zu requests left unanswered",
                        s.area.basename.c_str(), n);
    s.reporter.Cause(s.area.basename, durable);
  } else {
    for (SeenMessage* m : *s.unmarked) Mark(s, *m);
  }
  s.unmarked->clear();
}

// The second walk, after the searches: every message's lines in order, and
// each request answered and marked. A console that shows no progress needs
// no walk over every message: the kept ones are answered in id order.
void AnswerRequests(const Scan& s, uint32_t first, uint32_t last, std::vector<SeenMessage>& seen) {
  if (!s.reporter.Wants(LineKind::kProgress)) {
    for (SeenMessage& m : seen) {
      if (CouldBeOpened(s, m)) MarkAnswered(s, m);
    }
    MarkBatch(s);
    return;
  }
  size_t next = 0;
  ProgressLine progress;
  WalkMessages(s.base, first, last, [&](uint32_t number, uint32_t id) {
    while (next < seen.size() && seen[next].id < id) ++next;
    SeenMessage* m = next < seen.size() && seen[next].id == id ? &seen[next] : nullptr;
    if (m && !CouldBeOpened(s, *m)) return;
    s.reporter.Console(LineKind::kProgress, progress(number, id));
    if (m) MarkAnswered(s, *m);
  });
  MarkBatch(s);
}

}  // namespace

namespace {

Status ScanArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                Reporter& reporter, SerialStore& serials, WrittenMessages& written, const Clock& clock,
                const Preview* preview, LockRetry lock, bool netmail) {
  reporter.Out("■ Checking messages in %s\n", area.basename.c_str());
  std::unique_ptr<MessageArea> base;
  if (preview) {
    base = OpenPreviewArea(fs, area.basename, area.msgtype, reporter);
    if (!base) return Status::Ok();  // a new area holds no requests
  } else {
    RunArea opened = OpenRunArea(fs, area.basename, area.msgtype, reporter, lock);
    if (!opened.area) return opened.status;
    base = std::move(opened.area);
  }

  // One pass over the file base answers every request of the area.
  FileSizeCache sizes(fs);
  RequestSearches searches(area, config, fileAreas, sizes);
  std::vector<SeenMessage*> unmarked;
  const Scan scan{area, config, fileAreas, fs, reporter, clock, serials, written, *base, searches, preview,
                  LimitsOf(area, config), lock, netmail, &unmarked};
  std::optional<uint32_t> high = base->HighMessage();
  if (!high) {
    reporter.Say(LineKind::kError, "■ Internal error on MsgGetHighMsg() in area %s\n", area.name.c_str());
  } else {
    uint32_t first = base->NumberToId(1);
    uint32_t last = base->NumberToId(*high);
    reporter.Out("■ Number of messages : %ld [%ld-%ld]\n", static_cast<long>(*high), static_cast<long>(first),
                 static_cast<long>(last));
    if (*high > 0) {
      std::vector<SeenMessage> seen = CollectRequests(scan, first, last);
      searches.Run();
      AnswerRequests(scan, first, last, seen);
    }
  }

  if (!base->Close()) reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  reporter.Out("■ Area completed\n");
  return Status::Ok();
}

}  // namespace

Status ScanFindArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                    Reporter& reporter, SerialStore& serials, WrittenMessages& written, const Clock& clock,
                    const Preview* preview, LockRetry lock) {
  return ScanArea(area, config, fileAreas, fs, reporter, serials, written, clock, preview, lock, false);
}

FindArea NetmailRequestArea(const Config& config) {
  FindArea a;
  a.name = "netmail";
  a.basename = config.netmail;
  a.msgtype = config.netmailtype == 0 ? kTypeMsg : config.netmailtype;
  // The address of replies to requests that name none (see OurAddress).
  if (!config.findareas.empty()) a.address = config.findareas.back().address;
  return a;
}

Status ScanNetmailRequests(const Config& config, const FileAreas& fileAreas, FileSystem& fs, Reporter& reporter,
                           SerialStore& serials, WrittenMessages& written, const Clock& clock,
                           const Preview* preview, LockRetry lock) {
  return ScanArea(NetmailRequestArea(config), config, fileAreas, fs, reporter, serials, written, clock, preview, lock,
                  true);
}

Status ScanFindArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                    Reporter& reporter, const Clock& clock) {
  SerialStore serials(fs, reporter, clock);
  WrittenMessages written;
  return ScanFindArea(area, config, fileAreas, fs, reporter, serials, written, clock);
}

}  // namespace kelto
