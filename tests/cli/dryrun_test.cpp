// kelto --dry-run in each mode against the real run of the same BBS: the dry
// run leaves the tree byte for byte as it was, and what it lists is exactly
// what the real run then posts (or, for /ALL, the listings' totals).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli_util.h"
#include "common/file.h"
#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};
constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

// Every file and directory under root with its bytes ("<dir>" for a
// directory), by path relative to root.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    tree[rel] = e.is_directory() ? std::string("<dir>") : dir.Read(rel);
  }
  return tree;
}

// A message text as the dry run shows it: CR line ends as lines.
std::string Shown(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// The dry run's block (with --verbose) of the message whose parts a real
// run posted: area, header, parts and their texts.
std::string PlannedBlock(const std::string& area, const std::vector<StoredMessage>& parts) {
  const MessageHeader& h = parts.front().header;
  std::string subject = h.subject;
  if (parts.size() > 1) subject = std::regex_replace(subject, std::regex(" \\(1/[0-9]+\\)$"), "");
  std::string block = Cp437("■ Would post in ") + area + "\n" + "    From    : " + h.from + "\n" +
                      "    To      : " + h.to + "\n" + "    Subject : " + subject + "\n" +
                      "    Parts   : " + std::to_string(parts.size()) + "\n";
  for (size_t k = 0; k < parts.size(); ++k) {
    block += Cp437("──── Part ") + std::to_string(k + 1) + " of " + std::to_string(parts.size()) + ": " +
             parts[k].header.subject + "\n" + Shown(parts[k].text);
  }
  return block + Cp437("──── End of message\n");
}

// The messages a run added to an area, grouped into the posts they make up
// (the parts of one post carry " (k/N)" in their subjects).
std::vector<std::vector<StoredMessage>> Posts(std::vector<StoredMessage> added) {
  std::vector<std::vector<StoredMessage>> posts;
  const std::regex part(".* \\(([0-9]+)/[0-9]+\\)$");
  for (StoredMessage& m : added) {
    std::smatch got;
    const bool continues = std::regex_match(m.header.subject, got, part) && got[1] != "1";
    if (!continues || posts.empty()) posts.emplace_back();
    posts.back().push_back(std::move(m));
  }
  return posts;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough files that the reply to "file" and the announcement need
    // several parts each.
    std::vector<ListedFile> files;
    std::string filesBbs;
    for (int i = 0; i < 260; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "FILE%03d.ZIP", i);
      files.push_back({name, 1000 + i, 0, "", "", 'f'});
      filesBbs += std::string(name) + "  A file for the dry run, number " + std::to_string(i) +
                  ", with a description long enough to fill the line\r\n";
    }
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0}, files, 0, filesBbs});
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 0},
                        {{"CHESS.ZIP", 500, 0, "", "", 'c'}},
                        0,
                        "CHESS.ZIP Chess against a modem player\r\n"});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(
        "origin Dry Run BBS\r\n"
        "busyfile tosser.busy\r\n"  // a run makes it; a dry run neither makes it nor waits for it
        "maxfinds 400\r\n"
        "defaultage 30\r\n"
        "findarea Squish\r\n"
        "basename msg/find\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n"
        "findarea Msg\r\n"
        "basename msg/findmsg\r\nreplyarea msg/replies\r\naddress 2:280/100\r\nend\r\n"
        "newfilesarea\r\n"
        "basename msg/newfiles\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
    Request("msg/find", kSquishEcho, "Joe User", "file");    // every UTIL file: several parts
    Request("msg/find", kSquishEcho, "Ann Caller", "chess");  // one part
    Request("msg/find", kSquishEcho, "Bob", "nosuchthing");   // no reply
    Request("msg/findmsg", kMsgEcho, "Pete Point", "file007");
    PosixFileSystem posix;
    OpenedArea replies = OpenMessageArea(posix, bbs.dir / "msg/replies", kMsgEcho, OpenMode::kCreate);
    ASSERT_NE(replies.area, nullptr);
  }

  void Request(const std::string& area, AreaType type, const std::string& from, const std::string& subject) {
    ASSERT_NE(bbs.Post(area, type, RequestHeader(from, subject), "", "Please look.\r"), 0u);
  }

  size_t MessagesIn(const std::string& area, AreaType type) const {
    return bbs.Messages(area, type).value_or(std::vector<StoredMessage>{}).size();
  }

  // The dry run, then the real run; what the real run added to each area
  // must appear in the dry run's listing, and nothing else may.
  // Returns the parts of each post.
  std::vector<size_t> CompareWithRealRun(const std::vector<std::string>& mode,
                                         const std::vector<std::pair<std::string, AreaType>>& areas) {
    std::vector<size_t> parts;
    const auto before = Snapshot(bbs.dir);
    std::vector<std::string> args = {"--dry-run", "--verbose"};
    args.insert(args.end(), mode.begin(), mode.end());
    RunResult dry = bbs.Run(args);
    EXPECT_EQ(dry.status, 0) << dry.out;
    EXPECT_EQ(Snapshot(bbs.dir), before) << "the dry run changed the tree";
    EXPECT_NE(dry.out.find(Cp437("■ Dry run done; nothing was written\n")), std::string::npos) << dry.out;

    std::vector<size_t> had;
    for (const auto& [area, type] : areas) had.push_back(MessagesIn(area, type));
    RunResult real = bbs.Run(mode);
    EXPECT_EQ(real.status, 0) << real.out;
    size_t posts = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
      std::vector<StoredMessage> all = *bbs.Messages(areas[i].first, areas[i].second);
      std::vector<StoredMessage> added(all.begin() + static_cast<long>(had[i]), all.end());
      for (const std::vector<StoredMessage>& post : Posts(std::move(added))) {
        ++posts;
        parts.push_back(post.size());
        const std::string block = PlannedBlock(areas[i].first, post);
        EXPECT_NE(dry.out.find(block), std::string::npos) << block << "\n---- not in ----\n" << dry.out;
      }
    }
    EXPECT_EQ(Count(dry.out, Cp437("■ Would post in ")), posts) << dry.out;
    return parts;
  }

  BbsBuilder bbs;
};

