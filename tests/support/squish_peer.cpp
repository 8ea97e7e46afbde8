/*
 * Appends a message to a Squish base in three steps that must run in order: Open caches the base
 * header, Lock takes the lock on the data file, and Write builds the frame, index record and new
 * header from the cached values and then unlocks. Write doesn't advance the cached count, ids or
 * frame offsets, so another message needs a fresh Open first.
 */
#include "support/squish_peer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace kelto::test {
namespace {

// Little-endian words at offsets of the format sheet.
uint32_t Get32(const std::string& s, size_t ofs) {
  uint32_t v = 0;
  // Runs from the highest byte down: bytes 78 56 34 12 give 0x12345678. The unsigned cast keeps
  // bytes from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[ofs + static_cast<size_t>(i)]);
  return v;
}
void Put32(std::string& s, size_t ofs, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) s[ofs + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t ofs, uint16_t v) {
  s[ofs] = static_cast<char>(v & 0xFF);
  s[ofs + 1] = static_cast<char>(v >> 8);
}

bool WriteAll(int fd, const std::string& data, off_t at) {
  return pwrite(fd, data.data(), data.size(), at) == static_cast<ssize_t>(data.size());
}

// The hash of the index over the recipient's name.
uint32_t NameHash(const std::string& to) {
  uint32_t h = 0;
  for (unsigned char c : to) {
    // Folding to lower case makes "Ab" and "aB" hash alike: 0x61, then 0x610 + 0x62 = 0x672.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 0x20);
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace

bool SquishPeer::Open(const std::string& base) {
  Close();
  sqd_ = open((base + ".sqd").c_str(), O_RDWR | O_CLOEXEC);
  sqi_ = open((base + ".sqi").c_str(), O_RDWR | O_CLOEXEC);
  // A descriptor that did open stays open until Close or the next Open.
  if (sqd_ < 0 || sqi_ < 0) return false;
  header_.assign(256, '\0');
  if (pread(sqd_, header_.data(), 256, 0) != 256) return false;
  numMsg_ = Get32(header_, 4);
  uid_ = Get32(header_, 20);
  beginFrame_ = Get32(header_, 104);
  lastFrame_ = Get32(header_, 108);
  endFrame_ = Get32(header_, 120);
  return true;
}

bool LockByteZero(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_SETLK, &fl) == 0;
}

bool SquishPeer::Lock(int tries, int sleepMs) {
  for (int i = 0; i < tries; ++i) {
    // No sleep before the first try: 3 tries of 100 ms wait 200 ms at most.
    if (i > 0) {
      struct timespec ts {sleepMs / 1000, (sleepMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    if (LockByteZero(sqd_)) return true;
  }
  return false;
}

bool SquishPeer::Write(const std::string& to, const std::string& subject, const std::string& text,
                       const std::string& from) {
  // Frame header, message header, no control block, the text and its NUL.
  const uint32_t need = 238 + static_cast<uint32_t>(text.size()) + 1, ofs = endFrame_;
  std::string frame(28 + need, '\0');
  Put32(frame, 0, 0xAFAE4453);
  Put32(frame, 8, lastFrame_);
  Put32(frame, 12, need);
  Put32(frame, 16, need);
  Put32(frame, 28 + 0, 0x00020000);
  // Each replace takes out as many bytes as it puts in, so later offsets hold. Cutting at 35
  // leaves a NUL before the next field.
  frame.replace(28 + 4, std::min<size_t>(from.size(), 35), from.substr(0, 35));
  frame.replace(28 + 40, std::min<size_t>(to.size(), 35), to.substr(0, 35));
  frame.replace(28 + 76, std::min<size_t>(subject.size(), 71), subject.substr(0, 71));
  Put16(frame, 28 + 164, 0x586F);  // 15 Mar 2024
  // 13 hours, 45 minutes and 15 two-second units, the same time as the string below.
  Put16(frame, 28 + 166, 0x6DAF);
  Put32(frame, 28 + 214, uid_);
  frame.replace(28 + 218, 19, "15 Mar 24  13:45:30");
  frame.replace(28 + 238, text.size(), text);
  std::string record(12, '\0');
  Put32(record, 0, ofs);
  Put32(record, 4, uid_);
  Put32(record, 8, NameHash(to));
  std::string link(4, '\0');
  Put32(link, 0, ofs);
  std::string header = header_;
  Put32(header, 4, numMsg_ + 1);
  Put32(header, 8, numMsg_ + 1);
  Put32(header, 20, uid_ + 1);
  if (beginFrame_ == 0) Put32(header, 104, ofs);
  Put32(header, 108, ofs);
  Put32(header, 120, ofs + 28 + need);
  // With 5 messages the index record goes to byte 60. The previous last frame is linked forward
  // only if there is one.
  bool ok = WriteAll(sqd_, frame, ofs) && WriteAll(sqi_, record, static_cast<off_t>(numMsg_) * 12) &&
            (lastFrame_ == 0 || WriteAll(sqd_, link, lastFrame_ + 4)) && WriteAll(sqd_, header, 0);
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  fcntl(sqd_, F_SETLK, &fl);
  return ok;
}

// Closing the data file also drops the process's fcntl lock on it.
void SquishPeer::Close() {
  if (sqd_ >= 0) close(sqd_);
  if (sqi_ >= 0) close(sqi_);
  sqd_ = sqi_ = -1;
}

}  // namespace kelto::test
