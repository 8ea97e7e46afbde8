// Long replies and announcements in parts, the MSGID, REPLY and CHRS control
// lines, and UTF-8 file lists, end to end: a small BBS in a temporary
// directory, the real kelto run there, and what it wrote read back from both
// message-base formats and through crashmail.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/dosdate.h"
#include "common/file.h"
#include "announce/announce.h"
#include "compose/message.h"
#include "finder/scanner.h"
#include "support/recording_reporter.h"
#include "support/bbs_builder.h"
#include "support/crashmail.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Drives announcements and find replies through a built BBS and compares the stored messages with
// exact texts, prefixes and counts. A scenario builds its file areas, writes the control file,
// posts any request and then runs the program, in that order, since the run works from what is
// already on disk. CheckParts and MsgIds turn the messages read back into file counts and ids, so
// a file lost or doubled at a cut shows up. The two scenarios that need a write or an open to fail
// call AnnounceNewFiles or ScanFindArea in this process instead, with a FaultyFileSystem and
// inside InDir.
constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};
constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};

// One message-base format to repeat a scenario in: name labels failures, type is used to read the
// base back, and typeWord is the word for it in the control file.
struct FormatCase {
  const char* name;
  AreaType type;
  const char* typeWord;
};
const FormatCase kFormats[] = {{"Squish", kSquishEcho, "squish"}, {"*.MSG", kMsgEcho, "msg"}};

// Pads the number to four digits, so 7 gives FILE0007.ZIP and each name is 12 characters long, the
// length CheckParts cuts out of a text. i must lie in 0 to 9999: a fifth digit would make the
// unsigned pad length wrap.
std::string FileName(int i) { return "FILE" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + ".ZIP"; }

// A description long enough to wrap onto a second line.
std::string Description(int i) {
  // Holds the word "util", which the LongReply requests search for, and no upper-case "FILE",
  // which CheckParts would look at as a possible file name.
  return "Number " + std::to_string(i) + " of the util collection: packers, listers, nodelist compilers, "
         "editors and more";
}

// The parts of one split message as read back: checks every part's size,
// subject number, origin line and control lines, and counts the files.
struct PartsCheck {
  std::string subject;     // without the suffix
  std::string origin;      // the origin line every part ends with
  std::string firstLine;   // the first part begins with it
  std::string lastClosing; // only the last part holds it
};

// Returns how often each file name begins a line over all parts together. The checks are
// non-fatal, so one bad part does not hide the others, and the caller still has to check the
// number of names and that each count is 1.
std::map<std::string, int> CheckParts(const std::vector<StoredMessage>& parts, const PartsCheck& c) {
  std::map<std::string, int> seen;
  const size_t m = parts.size();
  for (size_t k = 0; k < m; ++k) {
    const StoredMessage& p = parts[k];
    SCOPED_TRACE("part " + std::to_string(k + 1));
    // The text has to stay one byte below the limit: at most kMessageTextLimit - 1 bytes.
    EXPECT_LE(p.text.size() + 1, kMessageTextLimit);
    EXPECT_EQ(p.header.subject, c.subject + " (" + std::to_string(k + 1) + "/" + std::to_string(m) + ")");
    // On failure the last 80 bytes are shown; the size test keeps the unsigned subtraction from
    // wrapping on a shorter text.
    EXPECT_TRUE(p.text.ends_with(c.origin)) << p.text.substr(p.text.size() > 80 ? p.text.size() - 80 : 0);
    // Compares two truths, so it fails both when the closing is missing from the last part and
    // when it turns up in an earlier one.
    EXPECT_EQ(p.text.find(c.lastClosing) != std::string::npos, k + 1 == m);
    if (k == 0) {
      // rfind with position 0 can only match at the very start, which makes it a "begins with"
      // test.
      EXPECT_EQ(p.text.rfind(c.firstLine, 0), 0u);
    } else {
      // A later part has to open with an empty line and an area heading, so its files can be told
      // to an area without the part before.
      EXPECT_EQ(p.text.rfind("\rArea ", 0), 0u) << p.text.substr(0, 80);
    }
    for (size_t pos = p.text.find("FILE"); pos != std::string::npos; pos = p.text.find("FILE", pos + 1)) {
      // Only a name at the start of a line counts as a listed file. Testing pos == 0 first keeps
      // pos - 1 from wrapping below the text.
      if (pos == 0 || p.text[pos - 1] == '\r') ++seen[p.text.substr(pos, 12)];
    }
  }
  return seen;
}

