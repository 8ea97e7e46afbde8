#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "keltool/areadat.h"
#include "keltool/commands.h"

namespace keltool {
namespace {

// For a command of one subcommand that takes two arguments ("areas build
// DESCRIPTION AREA.DAT"): 0 when the arguments fit; else 2, after a line
// that names what was wrong and the command's usage on standard error.
int CheckTwoArguments(const char* command, const char* sub, const char* first, const char* second, int argc,
                      char** argv) {
  std::string wrong;
  if (argc == 0) {
    wrong = std::string(command) + ": no subcommand given";
  } else if (std::strcmp(argv[0], sub) != 0) {
    wrong = std::string(command) + ": unknown subcommand '" + argv[0] + "'";
  } else if (argc != 3) {
    wrong = std::string(command) + " " + sub + ": needs " + first + " and " + second + ", got " +
            std::to_string(argc - 1) + (argc == 2 ? " argument" : " arguments");
  } else {
    return 0;
  }
  fprintf(stderr, "keltool: %s\nusage: keltool %s %s %s %s\n", wrong.c_str(), command, sub, first, second);
  return 2;
}

}  // namespace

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
