// The message base: Squish areas (.sqd/.sqi) and FTS-0001 *.MSG areas (a
// directory of N.msg files), read and written in their on-disk formats.
//
// An area is opened as a MessageArea; messages are numbered 1..n and each
// has a unique id (the Squish UMSGID, the *.MSG file number) that grows with
// the number. A message is read (its header alone, or header, control
// information and text), appended whole, or has its header rewritten; its
// stored text never changes. Every file access goes through the FileSystem
// handed to OpenMessageArea, so a test can make any write fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/dosdate.h"
#include "common/status.h"
#include "msgbase/area_type.h"

namespace kelto {
class Reporter;
}

namespace kelto {

class FileSystem;

// Attribute bits (the low 16 are FTS-0001's).
constexpr uint32_t kAttrPrivate = 0x0001;
constexpr uint32_t kAttrCrash = 0x0002;
constexpr uint32_t kAttrReceived = 0x0004;
constexpr uint32_t kAttrSent = 0x0008;
constexpr uint32_t kAttrFile = 0x0010;
constexpr uint32_t kAttrKillSent = 0x0080;
constexpr uint32_t kAttrLocal = 0x0100;
constexpr uint32_t kAttrScanned = 0x00010000;
constexpr uint32_t kAttrUid = 0x00020000;

// Sizes of the header's text fields on disk, their NUL included: a longer
// text is cut to one byte less when it is written.
constexpr size_t kMsgNameField = 36;     // from, to
constexpr size_t kMsgSubjectField = 72;  // subject
constexpr size_t kMsgFtsDateField = 20;  // ftsDate

// A message header. Texts hold no NUL (one ends the text when written).
struct MessageHeader {
  uint32_t attr = 0;
  std::string from;
  std::string to;
  std::string subject;
  NetAddress orig;  // each number stored as its 16-bit pattern
  NetAddress dest;
  DosStamp written;  // local time; with ftsDate empty, both are made to agree on writing
  DosStamp arrived;  // local time; set to the storing time by a Squish append when zero
  int16_t utcOffset = 0;
  uint32_t replyTo = 0;
  std::array<uint32_t, 9> replies{};
  uint32_t umsgid = 0;  // set by the base on writing
  std::string ftsDate;  // the FTS-0001 ASCII date; made from `written` when empty
};

// A header as read, with the message's unique id.
struct StoredHeader {
  uint32_t id = 0;
  MessageHeader header;
};

// A whole message as read.
struct StoredMessage {
  uint32_t id = 0;
  MessageHeader header;
  std::string control;  // 0x01-led items without line ends, no NUL
  std::string text;     // up to its first NUL
};

// The step of the classic message-base interface an operation failed in.
// Callers name it in their error lines ("Internal error on MsgOpenMsg() ...").
enum class MsgStep : uint8_t {
  kNone,      // no failure
  kOpenMsg,   // the message could not be opened (or a new one not begun)
  kReadMsg,   // its body could not be read
  kWriteMsg,  // the new message or the header could not be written
};

// "MsgOpenMsg()", "MsgReadMsg()", "MsgWriteMsg()"; "" for kNone.
std::string_view MsgStepName(MsgStep step);

// The console's error line of a message step that failed in the area:
// "■ Internal error on MsgOpenMsg() in area msg/find".
void ReportInternalError(Reporter& reporter, MsgStep step, const std::string& area);

// A value, or the step that failed and why: status's reason follows the
// area's path in a log line ("has no message number left ..."; empty when
// nothing more than the step is known).
template <typename T = void>
struct [[nodiscard]] MsgResult {
  T value{};
  MsgStep failed = MsgStep::kNone;
  Status status = Status::Ok();
  bool ok() const { return failed == MsgStep::kNone; }
  explicit operator bool() const { return ok(); }
  void Fail(MsgStep step, Status why = Status::Failed()) {
    failed = step;
    status = why.ok() ? Status::Failed() : std::move(why);
  }
};

template <>
struct [[nodiscard]] MsgResult<void> {
  MsgStep failed = MsgStep::kNone;
  Status status = Status::Ok();
  bool ok() const { return failed == MsgStep::kNone; }
  explicit operator bool() const { return ok(); }
};

// How an id is matched by IdToNumber.
enum class IdMatch : uint8_t {
  kExact,  // this id only
  kNext,   // this id or the next higher one
  kPrev,   // this id or the next lower one
};

class MessageArea {
 public:
  virtual ~MessageArea() = default;
  MessageArea(const MessageArea&) = delete;
  MessageArea& operator=(const MessageArea&) = delete;

  virtual AreaFormat format() const = 0;

  // The highest message number (the number of messages); nothing when the
  // area cannot be read.
  virtual std::optional<uint32_t> HighMessage() = 0;
  // The id of message `number`; 0 when there is none.
  virtual uint32_t NumberToId(uint32_t number) = 0;
  // The number of the message the id matches; 0 when none does.
  virtual uint32_t IdToNumber(uint32_t id, IdMatch match) = 0;

  // The header of message `number`. A Squish read touches no body; a *.MSG
  // header needs the file's control lines (zones and points of netmail),
  // so only as much of its body is read as they take.
  virtual MsgResult<StoredHeader> ReadHeader(uint32_t number) = 0;
  // A look at message `number` before its header is decoded: its
  // attributes and to-field as stored, for a walk that passes most
  // messages over on them. The to-field is valid until the next read of
  // the area. Empty where the area has no quicker way than ReadHeader, and
  // where the message cannot be read (ReadHeader then says why).
  struct Glimpse {
    uint32_t attr = 0;
    std::string_view to;
  };
  virtual std::optional<Glimpse> GlimpseHeader(uint32_t /*number*/) { return std::nullopt; }
  // Header, control information and text of message `number`.
  virtual MsgResult<StoredMessage> ReadMessage(uint32_t number) = 0;

