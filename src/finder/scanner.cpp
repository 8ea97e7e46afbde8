#include "finder/scanner.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/dosdate.h"
#include "common/text.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "finder/composer.h"
#include "finder/search.h"
#include "msgbase/msgapi.h"

namespace kelto {
namespace {

constexpr const char* kRequestNames[] = {"AllFix", "KeltFind", "VeduDedi"};
constexpr const char* kReplyFrom = "Keltora File Finder 0.98";
constexpr const char* kReplySubject = "Your query's results";
constexpr const char* kControlLine = "\x01PID: KeltFind 0.98";
constexpr int64_t kSecondsPerDay = 86400;

// The buffers of one scan.
struct ScanBuffers {
  char* message;
  char* control;
};

// A request's header fields as NUL-terminated texts, whatever the base held.
struct RequestTexts {
  char from[sizeof MsgHeader::from + 1];
  char to[sizeof MsgHeader::to + 1];
  char subject[sizeof MsgHeader::subject + 1];
};

RequestTexts TextsOf(const MsgHeader& h) {
  RequestTexts t;
  CopyField(t.from, sizeof t.from, FieldText(h.from, sizeof h.from));
  CopyField(t.to, sizeof t.to, FieldText(h.to, sizeof h.to));
  CopyField(t.subject, sizeof t.subject, FieldText(h.subject, sizeof h.subject));
  return t;
}

bool IsAddressedToUs(const char* to) {
  for (const char* name : kRequestNames) {
    if (StartsWithNoCase(to, name)) return true;
  }
  return false;
}

// Older than maxrequestage days. Counted in 64 bits so that a large limit
// or a date far off cannot wrap around.
bool IsTooOld(const MsgHeader& h) {
  int64_t written = DosToTime(h.dateWritten.date, h.dateWritten.time);
  int64_t age = static_cast<int64_t>(Now()) - written;
  return age > static_cast<int64_t>(settings.maxrequestage) * kSecondsPerDay;
}

MsgAddress ToMsgAddress(const NetAddress& a) {
  return {static_cast<uint16_t>(a.zone), static_cast<uint16_t>(a.net),
          static_cast<uint16_t>(a.node), static_cast<uint16_t>(a.point)};
}

enum class ReplyOutcome {
  kWritten,
  kTargetFailed,  // target area or new message could not be opened
  kWriteFailed,   // the message was created but its text could not be written
};

MsgHeader ReplyHeader(const FindArea& area, const MsgHeader& request, const RequestTexts& texts) {
  MsgHeader h{};
  const bool netmail = area.replymode == kReplyNetmail;
  CopyField(h.from, sizeof h.from, kReplyFrom);
  CopyField(h.to, sizeof h.to, texts.from);
  CopyField(h.subject, sizeof h.subject, settings.replywithquery ? texts.subject : kReplySubject);
  h.attr = kAttrLocal | (netmail && settings.killsent ? kAttrKillSent : 0);
  h.orig = ToMsgAddress(area.address);
  if (netmail) h.dest = request.orig;
  DosStamp now = TimeToDos(Now());
  h.dateWritten = {now.date, now.time};
  return h;
}

// Composes the reply to one request (releasing the results) and writes it
// where the find area's reply mode says.
ReplyOutcome WriteReply(const FindArea& area, AreaHandle* findBase, const MsgHeader& request,
                        const RequestTexts& texts, ResultArea* results, int16_t count,
                        ScanBuffers& bufs) {
  uint16_t length = 0;
  ComposeMessage(results, bufs.message, &length, texts.subject, count, &area, nullptr, 0);
  MsgHeader header = ReplyHeader(area, request, texts);

  AreaHandle* target = findBase;
  const char* targetPath = area.basename;
  if (area.replymode == kReplyNetmail || area.replymode == kReplyToReplyArea) {
    const bool netmail = area.replymode == kReplyNetmail;
    targetPath = netmail ? settings.netmail : area.replyarea;
    target = MsgOpenArea(targetPath, kOpenExisting, netmail ? settings.netmailtype : area.replyatype);
    if (!target) {
      Out("■ Internal error on MsgOpenArea in area %s\n", targetPath);
      return ReplyOutcome::kTargetFailed;
    }
  }
  const bool ownTarget = target != findBase;

  MsgHandle* reply = MsgOpenMsg(target, kMsgCreate, 0);
  if (!reply) {
    Out("■ Internal error on MsgOpenMsg() in area %s\n", targetPath);
    if (ownTarget) MsgCloseArea(target);
    return ReplyOutcome::kTargetFailed;
  }

  CopyField(bufs.control, kControlBufferSize, kControlLine);
  const uint32_t controlLength = static_cast<uint32_t>(strlen(bufs.control)) + 1;
  bool written = MsgWriteMsg(reply, 0, &header, bufs.message, length, length, controlLength,
                             bufs.control) == 0;
  if (!written) Out("■ Internal error on MsgWriteMsg() in area %s\n", area.basename);
  if (MsgCloseMsg(reply) != 0) Out("■ Internal error on MsgCloseMsg() in area %s\n", area.basename);
  if (ownTarget && MsgCloseArea(target) != 0) Out("■ Internal error on MsgCloseArea()\n");
  if (!written) return ReplyOutcome::kWriteFailed;
  Out("■ Reply written\n");
  return ReplyOutcome::kWritten;
}

// Handles one opened request; false when it must stay unmarked so that a
// later run answers it.
bool HandleRequest(const FindArea& area, AreaHandle* base, const MsgHeader& h,
                   const RequestTexts& texts, ScanBuffers& bufs) {
  Out("\n");
  Out("■ Processing request from %s\n", texts.from);
  Out("■ Request : %s\n", texts.subject);
  WriteLog('#', "Request from %s", texts.from);
  WriteLog('#', "Requested : %s", texts.subject);

  bool skip = false;
  if (settings.skiplocal && (h.attr & kAttrLocal)) {
    Out("■ Request originated locally\n");
    WriteLog('!', "Request originated locally");
    skip = true;
  }
  if (settings.maxrequestage != 0 && IsTooOld(h)) {
    Out("■ Request too old\n");
    WriteLog('!', "Request too old");
    skip = true;
  }
  if (skip) return true;

  int16_t count = 0;
  ResultArea* results = SearchFiles(texts.subject, &count, area);
  if (!results) return true;
  return WriteReply(area, base, h, texts, results, count, bufs) == ReplyOutcome::kWritten;
}

// Reads, checks and (for a request) answers and marks message `number`.
void HandleMessage(const FindArea& area, AreaHandle* base, uint32_t number, uint32_t id,
                   ScanBuffers& bufs) {
  MsgHandle* msg = MsgOpenMsg(base, kMsgReadWrite, number);
  if (!msg) {
    Out("■ Internal error on MsgOpenMsg() in area %s\n", area.name);
    return;
  }
  Out("■ Msg %ld [#%ld]\r", static_cast<long>(number), static_cast<long>(id));
  MsgHeader h{};
  if (MsgReadMsg(msg, &h, 0, 0, nullptr, 0, nullptr) == -1) {
    Out("■ Internal error on MsgReadMsg() in area %s\n", area.name);
    if (MsgCloseMsg(msg) != 0) Out("■ Internal error on MsgCloseMsg()\n");
    return;
  }
  RequestTexts texts = TextsOf(h);
  if (!(h.attr & kAttrReceived) && IsAddressedToUs(texts.to)) {
    if (HandleRequest(area, base, h, texts, bufs)) {
      h.attr |= kAttrReceived;
      if (MsgWriteMsg(msg, 0, &h, nullptr, 0, 0, 0, nullptr) != 0) {
        Out("■ Internal error on MsgWriteMsg() in area %s\n", area.basename);
      }
    }
  }
  if (MsgCloseMsg(msg) != 0) Out("■ Internal error on MsgCloseMsg()\n");
}

// Walks the ids first..last, jumping over gaps. The bounds are fixed before
// the walk, so replies written into this area during the scan are not read.
void WalkMessages(const FindArea& area, AreaHandle* base, uint32_t first, uint32_t last,
                  ScanBuffers& bufs) {
  uint32_t id = first;
  for (;;) {
    uint32_t number = MsgIdToNumber(base, id, kUidNext);
    // Ids grow with numbers: when no message has this id or a higher one,
    // none has any later id either.
    if (number == 0) return;
    uint32_t found = MsgNumberToId(base, number);
    if (found > id) id = found;  // a base that answers with a lower id must not loop
    if (id > last) return;
    HandleMessage(area, base, number, id, bufs);
    if (id == last) return;
    ++id;
  }
}

}  // namespace

void ScanFindArea(const FindArea& area) {
  Out("■ Checking messages in %s\n", area.basename);
  ScanBuffers bufs;
  bufs.message = new (std::nothrow) char[kMessageBufferSize];
  bufs.control = new (std::nothrow) char[kControlBufferSize];
  if (!bufs.message || !bufs.control) {
    Out("■ Error allocating memory\n");
    WriteLog('!', "malloc() error");
    FatalExit();
  }

  AreaHandle* base = MsgOpenArea(area.basename, kOpenExisting, area.msgtype);
  if (!base) {
    Out("■ Warning : area does not exist, creating it\n");
    base = MsgOpenArea(area.basename, kOpenCreate, kMsgTypeSquish);
    if (!base) {
      Out("■ Error creating area, aborting...\n");
      WriteLog('!', "Could not create Squish area");
      FatalExit();
    }
  }

  int32_t high = MsgGetHighMsg(base);
  if (high == -1) {
    Out("■ Internal error on MsgGetHighMsg() in area %s\n", area.name);
  } else {
    uint32_t first = MsgNumberToId(base, 1);
    uint32_t last = MsgNumberToId(base, static_cast<uint32_t>(high));
    Out("■ Number of messages : %ld [%ld-%ld]\n", static_cast<long>(high),
        static_cast<long>(first), static_cast<long>(last));
    if (high > 0) WalkMessages(area, base, first, last, bufs);
  }

  if (MsgCloseArea(base) != 0) Out("■ Internal error on MsgCloseArea()\n");
  delete[] bufs.message;
  delete[] bufs.control;
  Out("■ Area completed\n");
}

}  // namespace kelto