// Gives one entry per message, "" where there is no MSGID, so the result keeps the order and the
// size of the input.
std::vector<std::string> MsgIds(const std::vector<StoredMessage>& messages) {
  std::vector<std::string> ids;
  for (const StoredMessage& m : messages) {
    size_t at = m.control.find("\x01MSGID: ");
    // Control lines are joined with no line ends, each opened by \x01. In "\x01PID: KeltFind
    // 0.98\x01MSGID: 2:280/100 ..." the MSGID starts at 19 and its value 8 bytes on, at 27. When
    // no control line follows, find gives npos, the count becomes huge and substr stops at the end
    // of the string.
    ids.push_back(at == std::string::npos ? "" : m.control.substr(at + 8, m.control.find('\x01', at + 1) - at - 8));
  }
  return ids;
}

TEST(MessageParts, AnAnnouncementOf400FilesIsSplitAndEveryFileAnnouncedOnce) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    BbsBuilder bbs;
    const time_t now = time(nullptr);
    bbs.AddArea("UTILS", "Utilities");
    // An hour old is well inside the defaultage of 7 set below. The sizes 100 + i differ from file
    // to file, so the total depends on which files were counted.
    for (int i = 0; i < 250; ++i) bbs.AddFile({FileName(i), 100 + i, now - 3600, Description(i)});
    bbs.AddArea("GAMES", "Games");
    // The numbers run on from the first area, so no name occurs in both and a count of 1 per name
    // holds for the whole announcement.
    for (int i = 250; i < 400; ++i) bbs.AddFile({FileName(i), 100 + i, now - 3600, Description(i)});
    ASSERT_TRUE(bbs.Build());
    // A missing area would be made as Squish: the *.MSG one is made first.
    if (f.type.format == AreaFormat::kMsg) bbs.dir.Mkdir("msg/nfa");
    bbs.WriteControl(std::string("origin Test BBS\ndefaultage 7\nmsgid\nchrs\nnewfilesarea\n  basename msg/nfa\n  msgtype ") +
                     f.typeWord + "\n  address 2:280/100\nend\n");
    RunResult r = bbs.Run({"/NFA"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The program writes its console text in CP437, so the UTF-8 literal is converted before the
    // search.
    EXPECT_NE(r.out.find(Cp437("■ Search completed, 400 new files found\n■ Writing message\n■ Area completed\n")),
              std::string::npos)
        << r.out;
    auto messages = bbs.Messages("msg/nfa", f.type);
    ASSERT_TRUE(messages);
    // Three parts at least give a first, a middle and a last one to check.
    ASSERT_GE(messages->size(), 3u);
    // The total expected in the last part is 400 * 100 for the fixed share plus 0 + 1 + ... + 399
    // = 79800, together 119800.
    std::map<std::string, int> seen =
        CheckParts(*messages, {"New Files Found", "--- KeltFind 0.98\r * Origin: Test BBS (2:280/100)\r",
                               "The following 400 new files where found on the BBS : \r",
                               "Total size of all new files : " + std::to_string(400 * 100 + 399 * 400 / 2)});
    ASSERT_EQ(seen.size(), 400u);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    std::set<std::string> ids;
    for (const std::string& id : MsgIds(*messages)) {
      EXPECT_EQ(id.rfind("2:280/100 ", 0), 0u) << id;
      ids.insert(id);
    }
    // A set drops duplicates, so equal sizes mean that no two parts share a MSGID.
    EXPECT_EQ(ids.size(), messages->size());
    for (const StoredMessage& m : *messages) {
      EXPECT_EQ(m.control.rfind("\x01PID: KeltFind 0.98\x01MSGID: ", 0), 0u);
      // The last 14 bytes are \x01 and the 13 characters of the CHRS line, so nothing may follow
      // it. The literal is split because C is a hex digit and would otherwise be read as part of
      // the \x01 escape.
      EXPECT_EQ(m.control.substr(m.control.size() - 14), "\x01" "CHRS: CP437 2");
    }
    bool logged = false;
    for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) {
      logged = logged || IsLogLine(l, '-', "Announced 400 new files in area msg/nfa");
    }
    EXPECT_TRUE(logged);
  }
}

