// The KELTO.NFA reader: any bytes give whole records only, every path is
// bounded by its field, matching never reads past a basename, and what is
// written back from the matched areas parses to the same stamps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "announce/timestamps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<TimeStampRecord> records = ParseTimeStamps(bytes);
  if (records.size() != size / kStampRecordSize) abort();

  std::vector<NewFilesArea> areas(3);
  for (size_t i = 0; i < 3 && i < records.size(); ++i) {
    areas[i].basename = records[i].path.substr(0, kStampPathSize - 1);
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
