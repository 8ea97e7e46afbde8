// Message areas shared with a tosser and with other Kelto runs: crashmail
// tossing request after request into a *.MSG find area while kelto runs in a
// loop, both keeping out while the other's busy file is there; two runs
// from two directories on the same areas; a busy file a killed run left, one
// that cannot be made, one held by the tosser; and a run that meets another
// run in an area.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "common/file.h"
#include "driver/arealock.h"
#include "driver/busyfile.h"
#include "support/lock_outcome.h"
#include "support/bbs_builder.h"
#include "support/crashmail.h"
#include "support/squish_peer.h"

namespace kelto::test {
namespace {

// The real system calls, for the calls that take a file system.
FileSystem& Posix() {
  static PosixFileSystem fs;
  return fs;
}


constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};
constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};

// Checks that every request of the area is marked received and answered by
// exactly one reply, and that there are `requests` of them.
void ExpectOneReplyEach(const BbsBuilder& bbs, const std::string& area, AreaType type, size_t requests) {
  std::vector<StoredMessage> all = bbs.Messages(area, type).value_or(std::vector<StoredMessage>{});
  size_t asked = 0, unmarked = 0;
  std::map<std::string, int> replies;
  for (const StoredMessage& m : all) {
    if (m.header.to == "AllFix") {
      ++asked;
      unmarked += (m.header.attr & kAttrReceived) == 0;
    } else if (m.header.from.rfind("Keltora File Finder", 0) == 0) {
      ++replies[m.header.to];
    }
  }
  EXPECT_EQ(asked, requests) << area;
  EXPECT_EQ(unmarked, 0u) << area;
  EXPECT_EQ(replies.size(), requests) << area << ": requests marked without a reply";
  for (const auto& [to, n] : replies) EXPECT_EQ(n, 1) << area << " " << to;
}

bool Contains(const std::string& out, const std::string& utf8) { return out.find(Cp437(utf8)) != std::string::npos; }

class SharedAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.AddArea("UTIL", "Utilities");
    bbs.AddFile({"UTIL.ZIP", 1234, 0, "Disk tools"});
    ASSERT_TRUE(bbs.Build());
  }
  std::vector<std::string> Log() const { return LogLines(bbs.dir.Read("KELTO.LOG")); }
  bool Logged(char mark, const std::string& text) const {
    for (const std::string& l : Log()) {
      if (IsLogLine(l, mark, text)) return true;
    }
    return false;
  }

  BbsBuilder bbs;
};

// 600 requests, one packet each, tossed by crashmail in six runs while kelto
// runs again and again beside it; each honours the other's busy file.
TEST_F(SharedAreas, CrashmailTossesWhileKeltoRunsInALoop) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  constexpr int kBatches = 6, kPerBatch = 100;
  Crashmail cm = SetUpCrashmail(bbs.dir);
  bbs.WriteControl("busyfile " + cm.prefs + ".busy\r\n"
                   "findarea Files\r\n  basename msg/FIND\r\n  address 2:280/100\r\nend\r\n");
  bbs.dir.Write("req.txt", "Please find\n");

  // The packets, each batch written into a directory of its own by one of
  // three writers at a time (crashwrite names a packet by the clock).
  RunResult w = test::Run(bbs.dir.path(), "/bin/sh",
                    {"-c",
                     "for b in 0 1 2 3 4 5; do mkdir -p batch/$b; ( i=0; while [ $i -lt $0 ]; do "
                     "i=$((i+1)); crashwrite DIR \"$PWD/batch/$b\" FROMNAME \"User $b-$i\" FROMADDR 2:280/5 "
                     "TONAME AllFix TOADDR 2:280/100 SUBJECT util AREA FILEFIND ORIGIN x TEXT req.txt "
                     ">/dev/null || echo crashwrite failed; done ) & [ $((b % 3)) = 2 ] && wait; done; wait",
                     std::to_string(kPerBatch)});
  ASSERT_EQ(w.out, "");

  // The tosser starts a batch once no busy file is there (as crashmail checks
  // itself, but without its ten-second pause), and after each batch gives a
  // kelto run that waited for it time to take its turn; kelto loops until
  // the last batch is in, then runs once more.
  RunResult r = test::Run(bbs.dir.path(), "/bin/sh",
                    {"-c",
                     "( for b in batch/*; do while [ -e \"$1.busy\" ]; do sleep 0.01; done; "
                     "crashmail SETTINGS \"$1\" TOSSDIR \"$PWD/$b\" NOSECURITY >/dev/null || echo toss failed; "
                     "sleep 0.1; done; touch tossed ) & "
                     "while [ ! -e tossed ]; do \"$0\" --quiet --wait 60 >/dev/null || echo kelto $?; "
                     "sleep 0.2; done; wait; \"$0\" --quiet --wait 60 >/dev/null || echo kelto $?",
                     KELTO_BINARY, cm.prefs});
  EXPECT_EQ(r.out, "") << r.err;
  EXPECT_FALSE(bbs.dir.Exists("crashmail.prefs.busy"));
  ExpectOneReplyEach(bbs, "msg/FIND", kMsgEcho, kBatches * kPerBatch);
}

