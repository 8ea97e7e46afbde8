// The control file parser: statements, blocks, group lookup and the fatal
// faults, read from texts in memory.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "config/controlfile.h"
#include "config/rules.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto {
namespace {

constexpr int32_t kNow = 1700000000;  // the clock of every parse

// A control text read into fresh defaults.
struct Parsed {
  // Starts out with the defaults, so a field that the text does not set, or sets to a refused
  // value, shows its default.
  Config s;
  ConfigStatus status;
  std::string console;  // what the parser printed
  std::vector<std::string> log;  // what it logged

  // Parses at once and copies the reporter's output into the members, because the reporter ends
  // with the constructor. The status is only stored: the tests for fatal faults expect something
  // other than kOk.
  explicit Parsed(const std::string& text) {
    test::RecordingReporter reporter;
    // A clock that stands still makes the timestamps of newfilesarea blocks exact, so they can be
    // compared for equality.
    status = ReadControlText(test::RealFiles(), text, s, reporter, [] { return kNow; });
    console = reporter.console;
    // The parser's remarks are not logged, but for an unknown group.
    if (console.find("Unknown group") == std::string::npos) {
      EXPECT_TRUE(reporter.log.empty()) << text;
    }
    log = reporter.log;
  }
};

// A top-level field of the configuration as text, by its keyword.
std::string FieldOf(const Config& s, const std::string& name) {
  // Turning fields of different types into text lets one table of cases cover them. Netmail shows
  // its path and type together, as in "/bbs/net|2", since one line sets both. An unknown name
  // returns a text that matches no expected value, so a misspelt case fails instead of passing.
  if (name == "areafile") return s.areafile;
  if (name == "headerfile") return s.headerfile;
  if (name == "maxseclevel") return std::to_string(s.maxseclevel);
  if (name == "maxfinds") return std::to_string(s.maxfinds);
  if (name == "minwild") return std::to_string(s.minwild);
  if (name == "minsubs") return std::to_string(s.minsubs);
  if (name == "netmail") return s.netmail + "|" + std::to_string(s.netmailtype);
  if (name == "origin") return s.origin;
  if (name == "maxrequestage") return std::to_string(s.maxrequestage);
  if (name == "defaultage") return std::to_string(s.defaultage);
  if (name == "newfilefrom") return s.newfilefrom;
  if (name == "newfileto") return s.newfileto;
  if (name == "newfilesubject") return s.newfilesubject;
  if (name == "newfilelistage") return std::to_string(s.newfilelistage);
  if (name == "filelistheader") return s.filelistheader;
  if (name == "htmllisting") return s.htmllisting;
  if (name == "flags") {
    // The letters come in this fixed order whatever the order of the lines, and a flag that is off
    // leaves no letter. No flags at all give an empty string.
    return std::string() + (s.killsent ? "K" : "") + (s.replaceextension ? "R" : "") +
           (s.skiplocal ? "S" : "") + (s.dontallowfuture ? "D" : "") + (s.replywithquery ? "Q" : "");
  }
  if (name == "busyfile") {
    std::string r = std::to_string(s.busyfiles.size());
    for (const std::string& b : s.busyfiles) r += "|" + b;
    return r;
  }
  if (name == "flock") {
    std::string r = std::to_string(s.flocks.size());
    for (const std::string& b : s.flocks) r += "|" + b;
    return r;
  }
  if (name == "skipname") {
    // The count in front tells an empty list, "0", from a list with one empty entry, "1|". That
    // matters here, because a skipname line without a word does add an empty entry:
    // "3|FILES.BBS||a".
    std::string r = std::to_string(s.skipnames.size());
    for (const std::string& n : s.skipnames) r += "|" + n;
    return r;
  }
  return "?? unknown field " + name;
}

// An empty text is valid and leaves every default in place. The netmail value "|0" is an empty
// path with type 0, which differs from the types 1 and 2 that a netmail line with a path sets.
TEST(ControlFile, DefaultsWithoutAnyLine) {
  Parsed p("");
  EXPECT_EQ(p.status, ConfigStatus::kOk);
  EXPECT_EQ(FieldOf(p.s, "areafile"), "AREA.DAT");
  EXPECT_EQ(FieldOf(p.s, "maxfinds"), "50");
  EXPECT_EQ(FieldOf(p.s, "minwild"), "2");
  EXPECT_EQ(FieldOf(p.s, "minsubs"), "2");
  EXPECT_EQ(FieldOf(p.s, "newfilelistage"), "30");
  EXPECT_EQ(FieldOf(p.s, "newfilefrom"), "Keltora File Finder 0.98");
  EXPECT_EQ(FieldOf(p.s, "newfileto"), "All");
  EXPECT_EQ(FieldOf(p.s, "newfilesubject"), "New Files Found");
  EXPECT_EQ(FieldOf(p.s, "netmail"), "|0");
  EXPECT_EQ(FieldOf(p.s, "flags"), "");
  EXPECT_EQ(FieldOf(p.s, "skipname"), "0");
  EXPECT_EQ(FieldOf(p.s, "htmllisting"), "");
  EXPECT_EQ(FieldOf(p.s, "busyfile"), "0");
  EXPECT_TRUE(p.s.groups.empty());
  EXPECT_TRUE(p.s.findareas.empty());
  EXPECT_TRUE(p.s.newfilesareas.empty());
}

// Keywords match in any case, after leading blanks and with or without a colon. Some values are
// one word (areafile, cut to 79 characters), others the rest of the line with its trailing blanks
// (origin, cut to 49). Both end at ";" or "#", so "My BBS #1" leaves "My BBS ". An empty word
// keeps the old value, whereas an empty origin clears it.
TEST(ControlFile, TopLevelStatementsSetTheirFields) {
  const std::string long60(60, 'x');
  struct Case {
    std::string text;
    const char* field;
    std::string expected;
  } cases[] = {
      {"areafile C:\\MAX\\AREA.DAT\n", "areafile", "C:\\MAX\\AREA.DAT"},
      {"AreaFile: areas.dat extra\n", "areafile", "areas.dat"},
      {"areafile\n", "areafile", "AREA.DAT"},  // empty word: unchanged
      {"areafile " + std::string(100, 'a') + "\n", "areafile", std::string(79, 'a')},
      {"headerfile hdr.txt ; the header\n", "headerfile", "hdr.txt"},
      {"origin My BBS #1\n", "origin", "My BBS "},
      {"origin: The Place  \n", "origin", "The Place  "},
      {"origin A\norigin\n", "origin", ""},  // empty text: empty
      {"origin " + long60 + "\n", "origin", std::string(49, 'x')},
      {"maxseclevel -5\n", "maxseclevel", "-5"},
      {"    MaxFinds: 20\n", "maxfinds", "20"},
      {"maxfinds many\n", "maxfinds", "50"},
      {"maxfinds 40000\n", "maxfinds", "50"},  // outside 16 bits: refused
      {"maxfinds -40000\n", "maxfinds", "50"},
      {"maxfinds 20\nmaxfinds 30\n", "maxfinds", "30"},
      {"maxfinds 20\nmaxfinds x\n", "maxfinds", "20"},
      {"minwild 3\n", "minwild", "3"},
      {"minsubs 4\n", "minsubs", "4"},
      // A path without a type word is a *.MSG netmail area.
      {"netmail /bbs/net\n", "netmail", "/bbs/net|1"},
      {"netmail\n", "netmail", "|0"},
      {"netmail /bbs/net squish\n", "netmail", "/bbs/net|2"},
      {"netmail /bbs/net Squish\n", "netmail", "/bbs/net|2"},
      {"netmail /bbs/net msg\n", "netmail", "/bbs/net|1"},
      {"netmail /bbs/net squish\nnetmail /bbs/other\n", "netmail", "/bbs/other|1"},
      {"netmail /bbs/net squish\nnetmail\n", "netmail", "/bbs/net|2"},
      {"killsent\n", "flags", "K"},
      {"killsentence\n", "flags", "K"},  // keyword runs on
      {"replaceextension\nskiplocal\n", "flags", "RS"},
      {"dontallowfuture\nreplywithquery\n", "flags", "DQ"},
      {"maxrequestage 14\n", "maxrequestage", "14"},
      {"defaultage 7\n", "defaultage", "7"},
      {"newfilefrom Sysop of Keltora\n", "newfilefrom", "Sysop of Keltora"},
      {"newfilefrom " + long60 + "\n", "newfilefrom", std::string(35, 'x')},
      {"newfileto Everybody\n", "newfileto", "Everybody"},
      {"newfilesubject Fresh uploads\n", "newfilesubject", "Fresh uploads"},
      {"filelistheader C:\\MAX\\HDR.TXT\n", "filelistheader", "C:\\MAX\\HDR.TXT"},
      {"newfilelistage 14\n", "newfilelistage", "14"},
      {"htmllisting C:\\WWW\\FILES.HTM ; the web page\n", "htmllisting", "C:\\WWW\\FILES.HTM"},
      {"htmllisting www/files.htm\nhtmllisting\n", "htmllisting", "www/files.htm"},
      // Repeatable; kept whole (a cut path would name another file), a line
      // without a path adds nothing.
      {"busyfile /var/spool/fido/crashmail.prefs.busy ; crashmail\n", "busyfile",
       "1|/var/spool/fido/crashmail.prefs.busy"},
      {"BusyFile: C:\\FIDO\\HPT.LCK\nbusyfile\nbusyfile " + std::string(100, 'b') + "\n", "busyfile",
       "2|C:\\FIDO\\HPT.LCK|" + std::string(100, 'b')},
      {"flock /var/lock/fido/squish.lock ; the event script's\nflock\nFlock C:\\FIDO\\TOSS.LCK\n", "flock",
       "2|/var/lock/fido/squish.lock|C:\\FIDO\\TOSS.LCK"},
      {"skipname FILES.BBS\nskipname\nskipname a b\n", "skipname", "3|FILES.BBS||a"},
      {"skipname " + std::string(20, 's') + "\n", "skipname", "1|" + std::string(13, 's')},
      {"; maxfinds 20\n# maxfinds 20\nmaxfnds 20\n\n", "maxfinds", "50"},
      {"origin abc\r\n", "origin", "abc"},  // DOS line end dropped
      {"maxfinds 7", "maxfinds", "7"},      // last line without a line end
  };
  // Each case gets a fresh configuration, so nothing carries over from the one before. The status
  // is kOk throughout: unknown keywords, missing values and refused numbers are not fatal.
  for (const auto& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.status, ConfigStatus::kOk) << c.text;
    EXPECT_EQ(FieldOf(p.s, c.field), c.expected) << c.text;
  }
}

