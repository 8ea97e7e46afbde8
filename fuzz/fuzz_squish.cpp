// libFuzzer target: the Squish reader and the writer's checks over an
// arbitrary .sqd/.sqi pair. The first byte picks the form of the rest:
// even - two bytes give the length of the .sqd part, the rest is the .sqi;
// odd  - patches (two-byte offset, one byte value) applied to a good
//        three-message area, so that the search starts from a sane base.
// Every message is then walked and read as the request scanner does, one
// message is appended and one header rewritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "msgbase/fileio.h"
#include "msgbase/msgapi.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(bytes.data(), 1, bytes.size(), f);
  return fclose(f) == 0;
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

kelto::MsgHeader Header(const char* to) {
  kelto::MsgHeader h{};
  h.attr = kelto::kAttrLocal;
  kelto::CopyField(h.from, sizeof h.from, "Joe");
  kelto::CopyField(h.to, sizeof h.to, to);
  kelto::CopyField(h.subject, sizeof h.subject, "files");
  h.dateWritten = {0x586F, 0x6DAF};
  return h;
}

bool Post(kelto::AreaHandle* a, const char* to) {
  kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgCreate, 0);
  if (!m) return false;
  kelto::MsgHeader h = Header(to);
  static const char ctrl[] = "\x01PID: KeltFind 0.98";
  int w = kelto::MsgWriteMsg(m, 0, &h, "text\r", 5, 5, sizeof ctrl, ctrl);
  kelto::MsgCloseMsg(m);
  return w == 0;
}

// The good area the patches start from, made once.
void MakeSeed(const std::string& base, std::string* sqd, std::string* sqi) {
  std::remove((base + ".sqd").c_str());
  std::remove((base + ".sqi").c_str());
  kelto::AreaHandle* a = kelto::MsgOpenArea(base.c_str(), kelto::kOpenCreate, 0x82);
  if (!a) return;
  Post(a, "All");
  Post(a, "AllFix");
  Post(a, "Sysop");
  kelto::MsgCloseArea(a);
  *sqd = ReadFile(base + ".sqd");
  *sqi = ReadFile(base + ".sqi");
}

void Walk(kelto::AreaHandle* a) {
  int32_t high = kelto::MsgGetHighMsg(a);
  uint32_t last = kelto::MsgNumberToId(a, static_cast<uint32_t>(high > 0 ? high : 0));
  for (uint32_t id = kelto::MsgNumberToId(a, 1); id != 0 && id <= last; ++id) {
    uint32_t n = kelto::MsgIdToNumber(a, id, kelto::kUidNext);
    if (n == 0) continue;
    id = kelto::MsgNumberToId(a, n);
    kelto::MsgIdToNumber(a, id, kelto::kUidPrev);
    kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgReadWrite, n);
    if (!m) continue;
    kelto::MsgHeader h;
    char text[256], ctrl[64];
    kelto::MsgReadMsg(m, &h, 0, sizeof text, text, sizeof ctrl, ctrl);
    kelto::MsgGetTextLen(m);
    kelto::MsgGetCtrlLen(m);
    if (n == 1) {
      h.attr |= kelto::kAttrReceived;
      kelto::MsgWriteMsg(m, 0, &h, nullptr, 0, 0, 0, nullptr);
    }
    kelto::MsgCloseMsg(m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_squish." + std::to_string(getpid());
  static std::string seedSqd, seedSqi;
  static bool ready = [] {
    kelto::msgio::SetLockRetry(1, 0);
    kelto::LibrarySetup setup{0, 0, 0};
    kelto::MsgInitLibrary(&setup);
    MakeSeed(base, &seedSqd, &seedSqi);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  std::string sqd, sqi;
  if ((data[0] & 1) == 0) {
    if (size < 3) return 0;
    size_t sqdLength = static_cast<size_t>(data[1] | (data[2] << 8));
    if (sqdLength > size - 3) sqdLength = size - 3;
    sqd.assign(reinterpret_cast<const char*>(data + 3), sqdLength);
    sqi.assign(reinterpret_cast<const char*>(data + 3 + sqdLength), size - 3 - sqdLength);
  } else {
    std::string all = seedSqd + seedSqi;
    for (size_t i = 1; i + 3 <= size; i += 3) {
      size_t ofs = static_cast<size_t>(data[i] | (data[i + 1] << 8));
      if (ofs < all.size()) all[ofs] = static_cast<char>(data[i + 2]);
    }
    sqd = all.substr(0, seedSqd.size());
    sqi = all.substr(seedSqd.size());
  }
  if (!WriteFile(base + ".sqd", sqd) || !WriteFile(base + ".sqi", sqi)) return 0;
  kelto::AreaHandle* a = kelto::MsgOpenArea(base.c_str(), kelto::kOpenExisting, 0x82);
  if (!a) return 0;
  Walk(a);
  Post(a, "KeltFind");
  Walk(a);
  kelto::MsgCloseArea(a);
  return 0;
}
