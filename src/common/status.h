// The outcome of an operation that can fail. Its console and log lines have
// already gone to the Reporter (where the operation was given one); a fatal
// status tells the driver to end the run with exit status 1.
#pragma once

namespace kelto {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(Code::kOk); }
  static Status Failed() { return Status(Code::kFailed); }  // this step failed; the run goes on
  static Status Fatal() { return Status(Code::kFatal); }    // the run ends with status 1

  bool ok() const { return code_ == Code::kOk; }
  bool fatal() const { return code_ == Code::kFatal; }

 private:
  enum class Code { kOk, kFailed, kFatal };
  explicit Status(Code c) : code_(c) {}
  Code code_;
};

}  // namespace kelto