// The list holds ten names. F10 and F11 are dropped without a fault, and the first ten stay in
// file order.
TEST(ControlFile, MoreThanTenSkipnamesAreIgnored) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "skipname F" + std::to_string(i) + "\n";
  Parsed p(text);
  EXPECT_EQ(FieldOf(p.s, "skipname"), "10|F0|F1|F2|F3|F4|F5|F6|F7|F8|F9");
}

// The 511 x's fill the first piece exactly, so "maxfinds 7" begins the second and counts as a
// statement. With 510, the first piece also takes the "m", and the second begins with "axfinds",
// which is no keyword. "origin " has 7 characters, so 504 more fill a piece in the same way.
TEST(ControlFile, LongLinesAreReadIn511CharacterPieces) {
  struct Case {
    std::string text;
    const char* field;
    std::string expected;
  } cases[] = {
      // The second piece of an over-long line is a line of its own.
      {std::string(511, 'x') + "maxfinds 7\n", "maxfinds", "7"},
      {std::string(510, 'x') + "maxfinds 7\n", "maxfinds", "50"},
      {std::string(511, ' ') + "\r\nmaxfinds 8\n", "maxfinds", "8"},
      // A long value is cut to its field, and the rest starts a new line.
      {"origin " + std::string(504, 'o') + "maxfinds 9\n", "maxfinds", "9"},
      {"origin " + std::string(2000, 'o') + "\n", "origin", std::string(49, 'o')},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.status, ConfigStatus::kOk);
    EXPECT_EQ(FieldOf(p.s, c.field), c.expected) << c.text.size();
  }
}

