#include "keltool/filescompile.h"

namespace keltool {

// Placeholder until the compiler lands.
bool CompileFileList(const std::string&, const std::string&, std::string* error) {
  *error = "not available yet";
  return false;
}

}  // namespace keltool
