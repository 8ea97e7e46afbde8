#include "compose/open_area.h"

#include "common/dospath.h"
#include "common/tempname.h"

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
  // A *.MSG area holds each new message under a temporary name until it is
  // numbered; what a killed writer left there goes before this run writes.
  if (opened.area && opened.area->format() == AreaFormat::kMsg) {
    std::string dir = ResolveDosPath(basename);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    SweepStaleTemporaries(fs, dir, reporter);
  }
  return std::move(opened.area);
}

std::unique_ptr<MessageArea> OpenPreviewArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                             Reporter& reporter) {
  OpenedArea opened = OpenMessageArea(fs, basename, msgtype, OpenMode::kExisting);
  if (!opened.area) {
    const uint8_t other = (msgtype & kTypeEcho) | ((msgtype & ~kTypeEcho) == kTypeSquish ? kTypeMsg : kTypeSquish);
    opened = OpenMessageArea(fs, basename, other, OpenMode::kExisting);
  }
  if (!opened.area) {
    reporter.Say(LineKind::kResult, "■ Area %s does not exist (or cannot be read); a run would create it\n",
                 basename.c_str());
  }
  return std::move(opened.area);
}

}  // namespace kelto
