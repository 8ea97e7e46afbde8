#include "compose/parts.h"

#include <utility>

namespace kelto {

PartSplitter::PartSplitter(size_t room, bool utf8, Sink sink) : room_(room), utf8_(utf8), sink_(std::move(sink)) {}

void PartSplitter::Head(std::string_view line, size_t reserve) {
  FlushPending();
  Place(line, reserve > line.size() ? reserve : line.size(), false);
}

void PartSplitter::Area(std::string_view heading) {
  FlushPending();
  // An area without files still shows its heading.
  if (!headingPlaced_) Place(heading_, heading_.size(), false);
  heading_.assign(heading);
  headingPlaced_ = false;
}

void PartSplitter::Entry(std::string_view lines) {
  FlushPending();
  pendingContinues_ = headingPlaced_;
  if (!headingPlaced_) {
    pending_ = heading_;
    headingPlaced_ = true;
  }
  pending_.append(lines);
}

void PartSplitter::AreaEnd(std::string_view lines) {
  if (pending_.empty()) pendingContinues_ = true;
  if (!headingPlaced_) {
    pending_ = heading_;
    pendingContinues_ = false;
    headingPlaced_ = true;
  }
  pending_.append(lines);
  FlushPending();
}

bool PartSplitter::Finish() {
  FlushPending();
  if (!headingPlaced_) {
    Place(heading_, heading_.size(), false);
    headingPlaced_ = true;
  }
  Emit(true);
  return ok_;
}

void PartSplitter::FlushPending() {
  if (pending_.empty()) return;
  Place(pending_, pending_.size(), pendingContinues_);
  pending_.clear();
}

// Puts a piece into the current part when it fits, else ends the part and
// begins the next with it (after the heading of the area it continues).
// Without a sink only the parts are counted: their text is not kept.
void PartSplitter::Place(std::string_view piece, size_t counted, bool continuesArea) {
  length_ += piece.size();
  if (!full_ && used_ + counted <= room_) {
    if (sink_) part_.append(piece);
    used_ += counted;
    return;
  }
  if (!part_.empty() || used_ > 0) Emit(false);
  std::string_view prefix = continuesArea ? std::string_view(heading_) : std::string_view();
  if (prefix.size() + counted <= room_) {
    if (sink_) part_.assign(prefix).append(piece);
    used_ = prefix.size() + counted;
  } else {
    PlaceAlone(piece, prefix);
  }
}

// A piece longer than a whole part goes into a part of its own, cut at the
// limit, and ends its line there so that what closes the part stays apart.
void PartSplitter::PlaceAlone(std::string_view piece, std::string_view prefix) {
  part_.assign(prefix);
  part_.append(piece);
  size_t keep = room_ > 0 ? room_ - 1 : 0;
  if (part_.size() > keep) {
    if (utf8_) {
      while (keep > 0 && (static_cast<unsigned char>(part_[keep]) & 0xC0) == 0x80) --keep;
    }
    part_.resize(keep);
    part_ += '\r';
  }
  used_ = part_.size();
  full_ = true;
}

void PartSplitter::Emit(bool last) {
  ++parts_;
  if (ok_ && sink_) ok_ = sink_(part_, last);
  part_.clear();
  used_ = 0;
  full_ = false;
}

}  // namespace kelto
