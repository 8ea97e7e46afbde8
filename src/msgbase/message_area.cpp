// Opening a message area of either format.
#include "msgbase/message_area.h"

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
  return "";
}

OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, AreaType type, OpenMode mode,
                           LockRetry lock) {
  if (path.empty()) return {nullptr, "no area path given"};
  bool create = mode == OpenMode::kCreate;
  if (type.format == AreaFormat::kSquish) return squish::SquishArea::Open(fs, path, create, lock);
  return sdm::SdmArea::Open(fs, path, create, type.echo);
}

OpenedArea OpenMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                           OpenMode mode, LockRetry lock) {
  AreaTypeCode t = DecodeAreaType(typeCode);
  if (!t.ok) return {nullptr, "unknown message area type " + std::to_string(typeCode)};
  return OpenMessageArea(fs, path, t.type, mode, lock);
}

OpenedOrCreated OpenOrCreateMessageArea(FileSystem& fs, const std::string& path, uint8_t typeCode,
                                        LockRetry lock) {
  AreaTypeCode t = DecodeAreaType(typeCode);
  if (!t.ok) return {nullptr, true, "unknown message area type " + std::to_string(typeCode)};
  OpenedArea opened = OpenMessageArea(fs, path, t.type, OpenMode::kExisting, lock);
  if (opened.area) return {std::move(opened.area), false, {}};
  AreaType other = t.type;
  other.format = t.type.format == AreaFormat::kSquish ? AreaFormat::kMsg : AreaFormat::kSquish;
  opened = OpenMessageArea(fs, path, other, OpenMode::kExisting, lock);
  if (!opened.area) opened = OpenMessageArea(fs, path, t.type, OpenMode::kCreate, lock);
  return {std::move(opened.area), true, std::move(opened.reason)};
}

}  // namespace kelto
