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

// What became of an input file: opened, or why it cannot be used.
enum class InputStatus {
  kOk,
  kMissing,     // not there (nor the directory it would be in)
  kUnreadable,  // there, but cannot be opened: no permission, a symbolic link loop or one to nothing, ...
  kNotRegular,  // a directory, FIFO, device or socket
  kTooLarge,    // larger than the reader takes
  kReadFailed,  // a read failed
  kBadLength,   // a file of 68-byte records whose length is no multiple of 68
};

// Why an input file was refused, as a failed Status whose reason follows
// the file's path in a log line ("is not a regular file", "cannot be opened
// (Permission denied)"); Ok for kOk, NotFound (without reason: its lines
// say it all) for kMissing. limit is the size kTooLarge stands for, error the
// errno of a failed call (0 when not known).
Status InputFailure(InputStatus status, uint64_t limit = 0, int error = 0);

// kMissing when the errno of a failed look or open says the file is not
// there, else kUnreadable.
InputStatus OpenFailure(int error);

struct InputFile {
  FileHandle file;  // valid when status is kOk
  InputStatus status = InputStatus::kMissing;
  int64_t size = 0;                    // when opened
  Status failure = Status::Failed();  // why not, as InputFailure gives it; Ok when opened
};

// Opens an input file (flags O_RDONLY or O_RDWR) only when it is a regular
// file; a symbolic link to one serves, for O_RDWR only one that
// ResolveWritePlace (common/file_links.h) lets a write follow (else
// kUnreadable, with its reason). Anything else is never waited for:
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
  InputStatus status = InputStatus::kMissing;
  Status failure = Status::Failed();  // why not, as InputFailure gives it; Ok when read
};
SmallFile ReadSmallFile(FileSystem& fs, const std::string& path, size_t maxSize);

// The most an operator's text copied into the output (the header of the
// listings or of a message) may hold.
constexpr size_t kMaxCopiedText = 64 * 1024;

}  // namespace kelto