TEST_F(DryRun, FileFinderListsWhatTheRunPosts) {
  // Joe's reply in parts, then Ann's; Pete's in the reply area.
  std::vector<size_t> parts = CompareWithRealRun({}, {{"msg/find", kSquishEcho}, {"msg/replies", kMsgEcho}});
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_GT(parts[0], 1u);
  EXPECT_EQ(parts[1], 1u);
  EXPECT_EQ(parts[2], 1u);
  // The requests were answered by the real run only: a second dry run has nothing to post.
  RunResult again = bbs.Run({"--dry-run"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out.find(Cp437("■ Would post in ")), std::string::npos) << again.out;
}

TEST_F(DryRun, QuietShowsTheListingOnly) {
  RunResult quiet = bbs.Run({"--dry-run", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  const std::string head = Cp437("■ Would post in ");
  EXPECT_EQ(Count(quiet.out, head), 3u) << quiet.out;
  size_t start = 0;
  while (start < quiet.out.size()) {
    const size_t end = quiet.out.find('\n', start);
    const std::string line = quiet.out.substr(start, end - start);
    EXPECT_TRUE(line.rfind(head, 0) == 0 || line.rfind("    ", 0) == 0) << line;
    start = end == std::string::npos ? quiet.out.size() : end + 1;
  }
}

TEST_F(DryRun, AnnouncementListsWhatTheRunPosts) {
  std::vector<size_t> parts = CompareWithRealRun({"/NFA"}, {{"msg/newfiles", kSquishEcho}});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_GT(parts[0], 1u);
  // The time stamp moved with the real run only: nothing is new now.
  RunResult again = bbs.Run({"--dry-run", "/NFA"});
  EXPECT_EQ(again.out.find(Cp437("■ Would post in ")), std::string::npos) << again.out;
}

TEST_F(DryRun, ListingsShowTheTotalsTheRunWrites) {
  const auto before = Snapshot(bbs.dir);
  RunResult dry = bbs.Run({"--dry-run", "/ALL"});
  ASSERT_EQ(dry.status, 0) << dry.out;
  EXPECT_EQ(Snapshot(bbs.dir), before);
  RunResult real = bbs.Run({"/ALL"});
  ASSERT_EQ(real.status, 0) << real.out;
  const std::string all = bbs.dir.Read("ALLFILES.LST"), fresh = bbs.dir.Read("NEWFILES.LST");
  int64_t bytes = 0;
  for (int i = 0; i < 260; ++i) bytes += 1000 + i;
  bytes += 500;
  const std::string want =
      Cp437("■ Would write ALLFILES.LST: 261 files, ") + std::to_string(bytes) + " bytes in 2 areas (" +
      std::to_string(all.size()) + " bytes)\n" + Cp437("■ Would write NEWFILES.LST: 261 new files (") +
      std::to_string(fresh.size()) + " bytes)\n";
  EXPECT_NE(dry.out.find(want), std::string::npos) << want << "\n---- not in ----\n" << dry.out;
  EXPECT_NE(real.out.find(Cp437("■ Processed ") + std::to_string(bytes) + " bytes in 261 files\n"),
            std::string::npos);
}

TEST_F(DryRun, AreasARunWouldCreateAreNotCreated) {
  // The message areas do not exist yet: the dry run says a run would
  // create them and makes nothing, not even a log or a lock file.
  TempDir& dir = bbs.dir;
  std::filesystem::remove_all(dir / "msg");
  const auto before = Snapshot(dir);
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"/NFA"}}) {
    RunResult dry = bbs.Run([&] {
      std::vector<std::string> a = {"--dry-run"};
      a.insert(a.end(), mode.begin(), mode.end());
      return a;
    }());
    EXPECT_EQ(dry.status, 0) << dry.out;
    EXPECT_EQ(Snapshot(dir), before);
    const std::string area = mode.empty() ? "msg/find" : "msg/newfiles";
    EXPECT_NE(dry.out.find(Cp437("■ Area ") + area + " does not exist (or cannot be read); a run would create it\n"),
              std::string::npos)
        << dry.out;
  }
  // The announcement of the area to be made is shown all the same.
  RunResult nfa = bbs.Run({"--dry-run", "/NFA"});
  EXPECT_NE(nfa.out.find(Cp437("■ Would post in msg/newfiles\n")), std::string::npos) << nfa.out;
}

// A damaged area is shown as damaged, as a run would name and skip it,
// never as one a run would create; nothing is written.
TEST_F(DryRun, ADamagedAreaIsShownAsDamaged) {
  TempDir& dir = bbs.dir;
  const std::string sqi = dir.Read("msg/find.sqi");
  for (const auto& [name, sqiBytes, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"empty .sqi", "", "its .sqi holds 0 of the 3 index records its base header counts"},
           {"blank record", std::string(12, '\0') + sqi.substr(12), "index record 1 of 3 is blank"}}) {
    SCOPED_TRACE(name);
    dir.Write("msg/find.sqi", sqiBytes);
    const auto before = Snapshot(dir);
    RunResult dry = bbs.Run({"--dry-run"});
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_NE(dry.out.find(Cp437("■ Area msg/find is damaged (") + why), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("; a run would skip it\n"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("a run would create it"), std::string::npos) << dry.out;
  }
}

}  // namespace
}  // namespace kelto::test
