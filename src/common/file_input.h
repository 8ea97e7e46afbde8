// Input files: opened only when they are regular files, never waited for,
// and when they cannot be used, why, as a Status for the log line.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_handle.h"
#include "common/file_system.h"
#include "common/status.h"

namespace kelto {

// Why an input file cannot be used, as a failed Status whose reason follows
// the file's path in a log line ("is not a regular file", "cannot be opened
// (Permission denied)").
// - OpenFailure: a failed look or open with its errno; NotFound (without
//   reason: its lines say it all) when the errno says the file is not there
//   (nor the directory it would be in), else "cannot be opened (...)".
// - NotRegularFailure: a directory, FIFO, device or socket.
// - TooLargeFailure: larger than the reader's limit (Status::TooLarge).
// - ReadFailure: a read failed, with its errno (0 when not known).
Status OpenFailure(int error);
Status NotRegularFailure();
Status TooLargeFailure(uint64_t limit);
Status ReadFailure(int error = 0);

struct InputFile {
  FileHandle file;                    // valid when failure is Ok
  int64_t size = 0;                   // when opened
  Status failure = Status::Failed();  // Ok when opened, else why not (the failures above)
};

// Opens an input file (flags O_RDONLY or O_RDWR) only when it is a regular
// file; a symbolic link to one serves, for O_RDWR only one that
// ResolveWritePlace (common/file_links.h) lets a write follow (else
// the refusal, with its reason). Anything else is never waited for:
// a device is not even opened, and the open itself does not block, so that
// a FIFO put in the file's place cannot hold the run. A symbolic link to
// nothing, at the file's name or at a directory above it (a volume not
// mounted), is a file there that cannot be read, never a missing one. A
// file opened only for reading keeps O_NONBLOCK, which changes nothing for
// a regular file.
InputFile OpenRegularFile(FileSystem& fs, const std::string& path, int flags = O_RDONLY);

// The same for reading a file that should be a regular file and is read
// many times over in a run (a *.MSG area's messages, which its listing has
// just shown, and the BBS's file lists): opened at once, without a look
// first, non-blocking and with no controlling terminal taken, and refused
// by its descriptor's own type, the way careful readers open their input;
// one system call less than OpenRegularFile. A failure to open is told as
// OpenRegularFile tells it.
InputFile OpenRegularFileAtOnce(FileSystem& fs, const std::string& path);
// The same for name in the directory dir, held open as dirFd.
InputFile OpenRegularFileAtOnceIn(FileSystem& fs, int dirFd, const std::string& dir, const std::string& name);

// The whole content of a regular file of at most maxSize bytes.
struct SmallFile {
  std::string content;
  Status failure = Status::Failed();  // Ok when read, else why not (the failures above)
};
SmallFile ReadSmallFile(FileSystem& fs, const std::string& path, size_t maxSize);

// The most an operator's text copied into the output (the header of the
// listings or of a message) may hold.
constexpr size_t kMaxCopiedText = 64 * 1024;

}  // namespace kelto
