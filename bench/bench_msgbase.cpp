// The request scanner's walk over a Squish area of 100,000 messages (number
// to id, id to number, read the header, for every message),
// beside simply reading the area's two files: the walk should cost a small
// multiple of the reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "msgbase/message_area.h"

namespace {

constexpr int kMessages = 100000;
constexpr kelto::AreaType kEcho{kelto::AreaFormat::kSquish, true};

// The area, made once per process in a temporary directory.
const std::string& AreaBase() {
  static const std::string base = [] {
    char tmpl[] = "/tmp/kelto-bench-msgbase-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string b = dir + "/find";
    kelto::PosixFileSystem fs;
    std::unique_ptr<kelto::MessageArea> a =
        kelto::OpenMessageArea(fs, b, kEcho, kelto::OpenMode::kCreate).area;
    std::string text;
    for (int i = 0; i < 4; ++i) text += "A line of an ordinary message text, as users write them.\r";
    for (int i = 0; i < kMessages; ++i) {
      kelto::MessageHeader h;
      h.attr = kelto::kAttrLocal;
      h.from = "Joe User";
      h.to = i % 10 == 0 ? "AllFix" : "All";
      h.subject = "util modem";
      h.written = {0x586F, 0x6DAF};
      if (!a || !a->Append(h, "\x01PID: KeltFind 0.98", text).ok()) {
        std::fprintf(stderr, "cannot build the area\n");
        std::abort();
      }
    }
    a->Close();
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
  kelto::PosixFileSystem fs;
  int64_t handled = 0;
  for (auto _ : state) {
    std::unique_ptr<kelto::MessageArea> a =
        kelto::OpenMessageArea(fs, base, kEcho, kelto::OpenMode::kExisting).area;
    uint32_t high = a->HighMessage().value_or(0);
    uint32_t first = a->NumberToId(1), last = a->NumberToId(high);
    for (uint32_t id = first; id <= last; ++id) {
      uint32_t n = a->IdToNumber(id, kelto::IdMatch::kNext);
      if (n == 0) continue;
      id = a->NumberToId(n);
      kelto::MsgResult<kelto::StoredHeader> h = a->ReadHeader(n);
      benchmark::DoNotOptimize(h.value.header.attr);
      ++handled;
    }
    a->Close();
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
