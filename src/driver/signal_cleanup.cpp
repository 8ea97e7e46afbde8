/*
 * Keeps a fixed table of files that a signal handler unlinks before the signal takes its default
 * effect. RemoveOnSignal fills a free slot with the path and the device and inode of the open
 * file, and ForgetOnSignal frees it. Both hold a SignalsBlocked while they work, so that the
 * handler does not meet a half-written slot.
 */
#include "driver/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kelto {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
constexpr int kSlots = 16;

struct Slot {
  volatile sig_atomic_t used;
  dev_t dev;
  ino_t ino;
  char path[PATH_MAX];
};

Slot slots[kSlots];
bool installed = false;

// Async-signal-safe: stat, unlink, signal and raise only.
void RemoveAndEnd(int sig) {
  for (Slot& s : slots) {
    struct stat st;
    if (s.used && stat(s.path, &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino) unlink(s.path);
  }
  // The signal is blocked while its handler runs, so the raised one stays pending and ends the
  // process when the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveAndEnd;
    sigfillset(&sa.sa_mask);  // one handler at a time
    sigaction(sig, &sa, nullptr);
  }
  installed = true;
}

// Blocks the handled signals while the table changes.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

bool RemoveOnSignal(const std::string& path, int fd) {
  struct stat st;
  // The path must fit with its NUL, as a shortened one could name another file.
  if (path.size() >= PATH_MAX || fstat(fd, &st) != 0) return false;
  SignalsBlocked blocked;
  for (Slot& s : slots) {
    if (s.used) continue;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used = 1;
    if (!installed) InstallHandlers();
    return true;
  }
  return false;
}

void ForgetOnSignal(const std::string& path) {
  SignalsBlocked blocked;
  for (Slot& s : slots) {
    // The scan goes on after a match, so a path registered twice loses both slots.
    if (s.used && path == s.path) s.used = 0;
  }
}

}  // namespace kelto
