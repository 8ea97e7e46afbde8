// The update lock of a Squish area: a write lock on byte 0 of its data
// file, as the BBS, the tosser and the editors take it.
#pragma once

#include "common/status.h"
#include "msgbase/message_area.h"

namespace kelto {
class FileSystem;
}

namespace kelto::squish {

// Takes the lock (an open-file-description lock where the system has it,
// so closing another descriptor of the file does not drop it), trying as
// often as `retry` says while another program holds it. Ok when taken;
// TimedOut when another program held it at every try; Failed ("cannot be
// locked", with the errno) when the lock call itself failed: no use waiting.
Status LockByte0(FileSystem& fs, int fd, LockRetry retry);
// One attempt, no waiting; the same outcomes.
Status TryLockByte0(FileSystem& fs, int fd);
void UnlockByte0(FileSystem& fs, int fd);

// A write lease on the open data file, before its lock is taken for an
// append: granted only while no other process has the file open, it makes
// another program's open wait until the lease is given up, so that none
// can read the base header between the append's lock and its end and
// write with what it read. Tried as often as `retry` says while the file
// is open elsewhere. Ok when taken; TimedOut when another descriptor had
// the file open for the whole wait; Failed when the system gives none here
// (not the file's owner, a network file system, ...).
Status LeaseData(FileSystem& fs, int fd, LockRetry retry);
void EndLease(FileSystem& fs, int fd);

}  // namespace kelto::squish
