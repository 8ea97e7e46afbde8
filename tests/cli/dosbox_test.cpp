// A BBS moved from DOSBox: every path in AREA.DAT and Kelto.Ctl is a DOS
// path on drive C:, the files on disk have mixed case, and a `drive` line
// maps C: to the directory that holds the old drive. Answered, announced,
// listed and checked end to end; without the `drive` line nothing is made
// under the unmapped drive.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "keltool/areadat.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};
constexpr AreaType kMsgEcho{AreaFormat::kMsg, true};
// The false marks netmail, in contrast to the two echo types above; the netmail area is read back
// with it.
constexpr AreaType kMsgNet{AreaFormat::kMsg, false};

// Holds no Drive line, so each test decides whether C: is mapped by what it puts in front. The
// paths are in capitals while the files on disk have mixed case, so finding them depends on a
// match that ignores case. The second area has NetReply, which sends its replies to the Netmail
// area.
const char kControlBody[] =
    "AreaFile C:\\MAX\\AREA.DAT\r\n"
    "HeaderFile C:\\MAX\\KELTO\\HEADER.TXT\r\n"
    "FileListHeader C:\\MAX\\KELTO\\LISTHEAD.TXT\r\n"
    "Origin DOSBox BBS\r\n"
    "DefaultAge 7\r\n"
    "Netmail C:\\MAX\\MSG\\NET\\\r\n"
    "FindArea Files\r\n"
    "  BaseName C:\\MAX\\MSG\\FINDSQ\r\n"
    "  MsgType Squish\r\n"
    "  Address 2:280/100\r\n"
    "End\r\n"
    "FindArea Netmail\r\n"
    "  BaseName C:\\MAX\\MSG\\FINDNET\\\r\n"
    "  NetReply\r\n"
    "  Address 2:280/100\r\n"
    "End\r\n"
    "NewFilesArea\r\n"
    "  BaseName C:\\MAX\\MSG\\NEWS\\\r\n"
    "  Address 2:280/100\r\n"
    "End\r\n";

// Builds the old drive by hand under dosbox/c instead of calling Build, because the names on disk
// must differ in case from those in the configuration. Two requests wait in it: Joe's for "util"
// in the Squish area and Ann's for "disk" in the *.MSG area. The NEWS area is left out on purpose,
// so that a run has to create it.
class DosBox : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir& d = bbs.dir;
    d.Write("dosbox/c/Max/File/Util/Util.Zip", std::string(1234, 'u'));
    d.Write("dosbox/c/Max/File/Util/Files.Bbs", "UTIL.ZIP  Disk tools, version 2\r\n");
    d.Write("dosbox/c/Max/Kelto/Header.Txt", "Welcome to the DOSBox BBS\r\n");
    d.Write("dosbox/c/Max/Kelto/ListHead.txt", "All the files of the DOSBox BBS\r\n");
    d.Mkdir("dosbox/c/Max/Msg/Net");
    RunResult compiled = RunKeltool(d.path(), {"files", "compile", "dosbox/c/Max/File/Util/Files.Bbs",
                                               "dosbox/c/Max/File/Util/"});
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    // The file is written by its real path, but the record inside holds the DOS path, which kelto
    // has to resolve through the drive line.
    ASSERT_TRUE(keltool::WriteAreaDat(d / "dosbox/c/Max/Area.Dat",
                                      {{"UTIL", "C:\\MAX\\FILE\\UTIL\\", "", "Utilities", 0}}));
    ASSERT_NE(bbs.Post("dosbox/c/Max/Msg/FindSq", kSquishEcho, RequestHeader("Joe", "util"), "", "Hi\r"), 0u);
    ASSERT_NE(bbs.Post("dosbox/c/Max/Msg/FindNet", kMsgEcho, RequestHeader("Ann", "disk"), "", "Hi\r"), 0u);
  }
  // A missing or unreadable area counts as empty, so a size check fails instead of the test
  // reading an empty optional.
  std::vector<StoredMessage> Messages(const std::string& area, AreaType type) const {
    return bbs.Messages(area, type).value_or(std::vector<StoredMessage>{});
  }

  BbsBuilder bbs;
};

