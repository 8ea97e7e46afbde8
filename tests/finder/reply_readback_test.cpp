// A *.MSG reply that another program writes over before its request is
// marked: the request stays unmarked, a warning and a log line say so, and
// the next run answers it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "finder/scanner.h"
#include "support/bbs_builder.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

// Another program that makes its next message the way the classic API
// does, with a truncating open of a number it found free: it writes over
// `victim` (a path ending) just before Kelto first opens it for reading.
class OverwritingPeer : public PosixFileSystem {
 public:
  OverwritingPeer(std::string victim, std::string content)
      : victim_(std::move(victim)), content_(std::move(content)) {}

  int Open(const std::string& path, int flags, mode_t mode) override {
    const bool isVictim = path.size() >= victim_.size() && path.compare(path.size() - victim_.size(),
                                                                        victim_.size(), victim_) == 0;
    if (!struck_ && isVictim && (flags & O_ACCMODE) == O_RDONLY) {
      struck_ = true;
      int fd = PosixFileSystem::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(PosixFileSystem::Write(fd, content_.data(), content_.size()).value(), content_.size());
      EXPECT_TRUE(PosixFileSystem::Close(fd).ok());
    }
    return PosixFileSystem::Open(path, flags, mode);
  }

  bool struck() const { return struck_; }

 private:
  std::string victim_, content_;
  bool struck_ = false;
};

// The peer's own message: a header and a short text.
std::string PeersMessage() {
  std::string h(190, '\0');
  h.replace(0, 5, "Tosser");
  h.replace(36, 3, "All");
  h.replace(72, 5, "Hello");
  h.replace(144, 19, "16 Dec 26  15:00:00");
  return h + "Tossed meanwhile.\r" + std::string(1, '\0');
}

TEST(ReplyReadBack, AReplyWrittenOverLeavesTheRequestForTheNextRun) {
  BbsBuilder bbs;
  bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                      {{"UTIL.ZIP", 1234, 0, "", "", 'u'}},
                      0,
                      "UTIL.ZIP     Disk tools, version 2\r\n"});
  ASSERT_TRUE(bbs.Build());
  MessageHeader q = EchoRequestHeader("Joe User", "util");
  ASSERT_EQ(bbs.Post("msg/find", kMsgEcho, q, "", "Please look for it.\r"), 1u);
  ASSERT_TRUE(bbs.dir.Exists("msg/find/2.msg"));

  Config config;
  FindArea area;
  area.name = "Files";
  area.basename = bbs.dir / "msg/find";
  area.msgtype = kTypeMsg | kTypeEcho;
  area.address = {2, 280, 100, 0};
  const FileAreas fileAreas = {{"UTIL", "Utilities", bbs.dir / "files/util/", bbs.dir / "files/util/FILES.BBS"}};

  OverwritingPeer peer("/3.msg", PeersMessage());
  RecordingReporter first;
  EXPECT_TRUE(ScanFindArea(area, config, fileAreas, peer, first).ok());
  EXPECT_TRUE(peer.struck());
  EXPECT_NE(first.console.find(Cp437("■ Reply written\n■ Reply #3 was overwritten by another program\n")),
            std::string::npos)
      << first.console;
  const std::string line = "! Reply #3 in area " + area.basename +
                           " was overwritten by another program; request #2 left unanswered";
  EXPECT_NE(std::find(first.log.begin(), first.log.end(), line), first.log.end());
  EXPECT_EQ(bbs.dir.Read("msg/find/3.msg"), PeersMessage());
  std::vector<StoredMessage> stored = bbs.Messages("msg/find", kMsgEcho).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[0].header.attr & kAttrReceived);

  PosixFileSystem fs;
  RecordingReporter second;
  EXPECT_TRUE(ScanFindArea(area, config, fileAreas, fs, second).ok());
  EXPECT_NE(second.console.find(Cp437("■ Reply written\n")), std::string::npos) << second.console;
  EXPECT_EQ(second.console.find(Cp437("overwritten")), std::string::npos) << second.console;
  stored = bbs.Messages("msg/find", kMsgEcho).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_TRUE(stored[0].header.attr & kAttrReceived);
  EXPECT_EQ(stored[1].header.from, "Tosser");
  EXPECT_EQ(stored[2].header.to, "Joe User");
  EXPECT_NE(stored[2].text.find("UTIL.ZIP"), std::string::npos) << stored[2].text;
}

}  // namespace
}  // namespace kelto::test
