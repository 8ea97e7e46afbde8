// The outcome of an operation that can fail, and on failure why: a reason
// that follows the path it concerns in a log line ("cannot be written (No
// space left on device)") and the errno behind it. Its console and log lines
// have already gone to the Reporter where the operation was given one; a
// fatal status tells the driver to end the run with exit status 1.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kelto {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(Code::kOk, {}, 0); }
  // This step failed; the run goes on. The reason is `what`, followed by the
  // system's text for error in brackets when error is not 0 ("cannot be
  // written (No space left on device)"), that text alone when what is
  // empty ("Is a directory"); empty when nothing more is known.
  static Status Failed(std::string_view what = {}, int error = 0) { return Status(Code::kFailed, what, error); }
  static Status Failed(int error) { return Status(Code::kFailed, {}, error); }
  // The run ends with status 1; the reason as for Failed.
  static Status Fatal(std::string_view what = {}, int error = 0) { return Status(Code::kFatal, what, error); }

  bool ok() const { return code_ == Code::kOk; }
  bool fatal() const { return code_ == Code::kFatal; }
  explicit operator bool() const { return ok(); }
  // Why it failed; empty when ok or when nothing more is known.
  const std::string& reason() const { return reason_; }
  // The errno behind the failure; 0 when there is none.
  int error() const { return error_; }

 private:
  enum class Code { kOk, kFailed, kFatal };
  Status(Code c, std::string_view what, int error);
  Code code_;
  int error_;
  std::string reason_;
};

}  // namespace kelto
