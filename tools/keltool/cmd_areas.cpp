#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "keltool/areadat.h"
#include "keltool/commands.h"

namespace keltool {

// keltool areas build DESCRIPTION AREA.DAT
int CmdAreas(int argc, char** argv) {
  if (int status = CheckTwoArguments("areas", "build", "DESCRIPTION", "AREA.DAT", argc, argv); status != 0) {
    return status;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "keltool: areas: can't open %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<AreaSpec> areas;
  uint16_t reclen = 0;
  std::string error;
  if (!ParseAreaDescription(text.str(), &areas, &reclen, &error)) {
    fprintf(stderr, "keltool: areas: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!WriteAreaDat(argv[2], areas, reclen)) {
    fprintf(stderr, "keltool: areas: can't write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace keltool
