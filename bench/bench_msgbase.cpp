// The request scanner's walk over a Squish area of 100,000 messages (number
// to id, id to number, open, read the header, close, for every message),
// beside simply reading the area's two files: the walk should cost a small
// multiple of the reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"
#include "msgbase/msgapi.h"

namespace {

constexpr int kMessages = 100000;

// The area, made once per process in a temporary directory.
const std::string& AreaBase() {
  static const std::string base = [] {
    char tmpl[] = "/tmp/kelto-bench-msgbase-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string b = dir + "/find";
    kelto::LibrarySetup setup{0, 0, 0};
    kelto::MsgInitLibrary(&setup);
    kelto::AreaHandle* a = kelto::MsgOpenArea(b.c_str(), kelto::kOpenCreate, 0x82);
    static const char ctrl[] = "\x01PID: KeltFind 0.98";
    std::string text;
    for (int i = 0; i < 4; ++i) text += "A line of an ordinary message text, as users write them.\r";
    for (int i = 0; i < kMessages; ++i) {
      kelto::MsgHeader h{};
      h.attr = kelto::kAttrLocal;
      kelto::CopyField(h.from, sizeof h.from, "Joe User");
      kelto::CopyField(h.to, sizeof h.to, i % 10 == 0 ? "AllFix" : "All");
      kelto::CopyField(h.subject, sizeof h.subject, "util modem");
      h.dateWritten = {0x586F, 0x6DAF};
      kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgCreate, 0);
      if (!m || kelto::MsgWriteMsg(m, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                                   static_cast<uint32_t>(text.size()), sizeof ctrl, ctrl) != 0) {
        std::fprintf(stderr, "cannot build the area\n");
        std::abort();
      }
      kelto::MsgCloseMsg(m);
    }
    kelto::MsgCloseArea(a);
    std::atexit([] {
      std::string b2 = AreaBase();
      std::remove((b2 + ".sqd").c_str());
      std::remove((b2 + ".sqi").c_str());
      std::remove(b2.substr(0, b2.rfind('/')).c_str());
    });
    return b;
  }();
  return base;
}

void BM_ScannerWalk(benchmark::State& state) {
  const std::string& base = AreaBase();
  int64_t handled = 0;
  for (auto _ : state) {
    kelto::AreaHandle* a = kelto::MsgOpenArea(base.c_str(), kelto::kOpenExisting, 0x82);
    int32_t high = kelto::MsgGetHighMsg(a);
    uint32_t first = kelto::MsgNumberToId(a, 1), last = kelto::MsgNumberToId(a, high);
    for (uint32_t id = first; id <= last; ++id) {
      uint32_t n = kelto::MsgIdToNumber(a, id, kelto::kUidNext);
      if (n == 0) continue;
      id = kelto::MsgNumberToId(a, n);
      kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgReadWrite, n);
      kelto::MsgHeader h;
      kelto::MsgReadMsg(m, &h, 0, 0, nullptr, 0, nullptr);
      benchmark::DoNotOptimize(h.attr);
      kelto::MsgCloseMsg(m);
      ++handled;
    }
    kelto::MsgCloseArea(a);
  }
  state.SetItemsProcessed(handled);
}
BENCHMARK(BM_ScannerWalk)->Unit(benchmark::kMillisecond);

// Reading both files from start to end, the floor for any walk.
void BM_ReadAreaFiles(benchmark::State& state) {
  const std::string& base = AreaBase();
  std::vector<char> buf(1 << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const char* ext : {".sqd", ".sqi"}) {
      int fd = open((base + ext).c_str(), O_RDONLY);
      ssize_t n;
      while ((n = read(fd, buf.data(), buf.size())) > 0) bytes += n;
      close(fd);
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadAreaFiles)->Unit(benchmark::kMillisecond);

}  // namespace
