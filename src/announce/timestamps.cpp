#include "announce/timestamps.h"

#include <optional>

namespace kelto {

std::vector<TimeStampRecord> ParseTimeStamps(std::string_view bytes) {
  std::vector<TimeStampRecord> records;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t off = 0; bytes.size() - off >= kStampRecordSize; off += kStampRecordSize) {
    records.push_back(DecodeTimeStampRecord(p + off));
  }
  return records;
}

int ApplyTimeStamps(const std::vector<TimeStampRecord>& records, std::vector<NewFilesArea>& areas) {
  int damaged = 0;
  for (const TimeStampRecord& r : records) {
    if (!r.terminated) {
      ++damaged;
      continue;
    }
    for (NewFilesArea& a : areas) {
      if (a.basename == r.path) a.timestamp = r.stamp;
    }
  }
  return damaged;
}

std::string EncodeTimeStamps(const std::vector<NewFilesArea>& areas) {
  std::string out;
  uint8_t rec[kStampRecordSize];
  for (const NewFilesArea& a : areas) {
    EncodeTimeStampRecord(rec, a.basename, a.timestamp);
    out.append(reinterpret_cast<const char*>(rec), sizeof rec);
  }
  return out;
}

void ReadTimeStamps(std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter) {
  // Only a regular file is read; a FIFO named like it does not hold the run.
  std::optional<std::string> content = ReadWholeFile(fs, kTimeStampFile);
  if (!content) {
    reporter.Say(LineKind::kWarning, "■ Can't open old time stamp file\n");
    return;
  }
  reporter.Out("■ Reading time stamp file\n");
  int damaged = ApplyTimeStamps(ParseTimeStamps(*content), areas);
  if (damaged > 0) reporter.Say(LineKind::kWarning, "■ Ignored %d damaged records in time stamp file\n", damaged);
}

Status WriteTimeStamps(const std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter) {
  AtomicFile file(fs);
  if (!file.Replace(kTimeStampFile, EncodeTimeStamps(areas))) {
    reporter.Say(LineKind::kError, "■ Can't open time stamp file for writing\n");
    reporter.WriteLog('!', "Can't open time stamp file for writing");
    return Status::Failed();
  }
  return Status::Ok();
}

}  // namespace kelto
