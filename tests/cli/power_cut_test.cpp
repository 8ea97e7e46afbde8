// A power cut at every file call of a finder, /NFA and /ALL run (kelto in a
// child process whose file calls go through the power-cut model, which puts
// the files back to what the disk holds and ends the child there). What the
// disk holds afterwards never has a request marked without its reply, a
// time stamp moved past an announcement that is not there, or half a
// listing; and the next run loses nothing: every request answered, every
// new file announced, at most once more than the one in flight.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "support/powercut_fs.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;
using Unsynced = PowerCutFileSystem::Unsynced;

constexpr int kCut = 86;  // the child's status when the power went

// The calls that change what the disk holds, or what it is sure to hold:
// a cut before any other call finds the same disk as one before the next
// of these.
bool Changes(FileOp op) {
  switch (op) {
    case FileOp::kWrite:
    case FileOp::kSync:
    case FileOp::kRename:
    case FileOp::kUnlink:
    case FileOp::kLink:
    case FileOp::kMakeDirectory:
    case FileOp::kTruncate:
    case FileOp::kChangeMode: return true;
    default: return false;
  }
}

// Runs kelto with args in dir in a child process; the power goes before
// its k-th call that changes the disk (0-based). The child's exit status:
// kCut when it was cut.
int RunCutAt(const std::string& dir, const std::vector<std::string>& args, long k, Unsynced unsynced) {
  long calls = 0;
  return RunKeltoChildOver<PowerCutFileSystem>(dir, args, [&](PowerCutFileSystem& files) {
           files.OnCall([&files, &calls, k, unsynced](FileOp op, std::string_view) {
             if (Changes(op) && calls++ == k) {
               files.CutPower(unsynced);
               _exit(kCut);
             }
           });
         }).first;
}

std::vector<StoredMessage> MessagesIn(const BbsBuilder& bbs, const std::string& area, AreaFormat format) {
  return bbs.Messages(area, {format, true}).value_or(std::vector<StoredMessage>{});
}

// Requests marked and replies, in the find area.
// The message areas of a test BBS: their format, and whether replies go
// into a reply area of their own (a *.MSG one) instead of the find area.
struct Areas {
  AreaFormat format;
  bool replyArea = false;
};

// Requests marked and replies, in the find area (and the reply area).
struct FindState {
  int marked = 0, requests = 0, replies = 0;
};
FindState Find(const BbsBuilder& bbs, Areas areas) {
  FindState s;
  for (const StoredMessage& m : MessagesIn(bbs, "msg/find", areas.format)) {
    if (m.header.to == "AllFix") {
      ++s.requests;
      s.marked += (m.header.attr & kAttrReceived) != 0;
    } else {
      ++s.replies;
    }
  }
  if (areas.replyArea) s.replies += static_cast<int>(MessagesIn(bbs, "msg/replies", AreaFormat::kMsg).size());
  return s;
}

// A BBS with two requests waiting in a find area of the format, a new file
// to announce into a new-files area of that format, not there yet
// (KELTO.NFA from a week ago), and no listings yet.
void BuildBbs(BbsBuilder& bbs, Areas areas) {
  const AreaFormat format = areas.format;
  bbs.AddArea("UTIL", "Utilities");
  bbs.AddFile({"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"});
  ASSERT_TRUE(bbs.Build());
  bbs.dir.Mkdir("www");
  bbs.dir.Mkdir("msg/replies");
  const std::string type = format == AreaFormat::kSquish ? "  msgtype squish\r\n" : "";
  const std::string replies = areas.replyArea ? "  replyarea msg/replies\r\n" : "";
  bbs.WriteControl("htmllisting www/files.html\r\n"
                   "findarea Files\r\n  basename msg/find\r\n" + type + replies +
                   "  address 2:280/100\r\nend\r\n"
                   "newfilesarea\r\n  basename msg/new\r\n" + type + "  address 2:280/100\r\nend\r\n");
  for (const char* subject : {"util", "disk"}) {
    ASSERT_NE(bbs.Post("msg/find", {format, true}, RequestHeader("Joe", subject), "", "Please\r"), 0u);
  }
  const uint32_t weekAgo = static_cast<uint32_t>(time(nullptr) - 7 * 86400);
  std::string stamp(84, '\0');
  stamp.replace(0, 7, "msg/new");
  for (size_t i = 0; i < 4; ++i) stamp[80 + i] = static_cast<char>(weekAgo >> (8 * i));
  bbs.dir.Write("KELTO.NFA", stamp);
}

