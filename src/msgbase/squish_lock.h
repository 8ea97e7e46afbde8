// The update lock of a Squish area: a write lock on byte 0 of its data
// file, as the BBS, the tosser and the editors take it.
#pragma once

#include "msgbase/message_area.h"

namespace kelto::squish {

// Takes the lock (an open-file-description lock where the system has it,
// so closing another descriptor of the file does not drop it), trying as
// often as `retry` says. False when it stays taken.
bool LockByte0(int fd, LockRetry retry);
// One attempt, no waiting.
bool TryLockByte0(int fd);
void UnlockByte0(int fd);

}  // namespace kelto::squish
