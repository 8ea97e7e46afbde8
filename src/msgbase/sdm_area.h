// A *.MSG area held open: the directory and its sorted listing of message
// files (kept until the directory changes; a message this area writes is
// added to it without listing the directory again). Messages are numbered
// 1..n over the sorted file numbers; the file number is the message's
// unique id. Reading is in sdm_read.cpp, writing in sdm_write.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/file.h"
#include "msgbase/message_area.h"
#include "msgbase/msg_format.h"

namespace kelto::sdm {

// A message file of the listing. Its name is the number's decimal digits
// and ".msg" in some case, so the number and which of the three letters
// are upper case say it whole: 8 bytes a message, whatever the area's size.
struct Entry {
  uint32_t fileNumber = 0;
  uint8_t upper = 0;  // 4: 'M', 2: 'S', 1: 'G' upper case; a lower value sorts first
};

// The file name of a listed message ("12.msg", "12.MSG", ...).
std::string EntryName(const Entry& e);

// A message file as read.
struct Loaded {
  uint8_t hdr[kHdrSize] = {};
  std::string ctrl;  // stored form: 0x01-led items, no line ends
  std::string text;  // after the control lines, up to the first NUL
};

class SdmArea final : public MessageArea {
 public:
  // Opens (with create, first makes) the directory at a DOS-style path.
  // A tosser's high-water marker in 1.msg is no message, and nothing is
  // written as 1.msg; an echo area's messages get no INTL/FMPT/TOPT lines.
  static OpenedArea Open(FileSystem& fs, const std::string& dosPath, bool create, bool echo);

  AreaFormat format() const override { return AreaFormat::kMsg; }
  std::optional<uint32_t> HighMessage() override;
  uint32_t NumberToId(uint32_t number) override;
  uint32_t IdToNumber(uint32_t id, IdMatch match) override;
  MsgResult<StoredHeader> ReadHeader(uint32_t number) override;
  MsgResult<StoredMessage> ReadMessage(uint32_t number) override;
  MsgResult<uint32_t> Append(const MessageHeader& header, std::string_view control,
                             std::string_view text) override;
  MsgResult<> RewriteHeader(uint32_t id, const MessageHeader& header) override;
  Status CanRewriteHeader(uint32_t id) override;
  bool HoldsAppended(uint32_t id) override;
  Status MakeDurable() override;
  bool Close() override;  // the listed directory

 private:
  SdmArea(FileSystem& fs, std::string dir, bool echo)
      : fs_(fs), dir_(std::move(dir)), echo_(echo) {}

  // Reading (sdm_read.cpp).
  // The message file with this id opened for a rewrite, or why not (it
  // cannot be opened, or is read-only).
  Result<FileHandle> OpenForRewrite(uint32_t id);
  bool Refresh(bool force);  // rereads the directory when it changed (or always)
  bool ShortFileGrew() const;
  // With `wholeBody` false only as much of the body as its control lines need.
  // The message file of this name in the listed directory.
  bool LoadFile(const std::string& name, bool wholeBody, Loaded* m);
  bool Load(uint32_t number, bool wholeBody, uint32_t* id, Loaded* m);

  // Writing (sdm_write.cpp).
  // Keeps why a message could not be written, for the result; false.
  bool CannotWrite(int error);
  bool WriteTemporary(const std::string& file, std::string* tmp);
  uint64_t NextNumber() const;
  bool Claim(const std::string& tmp, uint32_t* fileNumber);
  bool OtherCaseTaken(uint32_t n) const;
  void AddOwnMessage(uint32_t fileNumber, const std::string& file);
  bool PathOf(uint32_t id, std::string* path);

  FileSystem& fs_;
  std::string dir_;
  bool echo_ = false;
  unsigned tmpSerial_ = 0;  // numbers this area's temporary files
  bool placeChecked_ = false;
  std::vector<uint32_t> unsynced_;  // file numbers appended since the last MakeDurable
  int madeDirectories_ = 0;         // made by Open and not synced into their parents yet  // no link on the way to dir_ that another user could have planted

  bool cached_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  timespec mtime_{}, ctime_{};
  FileHandle dirHandle_;  // the directory as listed last: messages are opened through it
  std::vector<Entry> messages_;  // sorted by file number; a high-water marker left out
  uint32_t highestName_ = 0;     // highest number of any *.msg name, whatever the file is, or of a high-water mark
  // Message names too short to be messages yet: another program may still
  // be writing them in place, which does not change the directory.
  std::vector<std::string> shortFiles_;
  // The messages appended through this area and not checked yet by
  // HoldsAppended: their size and a hash of their bytes.
  struct Appended {
    uint32_t fileNumber = 0;
    size_t size = 0;
    size_t hash = 0;
  };
  std::vector<Appended> appended_;
};

// The file number of a message file name ("12.msg" in any case), or 0.
uint32_t FileNumberOf(std::string_view name);
// The header of a message file, zones and points of netmail from its
// control lines; `id` is its file number.
void DecodeHeader(const Loaded& m, uint32_t id, MessageHeader* h);
void EncodeHeader(const MessageHeader& h, uint8_t* raw);

}  // namespace kelto::sdm
