#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keltool/commands.h"
#include "keltool/filescompile.h"

namespace keltool {

// keltool files compile [--linux] [--access NAME] FILES.BBS DOWNLOADDIR
int CmdFiles(int argc, char** argv) {
  CompileOptions options;
  std::vector<const char*> args;
  bool usable = argc >= 1 && std::strcmp(argv[0], "compile") == 0;
  for (int i = 1; usable && i < argc; ++i) {
    if (std::strcmp(argv[i], "--linux") == 0) {
      options.linuxLayout = true;
    } else if (std::strcmp(argv[i], "--access") == 0 && i + 1 < argc) {
      options.access = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      usable = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!usable || args.size() != 2) {
    fputs("usage: keltool files compile [--linux] [--access NAME] FILES.BBS DOWNLOADDIR\n"
          "  --linux        68-byte records, as the BBS's Linux port writes them (default: 64, DOS and OS/2)\n"
          "  --access NAME  the access level stored with every file (default: Normal)\n",
          stderr);
    return 2;
  }
  std::string error;
  if (!CompileFileList(args[0], args[1], &error, options)) {
    fprintf(stderr, "keltool: files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace keltool
