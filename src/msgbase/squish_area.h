// A Squish area held open: the two files, and the base header and index as
// last read (kept until the base header changes on disk), with how far the
// message chain has been seen to agree with them. Reading is in
// squish_read.cpp, appending and header rewrites in squish_write.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgbase/read_ahead.h"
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

// A message frame as found through the index.
struct Frame {
  uint32_t umsgid = 0;
  uint32_t ofs = 0;
  uint32_t msgLength = 0, clen = 0;
  // Frame header, message header: filled by ReadFrame before any use, so
  // not cleared for every message of a walk first.
  uint8_t raw[kFrameSize + kHdrSize];
  // Where the bytes are: raw, or (for a look in place) the read-ahead
  // block, valid until the next read of the area.
  const uint8_t* bytes = nullptr;
  const uint8_t* hdr() const { return (bytes ? bytes : raw) + kFrameSize; }
};

// How far the message chain has been followed in step with the index: the
// frames of the first `count` records checked, the last of them at `prev`,
// whose link names `expect`.
struct ChainWalk {
  uint32_t count = 0;
  uint32_t prev = 0;
  uint32_t expect = 0;
};

// What the index holds past its readable leading records, as last read.
enum class IndexFault : uint8_t {
  kNone,
  kReserved,    // a record another program reserved for a message it is still saving
  kBlank,       // damage (unless another program is in the middle of a batch)
  kOutOfOrder,  // the same
  kShort,       // the same: the .sqi ends before the base header's count
};

struct IndexCheck {
  IndexFault fault = IndexFault::kNone;
  uint32_t record = 0;  // the first record at fault, from 1; kShort: the records there are
  uint32_t count = 0;   // num_msg
};

// Frame bytes are read in blocks of this size while a walk moves forward.
constexpr size_t kReadAheadBlock = 256 * 1024;

class SquishArea final : public MessageArea {
 public:
  // Opens (with create, first creates) the area at a DOS-style base path.
  static OpenedArea Open(FileSystem& fs, const std::string& dosPath, bool create, LockRetry lock);

  AreaFormat format() const override { return AreaFormat::kSquish; }
  std::optional<uint32_t> HighMessage() override;
  uint32_t NumberToId(uint32_t number) override;
  uint32_t IdToNumber(uint32_t id, IdMatch match) override;
  MsgResult<StoredHeader> ReadHeader(uint32_t number) override;
  std::optional<Glimpse> GlimpseHeader(uint32_t number) override;
  MsgResult<StoredMessage> ReadMessage(uint32_t number) override;
  MsgResult<uint32_t> Append(const MessageHeader& header, std::string_view control,
                             std::string_view text) override;
  MsgResult<> RewriteHeader(uint32_t id, const MessageHeader& header) override;
  bool BeginAppends() override;
  void EndAppends() override;
  Status MakeDurable() override;
  bool Close() override;

 private:
  SquishArea(FileSystem& fs, LockRetry lock) : fs_(fs), lock_(lock) {}

  // Reading (squish_read.cpp).
  OpenedArea OpenFiles();  // the area's own result is not set; a failure is
  OpenedArea JudgeIndex();
  bool ReloadLocked();
  bool WaitForReserved();
  bool Refresh();  // reloads the index when the base header changed
  bool LoadIndex(const uint8_t* raw, const BaseHeader& b);
  bool ReadIndex(uint32_t count, uint32_t* keep);
  bool Trimmed(size_t n, uint32_t* keep);
  // inPlace: the frame's bytes are left where they lie (Frame::bytes).
  bool ReadFrame(uint32_t number, bool sameId, Frame* f, bool inPlace);
  void FollowChain(uint32_t number, uint32_t ofs, const uint8_t* frame);
  void RestartChain() { chain_ = ChainWalk{0, 0, base_.beginFrame}; }
  bool OpenFrame(uint32_t number, Frame* f, bool inPlace = false);
  Status FrameProblem(uint32_t number) const;
  bool LoadBody(const Frame& f, StoredMessage* m);

  // Writing (squish_write.cpp).
  bool Reopen();
  bool ChainMatchesIndex();
  bool FreeChainSound();
  bool LockSameFiles();
  bool LockForUpdate();
  void Unlock();
  bool TakeLease();
  void DropLease();
  bool Acquire(bool append);  // LockForUpdate (an append's under a lease), unless the lock is held already
  void Release(bool ok);  // Unlock and the lease, unless the lock is held over appends
  bool WriteNew(const BaseHeader& b, const std::vector<uint8_t>& frame, uint32_t umsgid);
  void Adopt(const uint8_t* raw, uint32_t ofs, uint32_t umsgid, size_t frameSize);
  bool WriteChangedFields(size_t k, uint32_t ofs, const uint8_t* stored,
                          const MessageHeader& header);

  FileSystem& fs_;
  LockRetry lock_;
  std::string sqdPath_, sqiPath_;
  FileHandle sqd_, sqi_;
  bool unsynced_ = false;  // appended to since the last MakeDurable
  // Made by Open: the names of its files (and of the directories made for
  // them) are synced into their directories with the first MakeDurable.
  bool created_ = false;
  std::string directory_;
  int madeDirectories_ = 0;
  bool writable_ = false;
  Status notWritable_ = Status::Failed();  // why, when not writable
  bool holding_ = false;  // the lock is held over appends (BeginAppends)
  bool waitedOut_ = false;  // another program kept the lock (or the file open) for a whole wait
  bool leased_ = false;     // the data file's write lease is held

  bool cached_ = false;
  uint8_t raw_[kBaseSize] = {};  // base header bytes the cache belongs to
  BaseHeader base_;
  int64_t sqdSize_ = 0;             // when the cache was filled
  std::vector<IndexRecord> index_;  // the readable leading records
  bool indexComplete_ = false;      // all num_msg records present and in order
  IndexCheck indexCheck_;           // what keeps it from being complete
  bool indexLocked_ = false;        // read under the lock
  ChainWalk chain_;                 // for this base header and index
  size_t lastFound_ = 0;            // where the last id lookup ended
  ReadAhead frames_{kReadAheadBlock};
  Frame glimpsed_;  // the frame of the last GlimpseHeader

  bool verified_ = false;                // chain checked against the index...
  uint8_t verifiedRaw_[kBaseSize] = {};  // ...for this base header
};

// What is wrong with the index: "index record 8 of 15 is blank"; empty
// when nothing is, or when a record is only reserved.
std::string IndexDamage(const IndexCheck& c);

// False when the bytes are no sane base header.
bool ParseBase(const uint8_t* raw, BaseHeader* b);
// Follows the chain one frame: the frame header at `ofs`, named by the next
// index record, continues the chain within the base. False, with `w` left
// as it was, when it does not.
bool ChainStep(const BaseHeader& b, uint32_t ofs, const uint8_t* frame, ChainWalk* w);
void DecodeHeader(const uint8_t* raw, MessageHeader* h);
void EncodeHeader(const MessageHeader& h, uint8_t* raw);

}  // namespace kelto::squish