// The name is one word, cut to 9 characters. Blanks and colons between name and patterns are
// skipped, so "net : : FIDO*" starts its patterns at FIDO*. The patterns run to the comment sign
// and keep the blank before it. "Groups" works because a keyword may run on.
TEST(ControlFile, GroupLinesDefineGroupsInFileOrder) {
  Parsed p(
      "group net : : FIDO*,!FIDOX\n"
      "Groups local LOCAL* ; comment\n"
      "group averyverylongname X\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.groups.size(), 3u);
  EXPECT_EQ(p.s.groups[0].name, "net");
  EXPECT_EQ(p.s.groups[0].areapatterns, "FIDO*,!FIDOX");
  EXPECT_EQ(p.s.groups[1].name, "local");
  EXPECT_EQ(p.s.groups[1].areapatterns, "LOCAL* ");
  EXPECT_EQ(p.s.groups[2].name, "averyvery");  // cut to 9
  EXPECT_EQ(p.s.groups[2].areapatterns, "X");
}

// Unlike the names and paths, patterns are not cut to a field, since losing the end of a list
// would change which areas the group covers. The line is 410 characters long and so still fits in
// one 511-character piece.
TEST(ControlFile, GroupPatternsAreKeptAtFullLength) {
  std::string patterns(400, 'p');
  Parsed p("group big " + patterns + "\n");
  ASSERT_EQ(p.s.groups.size(), 1u);
  EXPECT_EQ(p.s.groups[0].areapatterns, patterns);
}

// A nameless group is a remark on the console, not a fault: nothing is added, and the reading goes
// on to the next group line. A name that is all comment counts as missing too.
TEST(ControlFile, GroupWithoutANameIsRefused) {
  Parsed p("group\ngroup  ; comment only\ngroup net X\n");
  EXPECT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.groups.size(), 1u);
  EXPECT_EQ(p.s.groups[0].name, "net");
  EXPECT_EQ(p.console,
            "\xfe Group without a name ignored\n"
            "\xfe Group without a name ignored\n");
}

