// Helpers of the command-line scenarios: what a directory holds, requests
// posted for the finder, and kelto run in a child process whose file calls
// a test steers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "driver/driver.h"
#include "msgbase/message_area.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {

// Every path under dir, relative to it (directories end in "/").
inline std::set<std::string> Contents(const TempDir& dir) {
  std::set<std::string> out;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string rel = fs::relative(e.path(), dir.path()).string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

// A BBS with one new file, a *.MSG find area holding a request, a *.MSG
// announcement area and an HTML page in a directory of its own.
inline void BuildFindAndAnnounceBbs(BbsBuilder& bbs) {
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Mkdir("www");
  bbs.WriteControl(
      "htmllisting www/files.html\r\n"
      "findarea Files\r\n  basename msg/find\r\n  address 2:280/100\r\nend\r\n"
      "newfilesarea\r\n  basename msg/new\r\n  address 2:280/100\r\nend\r\n");
  ASSERT_NE(bbs.Post("msg/find", {AreaFormat::kMsg, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
}

// A BBS with one new file and a Squish find area msg/find holding a request.
inline void BuildSquishFindBbs(BbsBuilder& bbs) {
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.WriteControl("findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n");
  ASSERT_NE(bbs.Post("msg/find", {AreaFormat::kSquish, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
}

// Runs kelto with args in dir, in a child process (standard output to the
// file `out`, /dev/null when empty; TZ=UTC) whose file calls go through a
// Files that `prepare` sets up. The child's exit status (-1 when it did not
// exit) and its process id.
template <typename Files>
std::pair<int, pid_t> RunKeltoChildOver(const std::string& dir, const std::vector<std::string>& args,
                                        const std::function<void(Files&)>& prepare, const std::string& out = "") {
  pid_t pid = fork();
  if (pid == 0) {
    int null = out.empty() ? open("/dev/null", O_WRONLY) : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    setenv("TZ", "UTC", 1);
    tzset();
    std::vector<std::string> words = {"kelto", "--dir", dir};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    Files files;
    prepare(files);
    _exit(RunKelto(static_cast<int>(argv.size()), argv.data(), files));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, pid};
}

// The same through a FaultyFileSystem.
inline std::pair<int, pid_t> RunKeltoChild(const std::string& dir, const std::vector<std::string>& args,
                                           const std::function<void(FaultyFileSystem&)>& prepare,
                                           const std::string& out = "") {
  return RunKeltoChildOver<FaultyFileSystem>(dir, args, prepare, out);
}

}  // namespace kelto::test
