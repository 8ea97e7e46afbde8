#include "keltool/commands.h"

#include <cstdio>

namespace keltool {

// Placeholder until the command lands.
int CmdMsg(int, char**) {
  fputs("keltool: msg: not available yet\n", stderr);
  return 2;
}

}  // namespace keltool
