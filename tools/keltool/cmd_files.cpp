#include <cstdio>
#include <cstring>
#include <string>

#include "keltool/commands.h"
#include "keltool/filescompile.h"

namespace keltool {

// keltool files compile FILES.BBS DOWNLOADDIR
int CmdFiles(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[0], "compile") != 0) {
    fputs("usage: keltool files compile FILES.BBS DOWNLOADDIR\n", stderr);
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