// The type words become 0x82 for Squish and 0x81 for *.MSG, in any case. The replyarea line also
// switches the reply mode. Without a group line the patterns stay unset, which is not the same as
// an empty pattern text.
TEST(ControlFile, FindAreaBlockSetsItsFields) {
  Parsed p(
      "findarea Files\n"
      "  basename /bbs/msg/files\n"
      "  msgtype squish\n"
      "  address 2:280/100.7\n"
      "  replyarea /bbs/msg/replies\n"
      "  replyatype Squish\n"
      "end\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.findareas.size(), 1u);
  const FindArea* a = &p.s.findareas[0];
  EXPECT_EQ(a->name, "Files");
  EXPECT_EQ(a->basename, "/bbs/msg/files");
  EXPECT_EQ(a->msgtype, 0x82);
  EXPECT_EQ(a->address.zone, 2);
  EXPECT_EQ(a->address.net, 280);
  EXPECT_EQ(a->address.node, 100);
  EXPECT_EQ(a->address.point, 7);
  EXPECT_EQ(a->replyarea, "/bbs/msg/replies");
  EXPECT_EQ(a->replyatype, 0x82);
  EXPECT_EQ(a->replymode, ReplyMode::kToReplyArea);
  EXPECT_EQ(a->areapatterns, std::nullopt);
}

// One findarea block, its lines and what it ends up with.
TEST(ControlFile, FindAreaBlockCases) {
  // The order of lines matters. A basename line sets the type back to 0x81, so msgtype has to
  // follow it. Reply modes are 1 by default, 2 after netreply and 3 after replyarea or replyatype,
  // and the later line decides. When netreply comes last, the mode is 2 but the reply area and its
  // type are still kept.
  struct Case {
    const char* lines;  // between "findarea" and "end"
    uint8_t msgtype;
    uint8_t replymode;
    uint8_t replyatype;
    const char* replyarea;
  } cases[] = {
      {"basename b\n", 0x81, 1, 0, ""},
      {"msgtype squish\nbasename b\n", 0x81, 1, 0, ""},  // basename sets *.MSG again
      {"basename b\nmsgtype squish\n", 0x82, 1, 0, ""},
      {"basename b\nmsgtype msg\n", 0x81, 1, 0, ""},
      {"basename b\nnetreply\n", 0x81, 2, 0, ""},
      {"basename b\nnetreply\nreplyarea /r/a\n", 0x81, 3, 0x81, "/r/a"},
      {"basename b\nreplyarea /r/a\nnetreply\n", 0x81, 2, 0x81, "/r/a"},
      {"basename b\nreplyatype squish\n", 0x81, 3, 0x82, ""},  // no replyarea: empty
      {"basename b\nreplyarea /r/a ; comment\n", 0x81, 3, 0x81, "/r/a "},
      {"basename b\nmaxfinds 3\norigin x\nfindarea Other\n", 0x81, 1, 0, ""},
  };
  for (const auto& c : cases) {
    Parsed p(std::string("findarea\n") + c.lines + "end\n");
    ASSERT_EQ(p.status, ConfigStatus::kOk) << c.lines;
    // The "findarea Other" line in the last case must not open a block of its own; like the other
    // top-level keywords there, it is passed over until the end line.
    ASSERT_EQ(p.s.findareas.size(), 1u) << c.lines;  // no second block inside one
    const FindArea* a = &p.s.findareas[0];
    EXPECT_EQ(a->basename, "b");
    EXPECT_EQ(a->msgtype, c.msgtype) << c.lines;
    EXPECT_EQ(static_cast<uint8_t>(a->replymode), c.replymode) << c.lines;
    EXPECT_EQ(a->replyatype, c.replyatype) << c.lines;
    EXPECT_EQ(a->replyarea, c.replyarea) << c.lines;
    EXPECT_EQ(a->address.zone, 0);  // no address line: 0:0/0.0
    EXPECT_EQ(a->address.point, 0);
    EXPECT_EQ(p.s.maxfinds, 50);  // top-level keywords inside a block are ignored
    EXPECT_EQ(p.s.origin, "");
  }
}

// The limits, stop words and download URL a findarea block sets for itself;
// without their lines the block takes the top level's.
TEST(ControlFile, FindAreaBlockLimitsOverrideTheTopLevel) {
  // "Own" sets its own values, "Plain" only a maxfinds that is no number. At the top level the
  // skipword line without a word adds nothing, which differs from skipname. Minwild is not set at
  // the top, so its default of 2 is what Plain ends up with.
  Parsed p(
      "minsubs 2\nmaxfinds 20\nskipword the\nSkipWord: AND\nskipword\n"
      "findarea Own\nbasename a\nminsubs 4\nminwild 5\nmaxfinds 7\nmaxrequestage 30\n"
      "skipword zip ; comment\nend\n"
      "findarea Plain\nbasename b\nmaxfinds many\nend\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.findareas.size(), 2u);
  EXPECT_EQ(p.s.skipwords, (std::vector<std::string>{"the", "AND"}));
  const FindArea& own = p.s.findareas[1];  // the run walks the blocks backwards
  EXPECT_EQ(own.minsubs, 4);
  EXPECT_EQ(own.minwild, 5);
  EXPECT_EQ(own.maxfinds, 7);
  EXPECT_EQ(own.maxrequestage, 30);
  EXPECT_EQ(own.skipwords, std::vector<std::string>{"zip"});
  const FindArea& plain = p.s.findareas[0];
  EXPECT_EQ(plain.minsubs, std::nullopt);
  EXPECT_EQ(plain.maxfinds, std::nullopt);  // no number: unset, as the top level keeps its value
  EXPECT_TRUE(plain.skipwords.empty());
  EXPECT_EQ(p.s.maxfinds, 20);

  // LimitsOf puts the two levels together: a value the block holds wins, and an unset one comes
  // from the top level. This is why the block's fields are optional, as a plain number could not
  // show that it was never set.
  FindLimits limits = LimitsOf(own, p.s);
  EXPECT_EQ(limits.minsubs, 4);
  EXPECT_EQ(limits.maxfinds, 7);
  // Plain gets 20 for maxfinds, the top level's value, not the default of 50, and 0 for
  // maxrequestage, where neither level has a line.
  limits = LimitsOf(plain, p.s);
  EXPECT_EQ(limits.minsubs, 2);
  EXPECT_EQ(limits.minwild, 2);
  EXPECT_EQ(limits.maxfinds, 20);
  EXPECT_EQ(limits.maxrequestage, 0);
}

// The length that counts is that of the rest of the line, not of the word. "ab cd" has five
// characters and passes, and its first word "ab" becomes the name, while "abc" alone is too short
// and leaves the name empty. The block itself is kept either way.
TEST(ControlFile, FindAreaNameNeedsMoreThanThreeCharacters) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"findarea FF", ""},
      {"findarea abc", ""},
      {"findarea Files", "Files"},
      {"findarea ab cd", "ab"},
      {"findarea: Files and more", "Files"},
      {"findarea", ""},
  };
  for (const auto& c : cases) {
    Parsed p(std::string(c.line) + "\nbasename b\nend\n");
    ASSERT_EQ(p.s.findareas.size(), 1u);
    EXPECT_EQ(p.s.findareas[0].name, c.name) << c.line;
  }
}

