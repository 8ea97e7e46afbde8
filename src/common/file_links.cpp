/*
 * Walks a path by hand so that each symbolic link is judged before it is followed.
 * ResolveWritePlace keeps the part already resolved in cur and the names still to visit on a
 * stack; a link's content is pushed on that stack, so its names are visited before the rest of the
 * path. MayFollowLink decides on a link from its own status and its directory's, and Refused words
 * the reason when it says no.
 */
#include "common/file_links.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kelto {
namespace {

// As many links as the system follows on one path before it gives up.
constexpr int kMaxLinks = 40;

// cur is absolute throughout the walk, so ".." from "/a" or from "/" itself ends at "/".
std::string ParentOf(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The names of p, pushed so that the first comes off the back first.
void PushNames(const std::string& p, std::vector<std::string>* todo) {
  // Empty names are dropped: "a//b/" gives a and b, pushed as b, a.
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    if (slash > start) names.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  todo->insert(todo->end(), names.rbegin(), names.rend());
}

std::string LinkContent(const std::string& link, const struct stat& st) {
  // One byte more than the link's stated size leaves room to notice content that grew since the
  // look.
  std::string content(static_cast<size_t>(st.st_size) + 1 > 4096 ? static_cast<size_t>(st.st_size) + 1 : 4096,
                      '\0');
  const ssize_t n = readlink(link.c_str(), content.data(), content.size());
  // A full buffer may hold a cut-off target, so it is given up like a failed read; the caller sees
  // an empty string.
  if (n < 0 || static_cast<size_t>(n) >= content.size()) return {};
  content.resize(static_cast<size_t>(n));
  return content;
}

Status Refused(bool itself, const std::string& link, const struct stat& st, const struct stat& dir, uid_t self) {
  // These tests follow MayFollowLink's conditions, and the last reason is simply what remains.
  // Call this only after it returned false, and change the two together.
  std::string why = st.st_uid != self && st.st_uid != 0
                        ? "owned by uid " + std::to_string(st.st_uid)
                        : dir.st_uid != self && dir.st_uid != 0
                              ? "in a directory of uid " + std::to_string(dir.st_uid)
                              : "in a directory that others can write";
  if (itself) return Status::Refused("is a symbolic link that another user could have planted (" + why + ")");
  return Status::Refused("is reached through " + link + ", a symbolic link that another user could have planted (" +
                        why + ")");
}

}  // namespace

bool MayFollowLink(const struct stat& link, const struct stat& dir, uid_t self) {
  auto trusted = [self](uid_t owner) { return owner == self || owner == 0; };
  // Mode 1777 passes thanks to its sticky bit; 0775 without it does not, even if the group has no
  // other members.
  const bool othersWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dir.st_mode & S_ISVTX) == 0;
  return trusted(link.st_uid) && trusted(dir.st_uid) && !othersWrite;
}

Result<std::string> ResolveWritePlace(FileSystem& fs, const std::string& path) {
  if (path.empty()) return path;
  std::string cur = "/";
  if (path[0] != '/') {
    // With a null buffer getcwd allocates the result, hence the free below.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return Status::Failed("cannot be looked at", errno);
    cur = cwd;
    free(cwd);
  }
  std::vector<std::string> todo;
  PushNames(path, &todo);
  const size_t lastName = 0;  // todo's size when the path's own last name comes off
  const uid_t self = geteuid();
  int links = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      cur = ParentOf(cur);
      continue;
    }
    const std::string next = Join(cur, name);
    struct stat st;
    // StatLink shows the link itself; a look that followed it would hide what has to be judged.
    if (Status look = fs.StatLink(next, &st); !look.ok()) {
      if (!look.notFound()) return Status::Failed("cannot be looked at", look.error());
      // Not there: what follows is made, or fails, at the open.
      cur = next;
      while (!todo.empty()) {
        cur = Join(cur, todo.back());
        todo.pop_back();
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      cur = next;
      continue;
    }
    if (++links > kMaxLinks) return Status::Failed("cannot be written", ELOOP);  // follows the path
    struct stat dir;
    if (Status look = fs.StatLink(cur, &dir); !look.ok()) return Status::Failed("cannot be looked at", look.error());
    // The path's own name is at fault only when this is the first link and no names remain;
    // otherwise the message names the link.
    if (!MayFollowLink(st, dir, self)) return Refused(links == 1 && todo.size() == lastName, next, st, dir, self);
    const std::string content = LinkContent(next, st);
    if (content.empty()) return Status::Failed("cannot be looked at", errno != 0 ? errno : EINVAL);
    // A relative target starts from cur, still the link's directory because next was not taken
    // over.
    if (content[0] == '/') cur.assign(1, '/');  // not = "/": g++ 12 -O3 warns falsely (-Wrestrict)
    PushNames(content, &todo);
  }
  return links > 0 ? cur : path;
}

}  // namespace kelto
