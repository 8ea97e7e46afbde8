// kelto --check over control files a sysop gets wrong: every problem of the
// file with its line, in the order of the lines, never only the first; the
// notes that do not fail the check; and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The "■ Problem" and "■ Note" lines of a check and its closing line, as
// UTF-8.
std::vector<std::string> Findings(const std::string& out) {
  // Keeps four kinds of line in the order they were printed: problems, notes and rules, with their
  // prefix cut down to P, N or R, and the closing count. Other lines of a check, such as its list
  // of areas, are dropped.
  std::vector<std::string> lines;
  // The prefixes are converted because the check writes CP437 here, where the square is the single
  // byte 0xFE instead of three bytes of UTF-8. The lengths cut off below must be those of the
  // converted prefixes.
  const std::string problem = Cp437("■ Problem : "), note = Cp437("■ Note : "), found = Cp437("■ ");
  const std::string rule = Cp437("■ Rule : ");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    // rfind with position 0 can match at the start alone, so it serves as a prefix test. The three
    // longer prefixes go before the bare square they all begin with; otherwise a problem whose
    // text holds " found" would pass for the closing line.
    if (line.rfind(problem, 0) == 0) {
      lines.push_back("P " + line.substr(problem.size()));
    } else if (line.rfind(note, 0) == 0) {
      lines.push_back("N " + line.substr(note.size()));
    } else if (line.rfind(rule, 0) == 0) {
      lines.push_back("R " + line.substr(rule.size()));
    } else if (line.rfind(found, 0) == 0 && line.find(" found") != std::string::npos &&
               line.find("areas found") == std::string::npos) {
      // The closing line keeps its own wording without a letter, as in "10 problems found" or "No
      // problems found, 2 notes". The line that counts the areas found also begins with the
      // square, and is kept out by the second search.
      lines.push_back(line.substr(found.size()));
    }
  }
  return lines;
}

// Expected where the control file has a find area and no maxrequestage line, either at the top
// level or in the block. The cases without a find area expect no such note, and those with
// `maxrequestage 30` avoid it.
constexpr const char* kNote0 = "N maxrequestage is 0: every request not yet answered is answered, however old";

struct Case {
  const char* what;
  std::string control;
  // In the form Findings returns, closing line last. That line counts the P lines if there are
  // some, and otherwise the N lines; R lines do not count. The first filefindrules case has two N
  // and six R lines and ends in "No problems found, 2 notes".
  std::vector<std::string> findings;
  // 1 as soon as there is one P line; notes and rules alone leave it at 0.
  int status;
  // Runs after the BBS is built and the control file written, so it can remove or damage what they
  // made, and before the directory is recorded, so its own changes do not count as the check's.
  // Left null, it is skipped.
  std::function<void(BbsBuilder&)> prepare = nullptr;
};

