// Debian's binkd as the mailer between two test nodes on loopback: a
// configuration per node that listens on 127.0.0.1 only, a server started
// and stopped by its pid, and a one-time poll.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/scenario.h"

namespace kelto::test {

// True when binkd can be run.
bool BinkdInstalled();

// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreeLoopbackPort();

// One node's binkd: its address (and AKAs, blank-separated), its tree
// (outbound outb/, inbound inb/, inb-unsec/, tmp/ under root, made), the
// port it listens on, and the one peer with its port. Returns the
// configuration file's path.
struct BinkdNode {
  std::string root;
  std::string addresses;  // "2:250/1@fidonet ..."
  int port = 0;
  std::string peer;       // "2:250/2@fidonet"
  int peerPort = 0;
};
std::string WriteBinkdConfig(const BinkdNode& node);

// A binkd server (binkd -s), stopped by its pid when this goes. Start
// waits, bounded, until its port takes connections.
class BinkdServer {
 public:
  BinkdServer() = default;
  ~BinkdServer() { Stop(); }
  BinkdServer(const BinkdServer&) = delete;
  BinkdServer& operator=(const BinkdServer&) = delete;

  // False when it could not be started or does not listen within 5 s.
  bool Start(const std::string& config, int port);
  void Stop();

 private:
  pid_t pid_ = -1;
};

// One session from the node of `config` to `peer` (binkd -p -P), within
// timeLimit seconds: what it sends and what it is given.
RunResult BinkdPoll(const std::string& root, const std::string& config, const std::string& peer,
                    int timeLimit = 20);

}  // namespace kelto::test
