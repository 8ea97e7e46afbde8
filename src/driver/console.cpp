#include "driver/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/cp437.h"

namespace kelto {
namespace {
bool utf8Console = false;
}

void ConsoleInit() {
  if (isatty(STDOUT_FILENO)) {
    const char* old = setlocale(LC_CTYPE, "");
    utf8Console = old && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Everything else in the program folds ASCII only: keep the C locale.
    setlocale(LC_CTYPE, "C");
  }
}

void OutBytes(const char* data, size_t n) {
  if (utf8Console) {
    std::string u = Cp437ToUtf8(std::string_view(data, n));
    fwrite(u.data(), 1, u.size(), stdout);
  } else {
    fwrite(data, 1, n, stdout);
  }
}

void Out(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, Cp437Literal(fmt), ap);
  va_end(ap);
  if (n < 0) return;
  OutBytes(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

}  // namespace kelto
