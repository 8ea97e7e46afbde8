// Prints the control-file keywords the program knows, one line each:
// the context ("top", "findarea", "newfilesarea"), a blank, the keyword.
// The manual-page checks compare kelto.ctl(5) with this list.
#include <cstdio>

#include "config/keywords.h"

int main() {
  for (const kelto::ControlFileKeyword& k : kelto::ControlFileKeywords()) {
    std::string_view context = kelto::KeywordContextName(k.context);
    std::printf("%.*s %.*s\n", static_cast<int>(context.size()), context.data(),
                static_cast<int>(k.name.size()), k.name.data());
  }
  return 0;
}
