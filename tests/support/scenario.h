// Scenario test support: a small BBS in a temporary directory, and runs of
// the real kelto and keltool binaries in it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "support/faulty_fs.h"

namespace kelto::test {

// The real system calls, for a test of a reader that takes a file system.
inline FileSystem& RealFiles() {
  static PosixFileSystem files;
  return files;
}

// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of a name relative to the directory.
  std::string operator/(std::string_view rel) const;

  // Writes a file (parent directories made as needed); returns its full path.
  std::string Write(std::string_view rel, std::string_view content) const;
  std::string Read(std::string_view rel) const;  // "" when missing
  bool Exists(std::string_view rel) const;
  void Mkdir(std::string_view rel) const;  // with parents

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error
};

// Runs a program in dir with the given arguments; the environment is the
// test's own with TZ replaced (every run sets TZ explicitly) and any extra
// NAME=VALUE entries added. Standard input is /dev/null. With a time limit
// (seconds, 0 for none) a program still running then is killed, so that a
// test of something that must not hang fails instead of waiting forever;
// status is then 128 + SIGKILL.
RunResult Run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& tz = "UTC",
              const std::vector<std::string>& extraEnv = {}, int timeLimit = 0);

// The built kelto and keltool.
RunResult RunKelto(const std::string& dir, const std::vector<std::string>& args = {},
                   const std::string& tz = "UTC");
RunResult RunKeltool(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& tz = "UTC");

// CP437 bytes of a readable UTF-8 text, for expected console output.
std::string Cp437(std::string_view utf8);

// The console text of every run up to the configuration: banner and
// "Compiled" line. The compile line is matched by pattern: call
// StripBanner to remove banner and compile line from a run's output.
std::string BannerText();
// Removes the banner and the "Compiled" line; returns "" + the whole output
// prefixed with "!! no banner: " when the output does not begin with them.
std::string StripBanner(const std::string& out);

// The names in a directory (not "." and "..").
std::set<std::string> DirectoryEntries(const std::string& dir);

// Log lines (without CR LF) of a KELTO.LOG content.
std::vector<std::string> LogLines(const std::string& log);
// True when line is "<mark> DD Mon HH:MM:SS KLTO <text>".
bool IsLogLine(const std::string& line, char mark, std::string_view text);

}  // namespace kelto::test
