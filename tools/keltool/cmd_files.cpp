#include <cstdio>
#include <cstring>
#include <string>

#include "keltool/commands.h"
#include "keltool/filescompile.h"

namespace keltool {

// keltool files compile FILES.BBS DOWNLOADDIR
int CmdFiles(int argc, char** argv) {
  if (int status = CheckTwoArguments("files", "compile", "FILES.BBS", "DOWNLOADDIR", argc, argv); status != 0) {
    return status;
  }
  std::string error;
  if (!CompileFileList(argv[1], argv[2], &error)) {
    fprintf(stderr, "keltool: files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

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

}  // namespace keltool
