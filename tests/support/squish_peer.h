// A stand-in for the other programs' Squish message-base library, as it
// writes a message: it opens the area, which reads the base header (and
// its message count) and the index; only then does it take the byte-0 lock
// of the .sqd, sleeping between tries while the lock is busy; once locked
// it writes with the count, ends and index it read at open time, never
// reading them again. Whatever another program appended between that open
// and that lock is written over. Raw system calls throughout: it is
// another program, not Kelto.
#pragma once

#include <cstdint>
#include <string>

namespace kelto::test {

// Takes the byte-0 lock of an open .sqd at once, as the library does (a
// classic fcntl lock). False when it is busy.
bool LockByteZero(int fd);

class SquishPeer {
 public:
  SquishPeer() = default;
  ~SquishPeer() { Close(); }
  SquishPeer(const SquishPeer&) = delete;
  SquishPeer& operator=(const SquishPeer&) = delete;

  // Opens <base>.sqd and <base>.sqi read/write and reads what the library
  // reads at open. False when either cannot be opened or read.
  bool Open(const std::string& base);
  // Takes the byte-0 lock (a classic fcntl lock, as the library's), trying
  // `tries` times `sleepMs` apart. False when it stayed busy.
  bool Lock(int tries, int sleepMs);
  // Writes one message to `to` with the state read at open, as the library
  // does under its lock, then unlocks. False when a write failed.
  bool Write(const std::string& to, const std::string& subject, const std::string& text,
             const std::string& from = "Other");
  void Close();

  // The data file's descriptor (for a test that looks at its lease).
  int sqd() const { return sqd_; }

 private:
  int sqd_ = -1, sqi_ = -1;
  uint32_t numMsg_ = 0, uid_ = 0, beginFrame_ = 0, lastFrame_ = 0, endFrame_ = 0;
  std::string header_;  // the 256 bytes as read
};

}  // namespace kelto::test
