/*
 * Sets up nodes of a mail tosser, has them write, toss and scan messages, and decodes packets.
 * Each node lives under one root, and its preferences name directories below that root. The usual
 * path is to write a packet with crashwrite, toss it into the message areas, scan those areas for
 * messages to send, find the resulting files with FilesEndingIn and hand their contents to
 * ReadPacket. Setup has to come first: it makes the directories and gives the preferences path
 * that the tosser runs need.
 */
#include "support/crashmail.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/le.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

// Looks in three fixed directories and ignores PATH. Program searches the same ones, so a program
// found here is found there too.
bool OnPath(const char* program) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string p = std::string(dir) + "/" + program;
    if (access(p.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string Program(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string p = std::string(dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return name;
}

// Packet layout (type 2): 58-byte header, then packed messages, then a zero word.
constexpr size_t kPktHeaderSize = 58;
constexpr size_t kPktOrigNode = 0, kPktDestNode = 2, kPktType = 18, kPktOrigNet = 20,
                 kPktDestNet = 22, kPktOrigZone = 34, kPktDestZone = 36;
// Packed message: type word 2, then these, then four NUL-terminated strings.
constexpr size_t kPmHeaderSize = 34;
// Offsets from the start of the packed message. The date is a fixed field and 14 + 20 = 34, so the
// strings start right behind it.
constexpr size_t kPmOrigNode = 2, kPmDestNode = 4, kPmOrigNet = 6, kPmDestNet = 8, kPmAttr = 10,
                 kPmCost = 12, kPmDate = 14, kPmDateSize = 20;

// A NUL-terminated string at *pos of at most `max` bytes before the NUL.
bool TakeString(std::string_view b, size_t* pos, size_t max, std::string* out) {
  // find returns npos also when *pos is at or past the end, so a string that is cut off fails
  // here. On failure neither *pos nor *out has changed.
  size_t end = b.find('\0', *pos);
  if (end == std::string_view::npos || end - *pos > max) return false;
  out->assign(b.substr(*pos, end - *pos));
  *pos = end + 1;
  return true;
}

}  // namespace

bool CrashmailInstalled() { return OnPath("crashmail") && OnPath("crashwrite"); }

Crashmail SetUpCrashmail(const TempDir& dir) {
  Crashmail cm;
  cm.root = dir.path();
  cm.findDir = dir / "msg/FIND";
  cm.netmailDir = dir / "msg/NETMAIL";
  cm.pktDir = dir / "pkt";
  cm.outbound = dir / "outb";
  for (const char* d : {"inb", "outb", "tmp", "pkt", "msg/NETMAIL", "msg/BAD", "msg/FIND"}) {
    dir.Mkdir(d);
  }
  const std::string& t = cm.root;
  // The addresses and the FILEFIND tag have to match those CrashWriteEcho passes. EXPORT applies
  // to the AREA line above it, so it has to stay behind FILEFIND.
  std::string prefs =
      "SYSOP \"Test Sysop\"\n"
      "LOGFILE \"" + t + "/crashmail.log\"\n"
      "LOGLEVEL 6\n"
      "DUPEFILE \"" + t + "/dupes\" 200\n"
      "DUPEMODE IGNORE\n"
      "DEFAULTZONE 2\n"
      "INBOUND \"" + t + "/inb\"\n"
      "OUTBOUND \"" + t + "/outb\"\n"
      "TEMPDIR \"" + t + "/tmp\"\n"
      "CREATEPKTDIR \"" + t + "/tmp\"\n"
      "PACKETDIR \"" + t + "/outb\"\n"
      "STATSFILE \"" + t + "/stats\"\n"
      "AKA 2:280/100.0\n"
      "DOMAIN \"FidoNet\"\n"
      "NODE 2:280/5.0 \"\" \"\" AUTOADD\n"
      "ROUTE \"2:280/5.*\" \"2:280/5.0\" 2:280/100.0\n"
      "MSG_HIGHWATER\n"
      "NETMAIL \"NETMAIL\" 2:280/100.0 MSG \"" + t + "/msg/NETMAIL\"\n"
      "AREA \"BAD\" 2:280/100.0 MSG \"" + t + "/msg/BAD\"\n"
      "AREA \"FILEFIND\" 2:280/100.0 MSG \"" + t + "/msg/FIND\"\n"
      "EXPORT 2:280/5.0\n";
  cm.prefs = dir.Write("crashmail.prefs", prefs);
  return cm;
}

RunResult CrashWriteEcho(const Crashmail& cm, const std::string& fromName,
                         const std::string& toName, const std::string& subject,
                         const std::string& text, const std::string& tz) {
  std::string textFile = cm.root + "/crashwrite.txt";
  // The text goes through a file, overwritten by each call; the temporary stream closes it before
  // crashwrite starts.
  std::ofstream(textFile, std::ios::binary | std::ios::trunc) << text;
  return Run(cm.root, Program("crashwrite"),
             {"DIR", cm.pktDir, "FROMNAME", fromName, "FROMADDR", "2:280/5", "TONAME", toName,
              "TOADDR", "2:280/100", "SUBJECT", subject, "AREA", "FILEFIND", "ORIGIN",
              "Joe's point", "TEXT", textFile},
             tz);
}

// Tosses from pktDir, where CrashWriteEcho leaves its packets, not from the INBOUND directory of
// the preferences.
RunResult CrashmailToss(const Crashmail& cm, const std::string& tz) {
  return Run(cm.root, Program("crashmail"),
             {"SETTINGS", cm.prefs, "TOSSDIR", cm.pktDir, "NOSECURITY"}, tz);
}

RunResult CrashmailScan(const Crashmail& cm, const std::string& tz) {
  return Run(cm.root, Program("crashmail"), {"SETTINGS", cm.prefs, "SCAN"}, tz);
}

std::string WriteCrashmailNode(const CrashmailNode& n) {
  const std::string& t = n.root;
  for (const char* d : {"", "/inb", "/outb", "/tmp", "/pkt", "/msg", "/msg/NETMAIL", "/msg/BAD"}) {
    fs::create_directories(t + d);
  }
  std::string prefs = "SYSOP \"Test Sysop\"\nLOGFILE \"" + t + "/crashmail.log\"\nLOGLEVEL 6\n" +
                      "DUPEFILE \"" + t + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n" +
                      "INBOUND \"" + t + "/inb\"\nOUTBOUND \"" + t + "/outb\"\nTEMPDIR \"" + t + "/tmp\"\n" +
                      "CREATEPKTDIR \"" + t + "/tmp\"\nPACKETDIR \"" + t + "/outb\"\nSTATSFILE \"" + t + "/stats\"\n";
  for (const std::string& aka : n.akas) prefs += "AKA " + aka + "\n";
  prefs += "DOMAIN \"FidoNet\"\nNODE " + n.peer + " \"\" \"\" AUTOADD\n";
  for (const std::string& route : n.routes) prefs += route + "\n";
  // The first address owns the netmail area and all the echo areas; at(0) throws when akas is
  // empty.
  const std::string& me = n.akas.at(0);
  prefs += "MSG_HIGHWATER\nNETMAIL \"NETMAIL\" " + me + " MSG \"" + t + "/msg/NETMAIL\"\n";
  prefs += "AREA \"BAD\" " + me + " MSG \"" + t + "/msg/BAD\"\n";
  for (const auto& [tag, dir] : n.areas) {
    fs::create_directories(t + "/msg/" + dir);
    prefs += "AREA \"" + tag + "\" " + me + " MSG \"" + t + "/msg/" + dir + "\"\nEXPORT " + n.peer + "\n";
  }
  const std::string path = t + "/crashmail.prefs";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << prefs;
  return path;
}

RunResult RunCrashmail(const std::string& root, const std::string& prefs, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"SETTINGS", prefs};
  all.insert(all.end(), args.begin(), args.end());
  return Run(root, Program("crashmail"), all, "UTC", {}, 30);
}

RunResult CrashWrite(const std::string& dir, const std::string& fromName, const std::string& fromAddr,
                     const std::string& toAddr, const std::string& subject, const std::string& area,
                     const std::string& origin) {
  // Placed beside dir, which keeps the text out of the packet directory: for /t/pkt it is
  // /t/crashwrite.txt. dir has to exist for the path to resolve.
  const std::string textFile = dir + "/../crashwrite.txt";
  std::ofstream(textFile, std::ios::binary | std::ios::trunc) << "Please find " << subject << "\n";
  return Run(dir, Program("crashwrite"),
             {"DIR", dir, "FROMNAME", fromName, "FROMADDR", fromAddr, "TONAME", "AllFix", "TOADDR", toAddr,
              "SUBJECT", subject, "AREA", area, "ORIGIN", origin, "TEXT", textFile},
             "UTC", {}, 30);
}

std::vector<std::string> FilesEndingIn(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  // With ec passed, a directory that cannot be opened gives an empty result instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(),
                                                     suffix) == 0) {
      out.push_back(e.path().string());
    }
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// The smallest packet accepted is 60 bytes, the header and the zero word. On failure *out keeps
// what was read before the bad spot, so callers have to go by the result.
bool ReadPacket(std::string_view b, Packet* out, std::string* error) {
  // Does no bounds check itself; each use follows a size check that covers its offset.
  auto u16 = [&b](size_t ofs) { return GetU16(reinterpret_cast<const uint8_t*>(b.data()) + ofs); };
  *out = Packet{};
  if (b.size() < kPktHeaderSize || u16(kPktType) != 2) {
    *error = "no type-2 packet header";
    return false;
  }
  out->origNode = u16(kPktOrigNode);
  out->destNode = u16(kPktDestNode);
  out->origNet = u16(kPktOrigNet);
  out->destNet = u16(kPktDestNet);
  out->origZone = u16(kPktOrigZone);
  out->destZone = u16(kPktDestZone);
  size_t pos = kPktHeaderSize;
  while (true) {
    if (pos + 2 > b.size()) {
      *error = "packet ends without its zero word";
      return false;
    }
    uint16_t type = u16(pos);
    // The zero word ends the packet; bytes after it are not looked at.
    if (type == 0) return true;
    if (type != 2 || pos + kPmHeaderSize > b.size()) {
      *error = "bad packed message at " + std::to_string(pos);
      return false;
    }
    PacketMessage m;
    m.origNode = u16(pos + kPmOrigNode);
    m.destNode = u16(pos + kPmDestNode);
    m.origNet = u16(pos + kPmOrigNet);
    m.destNet = u16(pos + kPmDestNet);
    m.attr = u16(pos + kPmAttr);
    m.cost = u16(pos + kPmCost);
    std::string_view date = b.substr(pos + kPmDate, kPmDateSize);
    // Without a NUL, find gives npos and all 20 bytes are taken.
    m.date.assign(date.substr(0, date.find('\0')));
    pos += kPmHeaderSize;
    // The strings are read in packet order and each call moves pos on: in the first message a name
    // "AllFix" at 92 has its NUL at 98, and the next string starts at 99. The text has no limit
    // but the packet's end.
    if (!TakeString(b, &pos, 35, &m.to) || !TakeString(b, &pos, 35, &m.from) ||
        !TakeString(b, &pos, 71, &m.subject) || !TakeString(b, &pos, b.size(), &m.text)) {
      *error = "bad strings in packed message";
      return false;
    }
    out->messages.push_back(std::move(m));
  }
}

}  // namespace kelto::test