TEST_F(DosBox, AnsweredAnnouncedListedAndCheckedThroughTheDriveLine) {
  // The mapped directory is given relative to the BBS directory; the check further down shows it
  // as an absolute path.
  bbs.WriteControl(std::string("Drive C: dosbox/c\r\n") + kControlBody);

  RunResult find = bbs.Run();
  EXPECT_EQ(find.status, 0) << find.out;
  std::vector<StoredMessage> sq = Messages("dosbox/c/Max/Msg/FindSq", kSquishEcho);
  ASSERT_EQ(sq.size(), 2u);
  EXPECT_EQ(sq[1].header.to, "Joe");
  EXPECT_NE(sq[1].text.find("Welcome to the DOSBox BBS"), std::string::npos) << sq[1].text;
  EXPECT_NE(sq[1].text.find("UTIL.ZIP"), std::string::npos) << sq[1].text;
  // The netmail area has no type word: a *.MSG directory.
  std::vector<StoredMessage> net = Messages("dosbox/c/Max/Msg/Net", kMsgNet);
  // The reply to Ann is the only message here: her request stays in FindNet, and NetReply puts the
  // answer into the netmail area.
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].header.to, "Ann");
  EXPECT_NE(net[0].text.find("UTIL.ZIP"), std::string::npos) << net[0].text;

  RunResult nfa = bbs.Run({"/NFA"});
  EXPECT_EQ(nfa.status, 0) << nfa.out;
  // Creating the area is a warning and leaves the status at 0.
  EXPECT_NE(nfa.out.find(Cp437("■ Warning : area does not exist, creating it\n")), std::string::npos) << nfa.out;
  // The missing new-files area is made as its block says: a *.MSG directory,
  // in the directory that is there in another case.
  std::vector<StoredMessage> news = Messages("dosbox/c/Max/Msg/NEWS", kMsgEcho);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_NE(news[0].text.find("UTIL.ZIP"), std::string::npos) << news[0].text;

  RunResult all = bbs.Run({"/ALL"});
  EXPECT_EQ(all.status, 0) << all.out;
  std::string listing = bbs.dir.Read("ALLFILES.LST");
  EXPECT_NE(listing.find("All the files of the DOSBox BBS"), std::string::npos) << listing;
  EXPECT_NE(listing.find("UTIL.ZIP"), std::string::npos) << listing;

  for (const std::string& name : Contents(bbs.dir)) {
    EXPECT_EQ(name.find(':'), std::string::npos) << name;  // nothing under a "C:"
  }

  const std::set<std::string> before = Contents(bbs.dir);
  RunResult check = bbs.Run({"--check"});
  EXPECT_EQ(check.status, 0) << check.out;
  const std::string root = bbs.dir.path() + "/dosbox/c/Max/";
  // Builds a line of the check's path table: two blanks, the label padded to 24 columns, a blank,
  // then the configured path and the resolved one. That takes 27 characters and the closing zero,
  // so the 32 bytes are enough for labels of up to 24 characters.
  auto line = [](const std::string& what, const std::string& path, const std::string& resolved) {
    char head[32];
    std::snprintf(head, sizeof head, "  %-24s ", what.c_str());
    return head + path + " -> " + resolved + "\n";
  };
  // The right-hand sides carry the case found on disk, for example FINDSQ becoming Msg/FindSq.
  // NEWS gets no note about a missing base, because the /NFA run has already made it; this leaves
  // the single note about maxrequestage.
  for (const std::string& expected :
       {line("findarea Files", "C:\\MAX\\MSG\\FINDSQ", root + "Msg/FindSq (Squish)"),
        line("findarea Netmail", "C:\\MAX\\MSG\\FINDNET\\", root + "Msg/FindNet/ (*.MSG)"),
        line("netmail", "C:\\MAX\\MSG\\NET\\", root + "Msg/Net/ (*.MSG)"),
        line("newfilesarea", "C:\\MAX\\MSG\\NEWS\\", root + "Msg/NEWS/ (*.MSG)"),
        line("file area UTIL", "C:\\MAX\\FILE\\UTIL\\", root + "File/Util/"),
        line("headerfile", "C:\\MAX\\KELTO\\HEADER.TXT", root + "Kelto/Header.Txt"),
        Cp437("■ Note : maxrequestage is 0: every request not yet answered is answered, however old\n"),
        Cp437("■ No problems found, 1 note\n")}) {
    EXPECT_NE(check.out.find(expected), std::string::npos) << expected << check.out;
  }
  EXPECT_EQ(Contents(bbs.dir), before);
}

