// Console output. What reaches standard output are CP437 bytes, or their
// UTF-8 form when standard output is a terminal with a UTF-8 locale (a sysop
// running Kelto by hand) or when UTF-8 is asked for (--utf8, `consolecharset`:
// cron mail and the journal).
#pragma once

#include <string_view>

namespace kelto {

class ConsoleOutput {
 public:
  // Looks once at standard output and the locale. Call before any output.
  // With utf8 the console is UTF-8 wherever it goes.
  static ConsoleOutput ForStandardOutput(bool utf8 = false);

  explicit ConsoleOutput(bool utf8) : utf8_(utf8) {}

  // CP437 bytes to standard output, converted when the console wants UTF-8.
  void Write(std::string_view cp437) const;
  // Hands what is buffered to standard output.
  void Flush() const;

 private:
  bool utf8_;
};

}  // namespace kelto