TEST(Check, BrokenControlFiles) {
  const Case cases[] = {
      {"the faults a run stops at, and those it passes over",
       "findarea Files\n"          // 1
       "basename msg/find\n"       // 2
       "address 2:280\n"           // 3
       "end\n"                     // 4
       "newfilesarea\n"            // 5
       "msgtype squish\n"          // 6
       "basename msg/new\n"        // 7
       "minfiles five\n"           // 8
       "address 2:280/100\n"       // 9
       "end\n"                     // 10
       "group net FIDO*, NET*\n"   // 11
       "findarea Other\n"          // 12
       "basename msg/other\n"      // 13
       "group nosuch\n"            // 14
       "address 2:280/100\n"       // 15
       "end\n"                     // 16
       "frobnicate\n"              // 17
       "findarea Last\n"           // 18
       "msgtype jam\n",            // 19
       {"P Kelto.Ctl line 3: address '2:280' is no address (zone:net/node or zone:net/node.point)",
        "P Kelto.Ctl line 6: msgtype above basename has no effect; put it below basename",
        "P Kelto.Ctl line 8: minfiles 'five' is no number from -32768 to 32767; ignored",
        "P Kelto.Ctl line 11: group 'net' has a blank in its area list 'FIDO*, NET*'; write the patterns without "
        "blanks",
        "P Kelto.Ctl line 14: unknown group 'nosuch'",
        "P Kelto.Ctl line 17: no keyword of the top level takes this line: frobnicate",
        "P Kelto.Ctl line 18: findarea block has no end line",
        "P Kelto.Ctl line 18: findarea block has no address line",
        "P Kelto.Ctl line 18: findarea block has no basename line",
        "P Kelto.Ctl line 19: msgtype 'jam' is no message type (squish or msg); *.MSG is used",
        "N findarea Files: message base msg/find does not exist yet; a run creates it",
        "N findarea Other: message base msg/other does not exist yet; a run creates it",
        "N newfilesarea: message base msg/new does not exist yet; a run creates it", kNote0, "10 problems found"},
       1},
      {"a correct fresh set-up: the areas a run creates are notes",
       "maxrequestage 30\n"
       "findarea Files\nbasename msg/find\nmsgtype Squish\naddress 2:280/100\nend\n"
       "newfilesarea\nbasename msg/new\nmsgtype fido\naddress 2:280/100\nend\n",
       {"N findarea Files: message base msg/find does not exist yet; a run creates it",
        "N newfilesarea: message base msg/new does not exist yet; a run creates it", "No problems found, 2 notes"},
       0},
      {"reply and netmail areas a run does not create",
       "netmail msg/net jam\n"                                     // 1
       "findarea Files\nbasename msg/find\nreplyarea ab\n"         // 2-4
       "address 2:280/100\nend\n"                                  // 5-6
       "findarea Replies\nbasename msg/find\nreplyarea msg/rep\n"  // 7-9
       "address 2:280/100\nend\n"                                  // 10-11
       "findarea Netmail\nbasename msg/find\nnetreply\naddress 2:280/100\nend\n",
       {"P Kelto.Ctl line 1: netmail type 'jam' is no message type (squish or msg); *.MSG is used",
        "P Kelto.Ctl line 4: replyarea 'ab' is too short for a message area path",
        "N findarea Files: message base msg/find does not exist yet; a run creates it",
        "N findarea Replies: message base msg/find does not exist yet; a run creates it",
        "P findarea Replies replies: message base msg/rep does not exist",
        "N findarea Netmail: message base msg/find does not exist yet; a run creates it",
        "P netmail: message base msg/net does not exist", kNote0, "4 problems found"},
       1},
      {"numbers, character sets and group lists",
       "maxfinds 99999\nminwild two\nfilesbbscharset latin1\ngroup empty\ngroup ok UTIL,GAMES   \n",
       {"P Kelto.Ctl line 1: maxfinds '99999' is no number from -32768 to 32767; ignored",
        "P Kelto.Ctl line 2: minwild 'two' is no number from -32768 to 32767; ignored",
        "P Kelto.Ctl line 3: filesbbscharset 'latin1' is no character set (cp437 or utf-8)",
        "P Kelto.Ctl line 4: group 'empty' has no area list", "4 problems found"},
       1},
      {"file areas and header files", "headerfile nosuch.txt\n",
       {"N file area GAMES: download directory files/games/ is not there; its files count as absent",
        "N file area GAMES: file list files/games/FILES.BBS is not there; the area lists no file",
        "P headerfile nosuch.txt does not exist", "1 problem found"},
       1, [](BbsBuilder& bbs) { std::filesystem::remove_all(bbs.dir / "files/games"); }},
      {"what the rules of FILEFIND echoes change",
       "filefindrules\nminsubs 2\nheaderfile ABOUT.TXT\n"
       "findarea Files\nbasename msg/find\nmsgtype squish\nminwild 4\nmaxrequestage 30\naddress 2:280/100\nend\n",
       {"N findarea Files: message base msg/find does not exist yet; a run creates it",
        "R findarea Files: minsubs 2 becomes 3 (terms of at least 3 characters)",
        "R requests whose subject begins with % or ! are passed over: there is no netmail line",
        "R replies carry MSGID and REPLY lines",
        "R headerfile ABOUT.TXT has 15 lines: echo replies carry the first 14 and a line that offers the rest by "
        "%ABOUT",
        "N %ABOUT by netmail, which echo replies offer, is not answered without netmailrequests",
        "R a list over 10240 bytes goes out in parts of at most 8192 bytes",
        "R a list over 32768 bytes is replaced in echo and reply areas by a note that the query was too ambiguous",
        "No problems found, 2 notes"},
       0, [](BbsBuilder& bbs) { bbs.dir.Write("ABOUT.TXT", std::string(15, '\n')); }},
      {"the rules with netmail requests answered",
       "filefindrules\nnetmail msg/netmail squish\nnetmailrequests\nmsgid\nheaderfile ABOUT.TXT\n"
       "findarea Files\nbasename msg/find\nmsgtype squish\nminsubs 3\nminwild 3\nmaxrequestage 30\n"
       "address 2:280/100\nend\n",
       {"N findarea Files: message base msg/find does not exist yet; a run creates it",
        "N netmail: message base msg/netmail does not exist yet; a run creates it",
        "R requests whose subject begins with % or ! are answered by netmail in msg/netmail",
        "R headerfile ABOUT.TXT has 15 lines: echo replies carry the first 14 and a line that offers the rest by "
        "%ABOUT",
        "R a list over 10240 bytes goes out in parts of at most 8192 bytes",
        "R a list over 32768 bytes is replaced in echo and reply areas by a note that the query was too ambiguous",
        "No problems found, 2 notes"},
       0, [](BbsBuilder& bbs) { bbs.dir.Write("ABOUT.TXT", std::string(15, '\n')); }},
      {"a Squish base whose index is damaged", "maxrequestage 30\nfindarea Files\nbasename msg/find\nmsgtype Squish\n"
       "address 2:280/100\nend\n",
       {"P findarea Files: message base msg/find is damaged (index record 2 of 3 is blank)", "1 problem found"},
       1, [](BbsBuilder& bbs) {
         MessageHeader h;
         h.from = "Joe";
         h.to = "AllFix";
         h.subject = "util";
         // Three messages give the index three records, so the blanked one has a good record on
         // either side. The fatal assertion leaves just this lambda, not the test around it.
         for (int k = 0; k < 3; ++k) ASSERT_NE(bbs.Post("msg/find", {AreaFormat::kSquish, true}, h, "", "x\r"), 0u);
         std::string sqi = bbs.dir.Read("msg/find.sqi");
         // A Squish index is a run of 12-byte records without a header, so record k starts at 12 *
         // (k - 1): offset 12 with length 12 wipes record 2 of 3, and the file keeps its length.
         // The finding names that record.
         sqi.replace(12, 12, std::string(12, '\0'));
         bbs.dir.Write("msg/find.sqi", sqi);
       }},
      {"netmail requests without a netmail line, and a missing help file",
       "netmailrequests\nhelpfile NOHELP.TXT\n",
       {"P netmailrequests, but there is no netmail line", "P helpfile NOHELP.TXT does not exist",
        "2 problems found"},
       1},
      {"a Squish base whose .sqd is a FIFO", "maxrequestage 30\nfindarea Files\nbasename msg/find\nmsgtype Squish\n"
       "address 2:280/100\nend\n",
       {"P findarea Files: message base msg/find is damaged (its .sqd file is a FIFO)", "1 problem found"},
       1, [](BbsBuilder& bbs) {
         bbs.dir.Mkdir("msg");
         // Opening a FIFO for reading normally blocks until a writer comes, and none comes here,
         // so this case also shows that the check does not hang on such a base. Mode 0600 leaves
         // the file's type, not its permissions, as the thing to report.
         ASSERT_EQ(mkfifo((bbs.dir / "msg/find.sqd").c_str(), 0600), 0);
       }},
      {"the run directory's own files", "",
       {"P KELTO.NFA is not a regular file", "P KELTO.LOG cannot be written: Is a directory",
        "2 problems found"},
       1, [](BbsBuilder& bbs) {
         // Directories stand where the run expects files of its own. The control file is empty, so
         // there are no message areas to report and these two lines are all the check finds.
         bbs.dir.Mkdir("KELTO.NFA");
         bbs.dir.Mkdir("KELTO.LOG");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsBuilder bbs;
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0}, {{"UTIL.ZIP", 100, 0, "Disk tools"}}});
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 0}, {{"CHESS.ZIP", 100, 0, "Chess"}}});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(c.control);
    if (c.prepare) c.prepare(bbs);
    // Taken after prepare, so what that made or removed is part of the state the check must leave
    // alone.
    const std::set<std::string> before = DirectoryEntries(bbs.dir.path());
    RunResult r = bbs.Run({"--check"});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(Findings(r.out), c.findings) << r.out;
    EXPECT_EQ(DirectoryEntries(bbs.dir.path()), before);  // no log, no lock, no area
  }
}