// So many new files that the announcer does not keep them but reads the
// lists a second time to write the parts: every file still once.
TEST(MessageParts, AnAnnouncementOfManyFilesReadsTheListsTwice) {
  BbsBuilder bbs;
  const time_t now = time(nullptr);
  bbs.AddArea("BIG", "Big area");
  ASSERT_TRUE(bbs.Build());
  std::vector<HandMadeRecord> records;
  for (int i = 0; i < 30000; ++i) {
    char name[32];
    // Seven digits make these names 12 characters too, as in F0000042.ZIP, which the substr below
    // relies on.
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    // The size is the index itself, so the sizes add up to 29999 * 30000 / 2 = 449985000, the
    // total looked for at the end.
    records.push_back({name, now - 3600, i, Description(i) + ", with a few more words to make it longer"});
  }
  // The records go straight into the compiled list of the one area, after Build(), without an
  // AddFile for each of them.
  bbs.WriteCompiledList(0, records);
  bbs.WriteControl(
      "origin Test BBS\ndefaultage 7\nnewfilesarea\n  basename msg/nfa\n  msgtype squish\n  address 2:280/100\nend\n");
  RunResult r = bbs.Run({"/NFA"});
  ASSERT_EQ(r.status, 0);
  auto messages = bbs.Messages("msg/nfa", kSquishEcho);
  ASSERT_TRUE(messages);
  ASSERT_GT(messages->size(), 100u);
  std::set<std::string> files;
  for (size_t k = 0; k < messages->size(); ++k) {
    const StoredMessage& m = (*messages)[k];
    EXPECT_LE(m.text.size() + 1, kMessageTextLimit);
    EXPECT_EQ(m.header.subject, "New Files Found (" + std::to_string(k + 1) + "/" + std::to_string(messages->size()) + ")");
    // The count of all new files stands at the head of the first part, so it has to be known
    // before any part is written.
    EXPECT_EQ(m.text.rfind(k == 0 ? "The following 30000 new files" : "\rArea BIG : Big area\r", 0), 0u);
    for (size_t pos = m.text.find("\rF"); pos != std::string::npos; pos = m.text.find("\rF", pos + 1)) {
      // insert reports false for a name already in the set, so a file listed twice fails here, and
      // a file left out fails the count of 30000 after the loop.
      EXPECT_TRUE(files.insert(m.text.substr(pos + 1, 12)).second) << m.text.substr(pos + 1, 12);
    }
  }
  EXPECT_EQ(files.size(), 30000u);
  EXPECT_NE(messages->back().text.find("Total size of new files in this area : 449985000\r"), std::string::npos);
}

// Runs fn with the current directory set to dir (the file areas' paths are
// relative to it).
void InDir(const TempDir& dir, const std::function<void()>& fn) {
  // The current directory belongs to the whole process, so it is put back before returning. A
  // fatal check inside fn leaves only fn, and the way back still runs; if the change of directory
  // fails, fn is not run at all.
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  fn();
  ASSERT_EQ(chdir(old), 0);
}

