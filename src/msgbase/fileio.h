// Positioned reads and writes for the message bases, the byte-0 lock of a
// Squish data file, and a seam through which tests make writes fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelto::msgio {

// Reads exactly n bytes at off; false on error or end of file.
bool ReadAt(int fd, uint64_t off, void* buf, size_t n);
// Reads up to n bytes at off; the count read, or -1 on error.
long ReadUpTo(int fd, uint64_t off, void* buf, size_t n);
// Writes all n bytes at off; false on error (or when the fault seam says so).
bool WriteAt(int fd, uint64_t off, const void* buf, size_t n);

// Test seam: when set to k >= 0, the k-th following write (0-based) fails
// without writing anything, as if the process had been killed before it;
// every later write fails too. -1 (the default) switches it off.
void FailWritesFrom(long k);

// Takes the write lock on byte 0 (open-file-description lock where the
// system has it, so closing another descriptor of the file does not drop
// it). Tries `tries` times, `delayMs` apart. False when it stays taken.
bool LockByte0(int fd);
void UnlockByte0(int fd);
// One attempt, no waiting.
bool TryLockByte0(int fd);

// Lock attempts and the pause between them (defaults 10 and 500 ms, about
// what the other Squish programs wait).
void SetLockRetry(int tries, int delayMs);

// Size of an open file, or -1.
int64_t FileSize(int fd);

}  // namespace kelto::msgio
