#include "announce/timestamps.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/text.h"
#include "driver/console.h"
#include "driver/log.h"

namespace kelto {

std::vector<TimeStampRecord> ParseTimeStamps(std::string_view bytes) {
  std::vector<TimeStampRecord> records;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t off = 0; bytes.size() - off >= kStampRecordSize; off += kStampRecordSize) {
    records.push_back(DecodeTimeStampRecord(p + off));
  }
  return records;
}

bool ReadTimeStampFile(const char* path, std::vector<TimeStampRecord>* records) {
  records->clear();
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return false;
  }
  uint8_t rec[kStampRecordSize];
  while (fread(rec, 1, sizeof rec, f) == sizeof rec) {
    records->push_back(DecodeTimeStampRecord(rec));
  }
  fclose(f);
  return true;
}

int ApplyTimeStamps(const std::vector<TimeStampRecord>& records, NewFilesArea* areas) {
  int damaged = 0;
  for (const TimeStampRecord& r : records) {
    if (!r.terminated) {
      ++damaged;
      continue;
    }
    for (NewFilesArea* a = areas; a; a = a->next) {
      if (FieldText(a->basename, sizeof a->basename) == r.path) a->timestamp = r.stamp;
    }
  }
  return damaged;
}

std::string EncodeTimeStamps(const NewFilesArea* areas) {
  std::string out;
  uint8_t rec[kStampRecordSize];
  for (const NewFilesArea* a = areas; a; a = a->next) {
    EncodeTimeStampRecord(rec, FieldText(a->basename, sizeof a->basename), a->timestamp);
    out.append(reinterpret_cast<const char*>(rec), sizeof rec);
  }
  return out;
}

void ReadTimeStamps() {
  std::vector<TimeStampRecord> records;
  if (!ReadTimeStampFile(kTimeStampFile, &records)) {
    Out("■ Can't open old time stamp file\n");
    return;
  }
  Out("■ Reading time stamp file\n");
  int damaged = ApplyTimeStamps(records, settings.newfilesareas);
  if (damaged > 0) Out("■ Ignored %d damaged records in time stamp file\n", damaged);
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