// The name field takes 47 characters and the paths 79. Over-long values are shortened without a
// fault, in both kinds of block.
TEST(ControlFile, BlockValuesAreCutToTheirFields) {
  Parsed p("findarea " + std::string(60, 'n') + "\nbasename " + std::string(100, 'b') + "\nreplyarea " +
           std::string(100, 'r') + "\nend\nnewfilesarea\nbasename " + std::string(100, 'c') + "\nend\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.findareas.size(), 1u);
  EXPECT_EQ(p.s.findareas[0].name, std::string(47, 'n'));
  EXPECT_EQ(p.s.findareas[0].basename, std::string(79, 'b'));
  EXPECT_EQ(p.s.findareas[0].replyarea, std::string(79, 'r'));
  ASSERT_EQ(p.s.newfilesareas.size(), 1u);
  EXPECT_EQ(p.s.newfilesareas[0].basename, std::string(79, 'c'));
}

// Index 0 is the last block of its kind in the file, and the two kinds are kept in separate lists.
// Tests with several blocks have to read their indexes with this in mind.
TEST(ControlFile, BlocksAreListedInReverseOrder) {
  Parsed p(
      "findarea AAAA\nbasename a\nend\n"
      "newfilesarea\nbasename n1\nend\n"
      "findarea BBBB\nbasename b\nend\n"
      "newfilesarea\nbasename n2\nend\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.findareas.size(), 2u);
  EXPECT_EQ(p.s.findareas[0].name, "BBBB");
  EXPECT_EQ(p.s.findareas[1].name, "AAAA");
  ASSERT_EQ(p.s.newfilesareas.size(), 2u);
  EXPECT_EQ(p.s.newfilesareas[0].basename, "n2");
  EXPECT_EQ(p.s.newfilesareas[1].basename, "n1");
}

// Inside the open block the second findarea line starts nothing and the origin line is ignored, so
// one block remains. The status is still kOk, because the end of the file closes the block and a
// basename was given.
TEST(ControlFile, BlockWithoutEndTakesInTheRestOfTheFile) {
  Parsed p("findarea AAAA\nbasename a\nfindarea BBBB\nbasename b\norigin x\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.findareas.size(), 1u);
  EXPECT_EQ(p.s.findareas[0].name, "AAAA");
  EXPECT_EQ(p.s.findareas[0].basename, "b");  // the later basename line wins
  EXPECT_EQ(p.s.origin, "");
}

// Names match in any case, and the first group of that name is used. The looked-up name keeps the
// blank before a comment, so "net ; comment" asks for 'net ' and finds nothing. An unknown group
// leaves the patterns unset and prints a remark, but once a block has its group, a further group
// line changes nothing and prints nothing.
TEST(ControlFile, GroupLookupInBlocks) {
  const char* groups = "group net FIDO*\ngroup NET OTHER*\ngroup local LOCAL*\n";
  struct Case {
    std::string text;
    const char* patterns;  // nullptr: all areas
    std::string console;
  } cases[] = {
      {"findarea\nbasename b\ngroup net\nend\n", "FIDO*", ""},  // first defined wins
      {"findarea\nbasename b\ngroup LOCAL\nend\n", "LOCAL*", ""},
      {"findarea\nbasename b\ngroup net ; comment\nend\n", nullptr,
       "\xfe Unknown group 'net ' in findarea definition\n"},
      {"findarea\nbasename b\ngroup nope\nend\n", nullptr,
       "\xfe Unknown group 'nope' in findarea definition\n"},
      {"findarea\nbasename b\ngroup local\ngroup nope\nend\n", "LOCAL*", ""},
      {"newfilesarea\nbasename b\ngroup local\nend\n", "LOCAL*", ""},
      {"newfilesarea\nbasename b\ngroup nope\nend\n", nullptr,
       "\xfe Unknown group 'nope' in findarea definition\n"},
  };
  for (const auto& c : cases) {
    Parsed p(groups + c.text);
    ASSERT_EQ(p.status, ConfigStatus::kOk) << c.text;
    // Each case has one block of either kind, and this picks whichever list is filled. If both
    // were empty, at() would throw and fail the test instead of reading past the end.
    const std::optional<std::string>& got =
        p.s.findareas.empty() ? p.s.newfilesareas.at(0).areapatterns : p.s.findareas[0].areapatterns;
    if (c.patterns) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.patterns) << c.text;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.text;
    }
    EXPECT_EQ(p.console, c.console) << c.text;
  }
}

// The file is read once from top to bottom, so a block can only use groups already defined above
// it. This remark is both printed and logged; the log line starts with "! " and has no line end.
TEST(ControlFile, GroupDefinedBelowTheBlockIsUnknown) {
  Parsed p("findarea\nbasename b\ngroup net\nend\ngroup net FIDO*\n");
  ASSERT_EQ(p.s.findareas.size(), 1u);
  EXPECT_EQ(p.s.findareas[0].areapatterns, std::nullopt);
  EXPECT_EQ(p.console, "\xfe Unknown group 'net' in findarea definition\n");
  EXPECT_EQ(p.log, std::vector<std::string>{"! Unknown group 'net' in findarea definition"});
}

// Using a group does not use it up: a second block, even one of the other kind, gets the same
// patterns.
TEST(ControlFile, BlocksOfOneGroupBothGetItsText) {
  Parsed p("group net FIDO*\nfindarea\nbasename a\ngroup net\nend\nnewfilesarea\nbasename b\ngroup net\nend\n");
  ASSERT_EQ(p.s.findareas.size(), 1u);
  ASSERT_EQ(p.s.newfilesareas.size(), 1u);
  EXPECT_EQ(p.s.findareas[0].areapatterns, "FIDO*");
  EXPECT_EQ(p.s.newfilesareas[0].areapatterns, "FIDO*");
}

// The timestamp is worked out when the block is read, as the clock minus defaultage days. Ten days
// give 1700000000 - 864000 = 1699136000. Text after the newfilesarea keyword is ignored, and a
// minfiles that is no number leaves the default of 1.
TEST(ControlFile, NewFilesAreaBlock) {
  Parsed p(
      "defaultage 10\n"
      "newfilesarea ignored value\n"
      "  basename /bbs/msg/new\n"
      "  msgtype squish\n"
      "  address 2:280/100\n"
      "  minfiles 5\n"
      "end\n"
      "defaultage 20\n"
      "newfilesarea\n basename /b\n minfiles lots\nend\n");
  ASSERT_EQ(p.status, ConfigStatus::kOk);
  ASSERT_EQ(p.s.newfilesareas.size(), 2u);
  // Blocks are listed last first, so index 0 is the second block of the text.
  const NewFilesArea* second = &p.s.newfilesareas[0];
  const NewFilesArea* first = &p.s.newfilesareas[1];
  EXPECT_EQ(first->basename, "/bbs/msg/new");
  EXPECT_EQ(first->msgtype, 0x82);
  EXPECT_EQ(first->address.net, 280);
  EXPECT_EQ(first->minfiles, 5);
  EXPECT_EQ(first->areapatterns, std::nullopt);
  // The defaultage above the block counts, the later one does not.
  EXPECT_EQ(first->timestamp, kNow - 10 * 86400);
  EXPECT_EQ(second->msgtype, 0x81);
  EXPECT_EQ(second->minfiles, 1);
  EXPECT_EQ(second->timestamp, kNow - 20 * 86400);
}

TEST(ControlFile, ExtremeDefaultAgeStaysInTheTimeRange) {
  // The most days back still fit the time range; a negative defaultage
  // (which would look into the future) is refused and the default, 0, stays.
  Parsed most("defaultage 32767\nnewfilesarea\nbasename b\nend\n");
  ASSERT_EQ(most.s.newfilesareas.size(), 1u);
  // 32767 days are 2831068800 seconds, more than 32 bits signed can hold, so the product needs 64
  // bits. The result, -1131068800, lies before 1970 but fits a signed 32-bit time again.
  EXPECT_EQ(most.s.newfilesareas[0].timestamp, kNow - int64_t{32767} * 86400);
  Parsed ahead("defaultage -32768\nnewfilesarea\nbasename b\nend\n");
  ASSERT_EQ(ahead.s.newfilesareas.size(), 1u);
  EXPECT_EQ(ahead.s.newfilesareas[0].timestamp, kNow);
}

// A number outside its keyword's range leaves the field as it was; one at
// the edge of the range is taken.
TEST(ControlFile, NumbersOutsideTheirRangeKeepTheField) {
  // The lower limits differ by keyword: 0 is refused for maxfinds but taken for newfilelistage and
  // maxrequestage, and minsubs takes 1. At the top level a refused number keeps the default.
  Parsed p("maxfinds 0\nminwild -1\nminsubs 1\nmaxrequestage -1\nnewfilelistage 0\n"
           "findarea\nbasename f\nmaxfinds -5\nmaxrequestage 0\nend\n"
           "newfilesarea\nbasename n\nminfiles -1\nend\n");
  EXPECT_EQ(p.s.maxfinds, 50);
  EXPECT_EQ(p.s.minwild, 2);
  EXPECT_EQ(p.s.minsubs, 1);
  EXPECT_EQ(p.s.maxrequestage, 0);
  EXPECT_EQ(p.s.newfilelistage, 0);
  ASSERT_EQ(p.s.findareas.size(), 1u);
  // In a block a refused number leaves the field unset, so the top level's value applies. An
  // accepted 0, as for maxrequestage below, is a value of its own and not the same as unset.
  EXPECT_EQ(p.s.findareas[0].maxfinds, std::nullopt);
  EXPECT_EQ(p.s.findareas[0].maxrequestage, std::optional<int16_t>(0));
  ASSERT_EQ(p.s.newfilesareas.size(), 1u);
  EXPECT_EQ(p.s.newfilesareas[0].minfiles, 1);
}

// An address needs at least net and node within range, and an address line without a value is a
// fault, not a line to skip. A reply area of three characters is too short, and "a;bcdef" is only
// "a" once the comment is gone. The missing basename shows when the block closes, be it at its end
// line or at the end of the file.
TEST(ControlFile, FatalFaults) {
  struct Case {
    std::string text;
    ConfigStatus status;
  } cases[] = {
      {"findarea\nbasename b\naddress 2:280\nend\n", ConfigStatus::kBadAddress},
      {"findarea\nbasename b\naddress junk\nend\n", ConfigStatus::kBadAddress},
      {"findarea\nbasename b\naddress 2:280/99999\nend\n", ConfigStatus::kBadAddress},
      {"newfilesarea\nbasename b\naddress\nend\n", ConfigStatus::kBadAddress},
      {"findarea\nbasename b\nreplyarea abc\nend\n", ConfigStatus::kBadReplyArea},
      {"findarea\nbasename b\nreplyarea a;bcdef\nend\n", ConfigStatus::kBadReplyArea},
      {"findarea\nend\n", ConfigStatus::kNoBasename},
      {"findarea\nbasename\nend\n", ConfigStatus::kNoBasename},
      {"findarea Files\n", ConfigStatus::kNoBasename},  // end of file ends the block
      {"newfilesarea\nminfiles 3\nend\n", ConfigStatus::kNoBasename},
      // The first fault ends the reading.
      {"findarea\nend\nfindarea\nbasename b\naddress x\nend\n", ConfigStatus::kNoBasename},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.status, c.status) << c.text;
  }
}