// An announcement whose writing fails after some parts: those parts stay,
// the time stamp stays where it was, and no log line says it was announced.
TEST(MessageParts, AnAnnouncementThatFailsMidwayKeepsTheStamp) {
  struct Outcome {
    size_t parts = 0;
    long writes = 0;
    int32_t stamp = 0;
    test::RecordingReporter reporter;
  };
  // Announces the same 400 files in a new BBS on each call, so that two outcomes can be compared.
  // A negative failWritesFrom lets every write through.
  auto announce = [](long failWritesFrom) {
    auto out = std::make_unique<Outcome>();
    BbsBuilder bbs;
    const time_t now = time(nullptr);
    bbs.AddArea("UTILS", "Utilities");
    for (int i = 0; i < 400; ++i) bbs.AddFile({FileName(i), 100, now - 3600, Description(i)});
    // The lambda returns a value, and the ASSERT macros can only leave a function that returns
    // void, hence EXPECT here.
    EXPECT_TRUE(bbs.Build());
    Config config;
    config.defaultage = 7;
    NewFilesArea area;
    area.basename = "msg/nfa";
    area.msgtype = kTypeSquish;
    area.address = {2, 280, 100, 0};
    const FileAreas fileAreas = {{"UTILS", "Utilities", "files/UTILS/", "files/UTILS/FILES.BBS"}};
    FaultyFileSystem fs;
    if (failWritesFrom >= 0) fs.FailFrom(FileOp::kWrite, failWritesFrom);
    InDir(bbs.dir, [&] {
      // The call returns ok even when the announcement could not be written; the failure shows
      // only in the reporter, the stamp and the number of parts.
      EXPECT_TRUE(AnnounceNewFiles(area, config, fileAreas, fs, out->reporter).ok());
    });
    out->writes = fs.Calls(FileOp::kWrite);
    out->stamp = area.timestamp;
    // The type is not an echo one, in line with msgtype, which has kTypeSquish alone. A base that
    // cannot be read counts as no parts.
    out->parts = bbs.Messages("msg/nfa", {AreaFormat::kSquish, false}).value_or(std::vector<StoredMessage>{}).size();
    return out;
  };
  auto whole = announce(-1);
  ASSERT_GE(whole->parts, 3u);
  EXPECT_NE(whole->stamp, 0);
  ASSERT_EQ(whole->reporter.log.size(), 2u);
  EXPECT_EQ(whole->reporter.log[0], "* Created the Squish area msg/nfa");

  // Half the writes of the undisturbed run put the fault inside the message parts: after the area
  // was created and some parts stored, before the last one.
  auto broken = announce(whole->writes / 2);
  EXPECT_GT(broken->parts, 0u);
  EXPECT_LT(broken->parts, whole->parts);
  EXPECT_EQ(broken->stamp, 0);
  // Comparing the whole log also proves that no line about a finished announcement was written.
  EXPECT_EQ(broken->reporter.log, (std::vector<std::string>{"* Created the Squish area msg/nfa",
                                                            "! Could not write the announcement in area msg/nfa",
                                                            "! msg/nfa cannot be written (No space left on device)"}));
  EXPECT_NE(broken->reporter.console.find(Cp437("■ Internal error on MsgWriteMsg() in area msg/nfa\n"
                                                "■ msg/nfa cannot be written (No space left on device)\n")),
            std::string::npos);
}

// The find area with 600 files that match "util", and a request for them.
class LongReply : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string list;
    // 600 matching files against the maxfinds of 500 in WriteControl make the search stop at its
    // limit, which adds the closing line the split test looks for.
    BbsArea area{{"UTIL", "files/util/", "", "Utilities", 0}};
    for (int i = 0; i < 600; ++i) {
      area.files.push_back({FileName(i), 10 + i, 0, "", "", 'u'});
      list += FileName(i) + " " + Description(i) + "\r\n";
    }
    area.filesBbs = list;
    bbs.AddArea(area);
    ASSERT_TRUE(bbs.Build());
  }

  void WriteControl(const std::string& top, const std::string& basename, const std::string& typeWord) {
    // top is put in before the findarea block, so it takes general settings only. It must be empty
    // or end in a line end, because "findarea" follows it directly.
    bbs.WriteControl("origin Keltora BBS\r\nmaxfinds 500\r\n" + top + "findarea Files\r\nbasename " + basename +
                     "\r\nmsgtype " + typeWord + "\r\naddress 2:280/100\r\nend\r\n");
  }

  void PostRequest(const std::string& area, AreaType type, const std::string& control,
                   const std::string& subject = "util") {
    MessageHeader h = EchoRequestHeader("Joe User", subject);
    ASSERT_GE(bbs.Post(area, type, h, control, "Please look for it.\r"), 1u);
  }

  // Picks the finder's messages by their sender name and leaves out the requests, which may lie in
  // the same area. They stay in stored order, so the parts come out as 1, 2, 3 and back() is the
  // newest reply.
  std::vector<StoredMessage> Replies(const std::string& area, AreaType type) {
    std::vector<StoredMessage> all = bbs.Messages(area, type).value_or(std::vector<StoredMessage>{});
    std::vector<StoredMessage> replies;
    for (StoredMessage& m : all) {
      if (m.header.from == "Keltora File Finder 0.98") replies.push_back(std::move(m));
    }
    return replies;
  }

  BbsBuilder bbs;
};

