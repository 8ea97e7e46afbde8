// Laying a message text out over several messages when it does not fit in
// one. A text is made of pieces: the head lines at its top, each file area's
// heading, one block of lines per file, and each area's closing lines. The
// cut between two parts falls only between pieces, and a file's block stays
// with the area's heading before it and the area's closing lines after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelto {

class PartSplitter {
 public:
  // Takes each finished part's text (without the lines that close every
  // part) and whether it is the last part; false stops the splitting: no
  // later part is given.
  using Sink = std::function<bool(std::string_view text, bool last)>;

  // Every part holds at most `room` bytes of pieces (kWholeText: one part,
  // whatever its size). With `utf8`, a piece cut at the limit is cut before
  // a character, never inside one.
  static constexpr size_t kWholeText = SIZE_MAX;
  PartSplitter(size_t room, bool utf8, Sink sink);

  // A line at the top of the text. It is counted as `reserve` bytes when
  // that is more than its length, so that a head whose numbers are not
  // known yet can be laid out by its longest form.
  void Head(std::string_view line, size_t reserve = 0);
  // A file area begins. Its heading goes with its first file into the same
  // part; a part that continues the area begins with the heading again.
  void Area(std::string_view heading);
  // One file's lines.
  void Entry(std::string_view lines);
  // The lines that close the current area; they go with its last file.
  void AreaEnd(std::string_view lines);
  // Gives the last part to the sink. False when a sink refused a part.
  bool Finish();

  // Parts given to the sink so far.
  size_t parts() const { return parts_; }
  // Bytes of all pieces as one text (heads by their own length).
  uint64_t length() const { return length_; }

 private:
  void FlushPending();
  void Place(std::string_view piece, size_t counted, bool continuesArea);
  void PlaceAlone(std::string_view piece, std::string_view prefix);
  void Emit(bool last);

  size_t room_;
  bool utf8_;
  Sink sink_;
  bool ok_ = true;
  size_t parts_ = 0;
  uint64_t length_ = 0;

  std::string part_;      // the part being filled
  size_t used_ = 0;       // bytes it counts (a head may count more than its length)
  bool full_ = false;     // holds a piece cut at the limit: nothing more goes in
  std::string heading_;   // of the current area
  bool headingPlaced_ = true;  // the current area's heading is in a part already
  std::string pending_;   // the current area's last file (with its heading if first)
  bool pendingContinues_ = false;
};

}  // namespace kelto
