// The finder's per-byte and per-candidate work: the multi-needle matcher
// over file-list text (one needle up to a hundred), the upper-casing and CR
// loops of the list reader, and size lookups of absent files with and
// without the directory cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/file.h"
#include "filebase/filesbbs_text.h"
#include "filebase/filesize.h"
#include "filebase/filesize_cache.h"
#include "filebase/multimatch.h"

namespace {

// About 4 MiB of FILES.BBS lines like those of the generated bench base.
const std::string& ListText() {
  static const std::string text = [] {
    static const char* const kWords[] = {"disk",     "tools",  "utility", "archive", "modem",   "terminal",
                                         "game",     "editor", "text",    "viewer",  "graphics", "sound",
                                         "player",   "driver", "network", "fidonet", "mailer",  "tosser",
                                         "shareware", "dos",   "windows", "source",  "pascal",  "library"};
    std::mt19937 rnd(4711);
    std::string t;
    while (t.size() < (4u << 20)) {
      for (int i = 0; i < 4; ++i) t += static_cast<char>('A' + rnd() % 24);
      t += "0000.ZIP ";
      const int words = 4 + static_cast<int>(rnd() % 6);
      for (int w = 0; w < words; ++w) {
        t += kWords[rnd() % (sizeof kWords / sizeof kWords[0])];
        t += ' ';
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

// n made-up needles that are in no line.
std::vector<std::string> RareNeedles(size_t n) {
  std::mt19937 rnd(1407);
  std::vector<std::string> needles;
  while (needles.size() < n) {
    std::string w;
    for (int i = 0; i < 3; ++i) {
      w += "bcdfghjklmnpqrstvwxz"[rnd() % 20];
      w += "aeiou"[rnd() % 5];
    }
    needles.push_back(w);
  }
  return needles;
}

void BM_FindRareNeedles(benchmark::State& state) {
  const std::string& text = ListText();
  std::vector<std::string> owned = RareNeedles(static_cast<size_t>(state.range(0)));
  kelto::MultiMatcher matcher(std::vector<std::string_view>(owned.begin(), owned.end()));
  for (auto _ : state) benchmark::DoNotOptimize(matcher.FindFirstEnd(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindRareNeedles)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(40)->Arg(100);

// The reader's former way: upper-case the block, then memmem per needle.
void BM_UpperThenMemmem(benchmark::State& state) {
  const std::string& text = ListText();
  std::string upper(text.size(), '\0');
  for (auto _ : state) {
    kelto::AsciiUpper(upper.data(), text.data(), text.size());
    benchmark::DoNotOptimize(memmem(upper.data(), upper.size(), "KELTOSPECIAL", 12));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UpperThenMemmem);

// Walks from hit to hit as the list reader does for a common word: each
// hit's line is skipped and the search goes on after it.
void BM_CommonWordLineByLine(benchmark::State& state) {
  const std::string& text = ListText();
  kelto::MultiMatcher matcher({"MODEM"});
  for (auto _ : state) {
    size_t pos = 0;
    size_t lines = 0;
    for (;;) {
      const size_t end = matcher.FindFirstEnd(std::string_view(text).substr(pos));
      if (end == kelto::MultiMatcher::npos) break;
      ++lines;
      const void* lf = memchr(text.data() + pos + end, '\n', text.size() - pos - end);
      if (!lf) break;
      pos = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CommonWordLineByLine);

void BM_AsciiUpper(benchmark::State& state) {
  const std::string& text = ListText();
  std::string upper(text.size(), '\0');
  for (auto _ : state) {
    kelto::AsciiUpper(upper.data(), text.data(), text.size());
    benchmark::DoNotOptimize(upper.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AsciiUpper);

void BM_HasCtrlZOrLoneCr(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) benchmark::DoNotOptimize(kelto::HasCtrlZOrLoneCr(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HasCtrlZOrLoneCr);

// A directory of 1000 files, and lookups of names that are not in it.
class AbsentFiles : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    char tmpl[] = "/tmp/kelto-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (int i = 0; i < 1000; ++i) std::ofstream(dir_ + "/FILE" + std::to_string(i) + ".ZIP") << "x";
  }
  void TearDown(const benchmark::State&) override {
    for (int i = 0; i < 1000; ++i) unlink((dir_ + "/FILE" + std::to_string(i) + ".ZIP").c_str());
    rmdir(dir_.c_str());
  }
  std::string Absent(int i) const { return dir_ + "/ABSENT" + std::to_string(i % 1000) + ".ZIP"; }

 private:
  std::string dir_;
};

BENCHMARK_F(AbsentFiles, PlainLookup)(benchmark::State& state) {
  int i = 0;
  kelto::PosixFileSystem posix;
  for (auto _ : state) benchmark::DoNotOptimize(kelto::FileSizeOnDisk(posix, Absent(i++).c_str()));
}

BENCHMARK_F(AbsentFiles, CachedLookup)(benchmark::State& state) {
  kelto::PosixFileSystem posix;
  kelto::FileSizeCache cache(posix);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cache.SizeOf(Absent(i++)));
}

}  // namespace