TEST_F(LongReply, AReplyOf500FilesIsSplitEveryPartThreadedUnderTheRequest) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    // Both rounds use the same BBS, so each format gets an area of its own; otherwise the second
    // round would meet the first one's messages.
    const std::string area = std::string("msg/find-") + f.typeWord;
    WriteControl("msgid\r\n", area, f.typeWord);
    PostRequest(area, f.type, "\x01MSGID: 2:280/5 12345678");
    RunResult r = bbs.Run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos) << r.out;
    std::vector<StoredMessage> parts = Replies(area, f.type);
    ASSERT_GE(parts.size(), 3u);
    std::map<std::string, int> seen = CheckParts(
        parts, {"Your query's results", "--- KeltFind 0.98\r * Origin: Keltora BBS (2:280/100)\r",
                "Your request, 'util' matches the following 500 files/descriptions in our filebase.\r\r",
                "The search was stopped after 500 files"});
    ASSERT_EQ(seen.size(), 500u);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    for (const StoredMessage& p : parts) {
      // The request's MSGID is repeated in each part, not just in the first, so every part can be
      // linked to the request by itself.
      EXPECT_NE(p.control.find("\x01REPLY: 2:280/5 12345678"), std::string::npos) << p.control;
      EXPECT_EQ(p.control.find("CHRS"), std::string::npos);
    }
    auto requests = bbs.Messages(area, f.type).value_or(std::vector<StoredMessage>{});
    ASSERT_FALSE(requests.empty());
    // The request was posted before the reply was written to the same area, so it is the first
    // message there.
    EXPECT_TRUE(requests[0].header.attr & kAttrReceived);
  }
}

// A reply whose second part cannot be written: the first part stays, the
// request stays unmarked, and the next run answers it again.
TEST_F(LongReply, AReplyThatFailsMidwayLeavesTheRequestUnmarked) {
  bbs.dir.Mkdir("msg/replies");
  PostRequest("msg/find", kSquishEcho, "");
  Config config;
  config.maxfinds = 500;
  FindArea area;
  area.name = "Files";
  area.basename = "msg/find";
  area.msgtype = kTypeSquish | kTypeEcho;
  area.address = {2, 280, 100, 0};
  // Request and replies are kept in areas of different formats, so that failing opens can hit the
  // replies alone.
  area.replymode = ReplyMode::kToReplyArea;
  area.replyarea = "msg/replies";
  area.replyatype = kTypeMsg | kTypeEcho;
  const FileAreas fileAreas = {{"UTIL", "Utilities", "files/util/", "files/util/FILES.BBS"}};
  // Each *.MSG part is a file of its own: the opens after the first part's
  // fail, while the request's header (Squish) needs none.
  FaultyFileSystem counting;
  test::RecordingReporter reporter;
  // The run without faults gives two figures for the second one: the number of parts and the
  // number of opens.
  InDir(bbs.dir, [&] { EXPECT_TRUE(ScanFindArea(area, config, fileAreas, counting, reporter).ok()); });
  const size_t parts = Replies("msg/replies", kMsgEcho).size();
  ASSERT_GE(parts, 3u);
  auto requests = bbs.Messages("msg/find", kSquishEcho).value_or(std::vector<StoredMessage>{});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].header.attr & kAttrReceived);
  // Again, with the request unmarked and the replies gone: the second part fails.
  requests[0].header.attr &= ~kAttrReceived;
  {
    // The inner block ends the area and its file system before the scanner opens the same message
    // base again.
    PosixFileSystem fs;
    OpenedArea find = OpenMessageArea(fs, bbs.dir / "msg/find", kSquishEcho, OpenMode::kExisting);
    ASSERT_TRUE(find.area);
    ASSERT_TRUE(find.area->RewriteHeader(requests[0].id, requests[0].header).ok());
  }
  // With the old parts gone the second run repeats the first one's opens, and any part found
  // afterwards is its own.
  std::filesystem::remove_all(bbs.dir / "msg/replies");
  bbs.dir.Mkdir("msg/replies");
  // Each part is opened once to be written, once more to be read back
  // after the last part, and once more to be synced, with the directory
  // after them: failing from the second part's open on fails it.
  FaultyFileSystem faulty;
  // With 3 parts, 2 * 3 - 1 = 5 covers the opens for writing parts 2 and 3 and for reading back
  // all three, and 3 + 1 = 4 covers the syncs with the directory. The last 9 opens then fail,
  // beginning with the one that writes part 2.
  faulty.FailFrom(FileOp::kOpen, counting.Calls(FileOp::kOpen) - static_cast<long>(2 * parts - 1) -
                                     static_cast<long>(parts + 1));
  test::RecordingReporter again;
  InDir(bbs.dir, [&] { EXPECT_TRUE(ScanFindArea(area, config, fileAreas, faulty, again).ok()); });
  EXPECT_EQ(Replies("msg/replies", kMsgEcho).size(), 1u);
  // The error names the find area the request came from, not the reply area where the write
  // failed.
  EXPECT_NE(again.console.find(Cp437("■ Internal error on MsgWriteMsg() in area msg/find\n")), std::string::npos)
      << again.console;
  requests = bbs.Messages("msg/find", kSquishEcho).value_or(std::vector<StoredMessage>{});
  EXPECT_FALSE(requests[0].header.attr & kAttrReceived);
}

