/*
 * Picks the command from the first argument and returns its exit status as that of the program.
 * Help and version are answered here on standard output with status 0, while a missing or unknown
 * command prints the usage on standard error and gives 2.
 */
#include <cstdio>
#include <cstring>

#include "common/version.h"
#include "keltool/commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: keltool COMMAND ...\n"
    "Builds and inspects the files of a small Maximus BBS for Kelto.\n"
    "\n"
    "  areas build DESCRIPTION AREA.DAT   build an area setup from a text description\n"
    "  files compile FILES.BBS DIR        compile a file list into FILES.DAT/FILES.DMP\n"
    "  msg list|show|post ...             look at or post messages\n"
    "\n"
    "  -h, --help     show this text and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "Run a command without arguments for its own usage.\n"
    "Exit status: 0 done, 1 an error, 2 a wrong command line.\n";

int UsageError(const char* what, const char* word) {
  std::fprintf(stderr, "keltool: %s '%s'\n%s", what, word, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "keltool: no command given\n%s", kUsage);
    return 2;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "-h") == 0 || std::strcmp(cmd, "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::strcmp(cmd, "-V") == 0 || std::strcmp(cmd, "--version") == 0) {
    std::printf("keltool (Kelto %s)\n", kelto::kVersion);
    return 0;
  }
  // Skips the program name and the command, so the command finds its own first argument at index
  // 0: "keltool msg list squish X" passes three arguments starting with "list".
  if (std::strcmp(cmd, "areas") == 0) return keltool::CmdAreas(argc - 2, argv + 2);
  if (std::strcmp(cmd, "files") == 0) return keltool::CmdFiles(argc - 2, argv + 2);
  if (std::strcmp(cmd, "msg") == 0) return keltool::CmdMsg(argc - 2, argv + 2);
  // Reached only when nothing above matched; the dash merely decides how the error is worded.
  if (cmd[0] == '-') return UsageError("unknown option", cmd);
  return UsageError("unknown command", cmd);
}