// File areas left out for their level are counted, with the hint that the
// default maxseclevel is 0; the areas each find area searches are listed.
TEST(Check, AreasLeftOutForTheirLevel) {
  // An empty string leaves maxseclevel at its default 0, the other value raises it to 10; the BBS
  // is the same in both rounds.
  for (const char* level : {"", "maxseclevel 10\n"}) {
    SCOPED_TRACE(level);
    BbsBuilder bbs;
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0}, {{"UTIL.ZIP", 100, 0, "Disk tools"}}});
    // Level 10 lies above 0 but not above 10, so GAMES is left out in the first round and searched
    // in the second, while UTIL with level 0 is searched in both.
    bbs.AddArea(BbsArea{{"GAMES", "files/games/", "", "Games", 10}, {{"CHESS.ZIP", 100, 0, "Chess"}}});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(std::string(level) +
                     "maxrequestage 30\nfindarea Files\nbasename msg/find\naddress 2:280/100\nend\n");
    RunResult r = bbs.Run({"--check"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string searches = *level ? "searches 2 file areas: UTIL, GAMES" : "searches 1 file area: UTIL";
    EXPECT_NE(r.out.find("  findarea Files           " + searches + "\n"), std::string::npos) << r.out;
    const std::string note = Cp437(
        "■ Note : 1 file area is left out: level above maxseclevel 0 (the default; a maxseclevel line takes "
        "them in)\n");
    // Two truth values are compared, so the note must be there without the maxseclevel line and
    // must be absent with it.
    EXPECT_EQ(r.out.find(note) != std::string::npos, *level == '\0') << r.out;
  }
}

}  // namespace
}  // namespace kelto::test