// The texts are compared whole, with their punctuation and line ends. The console texts carry the
// square and the line end themselves, the log texts neither.
TEST(ControlFile, FatalTexts) {
  EXPECT_STREQ(ConfigConsoleText(ConfigStatus::kBadAddress), "■ Syntax error in Address define in findarea !\n");
  EXPECT_STREQ(ConfigConsoleText(ConfigStatus::kBadReplyArea), "■ Syntax error in ReplyArea define in FindArea!\n");
  EXPECT_STREQ(ConfigConsoleText(ConfigStatus::kNoBasename), "■ Basedir not configured for findarea !\n");
  EXPECT_STREQ(ConfigLogText(ConfigStatus::kNoBasename), "Configuration error");
  EXPECT_STREQ(ConfigLogText(ConfigStatus::kNoMemoryGroup), "Out of memory on group definition");
}

// The working directory for one block: Kelto.Ctl is read from there.
class InDirectory {
 public:
  // The old directory is saved before the change, so the destructor can go back to it. A
  // constructor cannot use the ASSERT macros, which return from the function, so a failure is
  // recorded with ADD_FAILURE.
  explicit InDirectory(const std::string& dir) {
    if (getcwd(old_, sizeof old_) == nullptr || chdir(dir.c_str()) != 0) ADD_FAILURE() << dir;
  }
  // The working directory belongs to the whole process, so it has to be restored or later tests
  // would resolve relative names in the wrong place.
  ~InDirectory() {
    if (chdir(old_) != 0) ADD_FAILURE() << old_;
  }
  // A copy would change the directory back a second time, at the end of its own life, so copying
  // is ruled out.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char old_[PATH_MAX] = "";
};

