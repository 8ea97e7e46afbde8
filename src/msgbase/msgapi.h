// The classic C-style message-base calls, kept as a thin layer over
// MessageArea (message_area.h) for callers not yet moved to it. New code
// uses MessageArea.
#pragma once

#include <cstdint>

#include "msgbase/area_type.h"
#include "msgbase/message_area.h"

namespace kelto {

struct LibrarySetup {
  uint16_t reserved;     // not read
  uint16_t defaultZone;  // 0
  uint16_t hasShare;     // filled by the library
};

// Area types; kMsgTypeEcho is or-ed in for an echo area.
constexpr int kMsgTypeSdm = kTypeMsg;
constexpr int kMsgTypeSquish = kTypeSquish;
constexpr int kMsgTypeEcho = kTypeEcho;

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
