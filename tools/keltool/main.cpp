#include <cstdio>
#include <cstring>

#include "keltool/commands.h"

namespace {

void Usage() {
  fputs(
      "usage: keltool COMMAND ...\n"
      "  areas build DESCRIPTION AREA.DAT   build an area setup from a text description\n"
      "  files compile FILES.BBS DIR         compile a file list into FILES.DAT/FILES.DMP\n"
      "  msg list|show|post ...              look at or post messages\n"
      "Run a command without arguments for its own usage.\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "areas") == 0) return keltool::CmdAreas(argc - 2, argv + 2);
  if (std::strcmp(cmd, "files") == 0) return keltool::CmdFiles(argc - 2, argv + 2);
  if (std::strcmp(cmd, "msg") == 0) return keltool::CmdMsg(argc - 2, argv + 2);
  Usage();
  return 2;
}
