#include "listings/listingfile.h"

#include <algorithm>
#include <cstring>

namespace kelto {
namespace {

// Output is written in pieces of this size: large enough that a listing of
// a million files costs a few hundred writes.
constexpr size_t kBufferSize = 1 << 20;

}  // namespace

Status ListingFile::Create(const std::string& name) {
  buf_.clear();
  Status made = file_.Create(name);
  if (made.ok()) buf_.reserve(kBufferSize + 4096);
  return made;
}

void ListingFile::Put(std::string_view text) {
  size_ += text.size();
  if (counting_) {
    size_ += static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return;
  }
  while (!text.empty()) {
    const void* lf = memchr(text.data(), '\n', text.size());
    size_t run = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    buf_.append(text.data(), run);
    if (lf) {
      buf_.append("\r\n", 2);
      ++run;
      ++size_;
    }
    text.remove_prefix(run);
    if (buf_.size() >= kBufferSize) WriteOut();
  }
}

void ListingFile::WriteOut() {
  // A failed write is remembered by the file and reported by Finish.
  (void)file_.Write(buf_);
  buf_.clear();
}

Status ListingFile::Finish() {
  WriteOut();
  return file_.Finish();
}

void ListingFile::Discard() {
  file_.Discard();
  buf_.clear();
}

}  // namespace kelto