// Only a well-formed MSGID is answered with a REPLY line; the reply is the
// same otherwise.
TEST_F(LongReply, ARequestWithABrokenMsgidGetsNoReplyLine) {
  struct Case {
    const char* what;
    std::string control;
    std::string reply;  // "" for none
  } cases[] = {
      {"well formed", "\x01MSGID: 2:280/5.1 0000abcd", "2:280/5.1 0000abcd"},
      {"no MSGID", "\x01PID: Other 1", ""},
      {"no serial", "\x01MSGID: 2:280/5", ""},
      {"malformed serial", "\x01MSGID: 2:280/5 12345g78", ""},
      {"overlong", "\x01MSGID: " + std::string(200, 'a') + " 12345678", ""},
  };
  WriteControl("msgid\r\nmaxfinds 2\r\n", "msg/find", "squish");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The subject is the name of a single file, so the reply fits in one message and its subject
    // has no part suffix.
    PostRequest("msg/find", kSquishEcho, c.control, "FILE0001");
    RunResult r = bbs.Run();
    ASSERT_EQ(r.status, 0);
    std::vector<StoredMessage> replies = Replies("msg/find", kSquishEcho);
    ASSERT_FALSE(replies.empty());
    // The cases share one area and replies pile up in it; the last one answers the request just
    // posted.
    const StoredMessage& reply = replies.back();
    EXPECT_EQ(reply.header.subject, "Your query's results");
    // "2:280/100 " is 10 characters, so substr(10) is the serial. It changes from reply to reply
    // and is therefore copied from the reply, while everything else in the control lines is
    // compared exactly, their order included.
    std::string expected = "\x01PID: KeltFind 0.98\x01MSGID: 2:280/100 " + MsgIds({reply})[0].substr(10);
    if (!c.reply.empty()) expected += "\x01REPLY: " + c.reply;
    EXPECT_EQ(reply.control, expected);
  }
}

// Crashmail takes each part for a message of its own and exports them all.
TEST_F(LongReply, CrashmailScansTheSplitPartsOutAsSeparateMessages) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  Crashmail cm = SetUpCrashmail(bbs.dir);
  WriteControl("msgid\r\nchrs\r\n", cm.findDir, "msg");
  // The request goes the whole way through crashmail and is tossed into the area, so the finder
  // answers a message that crashmail stored.
  ASSERT_EQ(CrashWriteEcho(cm, "Joe User", "AllFix", "util", "Please find util\n").status, 0);
  ASSERT_EQ(CrashmailToss(cm).status, 0);
  RunResult r = bbs.Run();
  ASSERT_EQ(r.status, 0) << r.out;
  // findDir is a full path, while Replies takes one relative to the BBS directory; the + 1 drops
  // the slash between them.
  const size_t written = Replies(cm.findDir.substr(bbs.dir.path().size() + 1), kMsgEcho).size();
  ASSERT_GE(written, 3u);

  RunResult scan = CrashmailScan(cm);
  ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
  std::vector<PacketMessage> exported;
  for (const std::string& name : FilesEndingIn(cm.outbound, ".pkt")) {
    Packet pkt;
    std::string error;
    ASSERT_TRUE(ReadPacket(bbs.dir.Read(name.substr(bbs.dir.path().size() + 1)), &pkt, &error)) << error;
    exported.insert(exported.end(), pkt.messages.begin(), pkt.messages.end());
  }
  // Equal numbers mean that no part was left behind and that the tossed request was not sent out
  // again.
  ASSERT_EQ(exported.size(), written);
  std::set<std::string> files;
  for (size_t k = 0; k < exported.size(); ++k) {
    const PacketMessage& m = exported[k];
    // The packets are read one after the other, so this also checks that the parts leave in their
    // order.
    EXPECT_EQ(m.subject, "Your query's results (" + std::to_string(k + 1) + "/" + std::to_string(written) + ")");
    EXPECT_EQ(m.text.rfind("AREA:FILEFIND\r", 0), 0u);
    EXPECT_NE(m.text.find("\x01MSGID: 2:280/100 "), std::string::npos);
    EXPECT_NE(m.text.find("\x01" "CHRS: CP437 2\r"), std::string::npos);
    EXPECT_NE(m.text.find(" * Origin: Keltora BBS (2:280/100)\r"), std::string::npos);
    for (size_t pos = m.text.find("\rFILE"); pos != std::string::npos; pos = m.text.find("\rFILE", pos + 1)) {
      EXPECT_TRUE(files.insert(m.text.substr(pos + 1, 12)).second);
    }
  }
  EXPECT_EQ(files.size(), 500u);
}

