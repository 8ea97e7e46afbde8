// A dry run (kelto --dry-run): each message a run would post is shown on
// the console instead of written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/cp437_text.h"
#include "common/reporter.h"
#include "msgbase/message_area.h"

namespace kelto {

struct Preview {
  bool verbose = false;  // each part's whole text too
};

// One message as a run would post it: the area's path, its header (the
// subject without part numbers) and its parts' texts in `charset`.
struct PlannedMessage {
  std::string area;
  MessageHeader header;
  std::vector<std::string> parts;
};

// The lines of one planned message: area, from, to, subject and the number
// of parts; with `verbose` then each part with its subject and its text
// (CR line ends as lines, UTF-8 texts shown as CP437).
void ShowPlannedMessage(const PlannedMessage& m, const Preview& preview, Charset charset, Reporter& reporter);

}  // namespace kelto