// Copies the BBS's tree into a fresh one for each cut.
void CopyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

bool Complete(const BbsBuilder& bbs, const std::string& name, const std::string& end) {
  const std::string text = bbs.dir.Read(name);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the disk holds after a cut, and after the next plain run.
void CheckAfterCut(const std::vector<std::string>& args, Areas areas, BbsBuilder& bbs,
                   const std::string& oldStamp, const std::string& where) {
  const AreaFormat format = areas.format;
  SCOPED_TRACE(where);
  const std::string mode = args.empty() ? "" : args[0];
  if (mode.empty()) {
    FindState s = Find(bbs, areas);
    EXPECT_EQ(s.requests, 2);
    EXPECT_LE(s.marked, s.replies) << "a request is marked without its reply";
  } else if (mode == "/NFA") {
    if (bbs.dir.Read("KELTO.NFA") != oldStamp) {
      EXPECT_GE(MessagesIn(bbs, "msg/new", format).size(), 1u) << "the stamp moved past an announcement that is lost";
    }
  } else {
    for (const char* listing : {"ALLFILES.LST", "NEWFILES.LST"}) {
      if (bbs.dir.Exists(listing)) {
        EXPECT_NE(bbs.dir.Read(listing).find("UTIL.ZIP"), std::string::npos) << listing;
      }
    }
    if (bbs.dir.Exists("www/files.html")) {
      EXPECT_TRUE(Complete(bbs, "www/files.html", "</html>\n"));
    }
  }
  EXPECT_EQ(RunKeltoChild(bbs.dir.path(), args, [](FaultyFileSystem&) {}).first, 0);
  if (mode.empty()) {
    FindState s = Find(bbs, areas);
    EXPECT_EQ(s.marked, 2);
    EXPECT_GE(s.replies, 2);
    EXPECT_LE(s.replies, 4);
  } else if (mode == "/NFA") {
    EXPECT_NE(bbs.dir.Read("KELTO.NFA"), oldStamp);
    const size_t posted = MessagesIn(bbs, "msg/new", format).size();
    EXPECT_GE(posted, 1u);
    EXPECT_LE(posted, 2u);
  } else {
    EXPECT_NE(bbs.dir.Read("ALLFILES.LST").find("UTIL.ZIP"), std::string::npos);
    EXPECT_TRUE(Complete(bbs, "www/files.html", "</html>\n"));
  }
}

// Cuts the power at each call of a run with args that changes the disk, in
// both modes of the model, each time on a fresh copy of the BBS.
void CutAtEveryCall(const std::vector<std::string>& args, Areas areas) {
  BbsBuilder bbs;
  BuildBbs(bbs, areas);
  if (::testing::Test::HasFatalFailure()) return;
  TempDir saved;
  CopyTree(bbs.dir.path(), saved / "bbs");
  const std::string oldStamp = bbs.dir.Read("KELTO.NFA");
  for (Unsynced unsynced : {Unsynced::kLost, Unsynced::kRewritesKept}) {
    long k = 0;
    for (;; ++k) {
      CopyTree(saved / "bbs", bbs.dir.path());
      const int status = RunCutAt(bbs.dir.path(), args, k, unsynced);
      if (status != kCut) {
        EXPECT_EQ(status, 0);
        break;
      }
      CheckAfterCut(args, areas, bbs, oldStamp,
                    "cut before change " + std::to_string(k) +
                        (unsynced == Unsynced::kLost ? ", all unsynced lost" : ", rewrites kept"));
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(k, 5);  // the run made its changes
  }
}

TEST(PowerCut, FinderNeverMarksARequestWhoseReplyIsLost) {
  struct Case {
    const char* what;
    Areas areas;
  } cases[] = {
      {"*.MSG find area", {AreaFormat::kMsg}},
      {"Squish find area", {AreaFormat::kSquish}},
      {"Squish find area, *.MSG reply area", {AreaFormat::kSquish, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutAtEveryCall({}, c.areas);
  }
}
TEST(PowerCut, AnnouncementNeverLostOnceItsStampMoved) {
  for (AreaFormat format : {AreaFormat::kMsg, AreaFormat::kSquish}) {
    SCOPED_TRACE(format == AreaFormat::kMsg ? "*.MSG" : "Squish");
    CutAtEveryCall({"/NFA"}, {format});
  }
}
TEST(PowerCut, ListingsAreOldOrWhole) { CutAtEveryCall({"/ALL"}, {AreaFormat::kMsg}); }

}  // namespace
}  // namespace kelto::test
