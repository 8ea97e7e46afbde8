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
  if (argc == 0 || std::strcmp(argv[0], "build") != 0) {
    fprintf(stderr, "keltool: areas: %s\nusage: keltool areas build DESCRIPTION AREA.DAT\n",
            argc == 0 ? "no subcommand given" : ("unknown subcommand '" + std::string(argv[0]) + "'").c_str());
    return 2;
  }
  if (argc != 3) {
    fprintf(stderr, "keltool: areas build: needs DESCRIPTION and AREA.DAT, got %d argument%s\n"
            "usage: keltool areas build DESCRIPTION AREA.DAT\n", argc - 1, argc == 2 ? "" : "s");
    return 2;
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