// The MSGID serials of two runs right after each other never meet.
TEST_F(LongReply, SerialsAreUniqueAcrossRuns) {
  WriteControl("msgid\r\nmaxfinds 1\r\n", "msg/find", "squish");
  std::set<uint32_t> serials;
  for (int run = 0; run < 2; ++run) {
    PostRequest("msg/find", kSquishEcho, "", "FILE0001");
    PostRequest("msg/find", kSquishEcho, "", "FILE0002");
    ASSERT_EQ(bbs.Run().status, 0);
  }
  std::vector<StoredMessage> replies = Replies("msg/find", kSquishEcho);
  ASSERT_EQ(replies.size(), 4u);
  for (const std::string& id : MsgIds(replies)) {
    // 10 characters of address and space plus 8 hex digits make 18, so serials are padded with
    // zeros.
    ASSERT_EQ(id.size(), 18u) << id;
    serials.insert(static_cast<uint32_t>(std::stoul(id.substr(10), nullptr, 16)));
  }
  EXPECT_EQ(serials.size(), 4u);
  char last[16];
  // The set is sorted, so rbegin is the highest serial. The file must hold exactly that one, as 8
  // lower-case hex digits and a line end, for the next run to go on from.
  std::snprintf(last, sizeof last, "%08x\n", *serials.rbegin());
  EXPECT_EQ(bbs.dir.Read("KELTO.SER"), last);
}

