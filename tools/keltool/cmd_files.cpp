#include <cstdio>
#include <cstring>
#include <string>

#include "keltool/commands.h"
#include "keltool/filescompile.h"

namespace keltool {

// keltool files compile FILES.BBS DOWNLOADDIR
int CmdFiles(int argc, char** argv) {
  if (argc == 0 || std::strcmp(argv[0], "compile") != 0) {
    fprintf(stderr, "keltool: files: %s\nusage: keltool files compile FILES.BBS DOWNLOADDIR\n",
            argc == 0 ? "no subcommand given" : ("unknown subcommand '" + std::string(argv[0]) + "'").c_str());
    return 2;
  }
  if (argc != 3) {
    fprintf(stderr, "keltool: files compile: needs FILES.BBS and DOWNLOADDIR, got %d argument%s\n"
            "usage: keltool files compile FILES.BBS DOWNLOADDIR\n", argc - 1, argc == 2 ? "" : "s");
    return 2;
  }
  std::string error;
  if (!CompileFileList(argv[1], argv[2], &error)) {
    fprintf(stderr, "keltool: files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace keltool
