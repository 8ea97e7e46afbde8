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

// How an attempt at a write lease on the data file ended.
enum class LeaseOutcome {
  kTaken,
  kOpenElsewhere,  // another descriptor has the file open, for the whole wait
  kUnavailable,    // the system gives none here (not the file's owner, a network file system, ...)
};

// A write lease on the open data file, before its lock is taken for an
// append: granted only while no other process has the file open, it makes
// another program's open wait until the lease is given up, so that none
// can read the base header between the append's lock and its end and
// write with what it read. Tried as often as `retry` says while the file
// is open elsewhere.
LeaseOutcome LeaseData(FileSystem& fs, int fd, LockRetry retry);
void EndLease(FileSystem& fs, int fd);

}  // namespace kelto::squish
