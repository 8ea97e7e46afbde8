// Opening a message area of either format.
#include "msgbase/message_area.h"

#include <algorithm>

#include "common/reporter.h"
#include "msgbase/sdm_area.h"
#include "msgbase/squish_area.h"

namespace kelto {

std::string_view MsgStepName(MsgStep step) {
  switch (step) {
    case MsgStep::kNone: return "";
    case MsgStep::kOpenMsg: return "MsgOpenMsg()";
    case MsgStep::kReadMsg: return "MsgReadMsg()";
    case MsgStep::kWriteMsg: return "MsgWriteMsg()";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

void ReportInternalError(Reporter& reporter, MsgStep step, const std::string& area) {
  const std::string_view name = MsgStepName(step);
  // The name is a string_view, so its length is passed along rather than relying on a terminating
  // NUL.
  reporter.Say(LineKind::kError, "■ Internal error on %.*s in area %s\n", static_cast<int>(name.size()), name.data(),
               area.c_str());
}

int LockRetry::seconds() const {
  // Pauses lie between attempts, so there is one fewer than tries: the default 11 at 500 ms gives
  // 5000 ms, named as 5 seconds.
  const long ms = static_cast<long>(tries > 1 ? tries - 1 : 0) * (delayMs > 0 ? delayMs : 0);
  return static_cast<int>((ms + 500) / 1000);
}

LockRetry LockRetryWithin(int waitSeconds) {
  const LockRetry usual;
  const long most = static_cast<long>(usual.tries - 1) * usual.delayMs;
  const long ms = waitSeconds <= 0 ? 0 : std::min<long>(most, waitSeconds * 1000L);
  // The added one is the first attempt, which needs no pause: 3 seconds gives 3000 / 500 + 1 = 7
  // tries, 0 or less gives a single try, and 60 is capped at 5000 ms, the usual 11.
  return {static_cast<int>(ms / usual.delayMs) + 1, usual.delayMs};
}

OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, AreaType type, OpenMode mode,
                           LockRetry lock) {
  if (path.empty()) return {nullptr, Status::Failed("no area path given")};
  bool create = mode == OpenMode::kCreate;
  // Only a Squish area gets the lock wait, and only a *.MSG area is told whether it is echo.
  if (type.format == AreaFormat::kSquish) return squish::SquishArea::Open(fs, path, create, lock);
  return sdm::SdmArea::Open(fs, path, create, type.echo);
}

OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                           OpenMode mode, LockRetry lock) {
  AreaTypeCode t = DecodeAreaType(typeCode);
  if (!t.ok) return {nullptr, Status::Failed("unknown message area type " + std::to_string(typeCode))};
  return OpenMessageArea(fs, path, t.type, mode, lock);
}

OpenedOrCreated OpenOrCreateMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                                        LockRetry lock) {
  AreaTypeCode t = DecodeAreaType(typeCode);
  OpenedOrCreated result;
  if (!t.ok) {
    result.status = Status::Failed("unknown message area type " + std::to_string(typeCode));
    return result;
  }
  OpenedArea opened = OpenMessageArea(fs, path, t.type, OpenMode::kExisting, lock);
  if (opened.area) {
    result.area = std::move(opened.area);
    result.found = AreaFound::kAsTyped;
    return result;
  }
  AreaType other = t.type;
  other.format = t.type.format == AreaFormat::kSquish ? AreaFormat::kMsg : AreaFormat::kSquish;
  // An area in use does exist, so this returns before the other format is tried or anything is
  // created at the path.
  if (LeftForNow(opened.status)) {
    result.status = std::move(opened.status);
    return result;
  }
  // After an unusable first result the other format is not opened; the empty OpenedArea carries an
  // Ok status, so control falls through to the Unusable test below.
  OpenedArea inOther = Unusable(opened.status) ? OpenedArea{} : OpenMessageArea(fs, path, other, OpenMode::kExisting, lock);
  if (LeftForNow(inOther.status)) {
    result.status = std::move(inOther.status);
    return result;
  }
  // The typed format's reason wins; the other's is reported only when the typed one was merely not
  // opened.
  if (Unusable(opened.status) || Unusable(inOther.status)) {
    result.status = Unusable(opened.status) ? std::move(opened.status) : std::move(inOther.status);
    return result;
  }
  if (inOther.area) {
    result.area = std::move(inOther.area);
    result.found = AreaFound::kOtherFormat;
    return result;
  }
  // Creation comes last, once neither format reported an area that is busy, locked, damaged or
  // refused. If it fails, found stays kNone and the status tells why.
  opened = OpenMessageArea(fs, path, t.type, OpenMode::kCreate, lock);
  if (opened.area) result.found = AreaFound::kCreated;
  result.area = std::move(opened.area);
  result.status = std::move(opened.status);
  return result;
}

}  // namespace kelto
