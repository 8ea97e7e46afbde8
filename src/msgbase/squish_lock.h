// The update lock of a Squish area: a write lock on byte 0 of its data
// file, as the BBS, the tosser and the editors take it.
#pragma once

#include "msgbase/message_area.h"

namespace kelto {
class FileSystem;
}

namespace kelto::squish {

// How an attempt at the lock ended.
enum class LockOutcome {
  kTaken,
  kHeld,    // another program holds it
  kFailed,  // the lock call itself failed (errno set): no use waiting
};

// Takes the lock (an open-file-description lock where the system has it,
// so closing another descriptor of the file does not drop it), trying as
// often as `retry` says while another program holds it.
LockOutcome LockByte0(FileSystem& fs, int fd, LockRetry retry);
// One attempt, no waiting.
LockOutcome TryLockByte0(FileSystem& fs, int fd);
void UnlockByte0(FileSystem& fs, int fd);

}  // namespace kelto::squish
