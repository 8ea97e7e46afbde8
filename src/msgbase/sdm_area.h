// A *.MSG area held open: the directory, its sorted listing of message
// files (kept until the directory changes), and the operations of the
// message-base interface on it. Messages are numbered 1..n over the sorted
// file numbers; the file number is the message's unique id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "msgbase/msg_format.h"
#include "msgbase/msgapi.h"

namespace kelto::sdm {

struct Entry {
  uint32_t fileNumber = 0;
  std::string name;  // as found on disk (any case of ".msg")
};

struct Area {
  std::string dir;
  bool echo = false;
  uint16_t defaultZone = 0;

  bool cached = false;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  std::vector<Entry> messages;  // sorted by file number; 1.msg left out in echo areas
  // Message names too short to be messages yet: another program may still
  // be writing them in place, which does not change the directory.
  std::vector<std::string> shortFiles;
};

struct Message {
  Area* area = nullptr;
  bool isNew = false;
  uint32_t number = 0;
  uint32_t fileNumber = 0;
  std::string path;
  uint8_t hdr[kHdrSize] = {};
  std::string ctrl;  // stored form: 0x01-led items, no line ends
  std::string text;  // after the control lines, up to the first NUL
};

Area* OpenArea(const std::string& dosPath, bool create, bool echo, uint16_t defaultZone);
void CloseArea(Area* a);

int32_t HighMsg(Area* a);
uint32_t NumberToId(Area* a, uint32_t number);
uint32_t IdToNumber(Area* a, uint32_t id, int mode);

bool OpenMessage(Area* a, uint32_t number, Message* m);
void PrepareNewMessage(Area* a, Message* m);
int32_t ReadMessage(Message* m, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                    uint32_t clen, char* ctrl);

int WriteNewMessage(Message* m, const MsgHeader& hdr, std::string_view text,
                    std::string_view ctrl);
int RewriteHeader(Message* m, const MsgHeader& hdr);

// Shared by reader and writer.
// The file number of a message file name ("12.msg" in any case), or 0.
uint32_t FileNumberOf(std::string_view name);
// Rereads the directory when it changed (or always, with force).
bool Refresh(Area* a, bool force);
void DecodeHeader(const Message& m, uint16_t defaultZone, MsgHeader* h);
void EncodeHeader(const MsgHeader& h, uint8_t* raw);

}  // namespace kelto::sdm