  // Appends a new message after the last: header, control information
  // (0x01-led items, as StoredMessage::control; empty for none) and text
  // (no NUL; the base adds one). Each is cut at a NUL it contains. The new
  // message's number (0 in the rare case a *.MSG area could not be listed
  // again afterwards). Fails in kOpenMsg when the area cannot take a
  // message at all, in kWriteMsg when writing it failed.
  virtual MsgResult<uint32_t> Append(const MessageHeader& header, std::string_view control,
                                     std::string_view text) = 0;
  // Rewrites the header of the message with this id, keeping its body (and
  // what the base owns: the Squish id fields, the *.MSG times read, cost and
  // fill bytes; a *.MSG field whose value is unchanged keeps its bytes).
  // Fails in kWriteMsg.
  virtual MsgResult<> RewriteHeader(uint32_t id, const MessageHeader& header) = 0;
  // Whether RewriteHeader could change the message with this id now (Ok),
  // or why not; asked before a request is answered, so that one that could
  // not be marked is not answered again on every run. A base that is opened
  // for writing as a whole always can.
  virtual Status CanRewriteHeader(uint32_t /*id*/) { return Status::Ok(); }

  // Holds the area's lock over the appends that follow, until EndAppends,
  // so that the parts of one message go in one after the other under one
  // lock instead of one lock each. False when the lock could not be had:
  // each append then tries on its own, as without. A base without a lock
  // has nothing to hold.
  virtual bool BeginAppends() { return true; }
  virtual void EndAppends() {}

  // Whether the message this area appended with this id still holds what
  // was written; asked once per message. A *.MSG area has no lock: a
  // program that makes its next message by truncating N.msg can overwrite
  // one just appended. A base that is locked while written keeps it.
  virtual bool HoldsAppended(uint32_t /*id*/) { return true; }

  // Puts what this area appended since the last call on the disk (the
  // messages' bytes, a Squish index, the directory entries of new *.MSG
  // files), so that a power cut afterwards loses none of it: called before
  // anything records that they were written (a request's mark, a time
  // stamp). Once for a batch of appends, not per message. Fails, with the
  // reason, when the system could not say it is on the disk.
  virtual Status MakeDurable() { return Status::Ok(); }

  // Closes the area's files now; false when closing one failed. The
  // destructor closes whatever is still open.
  virtual bool Close() = 0;

 protected:
  MessageArea() = default;
  // Why the operation under way failed, as far as known; its result takes it.
  Status failure_ = Status::Ok();
};

enum class OpenMode : uint8_t {
  kExisting,  // an existing area only
  kCreate,    // also creates a missing area; an existing one stays intact
};

// How long a Squish writer waits for the area's lock, and a reader for a
// message another program is in the middle of saving: `tries` attempts,
// `delayMs` apart (about what the other Squish programs wait).
struct LockRetry {
  int tries = 11;
  int delayMs = 500;
  // The whole wait, in whole seconds (rounded), as the lines name it.
  int seconds() const;
};

// The wait for `waitSeconds` (--wait), no longer than the usual one.
LockRetry LockRetryWithin(int waitSeconds);

// An area that is there in good order but left alone for now has the status
// timedOut() (another program held its lock for the whole wait: a failure)
// or busy() (another program was still saving a message after the wait: no
// failure).
// An area that is there but cannot be used as it is has the status
// corrupt(), or refused() when it is behind a link another user could have
// planted (common/file_links.h).
struct OpenedArea {
  std::unique_ptr<MessageArea> area;  // null on failure
  Status status = Status::Ok();       // why, on failure
};

// The area is there but cannot be used as it is: damaged, or refused.
inline bool Unusable(const Status& status) { return status.corrupt() || status.refused(); }

// The area was left alone for now: timedOut() or busy().
inline bool LeftForNow(const Status& status) { return status.timedOut() || status.busy(); }

// Opens the area at `path`: a Squish base name without extension, or a *.MSG
// directory, DOS-style paths resolved case-insensitively. The file system
// must outlive the area.
OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, AreaType type, OpenMode mode,
                           LockRetry lock = {});
// The same for a control-file type code (1/2, 0x80 for echo); any other
// code fails.
OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                           OpenMode mode, LockRetry lock = {});

// How an area came to hand. Not an outcome a Status says: each way is a
// success its caller tells the sysop of in its own words.
enum class AreaFound : uint8_t {
  kNone,         // every attempt failed
  kAsTyped,      // opened as typeCode says
  kOtherFormat,  // found in the other format at the same path
  kCreated,      // made
};

struct OpenedOrCreated {
  std::unique_ptr<MessageArea> area;  // null when every attempt failed
  AreaFound found = AreaFound::kNone;
  // Why, when area is null (LeftForNow: in use by another program; Unusable:
  // an area is there, damaged or refused, and was left as it is).
  Status status = Status::Ok();
};

// Opens an existing area of type code `typeCode`; when there is none, an
// existing area of the other format at the same path (an area is used in
// the format it has); when there is none either, creates the area as
// `typeCode` says: a *.MSG area as its directory, a Squish area as its
// .sqd/.sqi pair. A code of neither format fails, and so does an area that
// is there in either format but cannot be used (damaged): nothing is made
// over it.
OpenedOrCreated OpenOrCreateMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                                        LockRetry lock = {});

}  // namespace kelto
