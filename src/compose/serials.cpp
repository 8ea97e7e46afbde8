/*
 * Hands out MSGID serials in blocks that start at the clock's seconds, or just above the last
 * serial when the clock is not ahead of it. The first Reserve loads the file; each one then moves
 * last_ to its block's end and saves it before returning. A failed load or save only warns, and
 * last_ in memory carries the run on.
 */
#include "compose/serials.h"

#include <cerrno>
#include <cstdio>

namespace kelto {
namespace {

constexpr size_t kSerialDigits = 8;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t NextSerial(std::optional<uint32_t> last, int32_t now) {
  uint32_t serial = static_cast<uint32_t>(now);
  // With a last serial of 1000, a clock at 1000 or 990 gives 1001 and a clock at 2000 gives 2000.
  if (last && *last != UINT32_MAX && *last >= serial) serial = *last + 1;
  return serial == 0 ? 1 : serial;
}

std::optional<uint32_t> ParseSerialFile(std::string_view content) {
  if (content.ends_with('\n')) content.remove_suffix(1);
  if (content.ends_with('\r')) content.remove_suffix(1);
  // Exactly eight digits of four bits each fill the 32 bits of value, so the shifts below lose
  // nothing. Only one line end was taken off, so a second one fails here.
  if (content.size() != kSerialDigits) return std::nullopt;
  uint32_t value = 0;
  for (char c : content) {
    int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string EncodeSerialFile(uint32_t last) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x\n", last);
  return buf;
}

uint32_t SerialStore::Reserve(uint32_t count) {
  if (!loaded_) Load();
  if (count == 0) count = 1;
  uint32_t first = NextSerial(last_, clock_());
  // A block that would run past 0xFFFFFFFF ends there.
  uint32_t room = UINT32_MAX - first;
  // last_ is the block's final serial, not the next free one: first 1000 with count 3 stores 1002.
  last_ = first + (count - 1 < room ? count - 1 : room);
  Save();
  return first;
}

// A missing file is the first run's normal case and says nothing. The file
// holds one line; a longer one is damaged, and is not read whole.
void SerialStore::Load() {
  // Set before reading, so a file that fails to load is neither read nor warned about again.
  loaded_ = true;
  constexpr size_t kLongestFile = 64;
  SmallFile file = ReadSmallFile(fs_, path_, kLongestFile);
  if (file.failure.notFound()) {
    if (file.failure.error() != ENOENT) {
      Warn("■ Warning : can't read %s, MSGID serials go on from the clock\n", "Can't read %s");
    }
    return;
  }
  if (file.failure.tooLarge()) {
    Warn("■ Warning : %s is damaged, MSGID serials go on from the clock\n", "%s is damaged");
    return;
  }
  if (!file.failure.ok()) {
    Warn("■ Warning : can't read %s, MSGID serials go on from the clock\n", "Can't read %s");
    reporter_.Cause(path_, file.failure);
    return;
  }
  if (file.content.empty()) {
    Warn("■ Warning : %s is empty, MSGID serials go on from the clock\n", "%s is empty");
  } else if (!(last_ = ParseSerialFile(file.content))) {
    Warn("■ Warning : %s is damaged, MSGID serials go on from the clock\n", "%s is damaged");
  }
}

void SerialStore::Save() {
  AtomicFile file(fs_);
  // One warning a run: the serials go on from memory after it.
  Status written = file.Replace(path_, EncodeSerialFile(*last_));
  // Only the warning is held back: later calls still try to write the file.
  if (!written && !writeWarned_) {
    writeWarned_ = true;
    Warn("■ Warning : can't write %s, MSGID serials go on from the clock\n", "Can't write %s");
    reporter_.Cause(path_, written);
  }
}

void SerialStore::Warn(const char* console, const char* log) {
  reporter_.Say(LineKind::kWarning, console, path_.c_str());
  reporter_.WriteLog('!', log, path_.c_str());
}

}  // namespace kelto
