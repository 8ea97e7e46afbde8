#include "common/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/text.h"

namespace kelto {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The name of the entry in dir that equals name in any ASCII case, or "".
std::string FindNoCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string ResolveDosPath(std::string_view dospath) {
  std::string path(dospath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || Exists(path)) return path;

  // Walk the components; `out` is the resolved prefix ("" means the current
  // directory, "/" the root).
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view comp(path.data() + pos, end - pos);
    bool last = end == path.size();
    if (!comp.empty()) {
      std::string joined = out.empty() || out.back() == '/' ? out : out + "/";
      std::string exact = joined + std::string(comp);
      if (comp == "." || comp == ".." || Exists(exact)) {
        out = exact;
      } else {
        std::string match = FindNoCase(out, comp);
        if (match.empty()) {
          // Nothing on disk: keep the rest as given.
          return joined + path.substr(pos);
        }
        out = joined + match;
      }
    }
    if (last) {
      // Keep a trailing separator of the input.
      if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
      break;
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace kelto
