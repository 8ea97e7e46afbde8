#include "announce/timestamps.h"

#include <cerrno>
#include <cstring>

#include "common/result.h"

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

namespace {

// Records read at a time: the file may be of any length, memory is not.
constexpr size_t kRecordsPerRead = 780;

// Applies every record of the open file to a copy of the areas, taken over
// only when the whole file was read. The count of damaged records, or why a
// read failed.
Result<int> ApplyTimeStampFile(FileSystem& fs, int fd, std::vector<NewFilesArea>& areas) {
  std::vector<NewFilesArea> updated = areas;
  std::string buf(kRecordsPerRead * kStampRecordSize, '\0');
  size_t have = 0;  // bytes of a piece shorter than a record, kept at the front
  int damaged = 0;
  for (;;) {
    const Result<size_t> r = fs.Read(fd, buf.data() + have, buf.size() - have);
    if (!r.ok()) return ReadFailure(r.status().error());
    if (r.value() == 0) break;
    have += r.value();
    size_t whole = have - have % kStampRecordSize;
    damaged += ApplyTimeStamps(ParseTimeStamps(std::string_view(buf.data(), whole)), updated);
    std::memmove(buf.data(), buf.data() + whole, have - whole);
    have -= whole;
  }
  areas = std::move(updated);
  return damaged;
}

}  // namespace

Status ReadTimeStamps(std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter) {
  // Only a regular file is read; a FIFO named like it does not hold the run.
  InputFile in = OpenRegularFile(fs, kTimeStampFile);
  Result<int> applied = in.failure.ok() ? ApplyTimeStampFile(fs, in.file.fd(), areas) : in.failure;
  if (!applied) {
    reporter.Say(LineKind::kWarning, "■ Can't open old time stamp file\n");
    reporter.Cause(kTimeStampFile, applied.status());
    return applied.status().notFound() ? Status::Ok() : applied.status();
  }
  const int damaged = applied.value();
  reporter.Out("■ Reading time stamp file\n");
  if (damaged > 0) reporter.Say(LineKind::kWarning, "■ Ignored %d damaged records in time stamp file\n", damaged);
  return Status::Ok();
}

Status CheckTimeStampsWritable(FileSystem& fs) {
  AtomicFile probe(fs);
  Status made = probe.Create(kTimeStampFile);
  probe.Discard();
  return made;
}

Status WriteTimeStamps(const std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter) {
  AtomicFile file(fs);
  Status written = file.Replace(kTimeStampFile, EncodeTimeStamps(areas));
  if (!written) {
    reporter.Say(LineKind::kError, "■ Can't open time stamp file for writing\n");
    reporter.WriteLog('!', "Can't open time stamp file for writing");
    reporter.Cause(kTimeStampFile, written);
    return Status::Failed();
  }
  return Status::Ok();
}

}  // namespace kelto
