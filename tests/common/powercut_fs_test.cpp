// The power-cut model: after CutPower the files are what a disk holds that
// lost everything not synced (or, in the second mode, kept the rewrites of
// files it already had), for each kind of change Kelto makes.
#include "support/powercut_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "support/scenario.h"

namespace kelto {
namespace {

using test::TempDir;
using Unsynced = PowerCutFileSystem::Unsynced;

// Syncs through a descriptor of its own, after the writer's handle is closed. A directory is
// passed with O_DIRECTORY, which puts the names in it on the disk, not the bytes of the files.
void SyncPath(FileSystem& fs, const std::string& path, int flags = O_RDONLY) {
  FileHandle f = OpenFile(fs, path, flags);
  ASSERT_TRUE(f.valid()) << path;
  ASSERT_TRUE(fs.Sync(f.fd()).ok());
}

// O_TRUNC empties a file that is already there, so on "old" this counts as a rewrite. Without sync
// the handle is merely closed, and a close puts nothing on the disk.
void Put(FileSystem& fs, const std::string& path, const std::string& text, bool sync) {
  FileHandle f = OpenFile(fs, path, O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_TRUE(f.valid()) << path;
  ASSERT_TRUE(WriteAll(fs, f.fd(), text));
  if (sync) {
    ASSERT_TRUE(fs.Sync(f.fd()).ok());
  }
}

// Needs an existing file, since there is no O_CREAT, and overwrites from offset 0 without
// truncating: "NEW" over "old bytes" gives "NEW bytes".
void Rewrite(FileSystem& fs, const std::string& path, const std::string& text, bool sync) {
  FileHandle f = OpenFile(fs, path, O_RDWR);
  ASSERT_TRUE(f.valid()) << path;
  ASSERT_TRUE(WriteAt(fs, f.fd(), 0, text.data(), text.size()));
  if (sync) {
    ASSERT_TRUE(fs.Sync(f.fd()).ok());
  }
}

TEST(PowerCut, KeepsWhatWasSyncedAndLosesTheRest) {
  // The directory holds "old" with "old bytes" before each case.
  struct Case {
    const char* what;
    std::function<void(FileSystem&, const TempDir&)> run;
    const char* file;                 // looked at after the cut
    // An empty string differs from nullopt: the name survived the cut but its bytes did not.
    std::optional<std::string> lost;  // its content when everything unsynced is lost (nullopt: no file)
    std::optional<std::string> kept;  // when rewrites of old files reached the disk
  } cases[] = {
      {"new file, not synced", [](FileSystem& fs, const TempDir& d) { Put(fs, d / "new", "x", false); }, "new",
       std::nullopt, std::nullopt},
      {"new file synced, its directory not",
       [](FileSystem& fs, const TempDir& d) { Put(fs, d / "new", "x", true); }, "new", std::nullopt, std::nullopt},
      {"new file and its directory synced",
       [](FileSystem& fs, const TempDir& d) {
         Put(fs, d / "new", "x", true);
         SyncPath(fs, d.path(), O_RDONLY | O_DIRECTORY);
       },
       "new", "x", "x"},
      {"directory synced, the new file not",
       [](FileSystem& fs, const TempDir& d) {
         Put(fs, d / "new", "x", false);
         // Saves the name alone. The file is new to the disk, so its "x" is no rewrite and is lost
         // in both modes.
         SyncPath(fs, d.path(), O_RDONLY | O_DIRECTORY);
       },
       "new", "", ""},
      {"old file rewritten, not synced", [](FileSystem& fs, const TempDir& d) { Rewrite(fs, d / "old", "NEW", false); },
       "old", "old bytes", "NEW bytes"},
      {"old file rewritten and synced", [](FileSystem& fs, const TempDir& d) { Rewrite(fs, d / "old", "NEW", true); },
       "old", "NEW bytes", "NEW bytes"},
      {"old file truncated by an open", [](FileSystem& fs, const TempDir& d) { Put(fs, d / "old", "x", false); },
       "old", "old bytes", "x"},
      {"replaced whole, directory not synced",
       [](FileSystem& fs, const TempDir& d) {
         AtomicFile f(fs);
         // The new bytes are in a separate file, so even the mode that keeps rewrites brings back
         // "old bytes" while the rename is unsynced.
         ASSERT_TRUE(f.Create(d / "old") && f.Write("whole") && f.Finish() && f.PutInPlace());
       },
       "old", "old bytes", "old bytes"},
      {"replaced whole and published",
       [](FileSystem& fs, const TempDir& d) {
         AtomicFile f(fs);
         ASSERT_TRUE(f.Replace(d / "old", "whole"));
       },
       "old", "whole", "whole"},
      {"removed, directory not synced", [](FileSystem& fs, const TempDir& d) { ASSERT_TRUE(fs.Unlink(d / "old").ok()); }, "old",
       "old bytes", "old bytes"},
      {"linked to a new name, directory not synced",
       [](FileSystem& fs, const TempDir& d) {
         Put(fs, d / "tmp", "msg", true);
         // The bytes were synced under "tmp", but neither name was, so the message cannot be
         // reached after the cut.
         ASSERT_TRUE(fs.LinkExclusive(d / "tmp", d / "2.msg").ok());
         ASSERT_TRUE(fs.Unlink(d / "tmp").ok());
       },
       "2.msg", std::nullopt, std::nullopt},
      {"new directory whose parent was not synced",
       [](FileSystem& fs, const TempDir& d) {
         ASSERT_TRUE(fs.MakeDirectory(d / "area", 0777).ok());
         Put(fs, d / "area/2.msg", "msg", true);
         // Syncing "area" saves the entry for 2.msg, but the entry for "area" itself is in the
         // parent, and losing that loses everything below.
         SyncPath(fs, d / "area", O_RDONLY | O_DIRECTORY);
       },
       "area/2.msg", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (Unsynced mode : {Unsynced::kLost, Unsynced::kRewritesKept}) {
      SCOPED_TRACE(std::string(c.what) + (mode == Unsynced::kLost ? ", all lost" : ", rewrites kept"));
      TempDir dir;
      // Written before the file system under test exists, so it counts as already on the disk.
      dir.Write("old", "old bytes");
      PowerCutFileSystem fs;
      c.run(fs, dir);
      // A failed ASSERT inside a lambda or helper returns from that function alone; without this
      // check the cut would be judged on a half-done change.
      if (::testing::Test::HasFatalFailure()) return;
      fs.CutPower(mode);
      const std::optional<std::string>& want = mode == Unsynced::kLost ? c.lost : c.kept;
      EXPECT_EQ(dir.Exists(c.file), want.has_value());
      if (want) {
        EXPECT_EQ(dir.Read(c.file), *want);
      }
      // In the link case "tmp" must be gone as well: its creation never reached the disk, so
      // losing the unsynced unlink cannot bring it back.
      EXPECT_FALSE(dir.Exists("tmp") && std::string(c.file) == "2.msg");
    }
  }
}

}  // namespace
}  // namespace kelto
