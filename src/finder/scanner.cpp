#include "finder/scanner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/dosdate.h"
#include "common/text.h"
#include "compose/message.h"
#include "compose/open_area.h"
#include "finder/search.h"
#include "msgbase/message_area.h"

namespace kelto {
namespace {

constexpr const char* kRequestNames[] = {"AllFix", "KeltFind", "VeduDedi"};
constexpr const char* kReplySubject = "Your query's results";
constexpr int64_t kSecondsPerDay = 86400;

// One scan of a find area: what it was handed, and the area it reads.
struct Scan {
  const FindArea& area;
  const Config& config;
  const FileAreas& fileAreas;
  FileSystem& fs;
  Reporter& reporter;
  const Clock& clock;
  MessageArea& base;
};

// What becomes of a request that was looked at.
enum class Marking {
  kMark,           // answered, skipped or nothing found: marked received
  kLeaveUnmarked,  // its reply could not be written: a later run answers it
};

enum class ReplyOutcome {
  kWritten,
  kTargetFailed,  // the target area could not be opened or take a new message
  kWriteFailed,   // the new message could not be written
};

bool IsAddressedToUs(std::string_view to) {
  for (const char* name : kRequestNames) {
    if (StartsWithNoCase(to, name)) return true;
  }
  return false;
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
bool IsTooOld(const Scan& s, const MessageHeader& h) {
  int64_t written = DosToTime(h.written.date, h.written.time);
  int64_t age = static_cast<int64_t>(s.clock()) - written;
  return age > static_cast<int64_t>(s.config.maxrequestage) * kSecondsPerDay;
}

MessageHeader ReplyHeader(const Scan& s, const MessageHeader& request) {
  const bool netmail = s.area.replymode == ReplyMode::kNetmail;
  MessageHeader h;
  h.from = FinderName();
  h.to = request.from;
  h.subject = s.config.replywithquery ? request.subject : kReplySubject;
  h.attr = kAttrLocal | (netmail && s.config.killsent ? kAttrKillSent : 0);
  h.orig = s.area.address;
  if (netmail) h.dest = request.orig;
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
};

ReplyTarget OpenReplyTarget(const Scan& s) {
  ReplyTarget t;
  if (s.area.replymode == ReplyMode::kInArea) {
    t.area = &s.base;
    t.path = s.area.basename;
    return t;
  }
  const bool netmail = s.area.replymode == ReplyMode::kNetmail;
  if (netmail && s.config.netmail.empty()) {
    const std::string& name = s.area.name.empty() ? s.area.basename : s.area.name;
    s.reporter.Say(LineKind::kError,
                   "■ Error : Find area %s replies by netmail, but Kelto.Ctl has no netmail line\n",
                   name.c_str());
    s.reporter.WriteLog('!', "No netmail line for the replies of find area %s", name.c_str());
    return t;
  }
  t.path = netmail ? s.config.netmail : s.area.replyarea;
  t.own = OpenMessageArea(s.fs, t.path, netmail ? s.config.netmailtype : s.area.replyatype, OpenMode::kExisting)
              .area;
  if (!t.own) s.reporter.Say(LineKind::kError, "■ Internal error on MsgOpenArea in area %s\n", t.path.c_str());
  t.area = t.own.get();
  return t;
}

// Composes the reply to one request and writes it where the find area's
// reply mode says.
ReplyOutcome WriteReply(const Scan& s, const MessageHeader& request, SearchResult found) {
  ReplyText reply;
  reply.header = ReadHeaderLines(s.config, s.fs, s.reporter);
  reply.query = request.subject;
  reply.files = found.count;
  reply.stopped = found.reachedMax;
  reply.areas = std::move(found.areas);
  reply.origin = {s.config.origin, s.area.address};
  const std::string text = ComposeReply(reply);
  const MessageHeader header = ReplyHeader(s, request);

  ReplyTarget target = OpenReplyTarget(s);
  if (!target.area) {
    if (!target.path.empty()) s.reporter.WriteLog('!', "Could not write the reply in area %s", target.path.c_str());
    return ReplyOutcome::kTargetFailed;
  }
  MsgResult<uint32_t> written = target.area->Append(header, PidControlLine(), text);
  if (!written) s.reporter.WriteLog('!', "Could not write the reply in area %s", target.path.c_str());
  if (written.failed == MsgStep::kOpenMsg) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgOpenMsg() in area %s\n", target.path.c_str());
    return ReplyOutcome::kTargetFailed;
  }
  if (!written) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgWriteMsg() in area %s\n", s.area.basename.c_str());
  }
  if (target.own && !target.own->Close()) s.reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  if (!written) return ReplyOutcome::kWriteFailed;
  s.reporter.Out("■ Reply written\n");
  return ReplyOutcome::kWritten;
}

// Checks, searches and answers one request.
Marking HandleRequest(const Scan& s, const MessageHeader& h) {
  Reporter& r = s.reporter;
  r.Out("\n");
  r.Out("■ Processing request from %s\n", h.from.c_str());
  r.Out("■ Request : %s\n", h.subject.c_str());
  r.WriteLog('#', "Request from %s", h.from.c_str());
  r.WriteLog('#', "Requested : %s", h.subject.c_str());

  bool skip = false;
  if (s.config.skiplocal && (h.attr & kAttrLocal)) {
    r.Say(LineKind::kWarning, "■ Request originated locally\n");
    r.WriteLog('!', "Request originated locally");
    skip = true;
  }
  if (s.config.maxrequestage != 0 && IsTooOld(s, h)) {
    r.Say(LineKind::kWarning, "■ Request too old\n");
    r.WriteLog('!', "Request too old");
    skip = true;
  }
  if (skip) return Marking::kMark;

  SearchResult found = SearchFiles(h.subject, s.area, s.config, s.fileAreas, r);
  if (found.areas.empty()) return Marking::kMark;
  return WriteReply(s, h, std::move(found)) == ReplyOutcome::kWritten ? Marking::kMark
                                                                      : Marking::kLeaveUnmarked;
}

// Reads message `number` and, for a request, answers and marks it.
void HandleMessage(const Scan& s, uint32_t number, uint32_t id) {
  MsgResult<StoredHeader> read = s.base.ReadHeader(number);
  if (read.failed == MsgStep::kOpenMsg) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgOpenMsg() in area %s\n", s.area.name.c_str());
    return;
  }
  s.reporter.Say(LineKind::kProgress, "■ Msg %ld [#%ld]\r", static_cast<long>(number), static_cast<long>(id));
  if (!read) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgReadMsg() in area %s\n", s.area.name.c_str());
    return;
  }
  MessageHeader& h = read.value.header;
  CutToWritable(h);
  if ((h.attr & kAttrReceived) || !IsAddressedToUs(h.to)) return;
  if (HandleRequest(s, h) == Marking::kLeaveUnmarked) return;
  h.attr |= kAttrReceived;
  if (!s.base.RewriteHeader(id, h)) {
    s.reporter.Say(LineKind::kError, "■ Internal error on MsgWriteMsg() in area %s\n", s.area.basename.c_str());
  }
}

