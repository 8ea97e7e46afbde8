// Handing a loaded message body to a reader's buffers, the same for both
// kinds of area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kelto {

// Bodies (control information and text) are read up to this size; no real
// message comes near it, and a damaged length must not size an allocation.
constexpr size_t kMaxBodyRead = 4 * 1024 * 1024;

// Copies up to clen bytes of the control information into ctrl and up to
// `bytes` bytes of the text from `offset` into text (each when asked for),
// NUL-terminating a copy shorter than its buffer. The number of text bytes.
inline int32_t CopyBody(const std::string& ctrlSrc, const std::string& textSrc, uint32_t offset,
                        uint32_t bytes, char* text, uint32_t clen, char* ctrl) {
  if (ctrl && clen > 0) {
    size_t n = std::min<size_t>(clen, ctrlSrc.size());
    std::memcpy(ctrl, ctrlSrc.data(), n);
    if (n < clen) ctrl[n] = '\0';
  }
  if (!text || bytes == 0) return 0;
  if (offset >= textSrc.size()) {
    text[0] = '\0';
    return 0;
  }
  size_t n = std::min<size_t>(bytes, textSrc.size() - offset);
  std::memcpy(text, textSrc.data() + offset, n);
  if (n < bytes) text[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace kelto
