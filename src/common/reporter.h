// Where the program's remarks go: console lines and KELTO.LOG lines. Only the
// driver implements it; every layer below reports through the one it is
// handed and never prints, logs or ends the process itself.
#pragma once

#include <string_view>

#include "common/status.h"

namespace kelto {

// What a console text is, so that a quiet run can keep only the problems.
enum class LineKind {
  kProgress,  // spinners, counters, "scanning ..." lines that the next output overwrites
  kInfo,      // ordinary status lines
  kWarning,   // something was skipped or looks wrong; the run goes on
  kError,     // something failed
  kResult,    // what a dry run was asked to show: shown even on a quiet console
};

class Reporter {
 public:
  virtual ~Reporter() = default;

  // CP437 bytes for the console, exactly as they are to appear.
  virtual void Console(LineKind kind, std::string_view cp437) = 0;
  // The text of one log line (CP437); the log adds mark, stamp and line end.
  virtual void Log(char mark, std::string_view cp437) = 0;
  // Whether a console text of this kind is shown at all: callers ask before
  // they build a text (a quiet console drops progress and ordinary lines),
  // and Out and Say format nothing that would be dropped.
  virtual bool Wants(LineKind) const { return true; }

  // printf-style helpers. The format is a readable UTF-8 literal, converted
  // to CP437 once; the arguments are CP437 already (texts from the BBS).
  void Out(const char* fmt, ...) __attribute__((format(printf, 2, 3)));  // kInfo
  void Say(LineKind kind, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // A log line with mark '!' reports a failure: the run ends with status 1.
  void WriteLog(char mark, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // A '!' line that reports no failure: a request passed over by rule (too
  // old, written locally), a stray word on the command line, a busy file a
  // killed run left and this run took over.
  void WriteWarning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // The cause of a failure whose error line was just given, when it is
  // known: "path reason" as a '!' log line and as one more error line on
  // the console ("■ msg/find cannot be written (No space left on device)");
  // the reason alone when it names what it concerns itself (path empty).
  void Cause(std::string_view path, const Status& failure);

  // How many failures were logged so far.
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace kelto
