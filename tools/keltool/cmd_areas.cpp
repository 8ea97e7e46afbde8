#include "keltool/commands.h"

#include <cstdio>

namespace keltool {

// Placeholder until the command lands.
int CmdAreas(int, char**) {
  fputs("keltool: areas: not available yet\n", stderr);
  return 2;
}

}  // namespace keltool