// A UTF-8 byte-order mark before the first line is skipped, read from a
// text or from a file; bytes that only begin like one stay.
TEST(ControlFile, ByteOrderMarkBeforeTheFirstLine) {
  // The literals are split after the mark because a hex escape takes in every hex digit that
  // follows: "\xBFa" would read the "a" of "areafile" as part of the escape. A second mark, or an
  // incomplete one, stays in front of the keyword and makes the line unknown, so the default
  // AREA.DAT remains.
  struct Case {
    std::string text;
    std::string areafile;
  } cases[] = {
      {"\xEF\xBB\xBF" "areafile C:\\A.DAT\n", "C:\\A.DAT"},
      {"\xEF\xBB\xBF" "\xEF\xBB\xBF" "areafile X\n", "AREA.DAT"},  // only one mark is skipped
      {"\xEF\xBB" "areafile X\n", "AREA.DAT"},
      {"areafile X\n\xEF\xBB\xBF" "maxfinds 7\n", "X"},
      {"\xEF\xBB", "AREA.DAT"},
      {"", "AREA.DAT"},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.s.areafile, c.areafile) << c.text;

    // The same bytes go through the file as well, so reading from disk has to treat the mark as
    // the text in memory does.
    test::TempDir dir;
    dir.Write("Kelto.Ctl", c.text);
    LoadedConfig fromFile;
    {
      // The inner block brings the old working directory back before the temporary one is removed.
      // The result is declared outside it so that it can still be checked afterwards.
      InDirectory here(dir.path());
      PosixFileSystem fs;
      test::RecordingReporter reporter;
      fromFile = LoadConfiguration(fs, ReadControlFileText(fs), reporter, [] { return kNow; });
    }
    EXPECT_TRUE(fromFile.status.ok()) << c.text;
    EXPECT_EQ(fromFile.config.areafile, c.areafile) << c.text;
  }
}

