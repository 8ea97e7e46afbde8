// The outcome of an operation that can fail, and on failure why: a reason
// that follows the path it concerns in a log line ("cannot be written (No
// space left on device)") and the errno behind it. Its console and log lines
// have already gone to the Reporter where the operation was given one; a
// fatal status tells the driver to end the run with exit status 1.
#pragma once

#include <cerrno>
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
  // Nothing is at path (error ENOENT, or ENOTDIR for a part of it that is
  // not a directory): a failure a caller may take as "not there". It has
  // no reason: the lines that name the path say it all.
  static Status NotFound(std::string_view path, int error = ENOENT);
  // A wait ran out: another program held what was waited for all along.
  static Status TimedOut(std::string_view what = {}) { return Status(Code::kTimedOut, what, 0); }
  // A write refused by the link rule (common/file_links.h): a symbolic link
  // that another user could have planted is on the way. A failure like
  // Failed, told apart so that what the link leads to is not read either.
  static Status Refused(std::string_view what) { return Status(Code::kRefused, what, 0); }
  // What is there cannot be used as it is (a damaged message base); the
  // reason as for Failed. Nothing is made over it.
  static Status Corrupt(std::string_view what, int error = 0) { return Status(Code::kCorrupt, what, error); }
  // What is there in good order is in use by another program for now (a
  // message it is still writing after the wait): no failure, left for later.
  static Status Busy(std::string_view what) { return Status(Code::kBusy, what, 0); }
  // A file larger than its reader takes; what says so ("is larger than
  // 65536 bytes"). A failure like Failed, told apart for a reader that can
  // still use the file's beginning.
  static Status TooLarge(std::string_view what) { return Status(Code::kTooLarge, what, 0); }
  // The run ends with status 1; the reason as for Failed.
  static Status Fatal(std::string_view what = {}, int error = 0) { return Status(Code::kFatal, what, error); }

  bool ok() const { return code_ == Code::kOk; }
  bool fatal() const { return code_ == Code::kFatal; }
  bool notFound() const { return code_ == Code::kNotFound; }
  bool timedOut() const { return code_ == Code::kTimedOut; }
  bool refused() const { return code_ == Code::kRefused; }
  bool tooLarge() const { return code_ == Code::kTooLarge; }
  bool busy() const { return code_ == Code::kBusy; }
  bool corrupt() const { return code_ == Code::kCorrupt; }
  explicit operator bool() const { return ok(); }
  // Why it failed; empty when ok or when nothing more is known.
  const std::string& reason() const { return reason_; }
  // The errno behind the failure; 0 when there is none.
  int error() const { return error_; }
  // The file a failure concerns: the path a NotFound names, or one given
  // with WithPath; empty when none is named.
  const std::string& path() const { return path_; }
  // The same outcome, naming the file it concerns.
  Status WithPath(std::string_view path) && {
    path_ = path;
    return std::move(*this);
  }

 private:
  enum class Code { kOk, kFailed, kFatal, kNotFound, kTimedOut, kRefused, kTooLarge, kBusy, kCorrupt };
  Status(Code c, std::string_view what, int error);
  Code code_;
  int error_;
  std::string reason_;
  std::string path_;
};

}  // namespace kelto
