// A Squish area held open: the two files, the base header and index as last
// read (kept until the base header changes on disk), and the operations of
// the message-base interface on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/msgapi.h"
#include "msgbase/squish_format.h"

namespace kelto::squish {

struct IndexRecord {
  uint32_t ofs = 0;
  uint32_t umsgid = 0;
};

// The fields of the base header that are used.
struct BaseHeader {
  uint32_t len = 0, numMsg = 0, highMsg = 0, uid = 0;
  uint32_t beginFrame = 0, lastFrame = 0, freeFrame = 0, lastFreeFrame = 0, endFrame = 0;
  uint16_t szSqhdr = 0;
};

struct Area {
  std::string sqdPath, sqiPath;
  int sqd = -1, sqi = -1;
  bool writable = false;

  bool cached = false;
  uint8_t raw[kBaseSize] = {};  // base header bytes the cache belongs to
  BaseHeader base;
  int64_t sqdSize = 0;               // when the cache was filled
  std::vector<IndexRecord> index;    // the readable leading records
  bool indexComplete = false;        // all num_msg records present and in order

  bool verified = false;             // chain checked against the index...
  uint8_t verifiedRaw[kBaseSize] = {};  // ...for this base header
};

struct Message {
  Area* area = nullptr;
  bool isNew = false;  // created by MsgOpenMsg, not yet written
  uint32_t number = 0;
  uint32_t umsgid = 0;
  uint32_t ofs = 0;
  uint32_t msgLength = 0, clen = 0;
  uint8_t hdr[kHdrSize] = {};
  bool bodyLoaded = false;
  std::string ctrl, text;  // up to their first NULs
};

// Opens (and with create, creates) the area at a DOS-style base path.
Area* OpenArea(const std::string& dosPath, bool create);
void CloseArea(Area* a);

int32_t HighMsg(Area* a);
uint32_t NumberToId(Area* a, uint32_t number);
uint32_t IdToNumber(Area* a, uint32_t id, int mode);

bool OpenMessage(Area* a, uint32_t number, Message* m);
bool PrepareNewMessage(Area* a, Message* m);
int32_t ReadMessage(Message* m, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                    uint32_t clen, char* ctrl);
int32_t TextLength(Message* m);
int32_t ControlLength(Message* m);

int WriteNewMessage(Message* m, const MsgHeader& hdr, std::string_view text,
                    std::string_view ctrl);
int RewriteHeader(Message* m, const MsgHeader& hdr);

// Shared by reader and writer.
bool ParseBase(const uint8_t* raw, BaseHeader* b);  // false: not a sane base header
bool Refresh(Area* a);  // reloads the index when the base header changed
bool LoadIndex(Area* a, const uint8_t* raw, const BaseHeader& b);
void DecodeHeader(const uint8_t* raw, MsgHeader* h);
void EncodeHeader(const MsgHeader& h, uint8_t* raw);

}  // namespace kelto::squish