TEST_F(DosBox, WithoutTheDriveLineNothingIsMadeUnderTheDrive) {
  // The area setup is reachable; the message areas and file areas are not.
  bbs.WriteControl(std::string(kControlBody) + "AreaFile dosbox/c/Max/Area.Dat\r\n");
  const std::set<std::string> before = Contents(bbs.dir);
  for (const char* mode : {"", "/NFA", "/ALL"}) {
    // The empty word stands for a run without arguments, which is the finder.
    RunResult r = bbs.Run(*mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
    // Skipped areas make the status 1 in all three modes, yet each run still goes on to its
    // closing line.
    EXPECT_EQ(r.status, 1) << mode << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Error : C:\\MAX\\FILE\\UTIL\\ has no 'drive C: DIRECTORY' line in "
                               "Kelto.Ctl; file area UTIL skipped\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(Cp437("■ Done. CU!\n")), std::string::npos) << r.out;
  }
  RunResult find = bbs.Run();
  EXPECT_NE(find.out.find(Cp437("■ Error : C:\\MAX\\MSG\\FINDSQ has no 'drive C: DIRECTORY' line in "
                                "Kelto.Ctl; find area Files skipped\n")),
            std::string::npos)
      << find.out;
  std::vector<std::string> log = LogLines(bbs.dir.Read("KELTO.LOG"));
  bool logged = false;
  for (const std::string& l : log) {
    // The log holds the lines of several runs, so the test looks for the line anywhere instead of
    // at an index.
    logged |= IsLogLine(l, '!', "No drive line for C: (C:\\MAX\\MSG\\FINDSQ), find area Files skipped");
  }
  EXPECT_TRUE(logged);

  // Only the log, the lock and the listings (of no areas) are new.
  std::set<std::string> after = before;
  for (const char* made : {"KELTO.LOG", "KELTO.LCK", "KELTO.NFA", "ALLFILES.LST", "NEWFILES.LST"}) {
    after.insert(made);
  }
  // An exact match of the names also rules out a directory called "C:" or a file with backslashes
  // in its name.
  EXPECT_EQ(Contents(bbs.dir), after);
  EXPECT_EQ(Messages("dosbox/c/Max/Msg/FindSq", kSquishEcho).size(), 1u);  // still unanswered

  // An area file on the unmapped drive ends the run.
  bbs.WriteControl(kControlBody);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(Cp437("■ Error : C:\\MAX\\AREA.DAT has no 'drive C: DIRECTORY' line in Kelto.Ctl; "
                             "area setup skipped\n")),
            std::string::npos)
      << r.out;
  RunResult check = bbs.Run({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(Cp437("■ Problem : area file: C:\\MAX\\AREA.DAT is on drive C:, which has no "
                                 "drive line\n")),
            std::string::npos)
      << check.out;
}

// A CD-ROM list names its files by full DOS path on their own drive, and
// the page goes to a DOS path: both through the drive lines; --check names
// a listed drive that has none.
TEST_F(DosBox, FullPathEntriesAndThePageGoThroughTheDriveLines) {
  TempDir& d = bbs.dir;
  // Replaces the list from SetUp. All three entries hold "zip", but their drives differ: the
  // area's own on C:, D: with a drive line and E: without one.
  d.Write("dosbox/c/Max/File/Util/Files.Bbs",
          "UTIL.ZIP  Disk tools, version 2\r\n"
          "D:\\CDROM\\WIN\\WINZIP.ZIP  Zip tool for Windows\r\n"
          "E:\\OTHER\\ZIPFIX.ZIP  Zip fixer on a drive without a line\r\n");
  // 4321 bytes, a size unlike the 1234 of Util.Zip, so the reply shows that this very file was
  // found through drive D:.
  d.Write("cdrom/CdRom/Win/WinZip.Zip", std::string(4321, 'w'));
  d.Mkdir("dosbox/c/Max/Html");
  ASSERT_NE(bbs.Post("dosbox/c/Max/Msg/FindSq", kSquishEcho, RequestHeader("Bob", "zip"), "", "Hi\r"), 0u);
  bbs.WriteControl(std::string("Drive C: dosbox/c\r\nDrive D: cdrom\r\nHtmlListing C:\\MAX\\HTML\\FILES.HTM\r\n") +
                   kControlBody);

  RunResult find = bbs.Run();
  EXPECT_EQ(find.status, 0) << find.out;
  std::vector<StoredMessage> sq = Messages("dosbox/c/Max/Msg/FindSq", kSquishEcho);
  // Two requests, then two replies in the same order, so Bob's reply is the last, index 3.
  ASSERT_EQ(sq.size(), 4u);
  EXPECT_EQ(sq[3].header.to, "Bob");
  EXPECT_NE(sq[3].text.find("WINZIP.ZIP        4321 Zip tool for Windows"), std::string::npos) << sq[3].text;
  // The entry on E: matches the word "zip" but is left out of the reply, as its drive has no line.
  EXPECT_EQ(sq[3].text.find("ZIPFIX"), std::string::npos) << sq[3].text;

  RunResult all = bbs.Run({"/ALL"});
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_NE(d.Read("dosbox/c/Max/Html/FILES.HTM").find("UTIL.ZIP"), std::string::npos);

  RunResult check = bbs.Run({"--check"});
  // The finder and /ALL runs above ended with 0 despite the entry on E:; the check counts it as a
  // problem and ends with 1.
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find(Cp437("■ Problem : file area UTIL: file list C:\\MAX\\FILE\\UTIL\\FILES.BBS names 1 "
                                 "file on drive E: (first E:\\OTHER\\ZIPFIX.ZIP), which has no drive line\n")),
            std::string::npos)
      << check.out;

  // The page on a drive without a line is left out, with its lines.
  bbs.WriteControl(std::string("Drive C: dosbox/c\r\nHtmlListing H:\\WWW\\FILES.HTM\r\n") + kControlBody);
  all = bbs.Run({"/ALL"});
  EXPECT_NE(all.out.find(Cp437("■ Error : H:\\WWW\\FILES.HTM has no 'drive H: DIRECTORY' line in Kelto.Ctl; "
                               "html listing skipped\n")),
            std::string::npos)
      << all.out;
  check = bbs.Run({"--check"});
  EXPECT_NE(check.out.find(Cp437("■ Problem : htmllisting: H:\\WWW\\FILES.HTM is on drive H:, which has no "
                                 "drive line\n")),
            std::string::npos)
      << check.out;
}

TEST_F(DosBox, TheOldSymlinkTrickStillWorks) {
  bbs.WriteControl(kControlBody);
  // The link's target is relative to the directory that holds the link. With an entry named "C:"
  // in the BBS directory, the DOS paths resolve without a Drive line.
  ASSERT_EQ(symlink("dosbox/c", (bbs.dir / "C:").c_str()), 0);
  RunResult r = bbs.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  // Joe's request and its reply, found in the real directory behind the link.
  EXPECT_EQ(Messages("dosbox/c/Max/Msg/FindSq", kSquishEcho).size(), 2u);
}

}  // namespace
}  // namespace kelto::test
