// Busy files: the flag files by which the FidoNet programs of a system keep
// each other out of the message areas they share (crashmail's
// <config>.busy, hpt's LockFile). Kelto waits while any of them exists, then
// creates each one itself and holds it for the run, so that a tosser that
// honours the file stays out until Kelto removes it again.
//
// A busy file Kelto holds reads "<pid> kelto" and is flock(2)ed by the run
// for as long as it holds it. A file of that text whose lock is free was
// left by a run that was killed: it is taken over instead of waited on.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"

namespace kelto {

// The text of a busy file held by process pid: "<pid> kelto\n".
std::string BusyFileText(pid_t pid);
// The process id in a busy file's text, when Kelto wrote it.
std::optional<pid_t> BusyFileOwner(std::string_view text);

// The busy files a run holds. Release (also when the holder goes, or when
// a signal ends the process) removes each one that is still the file the
// run made.
class BusyFiles {
 public:
  explicit BusyFiles(FileSystem& fs) : fs_(fs) {}
  ~BusyFiles() { Release(); }
  BusyFiles(const BusyFiles&) = delete;
  BusyFiles& operator=(const BusyFiles&) = delete;

  void Add(const std::string& path, FileHandle file);
  void Release();
  size_t size() const { return held_.size(); }

 private:
  struct Held {
    std::string path;
    FileHandle file;
  };
  FileSystem& fs_;
  std::vector<Held> held_;
};

// What the caller is told while the files are taken.
struct BusyWatch {
  std::function<void(const std::string& path)> onWait;  // once per file that is waited for
  std::function<void(const std::string& path, pid_t killedRun)> onTakeOver;
};

// Ok when every file is held; TimedOut when `path` still existed when the
// wait was over; Failed (with why) when `path` cannot be a busy file (a
// directory, no permission, ...).
struct BusyAttempt {
  Status status = Status::Ok();
  std::string path;
};

// Removes the busy file at path when a Kelto run that is gone left it
// (it reads "<pid> kelto" and no run holds its lock), under that lock:
// the pid written in it. Nothing when there is no such file, a live run
// holds it, or it is another program's flag, which stays.
std::optional<pid_t> RemoveLeftBusyFile(FileSystem& fs, const std::string& path);

// Takes the files in order into *held: waits while each exists, about every
// 50 milliseconds until waitSeconds have passed in all (0: one look), then
// creates it exclusively. On failure or timeout every file taken is
// released again.
BusyAttempt TakeBusyFiles(const std::vector<std::string>& paths, int waitSeconds, FileSystem& fs,
                          const BusyWatch& watch, BusyFiles* held);

}  // namespace kelto
