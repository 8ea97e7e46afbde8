// libFuzzer target: the *.MSG reader over arbitrary message files. The input
// is cut at each "\n--\n" into files 1.msg, 2.msg, ... of one directory,
// which is read as an echo area and as a netmail area: every message walked
// and read, the first one's header rewritten, and one message posted.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/text.h"
#include "msgbase/msgapi.h"

namespace {

void ClearDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") std::remove((dir + "/" + name).c_str());
  }
  closedir(d);
}

void ReadArea(const std::string& dir, int type) {
  kelto::AreaHandle* a = kelto::MsgOpenArea(dir.c_str(), kelto::kOpenExisting, type);
  if (!a) return;
  int32_t high = kelto::MsgGetHighMsg(a);
  for (int32_t n = 1; n <= high; ++n) {
    uint32_t id = kelto::MsgNumberToId(a, static_cast<uint32_t>(n));
    kelto::MsgIdToNumber(a, id, kelto::kUidExact);
    kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgReadWrite, static_cast<uint32_t>(n));
    if (!m) continue;
    kelto::MsgHeader h;
    char text[256], ctrl[64];
    kelto::MsgReadMsg(m, &h, 0, sizeof text, text, sizeof ctrl, ctrl);
    kelto::MsgReadMsg(m, nullptr, 100, sizeof text, text, 0, nullptr);
    if (n == 1) {
      h.attr |= kelto::kAttrReceived;
      kelto::MsgWriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr);
    }
    kelto::MsgCloseMsg(m);
  }
  kelto::MsgCloseArea(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = "/tmp/fuzz_msgfile." + std::to_string(getpid());
  static bool ready = [] {
    mkdir(dir.c_str(), 0777);
    kelto::LibrarySetup setup{0, 0, 0};
    kelto::MsgInitLibrary(&setup);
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
  ReadArea(dir, 0x81);
  ReadArea(dir, 0x01);
  kelto::AreaHandle* a = kelto::MsgOpenArea(dir.c_str(), kelto::kOpenExisting, 0x01);
  if (a) {
    kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgCreate, 0);
    if (m) {
      kelto::MsgHeader h{};
      kelto::CopyField(h.from, sizeof h.from, "Kelto");
      h.orig = {2, 280, 100, 1};
      h.dest = {2, 280, 5, 0};
      kelto::MsgWriteMsg(m, 0, &h, "text\r", 5, 5, 0, nullptr);
      kelto::MsgCloseMsg(m);
    }
    kelto::MsgCloseArea(a);
  }
  return 0;
}
