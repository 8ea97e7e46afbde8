/*
 * Handles reads the block in hand cannot serve, fetching just the bytes asked for or, on a short
 * step forward, a whole block.
 */
#include "msgbase/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace kelto {

// Not in the block in hand.
bool ReadAhead::ReadFromFile(FileSystem& fs, int fd, uint64_t ofs, uint8_t* out, size_t n,
                             uint64_t limit) {
  bool forward = lastEnd_ != kNone && ofs >= lastEnd_ && ofs - lastEnd_ < blockSize_;
  lastEnd_ = ofs + n;
  size_t want = n;
  if (forward && limit > ofs) want = std::max<uint64_t>(n, std::min<uint64_t>(blockSize_, limit - ofs));
  if (want == n) return ReadExactAt(fs, fd, ofs, out, n);
  // Emptied first, so a failed read leaves no half-overwritten block for Read to serve.
  len_ = 0;
  block_.resize(blockSize_);
  ssize_t got = ReadAt(fs, fd, ofs, block_.data(), want);
  if (got < static_cast<ssize_t>(n)) return false;
  start_ = ofs;
  len_ = static_cast<size_t>(got);
  std::memcpy(out, block_.data(), n);
  return true;
}

}  // namespace kelto
