// Small reads from a file served from larger blocks read ahead: a walk over
// records that lie one after the other costs one read per block rather than
// one per record, while a lone read far from the last one stays exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/file.h"

namespace kelto {

class ReadAhead {
 public:
  explicit ReadAhead(size_t blockSize) : blockSize_(blockSize) {}

  // Copies n bytes at `ofs` of fd into out. They come from the block in
  // hand when it holds them; a read just beyond the last one fetches a new
  // block (no bytes at or past `limit`), any other read fetches only the n
  // bytes. False when the file does not hold them all.
  bool Read(FileSystem& fs, int fd, uint64_t ofs, uint8_t* out, size_t n, uint64_t limit) {
    if (ofs >= start_ && ofs - start_ <= len_ && n <= len_ - (ofs - start_)) {
      std::memcpy(out, block_.data() + (ofs - start_), n);
      lastEnd_ = ofs + n;
      return true;
    }
    return ReadFromFile(fs, fd, ofs, out, n, limit);
  }

  // The same bytes where they lie: in the block in hand when it holds them
  // (valid until the next read), else copied into scratch (room for n) as
  // Read does; null when the file does not hold them all.
  const uint8_t* View(FileSystem& fs, int fd, uint64_t ofs, uint8_t* scratch, size_t n, uint64_t limit) {
    if (ofs >= start_ && ofs - start_ <= len_ && n <= len_ - (ofs - start_)) {
      lastEnd_ = ofs + n;
      return block_.data() + (ofs - start_);
    }
    return ReadFromFile(fs, fd, ofs, scratch, n, limit) ? scratch : nullptr;
  }

  // Forgets the block, so the next read goes to the file (after the file
  // changed, or when the bytes must be current).
  void Drop() {
    len_ = 0;
    lastEnd_ = kNone;
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};

  bool ReadFromFile(FileSystem& fs, int fd, uint64_t ofs, uint8_t* out, size_t n, uint64_t limit);

  size_t blockSize_;
  std::vector<uint8_t> block_;
  uint64_t start_ = 0;       // file offset of block_[0]
  size_t len_ = 0;           // bytes of block_ that hold file data
  uint64_t lastEnd_ = kNone;  // the end of the last read, to spot a forward walk
};

}  // namespace kelto