// The file Kelto makes is the one crashmail honours: while a run holds it,
// crashmail waits and tosses nothing; once it is gone, crashmail tosses.
TEST_F(SharedAreas, CrashmailWaitsWhileKeltoHoldsItsBusyFile) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  Crashmail cm = SetUpCrashmail(bbs.dir);
  ASSERT_EQ(CrashWriteEcho(cm, "Joe User", "AllFix", "util", "Please\n").status, 0);
  {
    PosixFileSystem fs;
    BusyFiles held(fs);
    ASSERT_EQ(Outcome(TakeBusyFiles({cm.prefs + ".busy"}, 0, fs, {}, &held)), "taken");
    RunResult toss = test::Run(cm.root, "/usr/bin/crashmail", {"SETTINGS", cm.prefs, "TOSSDIR", cm.pktDir,
                                                                "NOSECURITY"}, "UTC", {}, 2);
    EXPECT_EQ(toss.status, 128 + SIGKILL) << toss.out;  // still waiting when stopped
    EXPECT_TRUE(DirectoryEntries(cm.findDir).empty());
    EXPECT_EQ(FilesEndingIn(cm.pktDir, ".pkt").size(), 1u);
  }
  EXPECT_EQ(CrashmailToss(cm).status, 0);
  EXPECT_EQ(DirectoryEntries(cm.findDir), std::set<std::string>{"2.msg"});
}

// Two BBS directories (two nodes of one system) whose control files name
// the same Squish and *.MSG find areas, run at the same moment.
TEST_F(SharedAreas, RunsFromTwoDirectoriesAnswerEachRequestOnce) {
  constexpr int kRequests = 200;
  BbsBuilder second;
  second.AddArea("UTIL", "Utilities");
  second.AddFile({"UTIL.ZIP", 1234, 0, "Disk tools"});
  ASSERT_TRUE(second.Build());
  const std::string control = "findarea Squish\r\n  basename " + (bbs.dir / "msg/find") +
                              "\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n"
                              "findarea MSG\r\n  basename " + (bbs.dir / "msg/findmsg") +
                              "\r\n  address 2:280/100\r\nend\r\n";
  bbs.WriteControl(control);
  second.WriteControl(control);
  for (const auto& [path, type] : {std::pair{"msg/find", kSquishEcho}, std::pair{"msg/findmsg", kMsgEcho}}) {
    for (int i = 0; i < kRequests; ++i) {
      ASSERT_NE(bbs.Post(path, type, RequestHeader("User " + std::to_string(i), "util"), "", "Hi\r"), 0u);
    }
  }

  RunResult r = test::Run(bbs.dir.path(), "/bin/sh",
                    {"-c", "\"$0\" --dir \"$1\" >/dev/null & a=$!; \"$0\" --dir \"$2\" >/dev/null & b=$!; "
                           "wait $a; s=$?; wait $b; echo $s $?",
                     KELTO_BINARY, bbs.dir.path(), second.dir.path()});
  EXPECT_EQ(r.out, "0 0\n") << r.err;
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, kRequests);
  ExpectOneReplyEach(bbs, "msg/findmsg", kMsgEcho, kRequests);
}

