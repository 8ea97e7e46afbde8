// The message-base interface: Squish areas (.sqd/.sqi) and FTS-0001 *.MSG
// areas (a directory of N.msg files), read and written in their on-disk
// formats. The operations mirror the classic message-base API that the BBS,
// the tosser and the editors use.
#pragma once

#include <cstdint>

namespace kelto {

struct LibrarySetup {
  uint16_t reserved;     // not read
  uint16_t defaultZone;  // 0
  uint16_t hasShare;     // filled by the library
};

// Area types; kMsgTypeEcho is or-ed in for an echo area.
constexpr int kMsgTypeSdm = 0x01;
constexpr int kMsgTypeSquish = 0x02;
constexpr int kMsgTypeEcho = 0x80;

// MsgOpenArea modes.
constexpr int kOpenExisting = 0;
constexpr int kOpenCreate = 1;  // create a missing area; an existing one stays intact

// MsgOpenMsg modes.
constexpr int kMsgCreate = 0;  // with number 0: a new message after the last
constexpr int kMsgRead = 1;
constexpr int kMsgReadWrite = 3;

// MsgIdToNumber modes.
constexpr int kUidExact = 0;
constexpr int kUidNext = 1;  // this id or the next higher one
constexpr int kUidPrev = 2;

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

struct MsgAddress {
  uint16_t zone;
  uint16_t net;
  uint16_t node;
  uint16_t point;
};

struct MsgDate {
  uint16_t date;  // DOS date word
  uint16_t time;  // DOS time word
};

// A message header. Zero it before filling it; the text fields are
// NUL-terminated within their size.
struct MsgHeader {
  uint32_t attr;
  char from[36];
  char to[36];
  char subject[72];
  MsgAddress orig;
  MsgAddress dest;
  MsgDate dateWritten;
  MsgDate dateArrived;
  int16_t utcOffset;
  uint32_t replyTo;
  uint32_t replies[9];
  uint32_t umsgid;
  char ftsDate[20];  // the ASCII date; filled from dateWritten when empty
};

struct AreaHandle;
struct MsgHandle;

// -1 = failure.
int MsgInitLibrary(LibrarySetup* setup);
int MsgCloseLibrary();

// path: Squish base name without extension, or the *.MSG directory. Null on failure.
AreaHandle* MsgOpenArea(const char* path, int mode, int type);
// 0 = success; fails while a message of the area is open.
int MsgCloseArea(AreaHandle* area);

// Highest message number (messages are numbered 1..n); -1 = failure.
int32_t MsgGetHighMsg(AreaHandle* area);
// The unique id of message number n; 0 if there is none. Ids grow with numbers.
uint32_t MsgNumberToId(AreaHandle* area, uint32_t number);
// The number of the message with this id (kUidExact), the next higher id
// (kUidNext) or the next lower one (kUidPrev); 0 = none.
uint32_t MsgIdToNumber(AreaHandle* area, uint32_t id, int mode);

// mode kMsgReadWrite (or kMsgRead) opens message `number`; kMsgCreate with
// number 0 creates a new message after the last. Null on failure.
MsgHandle* MsgOpenMsg(AreaHandle* area, int mode, uint32_t number);

// Reads the header (when hdr is not null), up to `bytes` bytes of text from
// `offset` into text (when not null) and up to clen bytes of control
// information into ctrl (when not null). Returns the number of text bytes
// read, or -1 on failure.
int32_t MsgReadMsg(MsgHandle* msg, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                   uint32_t clen, char* ctrl);

// Writes a message. On a new message: header, text (textLen bytes, no NUL),
// and control information (ctrlLen bytes including its NUL). On an existing
// message with no text and no control: only the header is rewritten.
// 0 = success, -1 = failure.
int MsgWriteMsg(MsgHandle* msg, int append, const MsgHeader* hdr, const char* text,
                uint32_t textLen, uint32_t totalLen, uint32_t ctrlLen, const char* ctrl);

// 0 = success.
int MsgCloseMsg(MsgHandle* msg);

// Lengths of an open message's text and control information (the NULs not
// counted); -1 on failure.
int32_t MsgGetTextLen(MsgHandle* msg);
int32_t MsgGetCtrlLen(MsgHandle* msg);

}  // namespace kelto
