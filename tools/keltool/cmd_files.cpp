/*
 * Turns the arguments of the files command into one CompileFileList call and its result into an
 * exit status. Options and the two paths may come in any order, since the loop collects whatever
 * is no option and the paths are counted only afterwards. A wrong command line ends with 2 before
 * anything is compiled, a failed compile with 1.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keltool/commands.h"
#include "keltool/filescompile.h"

namespace keltool {
namespace {

// A wrong command line: what was wrong, then the usage; status 2.
int FilesUsageError(const std::string& wrong) {
  fprintf(stderr,
          "keltool: files: %s\n"
          "usage: keltool files compile [--linux] [--access NAME] FILES.BBS DOWNLOADDIR\n"
          "  --linux        68-byte records, as the BBS's Linux port writes them (default: 64, DOS and OS/2)\n"
          "  --access NAME  the access level stored with every file (default: Normal)\n",
          wrong.c_str());
  return 2;
}

}  // namespace

// keltool files compile [--linux] [--access NAME] FILES.BBS DOWNLOADDIR
int CmdFiles(int argc, char** argv) {
  if (argc == 0) return FilesUsageError("no subcommand given");
  if (std::strcmp(argv[0], "compile") != 0) return FilesUsageError("unknown subcommand '" + std::string(argv[0]) + "'");
  CompileOptions options;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--linux") == 0) {
      options.linuxLayout = true;
    } else if (std::strcmp(argv[i], "--access") == 0) {
      if (i + 1 >= argc) return FilesUsageError("option --access needs a value");
      // The increment makes the loop skip the value, so a value that itself begins with "--" is
      // stored as the access name and not read as an option.
      options.access = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return FilesUsageError("unknown option '" + std::string(argv[i]) + "'");
    } else {
      args.push_back(argv[i]);
    }
  }
  // The first path is the list, the second the download directory; their order matters even though
  // options may stand between them.
  if (args.size() != 2) {
    return FilesUsageError("compile needs FILES.BBS and DOWNLOADDIR, got " + std::to_string(args.size()) +
                           (args.size() == 1 ? " argument" : " arguments"));
  }
  std::string error;
  if (!CompileFileList(args[0], args[1], &error, options)) {
    fprintf(stderr, "keltool: files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace keltool
