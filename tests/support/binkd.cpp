/*
 * Runs the mailer in child processes for tests. A test takes a free port per node, writes a
 * configuration for each, starts a server on one and polls it from the other. Start has to be
 * given the port written in the configuration, because it connects to that port to learn when the
 * server is ready.
 */
#include "support/binkd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace kelto::test {
namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a = Loopback(port);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

bool BinkdInstalled() { return access(kBinkd, X_OK) == 0; }

// Port 0 lets the kernel choose, and getsockname reads the choice. The socket is closed again
// because binkd has to bind the port itself. A result of 0 means failure.
int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

std::string WriteBinkdConfig(const BinkdNode& n) {
  for (const char* d : {"outb", "inb", "inb-unsec", "tmp"}) mkdir((n.root + "/" + d).c_str(), 0755);
  const std::string path = n.root + "/binkd.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "log " << n.root << "/binkd.log\n"
      << "loglevel 4\n"
      << "domain fidonet " << n.root << "/outb 2\n"
      << "address " << n.addresses << "\n"
      << "sysname \"Test node\"\nsysop \"Test Sysop\"\nlocation \"Loopback\"\nnodeinfo 9600,TCP,BINKP\n"
      // The listener on loopback alone: a bind address would not keep it there.
      << "listen 127.0.0.1:" << n.port << "\n"
      << "oport " << n.peerPort << "\n"
      << "call-delay 2\nrescan-delay 2\n"
      << "inbound " << n.root << "/inb\n"
      << "inbound-nonsecure " << n.root << "/inb-unsec\n"
      << "temp-inbound " << n.root << "/tmp\n"
      << "node " << n.peer << " 127.0.0.1:" << n.peerPort << " secret\n";
  return path;
}

bool BinkdServer::Start(const std::string& config, int port) {
  pid_ = fork();
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(kBinkd, kBinkd, "-s", config.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  if (pid_ < 0) return false;
  for (int i = 0; i < 250; ++i) {  // 5 s at most
    if (Accepts(port)) return true;
    // Reaps a server that died early; clearing pid_ keeps Stop from signalling a number that may
    // by then belong to another process.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // pid_ stays set, so Stop can still end the slow server.
  return false;
}

void BinkdServer::Stop() {
  // kill with 0 or -1 would reach a whole group of processes instead of one child.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {  // 2 s at most
    gone = waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!gone) {
    // SIGKILL cannot be caught, so the wait without WNOHANG comes to an end.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

RunResult BinkdPoll(const std::string& root, const std::string& config, const std::string& peer, int timeLimit) {
  return Run(root, kBinkd, {"-p", "-P", peer, config}, "UTC", {}, timeLimit);
}

}  // namespace kelto::test
