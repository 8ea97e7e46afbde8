// libFuzzer target: the *.MSG reader over arbitrary message files. The input
// is cut at each "\n--\n" into files 1.msg, 2.msg, ... of one directory,
// which is read as an echo area and as a netmail area: every message walked
// and read (a header read, which reads only the control lines, must give
// the addresses the whole read gives), the first one's header rewritten,
// and one message posted and read back.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/file.h"
#include "msgbase/message_area.h"

namespace {

bool SameAddress(const kelto::NetAddress& a, const kelto::NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

void ClearDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") std::remove((dir + "/" + name).c_str());
  }
  closedir(d);
}

void ReadArea(kelto::FileSystem& fs, const std::string& dir, bool echo) {
  std::unique_ptr<kelto::MessageArea> a =
      kelto::OpenMessageArea(fs, dir, kelto::AreaType{kelto::AreaFormat::kMsg, echo},
                             kelto::OpenMode::kExisting)
          .area;
  if (!a) return;
  std::optional<uint32_t> high = a->HighMessage();
  for (uint32_t n = 1; high && n <= *high; ++n) {
    uint32_t id = a->NumberToId(n);
    a->IdToNumber(id, kelto::IdMatch::kExact);
    kelto::MsgResult<kelto::StoredHeader> h = a->ReadHeader(n);
    kelto::MsgResult<kelto::StoredMessage> m = a->ReadMessage(n);
    if (!m.ok()) continue;
    if (h.ok() && (!SameAddress(h.value.header.orig, m.value.header.orig) ||
                   !SameAddress(h.value.header.dest, m.value.header.dest))) {
      __builtin_trap();
    }
    if (n == 1) {
      m.value.header.attr |= kelto::kAttrReceived;
      (void)a->RewriteHeader(m.value.id, m.value.header);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = "/tmp/fuzz_msgfile." + std::to_string(getpid());
  static kelto::PosixFileSystem fs;
  static bool ready = [] {
    mkdir(dir.c_str(), 0777);
    return true;
  }();
  (void)ready;
  ClearDir(dir);
  std::string_view in(reinterpret_cast<const char*>(data), size);
  int number = 1;
  while (number <= 8) {
    size_t cut = in.find("\n--\n");
    std::string_view part = in.substr(0, cut);
    FILE* f = fopen((dir + "/" + std::to_string(number++) + ".msg").c_str(), "wb");
    if (!f) return 0;
    fwrite(part.data(), 1, part.size(), f);
    fclose(f);
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 4);
  }
  ReadArea(fs, dir, true);
  ReadArea(fs, dir, false);
  std::unique_ptr<kelto::MessageArea> a =
      kelto::OpenMessageArea(fs, dir, kelto::AreaType{kelto::AreaFormat::kMsg, false},
                             kelto::OpenMode::kExisting)
          .area;
  if (a) {
    kelto::MessageHeader h;
    h.from = "Kelto";
    h.orig = {2, 280, 100, 1};
    h.dest = {2, 280, 5, 0};
    kelto::MsgResult<uint32_t> posted = a->Append(h, {}, "text\r");
    if (posted.ok() && !a->HoldsAppended(a->NumberToId(posted.value))) __builtin_trap();
  }
  return 0;
}
