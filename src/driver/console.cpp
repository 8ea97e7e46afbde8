#include "driver/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/cp437.h"

namespace kelto {
namespace {

constexpr size_t kPipedBuffer = 64 * 1024;

}  // namespace

ConsoleOutput ConsoleOutput::ForStandardOutput(bool utf8) {
  if (isatty(STDOUT_FILENO)) {
    const char* old = setlocale(LC_CTYPE, "");
    utf8 = utf8 || (old && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    // Everything else in the program folds ASCII only: keep the C locale.
    setlocale(LC_CTYPE, "C");
  } else {
    // Into a file or a pipe (cron, the event scheduler) a walk's progress
    // lines go in large pieces, not in a write per 4 KiB. The buffer is
    // standard output's own, which lives as long as the process: the C
    // library takes no size without one.
    static char buffer[kPipedBuffer];
    (void)std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  return ConsoleOutput(utf8);
}

// One thread writes the console: the stream's lock is not taken for each
// text (an announcement writes one per new file).
void ConsoleOutput::Write(std::string_view cp437) const {
  if (utf8_) {
    std::string u = Cp437ToUtf8(cp437);
    fwrite_unlocked(u.data(), 1, u.size(), stdout);
  } else {
    fwrite_unlocked(cp437.data(), 1, cp437.size(), stdout);
  }
}

void ConsoleOutput::Flush() const { std::fflush(stdout); }

}  // namespace kelto
