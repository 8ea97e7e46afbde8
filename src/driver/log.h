// The log file KELTO.LOG: one stamped line per event, CR LF line ends.
// Line format: "%c %02d %s %02d:%02d:%02d KLTO %s" (mark, day, month,
// time, text).
#pragma once

namespace kelto {

// Opens the log for appending; false when it cannot be opened (the run then
// goes on without a log and WriteLog writes nothing).
bool OpenLog(const char* path);

// The bare line end written at the start of every run.
void WriteLogEmptyLine();

// Appends one line with the mark and the formatted text (cut at 511
// characters). The format is a UTF-8 literal, converted to CP437.
void WriteLog(char mark, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Closes the log: 0, or -1 when closing (flushing) fails. 0 when no log was open.
int CloseLog();

}  // namespace kelto
