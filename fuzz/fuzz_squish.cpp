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
#include <memory>
#include <string>

#include "common/file.h"
#include "msgbase/message_area.h"

namespace {

constexpr kelto::AreaType kEcho{kelto::AreaFormat::kSquish, true};
constexpr kelto::LockRetry kNoWait{1, 0};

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

bool Post(kelto::MessageArea& a, const char* to) {
  kelto::MessageHeader h;
  h.attr = kelto::kAttrLocal;
  h.from = "Joe";
  h.to = to;
  h.subject = "files";
  h.written = {0x586F, 0x6DAF};
  return a.Append(h, "\x01PID: KeltFind 0.98", "text\r").ok();
}

// The good area the patches start from, made once.
void MakeSeed(kelto::FileSystem& fs, const std::string& base, std::string* sqd, std::string* sqi) {
  std::remove((base + ".sqd").c_str());
  std::remove((base + ".sqi").c_str());
  std::unique_ptr<kelto::MessageArea> a =
      kelto::OpenMessageArea(fs, base, kEcho, kelto::OpenMode::kCreate, kNoWait).area;
  if (!a) return;
  Post(*a, "All");
  Post(*a, "AllFix");
  Post(*a, "Sysop");
  a->Close();
  *sqd = ReadFile(base + ".sqd");
  *sqi = ReadFile(base + ".sqi");
}

void Walk(kelto::MessageArea& a) {
  std::optional<uint32_t> high = a.HighMessage();
  uint32_t last = a.NumberToId(high ? *high : 0);
  for (uint32_t id = a.NumberToId(1); id != 0 && id <= last; ++id) {
    uint32_t n = a.IdToNumber(id, kelto::IdMatch::kNext);
    if (n == 0) continue;
    id = a.NumberToId(n);
    a.IdToNumber(id, kelto::IdMatch::kPrev);
    kelto::MsgResult<kelto::StoredHeader> h = a.ReadHeader(n);
    if (!h.ok()) continue;
    (void)a.ReadMessage(n);
    if (n == 1) {
      h.value.header.attr |= kelto::kAttrReceived;
      (void)a.RewriteHeader(h.value.id, h.value.header);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_squish." + std::to_string(getpid());
  static kelto::PosixFileSystem fs;
  static std::string seedSqd, seedSqi;
  static bool ready = [] {
    MakeSeed(fs, base, &seedSqd, &seedSqi);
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
  std::unique_ptr<kelto::MessageArea> a =
      kelto::OpenMessageArea(fs, base, kEcho, kelto::OpenMode::kExisting, kNoWait).area;
  if (!a) return 0;
  Walk(*a);
  Post(*a, "KeltFind");
  Walk(*a);
  a->Close();
  return 0;
}
