#include "compose/open_area.h"

namespace kelto {

std::unique_ptr<MessageArea> OpenRunArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                         Reporter& reporter) {
  OpenedOrCreated opened = OpenOrCreateMessageArea(fs, basename, msgtype);
  if (opened.fellBack || !opened.area) {
    reporter.Say(LineKind::kWarning, "■ Warning : area does not exist, creating it\n");
  }
  if (!opened.area) {
    reporter.Say(LineKind::kError, "■ Error creating area, aborting...\n");
    reporter.WriteLog('!', "Could not create Squish area");
  }
  return std::move(opened.area);
}

}  // namespace kelto
