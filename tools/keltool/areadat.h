// Writing an area setup (AREA.DAT) from a readable description, so that the
// demo and the tests never ship opaque binaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keltool {

struct AreaSpec {
  std::string name;
  std::string download;     // download path ("" = no file section)
  std::string filelist;     // file list path ("" = download + FILES.BBS)
  std::string description;
  int16_t level = 0;        // access level of the file section
};

// Writes one record of `reclen` bytes (at least 1120) per area. False on a
// write error or a value that does not fit its field.
bool WriteAreaDat(const std::string& path, const std::vector<AreaSpec>& areas, uint16_t reclen = 1120);

}  // namespace keltool