TEST(ControlFile, NulBytesAndHighBytesDoNotConfuseTheReader) {
  std::string text = "origin ab";
  // The NUL is appended as a character, since a string built from a literal would end at it. The
  // value stops there and "cd" is lost, but the next line is read as usual. The two high bytes in
  // the last line are not blanks, so its "maxfinds 1" does not count and 9 stays.
  text += '\0';
  text += "cd\nmaxfinds 9\n\xff\xfe maxfinds 1\n";
  Parsed p(text);
  EXPECT_EQ(p.s.origin, "ab");
  EXPECT_EQ(p.s.maxfinds, 9);
}

// The first look that sets the console before the banner finds the charset
// the reader finds: top-level lines only, the last one standing, blocks to
// their end line, long lines in pieces.
TEST(ControlFile, TheFirstLookFindsTheConsoleCharsetTheReaderFinds) {
  const std::string longOrigin = "origin " + std::string(504, 'x');  // 511 characters, a whole piece
  struct Case {
    std::string text;
    Charset charset;
  } cases[] = {
      {"", Charset::kCp437},
      {"consolecharset utf-8\n", Charset::kUtf8},
      {"\xEF\xBB\xBF" "ConsoleCharset: UTF8 ; by hand\r\n", Charset::kUtf8},
      {"consolecharset utf-8\nconsolecharset ibmpc\n", Charset::kCp437},
      {"consolecharset utf-8\nconsolecharset latin1\n", Charset::kUtf8},  // an unknown word is left aside
      {"; consolecharset utf-8\n", Charset::kCp437},
      {"consolecharset\n", Charset::kCp437},
      {"findarea ABCD\nbasename b\nconsolecharset utf-8\nend\n", Charset::kCp437},
      {"findarea ABCD\nbasename b\nend\nconsolecharset utf-8\n", Charset::kUtf8},
      {"newfilesarea\nbasename b\nconsolecharset utf-8\n", Charset::kCp437},  // no end: the rest is the block's
      {"newfilesarea\nbasename b\nfindarea ABCD\nend\nconsolecharset utf-8\n", Charset::kUtf8},
      {"findarea ABCD\nbasename b\nendless\nconsolecharset utf-8\n", Charset::kUtf8},  // "end" takes the line
      {longOrigin + "consolecharset utf-8\n", Charset::kUtf8},  // the 512th character begins a piece
      {"messagecharset utf-8\nfilesbbscharset utf-8\n", Charset::kCp437},
  };
  // Both readers run on the same text and must agree; if only one of them changed how it splits
  // lines or closes blocks, a case here would fail. The blocks carry a basename so that the full
  // reading ends with kOk. "endless" closes a block because keywords may run on, and a findarea
  // line inside a block opens no second one, so a single end line is enough.
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleCharsetOfText(c.text), c.charset) << c.text;
    Config read;
    test::RecordingReporter reporter;
    EXPECT_EQ(ReadControlText(test::RealFiles(), c.text, read, reporter, [] { return kNow; }), ConfigStatus::kOk);
    EXPECT_EQ(read.consolecharset, c.charset) << c.text;
  }
}

}  // namespace
}  // namespace kelto
