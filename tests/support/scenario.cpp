/*
 * Gives tests a temporary directory, runs child programs in it with their output captured, and
 * checks the console and log text that results. RunKelto and RunKeltool both go through Run; its
 * captured output can go to StripBanner, and a log read back with TempDir::Read to LogLines, whose
 * lines suit IsLogLine. StripBanner and LogLines mark unexpected text with "!!" instead of
 * throwing, so a failed comparison shows what was really there.
 */
#include "support/scenario.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/cp437.h"

extern char** environ;

namespace kelto::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kelto-test-XXXXXX").string();
  // mkdtemp replaces the X's in tmpl itself, so it needs a writable buffer. A failure ends the
  // process, so a constructed TempDir has a real directory behind it.
  char* p = mkdtemp(tmpl.data());
  if (!p) abort();
  path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only files and directories removable again.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The entry's permissions are widened before increment steps into it, so a directory that was
    // closed can be listed by the time the walk gets there.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::Write(std::string_view rel, std::string_view content) const {
  std::string full = *this / rel;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream f(full, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string TempDir::Read(std::string_view rel) const {
  std::ifstream f(*this / rel, std::ios::binary);
  // A missing file and an empty one look the same to the caller; Exists tells them apart.
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::Exists(std::string_view rel) const { return fs::exists(*this / rel); }

void TempDir::Mkdir(std::string_view rel) const { fs::create_directories(*this / rel); }

RunResult Run(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
              const std::string& tz, const std::vector<std::string>& extraEnv, int timeLimit) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // An inherited TZ has to go, since a lookup could find it ahead of the one appended below.
    if (std::strncmp(*e, "TZ=", 3) != 0) env.emplace_back(*e);
  }
  env.push_back("TZ=" + tz);
  for (const auto& e : extraEnv) env.push_back(e);
  // These pointers refer to the strings inside env, so env must be complete by now: a later
  // push_back could move the strings and leave the pointers dangling. The same holds for argStore
  // and argv.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  RunResult r;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // 126 means the directory could not be entered, 127 that the program could not be started.
    // _exit keeps the child from running the test's exit handlers or flushing its copied stdio
    // buffers. A relative program path is resolved after the chdir, so from dir.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never report end of file and the loop below
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  // Counted in whole seconds: with a limit of 5 begun at 100 the deadline is 105, and at 102 poll
  // waits up to 3000 ms.
  const time_t deadline = time(nullptr) + timeLimit;
  while (open > 0) {
    int wait = -1;
    if (timeLimit > 0) {
      time_t left = deadline - time(nullptr);
      if (left <= 0) {
        kill(pid, SIGKILL);
        // Zero switches the deadline off, so the kill is sent once and the loop goes on collecting
        // output until both pipes reach their end.
        timeLimit = 0;  // the pipes close as it goes
        continue;
      }
      wait = static_cast<int>(left) * 1000;
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative fd, which is how a finished pipe is left out. A hangup still leads
      // to read, since buffered output may remain.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Waits only after both pipes are drained; waiting first could hang on a child blocked by a full
  // pipe.
  waitpid(pid, &status, 0);
  // A program killed by SIGKILL (9) gives 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

RunResult RunKelto(const std::string& dir, const std::vector<std::string>& args, const std::string& tz) {
  return Run(dir, KELTO_BINARY, args, tz);
}

RunResult RunKeltool(const std::string& dir, const std::vector<std::string>& args, const std::string& tz) {
  return Run(dir, KELTOOL_BINARY, args, tz);
}

std::string Cp437(std::string_view utf8) { return Utf8ToCp437(utf8); }

std::string BannerText() {
  return Cp437(
      "\r╔══════════════════════════════════════════════════════════════╕\n"
      "║                       Kelto 0.98                             │\n"
      "║ The Keltora File Finder.                                     │\n"
      "║ Answers file requests, announces new files and lists them.   │\n"
      "║ For Maximus systems on FidoNet-style networks.               │\n"
      "╙──────────────────────────────────────────────────────────────┘\n\n");
}

namespace {

bool IsMonth(std::string_view m) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* k : kMonths) {
    if (m == k) return true;
  }
  return false;
}

// Checks s against a shape: 'd' a digit, 'D' a digit or blank, 'M' the first
// letter of a month abbreviation (three characters), anything else itself.
bool MatchesShape(std::string_view s, std::string_view shape) {
  // i walks s and k walks shape separately, because one 'M' uses up three characters. "M Dd"
  // matches "Jan  5": the month, a blank, a blank for 'D', then the digit.
  size_t i = 0;
  for (size_t k = 0; k < shape.size(); ++k) {
    char c = shape[k];
    if (c == 'M') {
      if (i + 3 > s.size() || !IsMonth(s.substr(i, 3))) return false;
      i += 3;
      continue;
    }
    if (i >= s.size()) return false;
    char x = s[i++];
    if (c == 'd' ? !(x >= '0' && x <= '9') : c == 'D' ? !(x == ' ' || (x >= '0' && x <= '9')) : x != c) {
      return false;
    }
  }
  return i == s.size();
}

}  // namespace

std::string StripBanner(const std::string& out) {
  std::string banner = BannerText();
  if (out.compare(0, banner.size(), banner) != 0) return "!! no banner: " + out;
  std::string rest = out.substr(banner.size());
  // "■ Compiled Mon DD YYYY HH:MM:SS\n"
  std::string prefix = Cp437("■ Compiled ");
  size_t eol = rest.find('\n');
  // The prefix holds no newline, so once it has matched, eol lies beyond it and the length passed
  // to substr can't wrap. The date is matched by shape because it varies with the build.
  if (rest.compare(0, prefix.size(), prefix) != 0 || eol == std::string::npos ||
      !MatchesShape(std::string_view(rest).substr(prefix.size(), eol - prefix.size()), "M Dd dddd dd:dd:dd")) {
    return "!! no compile line: " + out;
  }
  return rest.substr(eol + 1);
}

std::set<std::string> DirectoryEntries(const std::string& dir) {
  std::set<std::string> names;
  // Throws when the directory can't be opened, unlike FilesEndingIn.
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // "a\r\nb" gives "a" and "b!! no CR LF". A closing CR LF adds no empty line, and a lone LF stays
  // inside its line.
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(log.substr(pos) + "!! no CR LF");
      break;
    }
    lines.push_back(log.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool IsLogLine(const std::string& line, char mark, std::string_view text) {
  // "! 05 Apr 09:03:07 KLTO text"
  if (line.size() < 23 || line[0] != mark) return false;
  // The mark takes one byte and the stamp 22 (the shape's 'M' stands for three), so the text
  // starts at 23. It must then match to the end of the line.
  if (!MatchesShape(std::string_view(line).substr(1, 22), " dd M dd:dd:dd KLTO ")) return false;
  return line.compare(23, std::string::npos, text) == 0;
}

}  // namespace kelto::test
