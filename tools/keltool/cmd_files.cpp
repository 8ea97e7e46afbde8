#include "keltool/commands.h"

#include <cstdio>

namespace keltool {

// Placeholder until the command lands.
int CmdFiles(int, char**) {
  fputs("keltool: files: not available yet\n", stderr);
  return 2;
}

}  // namespace keltool