// Another run holds one of two areas: this run waits for it (one line),
// gives up on it with an error line and status 3, and answers the other.
TEST_F(SharedAreas, AnAreaHeldByAnotherRunIsWaitedForThenSkipped) {
  bbs.WriteControl("findarea Squish\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n"
                   "findarea MSG\r\n  basename msg/findmsg\r\n  address 2:280/100\r\nend\r\n");
  ASSERT_NE(bbs.Post("msg/find", kSquishEcho, RequestHeader("Joe", "util"), "", "Hi\r"), 0u);
  ASSERT_NE(bbs.Post("msg/findmsg", kMsgEcho, RequestHeader("Ann", "util"), "", "Hi\r"), 0u);
  AreaLockAttempt held = TakeAreaLock(Posix(), bbs.dir / "msg/find", kTypeSquish | kTypeEcho, 0, nullptr);
  ASSERT_EQ(Outcome(held), "locked");

  for (const char* wait : {"0", "1"}) {
    RunResult r = bbs.Run({"--wait", wait});
    EXPECT_EQ(r.status, 3) << r.out;
    const std::string waiting = std::string("■ Another Kelto run is busy in area msg/find; waiting up to ") + wait +
                                " seconds\n";
    EXPECT_EQ(Contains(r.out, waiting), std::string(wait) == "1") << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("■ Error : Another Kelto run still holds area msg/find after ") + wait +
                                    " seconds; area skipped\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "■ Done. CU!\n")) << r.out;
    EXPECT_TRUE(Logged('!', std::string("Gave up after ") + wait +
                                " seconds waiting for another run in area msg/find; area skipped"));
  }
  ExpectOneReplyEach(bbs, "msg/findmsg", kMsgEcho, 1);
  std::vector<StoredMessage> heldArea = bbs.Messages("msg/find", kSquishEcho).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(heldArea.size(), 1u);  // not touched
  EXPECT_EQ(heldArea[0].header.attr & kAttrReceived, 0u);

  held = AreaLockAttempt();
  RunResult r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 0) << r.out;
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, 1);
}

// The same for a new-files area: skipped, and its announcement left for the
// next run (its time stamp does not move).
TEST_F(SharedAreas, ANewFilesAreaHeldByAnotherRunIsSkipped) {
  bbs.WriteControl("defaultage 10\r\nnewfilesarea\r\n  basename msg/news\r\n  msgtype squish\r\n"
                   "  address 2:280/100\r\nend\r\n");
  PosixFileSystem fs;
  ASSERT_TRUE(OpenMessageArea(fs, bbs.dir / "msg/news", kTypeSquish | kTypeEcho, OpenMode::kCreate).area);
  {
    AreaLockAttempt held = TakeAreaLock(Posix(), bbs.dir / "msg/news", kTypeSquish | kTypeEcho, 0, nullptr);
    ASSERT_EQ(Outcome(held), "locked");
    RunResult r = bbs.Run({"--wait", "0", "/NFA"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(Contains(r.out, "■ Error : Another Kelto run still holds area msg/news after 0 seconds; "
                                "area skipped\n"))
        << r.out;
    EXPECT_TRUE(bbs.Messages("msg/news", kSquishEcho).value_or(std::vector<StoredMessage>{1}).empty());
  }
  RunResult r = bbs.Run({"--wait", "0", "/NFA"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(bbs.Messages("msg/news", kSquishEcho).value_or(std::vector<StoredMessage>{}).size(), 1u) << r.out;
}

class BusyFile : public SharedAreas {
 protected:
  void SetUp() override {
    SharedAreas::SetUp();
    ASSERT_NE(bbs.Post("msg/find", kSquishEcho, RequestHeader("Joe", "util"), "", "Hi\r"), 0u);
  }
  void Control(const std::string& busyfile) {
    bbs.WriteControl("busyfile " + busyfile + "\r\n"
                     "findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n");
  }
  // Nothing written to the find area: the request is there, unanswered.
  void ExpectUntouched() const {
    std::vector<StoredMessage> all = bbs.Messages("msg/find", kSquishEcho).value_or(std::vector<StoredMessage>{});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].header.attr & kAttrReceived, 0u);
  }
};

TEST_F(BusyFile, TheTossersFileIsWaitedForAndTheRunGivesUpAfterTheWait) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  Crashmail cm = SetUpCrashmail(bbs.dir);
  Control(cm.prefs + ".busy");
  ASSERT_EQ(test::Run(bbs.dir.path(), "/usr/bin/crashmail", {"SETTINGS", cm.prefs, "LOCK"}).status, 0);

  const std::string busy = cm.prefs + ".busy";
  for (const char* wait : {"0", "1"}) {
    RunResult r = bbs.Run({"--wait", wait});
    EXPECT_EQ(r.status, 3) << r.out;
    const std::string waiting = "■ Busy file " + busy + " exists; waiting up to " + wait + " seconds\n";
    EXPECT_EQ(Contains(r.out, waiting), std::string(wait) == "1") << r.out;
    EXPECT_TRUE(Contains(r.out, "■ Error : Busy file " + busy + " still exists after " + wait +
                                    " seconds; giving up\n"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "■ Running VeduDedier mode\n")) << r.out;
    EXPECT_TRUE(Logged('!', std::string("Gave up after ") + wait + " seconds waiting for busy file " + busy));
    EXPECT_EQ(bbs.dir.Read("crashmail.prefs.busy"), "");  // the tosser's, untouched
    ExpectUntouched();
  }

  ASSERT_EQ(test::Run(bbs.dir.path(), "/usr/bin/crashmail", {"SETTINGS", cm.prefs, "UNLOCK"}).status, 0);
  RunResult r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "■ Reply written\n")) << r.out;
  EXPECT_FALSE(bbs.dir.Exists("crashmail.prefs.busy"));  // made for the run, removed after it
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, 1);
}

