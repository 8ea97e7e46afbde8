// The log file KELTO.LOG: one stamped line per event, CR LF line ends.
// Line format: "%c %02d %s %02d:%02d:%02d KLTO %s" (mark, day, month,
// time, text).
#pragma once

#include <string_view>

#include "common/file.h"

namespace kelto {

constexpr const char* kLogFile = "KELTO.LOG";

class LogFile {
 public:
  // Every call on the log goes through fs (tests hand down a faulty one).
  explicit LogFile(FileSystem& fs) : fs_(fs) {}
  ~LogFile();  // closes a log still open (a run that ended on a fatal fault)
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the log for appending (O_APPEND: every line lands at the end of
  // the file, after the lines of any other writer); false, with errno set
  // and openFailure() saying why, when it cannot be opened (the run then
  // goes on without a log and nothing is written). A symbolic link is
  // followed only where ResolveWritePlace (common/file_links.h) allows.
  bool Open(const char* path);
  const Status& openFailure() const { return openFailure_; }

  // The bare line end written at the start of every run.
  void WriteEmptyLine();

  // Appends one line: the mark, the local date and time, the tag and the
  // CP437 text as it is. Each line goes out in one write, whole, so lines
  // of two processes never run into each other; a line the disk takes only
  // in part is cut off the file again and counted as lost.
  void Write(char mark, std::string_view text);

  // Closes the log: false when a line could not be written or closing
  // fails. True when no log was open.
  bool Close();

  // The lines that could not be written since Open, and the errno of the
  // first such write (0 for a short write), so the console can tell what
  // the log could not.
  int lostLines() const { return lostLines_; }
  int lostError() const { return lostError_; }

 private:
  void Append(std::string_view bytes);
  // Cuts the last `written` bytes, a line's part, off the file.
  void TakeBack(uint64_t written);

  FileSystem& fs_;
  int fd_ = -1;
  bool failed_ = false;  // a line was lost, or closing failed
  int lostLines_ = 0;
  int lostError_ = 0;
  Status openFailure_ = Status::Ok();
};

}  // namespace kelto
