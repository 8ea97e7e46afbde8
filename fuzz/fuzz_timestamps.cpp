// The KELTO.NFA reader: any bytes give whole records only, every path is
// bounded by its field, matching never reads past a basename, and what is
// written back from the matched areas parses to the same stamps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "announce/timestamps.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<TimeStampRecord> records = ParseTimeStamps(bytes);
  if (records.size() != size / kStampRecordSize) abort();

  NewFilesArea areas[3];
  areas[0].next = &areas[1];
  areas[1].next = &areas[2];
  for (size_t i = 0; i < 3; ++i) {
    if (i < records.size()) CopyField(areas[i].basename, sizeof areas[i].basename, records[i].path);
  }
  int damaged = ApplyTimeStamps(records, areas);
  int unterminated = 0;
  for (const auto& r : records) {
    if (r.path.size() > kStampPathSize) abort();
    if (!r.terminated) ++unterminated;
  }
  if (damaged != unterminated) abort();

  std::vector<TimeStampRecord> again = ParseTimeStamps(EncodeTimeStamps(areas));
  if (again.size() != 3) abort();
  for (size_t i = 0; i < 3; ++i) {
    if (again[i].stamp != areas[i].timestamp || !again[i].terminated) abort();
  }
  return 0;
}
