// The console on a terminal: a sysop running Kelto by hand on a UTF-8
// terminal sees the characters, not CP437 bytes; anything else gets CP437.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"

namespace kelto::test {
namespace {

// Runs kelto in dir on a pseudo terminal with the given locale; its output.
std::string RunOnTerminal(const TempDir& dir, const char* locale) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("LC_ALL", locale, 1);
    setenv("TZ", "UTC", 1);
    execl(KELTO_BINARY, KELTO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  if (pid < 0) return out;
  char buf[4096];
  ssize_t n;
  // Reading the master ends with EIO once the child has gone.
  while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

TEST(Console, AUtf8TerminalGetsUtf8) {
  TempDir dir;  // no Kelto.Ctl: banner, two lines, exit
  std::string out = RunOnTerminal(dir, "C.UTF-8");
  EXPECT_NE(out.find("╔══"), std::string::npos) << out;
  EXPECT_NE(out.find("■ Getting configured"), std::string::npos) << out;
  EXPECT_EQ(out.find(Cp437("■")), std::string::npos);
}

TEST(Console, OtherTerminalsAndPipesGetCp437) {
  TempDir dir;
  std::string out = RunOnTerminal(dir, "C");
  EXPECT_NE(out.find(Cp437("■ Getting configured")), std::string::npos) << out;
  EXPECT_EQ(out.find("■"), std::string::npos);
  RunResult piped = RunKelto(dir.path());
  EXPECT_NE(piped.out.find(Cp437("■ Getting configured\n")), std::string::npos);
}

}  // namespace
}  // namespace kelto::test
