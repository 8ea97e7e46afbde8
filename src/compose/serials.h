// The serials of the MSGID lines, kept from run to run in a small file
// beside KELTO.NFA, so that no serial is given twice: not within one second,
// not across two runs in the same second, not when the clock goes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/file.h"
#include "common/reporter.h"

namespace kelto {

constexpr const char* kSerialFile = "KELTO.SER";

// The next serial after `last` (none: no serial given yet): the clock's
// seconds, or one above the last serial when that is not below them. Never
// 0. A last serial of 0xFFFFFFFF leaves nothing above it: the clock's
// seconds are taken again.
uint32_t NextSerial(std::optional<uint32_t> last, int32_t now);

// The last serial a file says: 8 hex digits, a line end after them allowed.
std::optional<uint32_t> ParseSerialFile(std::string_view content);
std::string EncodeSerialFile(uint32_t last);

// Hands out serials for one run. The file is read at the first Reserve and
// replaced as a whole (AtomicFile) whenever serials are handed out, before
// the messages that carry them are written. A file that is damaged, empty or
// cannot be read or written gets one console and log warning, and the run
// goes on from the clock, never repeating a serial it gave itself.
class SerialStore {
 public:
  SerialStore(FileSystem& fs, Reporter& reporter, Clock clock, std::string path = kSerialFile)
      : fs_(fs), reporter_(reporter), clock_(std::move(clock)), path_(std::move(path)) {}

  // The first of `count` (at least 1) consecutive serials never handed out
  // before.
  uint32_t Reserve(uint32_t count);

 private:
  void Load();
  void Save();
  void Warn(const char* console, const char* log);

  FileSystem& fs_;
  Reporter& reporter_;
  Clock clock_;
  std::string path_;
  bool loaded_ = false;
  bool writeWarned_ = false;
  std::optional<uint32_t> last_;
};

}  // namespace kelto