// Walks the ids first..last, jumping over gaps. The bounds are fixed before
// the walk, so replies written into this area during the scan are not read.
void WalkMessages(const Scan& s, uint32_t first, uint32_t last) {
  uint32_t id = first;
  for (;;) {
    uint32_t number = s.base.IdToNumber(id, IdMatch::kNext);
    // Ids grow with numbers: when no message has this id or a higher one,
    // none has any later id either.
    if (number == 0) return;
    uint32_t found = s.base.NumberToId(number);
    if (found > id) id = found;  // a base that answers with a lower id must not loop
    if (id > last) return;
    HandleMessage(s, number, id);
    if (id == last) return;
    ++id;
  }
}

}  // namespace

Status ScanFindArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                    Reporter& reporter, const Clock& clock) {
  reporter.Out("■ Checking messages in %s\n", area.basename.c_str());
  std::unique_ptr<MessageArea> base = OpenRunArea(fs, area.basename, area.msgtype, reporter);
  if (!base) return Status::Fatal();

  const Scan scan{area, config, fileAreas, fs, reporter, clock, *base};
  std::optional<uint32_t> high = base->HighMessage();
  if (!high) {
    reporter.Say(LineKind::kError, "■ Internal error on MsgGetHighMsg() in area %s\n", area.name.c_str());
  } else {
    uint32_t first = base->NumberToId(1);
    uint32_t last = base->NumberToId(*high);
    reporter.Out("■ Number of messages : %ld [%ld-%ld]\n", static_cast<long>(*high), static_cast<long>(first),
                 static_cast<long>(last));
    if (*high > 0) WalkMessages(scan, first, last);
  }

  if (!base->Close()) reporter.Say(LineKind::kError, "■ Internal error on MsgCloseArea()\n");
  reporter.Out("■ Area completed\n");
  return Status::Ok();
}

}  // namespace kelto
