// Writing an area setup (AREA.DAT) from a readable description, so that the
// demo and the tests never ship opaque binaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// Reads the text description of `keltool areas build`:
//   reclen N            (optional, before the first area; default 1120)
//   area NAME           (begins an area)
//     download PATH / filelist PATH / description TEXT / level N
// "#" at the start of a line or after a blank begins a comment. False on a
// syntax error, with "line N: what" in *error.
bool ParseAreaDescription(std::string_view text, std::vector<AreaSpec>* areas, uint16_t* reclen,
                          std::string* error);

}  // namespace keltool