// A serial file that is damaged, empty or cannot be written: a warning on
// the console and in the log, and the reply still goes out with a MSGID.
TEST_F(LongReply, ABadSerialFileIsReportedAndTheRunGoesOn) {
  // One state of KELTO.SER before a run, with the warning expected on the console and the text
  // expected in the log. The read-only row depends on the mode bits being enforced, which they are
  // not for root.
  struct Case {
    const char* what;
    std::string content;
    mode_t mode;
    std::string console;  // UTF-8
    std::string log;
  } cases[] = {
      {"damaged", "garbage\n", 0644, "■ Warning : KELTO.SER is damaged, MSGID serials go on from the clock\n",
       "KELTO.SER is damaged"},
      {"empty", "", 0644, "■ Warning : KELTO.SER is empty, MSGID serials go on from the clock\n",
       "KELTO.SER is empty"},
      {"read-only", "00000010\n", 0444, "■ Warning : can't write KELTO.SER, MSGID serials go on from the clock\n",
       "Can't write KELTO.SER"},
  };
  WriteControl("msgid\r\nmaxfinds 1\r\n", "msg/find", "squish");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = bbs.dir.Write("KELTO.SER", c.content);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    PostRequest("msg/find", kSquishEcho, "", "FILE0001");
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 1);  // the serial file could not be used
    EXPECT_NE(r.out.find(Cp437(c.console)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Reply written\n")), std::string::npos);
    bool logged = false;
    // The log also holds other lines, and those of earlier cases, so one matching line with the
    // '!' mark is enough.
    for (const std::string& l : LogLines(bbs.dir.Read("KELTO.LOG"))) logged = logged || IsLogLine(l, '!', c.log);
    EXPECT_TRUE(logged);
    std::vector<StoredMessage> replies = Replies("msg/find", kSquishEcho);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(MsgIds({replies.back()})[0].rfind("2:280/100 ", 0), 0u);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// A FILES.BBS kept in UTF-8: "é" becomes its CP437 byte, "–" (no CP437
// form) a "?", bytes that are no UTF-8 stay; in a reply and in a listing.
TEST(Utf8FileLists, AreConvertedToCp437ForRepliesAndListings) {
  BbsBuilder bbs;
  bbs.AddArea(BbsArea{{"MENU", "files/menu/", "", "Menus", 0},
                      {{"CAFE.ZIP", 1234, 0, "", "", 'c'}, {"BAD.ZIP", 99, 0, "", "", 'b'}},
                      0,
                      "CAFE.ZIP Caf\xC3\xA9 \xE2\x80\x93 menu cards\r\n"
                      "BAD.ZIP  Menu caf\x82 \xFF not UTF-8\r\n"});
  ASSERT_TRUE(bbs.Build());
  // The header files are in UTF-8 like the file list, to show that filesbbscharset covers them as
  // well.
  bbs.dir.Write("HEADER.TXT", "Bienvenue au caf\xC3\xA9\r\n");
  bbs.dir.Write("LISTHEAD.TXT", "Liste \xE2\x80\x93 caf\xC3\xA9\r\n");
  bbs.WriteControl("origin Keltora BBS\r\nfilesbbscharset utf-8\r\nheaderfile HEADER.TXT\r\n"
                   "filelistheader LISTHEAD.TXT\r\nfindarea Files\r\nbasename msg/find\r\n"
                   "msgtype squish\r\naddress 2:280/100\r\nend\r\n");
  MessageHeader h;
  h.from = "Joe User";
  h.to = "AllFix";
  h.subject = "menu";
  h.written = TimeToDos(Now() - 60);
  ASSERT_GE(bbs.Post("msg/find", kSquishEcho, h, "", "Please.\r"), 1u);
  ASSERT_EQ(bbs.Run().status, 0);
  auto messages = bbs.Messages("msg/find", kSquishEcho);
  ASSERT_TRUE(messages && messages->size() == 2u);
  // text refers into messages, which is assigned again further down, so it may only be used before
  // that point.
  const std::string& text = (*messages)[1].text;
  EXPECT_EQ(text.rfind("Bienvenue au caf\x82\rYour request", 0), 0u) << text;
  // The two bytes of "é" become the single byte \x82, and the three bytes of the dash become one
  // "?".
  EXPECT_NE(text.find("CAFE.ZIP          1234 Caf\x82 ? menu cards\r"), std::string::npos) << text;
  // \x82 and \xFF do not form valid UTF-8 here, so the line is taken as it stands. Its \x82
  // already is the CP437 "é".
  EXPECT_NE(text.find("BAD.ZIP             99 Menu caf\x82 \xFF not UTF-8\r"), std::string::npos) << text;

  ASSERT_EQ(bbs.Run({"/ALL"}).status, 0);
  const std::string listing = bbs.dir.Read("ALLFILES.LST");
  EXPECT_NE(listing.find("\r\nListe ? caf\x82\r\n"), std::string::npos) << listing;
  // \xB3 is the CP437 vertical bar between the columns. The literal is split after it because the
  // C of "Caf" would be read as a further hex digit.
  EXPECT_NE(listing.find("CAFE.ZIP    \xB3   1234\xB3" "Caf\x82 ? menu cards\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("BAD.ZIP     \xB3     99\xB3" "Menu caf\x82 \xFF not UTF-8\r\n"), std::string::npos);

  // Messages in UTF-8 carry the characters back in UTF-8, and say so.
  bbs.WriteControl("origin Keltora BBS\r\nfilesbbscharset utf-8\r\nmessagecharset utf-8\r\nchrs\r\n"
                   "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
  ASSERT_GE(bbs.Post("msg/find", kSquishEcho, h, "", "Please.\r"), 1u);
  ASSERT_EQ(bbs.Run().status, 0);
  messages = bbs.Messages("msg/find", kSquishEcho);
  // Two requests and two replies: the first request was marked as answered and gets no second
  // reply, so index 3 answers the new one.
  ASSERT_TRUE(messages && messages->size() == 4u);
  // "é" is back in its two UTF-8 bytes, but the dash stays a "?": what has no CP437 form is lost
  // even when the message itself is in UTF-8.
  EXPECT_NE((*messages)[3].text.find("CAFE.ZIP          1234 Caf\xC3\xA9 ? menu cards\r"), std::string::npos);
  EXPECT_EQ((*messages)[3].control, "\x01PID: KeltFind 0.98\x01" "CHRS: UTF-8 4");
}

}  // namespace
}  // namespace kelto::test