TEST_F(BusyFile, AFileAKilledRunLeftIsTakenOver) {
  const std::string busy = bbs.dir / "fido.busy";
  Control(busy);
  // A run that took the busy file and was killed before it could remove it.
  pid_t killed = fork();
  if (killed == 0) {
    PosixFileSystem fs;
    BusyFiles held(fs);
    _exit(Outcome(TakeBusyFiles({busy}, 0, fs, {}, &held)) == "taken" ? 0 : 1);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(bbs.dir.Read("fido.busy"), BusyFileText(killed));

  RunResult r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string took = "Took over busy file " + busy + " left by";
  EXPECT_TRUE(Contains(r.out, "■ Warning : " + took + " a killed Kelto run (process " +
                                  std::to_string(killed) + ")\n"))
      << r.out;
  EXPECT_TRUE(Logged('!', took + " killed Kelto run " + std::to_string(killed)));
  EXPECT_FALSE(bbs.dir.Exists("fido.busy"));
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, 1);
}

TEST_F(BusyFile, APathThatCannotBeMadeEndsTheRunBeforeAnyArea) {
  bbs.dir.Mkdir("lock.dir");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {bbs.dir / "lock.dir", "Is a directory"},
      {bbs.dir / "no/such/dir/fido.busy", "No such file or directory"},
  };
  for (const Case& c : cases) {
    Control(c.path);
    RunResult r = bbs.Run({"--wait", "5"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "■ Error : Can't create busy file " + c.path + " (" + c.reason + ")\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "waiting")) << r.out;
    EXPECT_TRUE(Logged('!', "Could not create busy file " + c.path + " (" + c.reason + ")"));
    ExpectUntouched();
  }
  EXPECT_FALSE(bbs.dir.Exists("no"));
}

TEST_F(BusyFile, TheListingsRunTakesNoBusyFile) {
  const std::string busy = bbs.dir.Write("fido.busy", "");  // another program's, held
  Control(busy);
  RunResult r = bbs.Run({"--wait", "0", "/ALL"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(bbs.dir.Exists("ALLFILES.LST"));
  EXPECT_EQ(bbs.dir.Read("fido.busy"), "");
}

// The `flock` line against util-linux flock(1), as an event script runs
// the tosser under it: a DOS path through the drive map, held by flock(1)
// in a process of its own that keeps it until its standard input closes.
class FlockLine : public BusyFile {
 protected:
  void SetUp() override {
    BusyFile::SetUp();
    bbs.dir.Mkdir("locks");
    lock = bbs.dir / "locks/TOSS.LCK";
    bbs.WriteControl("drive L: " + (bbs.dir / "locks") + "\r\nflock L:\\TOSS.LCK\r\n"
                     "findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n");
  }
  // Whether anyone holds the lock now (a try of our own).
  bool Held() const {
    int fd = open(lock.c_str(), O_RDONLY | O_CREAT, 0666);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  }
  std::string lock;
};

TEST_F(FlockLine, ARunWaitsForTheEventScriptsLockThenGivesUp) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock(1) is not installed (util-linux)";
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t holder = fork();
  if (holder == 0) {
    dup2(in[0], 0);
    close(in[1]);
    execl("/usr/bin/flock", "flock", lock.c_str(), "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  for (int i = 0; i < 400 && !Held(); ++i) usleep(10000);
  ASSERT_TRUE(Held());

  for (const char* wait : {"0", "1"}) {
    RunResult r = bbs.Run({"--wait", wait});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(Contains(r.out, "■ Lock " + lock + " is held by another program; waiting up to 1 seconds\n"),
              std::string(wait) == "1")
        << r.out;
    EXPECT_TRUE(Contains(r.out, "■ Error : Lock " + lock + " is still held after " + wait + " seconds; giving up\n"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "■ Running VeduDedier mode\n")) << r.out;
    EXPECT_TRUE(Logged('!', std::string("Gave up after ") + wait + " seconds waiting for the lock on " + lock));
    ExpectUntouched();
  }
  close(in[1]);  // the script's tosser is done
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  RunResult r = bbs.Run({"--wait", "0"});
  EXPECT_EQ(r.status, 0) << r.out;
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, 1);
  EXPECT_FALSE(Held());  // given up with the run
}

TEST_F(FlockLine, TheEventScriptCannotRunWhileKeltoWritesInAnArea) {
  if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock(1) is not installed (util-linux)";
  constexpr int kNotKeptOut = 88;
  const std::string path = lock;
  // At Kelto's first write into the find area, `flock -n` (the script's
  // form that does not wait) must find the lock held.
  auto [status, pid] = RunKeltoChild(bbs.dir.path(), {"--wait", "0"}, [&](FaultyFileSystem& files) {
    files.OnCall([path, asked = false, opened = false](FileOp op, std::string_view at) mutable {
      opened = opened || (op == FileOp::kOpen && at.find("msg/find") != std::string_view::npos);
      if (asked || !opened || op != FileOp::kWrite) return;
      asked = true;
      const std::string command = "/usr/bin/flock -n '" + path + "' true";
      const int rc = system(command.c_str());
      if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 1) _exit(kNotKeptOut);
    });
  });
  EXPECT_EQ(status, 0) << pid;
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, 1);
  EXPECT_EQ(test::Run(bbs.dir.path(), "/usr/bin/flock", {"-n", lock, "true"}).status, 0);

  // A run that never writes (the listings) holds no lock.
  EXPECT_EQ(bbs.Run({"--wait", "0", "/ALL"}).status, 0);
}

// A writer that behaves as the other programs' Squish library (it reads
// the count when it opens the area, waits for the lock sleeping a second,
// writes with the count it read) posts requests into a Squish find area
// while kelto runs again and again beside it: the base stays whole, no
// write of the writer fails, and every request is answered exactly once.
TEST_F(SharedAreas, ASquishLibraryWriterBesideKeltoLosesNothing) {
  constexpr int kRequests = 20;
  bbs.WriteControl("findarea Files\r\n  basename msg/find\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n");
  PosixFileSystem files;
  ASSERT_NE(OpenMessageArea(files, bbs.dir / "msg/find", kSquishEcho, OpenMode::kCreate).area, nullptr);
  const std::string base = bbs.dir / "msg/find";
  pid_t writer = fork();
  if (writer == 0) {
    for (int k = 0; k < kRequests; ++k) {
      SquishPeer peer;
      if (!peer.Open(base)) _exit(1);
      usleep(static_cast<useconds_t>(1000 * (k % 4)));  // the BBS's work between creating and writing
      if (!peer.Lock(10, 1000) || !peer.Write("AllFix", "util", "Please\r", "Caller " + std::to_string(k))) _exit(2);
      peer.Close();
      usleep(2000);
    }
    _exit(0);
  }
  int status = -1, runs = 0;
  for (; runs < 500 && waitpid(writer, &status, WNOHANG) == 0; ++runs) bbs.Run({"--wait", "1"});
  if (runs == 500) {
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  RunResult last = bbs.Run({"--wait", "1"});
  EXPECT_EQ(last.status, 0) << last.out;
  ExpectOneReplyEach(bbs, "msg/find", kSquishEcho, kRequests);
  auto area = OpenMessageArea(files, base, kSquishEcho, OpenMode::kExisting).area;
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->Append(RequestHeader("check", "check"), "", "t").ok());  // chain and index agree
}

}  // namespace
}  // namespace kelto::test
