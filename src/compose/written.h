// What one run has written, area by area: the keys a downstream dupe check
// gives its messages, so that no two that the run writes into one area
// share one, and the echo areas it wrote into, for the tosser's export
// list. One record lives for a whole run; the driver reads it at the end.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/dosdate.h"
#include "msgbase/message_area.h"

namespace kelto {

class WrittenMessages {
 public:
  // The date written to give a message about to go into `area`: the
  // header's own, or, when a message this run wrote there has the same key
  // as the Squish tosser's dupe check makes it (first word of From, first
  // word of To, subject, date written; compared without regard to case),
  // the first later stamp (DOS stamps step by two seconds) that none has.
  // Taken as written.
  DosStamp DistinctStamp(std::string_view area, const MessageHeader& h);

  // The run wrote into the echo area with this tag; each tag is kept once.
  void WroteEchoArea(std::string_view tag);
  // The tags, in the order first written.
  const std::vector<std::string>& echoTags() const { return tags_; }

 private:
  std::set<std::string> keys_;
  std::vector<std::string> tags_;
};

// The tag the tosser knows an echo area by: `echotag` where the block sets
// it, else `name` (a find area's), else the last name of the area's path.
std::string EchoTag(std::string_view echotag, std::string_view name, std::string_view path);

}  // namespace kelto
