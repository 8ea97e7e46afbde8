// Debian's crashmail as a *.MSG peer in tests: a small configuration in a
// temporary directory, runs of crashwrite and crashmail, and a reader of the
// FidoNet type-2 packets it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/scenario.h"

namespace kelto::test {

// True when crashmail and crashwrite can be run.
bool CrashmailInstalled();

// The layout under a test's directory: our node is 2:280/100, the one peer
// (exported to, netmail to it and its points routed there) 2:280/5. Echo area FILEFIND is the *.MSG directory msg/FIND,
// netmail msg/NETMAIL, bad mail msg/BAD. Packets to toss go into pkt/,
// packets crashmail writes land in outb/.
struct Crashmail {
  std::string root;
  std::string prefs;     // the configuration file
  std::string findDir;   // msg/FIND
  std::string netmailDir;
  std::string pktDir;    // packets to toss
  std::string outbound;  // packets written by a scan
};

// Writes the configuration and makes every directory it names.
Crashmail SetUpCrashmail(const TempDir& dir);

// One echomail message into a packet in pkt/ with crashwrite (from the peer
// to us, area FILEFIND). `text` lines end in LF; crashwrite makes them CR.
RunResult CrashWriteEcho(const Crashmail& cm, const std::string& fromName,
                         const std::string& toName, const std::string& subject,
                         const std::string& text, const std::string& tz = "UTC");
// Tosses every packet in pkt/ into the message areas.
RunResult CrashmailToss(const Crashmail& cm, const std::string& tz = "UTC");
// Exports new local messages of the areas into packets in outb/.
RunResult CrashmailScan(const Crashmail& cm, const std::string& tz = "UTC");

// A node of its own for a network of two: its AKAs (the first is its main
// address), the one peer it exports to and routes through, its ROUTE lines
// and its echo areas (tag, *.MSG directory under root/msg). Writes
// root/crashmail.prefs and makes every directory it names; its path.
struct CrashmailNode {
  std::string root;
  std::vector<std::string> akas;  // "2:250/1.0", ...
  std::string peer;               // "2:250/2.0"
  std::vector<std::string> routes;  // ROUTE lines as crashmail reads them
  std::vector<std::pair<std::string, std::string>> areas;  // tag, directory name
};
std::string WriteCrashmailNode(const CrashmailNode& node);
// crashmail with these arguments after SETTINGS prefs.
RunResult RunCrashmail(const std::string& root, const std::string& prefs, const std::vector<std::string>& args);
// crashwrite: one echomail message from (fromName, fromAddr) to AllFix at
// toAddr in `area`, into a packet in dir.
RunResult CrashWrite(const std::string& dir, const std::string& fromName, const std::string& fromAddr,
                     const std::string& toAddr, const std::string& subject, const std::string& area,
                     const std::string& origin);

// Names (full paths) of the files in dir ending in suffix, sorted.
std::vector<std::string> FilesEndingIn(const std::string& dir, std::string_view suffix);

// A FidoNet type-2 packet.
struct PacketMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attr = 0, cost = 0;
  std::string date;  // the 20-byte ASCII date up to its NUL
  std::string to, from, subject, text;
};

struct Packet {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, origZone = 0, destZone = 0;
  std::vector<PacketMessage> messages;
};

// Parses a packet; false (with a reason in *error) when it is malformed.
bool ReadPacket(std::string_view bytes, Packet* out, std::string* error);

}  // namespace kelto::test
