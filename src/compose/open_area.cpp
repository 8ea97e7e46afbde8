#include "compose/open_area.h"

#include "common/dospath.h"
#include "common/tempname.h"

namespace kelto {
namespace {

const char* FormatName(AreaFormat format) { return format == AreaFormat::kSquish ? "Squish" : "*.MSG"; }

// A *.MSG area holds each new message under a temporary name until it is
// numbered; what a killed writer left there goes before this run writes.
void SweepBeforeWriting(FileSystem& fs, const std::string& basename, AreaFormat format, bool created,
                        Reporter& reporter) {
  if (format == AreaFormat::kMsg) {
    std::string dir = ResolveDosPath(fs, basename);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    SweepStaleTemporaries(fs, dir, reporter);
  } else if (created) {
    // A Squish area is made from a temporary .sqd: one a killed run left
    // beside it goes.
    const std::string base = ResolveDosPath(fs, basename);
    const size_t slash = base.rfind('/');
    SweepStaleTemporaries(fs, slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash), reporter);
  }
}

}  // namespace

RunArea OpenRunArea(FileSystem& fs, const std::string& basename, uint8_t msgtype, Reporter& reporter,
                    LockRetry lock) {
  OpenedOrCreated opened = OpenOrCreateMessageArea(fs, basename, msgtype, lock);
  if (opened.status.timedOut()) {
    const char* why = opened.status.reason().c_str();
    reporter.Say(LineKind::kError, "■ Error : %s %s, area skipped\n", basename.c_str(), why);
    reporter.WriteLog('!', "%s %s, area skipped", basename.c_str(), why);
    return {nullptr, Status::Failed()};
  }
  if (opened.status.busy()) {
    // Its writer finishes soon; the next run reads the area whole.
    const char* why = opened.status.reason().c_str();
    reporter.Say(LineKind::kWarning, "■ Warning : %s %s, area left for the next run\n", basename.c_str(), why);
    reporter.WriteLog('*', "%s %s, area left for the next run", basename.c_str(), why);
    return {nullptr, Status::Ok()};
  }
  if (opened.status.refused()) {
    // Behind a link another user could have planted: neither read nor
    // written, nothing made over it.
    const char* why = opened.status.reason().c_str();
    reporter.Say(LineKind::kError, "■ Error : message area %s %s, skipped\n", basename.c_str(), why);
    reporter.WriteLog('!', "Message area %s %s, skipped", basename.c_str(), why);
    return {nullptr, Status::Failed()};
  }
  if (Unusable(opened.status)) {
    // Nothing is made over it, nor written into it: the sysop mends it.
    const char* why = opened.status.reason().c_str();
    reporter.Say(LineKind::kError, "■ Error : message area %s is damaged (%s), skipped\n", basename.c_str(), why);
    reporter.WriteLog('!', "Message area %s is damaged (%s), skipped", basename.c_str(), why);
    return {nullptr, Status::Failed()};
  }
  if (opened.found == AreaFound::kOtherFormat) {
    const char* format = FormatName(opened.area->format());
    reporter.Say(LineKind::kWarning, "■ Warning : area %s exists as a %s area, using it\n", basename.c_str(), format);
    reporter.WriteLog('*', "Using the %s area %s", format, basename.c_str());
  } else if (opened.found == AreaFound::kCreated || !opened.area) {
    reporter.Say(LineKind::kWarning, "■ Warning : area does not exist, creating it\n");
  }
  if (!opened.area) {
    // Named with the system's reason; the run goes on with the other areas.
    reporter.Say(LineKind::kError, "■ Error creating area %s, skipped\n", basename.c_str());
    reporter.WriteLog('!', "Could not create message area %s, skipped", basename.c_str());
    reporter.Cause("", opened.status);
    return {nullptr, Status::Failed()};
  }
  const bool created = opened.found == AreaFound::kCreated;
  if (created) {
    reporter.WriteLog('*', "Created the %s area %s", FormatName(opened.area->format()), basename.c_str());
  }
  SweepBeforeWriting(fs, basename, opened.area->format(), created, reporter);
  return {std::move(opened.area), Status::Ok()};
}

std::unique_ptr<MessageArea> OpenPreviewArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                             Reporter& reporter) {
  OpenedArea opened = OpenMessageArea(fs, basename, msgtype, OpenMode::kExisting);
  if (!opened.area && opened.status.refused()) {
    reporter.Say(LineKind::kResult, "■ Area %s %s; a run would skip it\n", basename.c_str(),
                 opened.status.reason().c_str());
    return nullptr;
  }
  if (!opened.area && Unusable(opened.status)) {
    // A run makes nothing over it, nor writes into it.
    reporter.Say(LineKind::kResult, "■ Area %s is damaged (%s); a run would skip it\n", basename.c_str(),
                 opened.status.reason().c_str());
    return nullptr;
  }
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
