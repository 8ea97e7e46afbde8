// Query parsing and the file search over small FILES.BBS fixtures.
#include "finder/search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437_text.h"
#include "common/file_posix.h"
#include "compose/message.h"
#include "filebase/filesize_cache.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The rows fix what ends a term and what ends the request. Blanks end a term, and a quote starts a
// new one even inside a word: a"b c" d gives three terms. A comma, a bracket, a plus or a high
// byte ends the whole request, so "util (modem)" gives just "util". Inside quotes the other kind
// of quote is an ordinary character, and an open quote runs to the end.
TEST(NextQueryTerm, SplitsARequestIntoTerms) {
  struct Case {
    std::string request;
    std::vector<std::string> terms;
  } cases[] = {
      {"", {}},
      {"  \t\r\n ", {}},
      {"util modem", {"util", "modem"}},
      {"UT?L.ZIP *.ZIP", {"UT?L.ZIP", "*.ZIP"}},
      {"\"disk tools\" x", {"disk tools", "x"}},
      {"'disk tools'x", {"disk tools", "x"}},
      {"\"it's\"", {"it's"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"\"\"", {""}},
      {"/util -a_b!@#$%^", {"/util", "-a_b!@#$%^"}},
      {"util,modem", {"util"}},
      {",util", {}},
      {"util (modem)", {"util"}},
      {"util+modem", {"util"}},
      {"caf\xE9 bar", {"caf"}},
      {"a\"b c\" d", {"a", "b c", "d"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // The position carries the state from one call to the next, and the term is overwritten each
    // time. The limit of 100 stops the loop if a call should ever return a term without moving on.
    size_t pos = 0;
    std::string term;
    while (NextQueryTerm(c.request, pos, term)) {
      got.push_back(term);
      ASSERT_LE(got.size(), 100u) << c.request;
    }
    EXPECT_EQ(got, c.terms) << c.request;
  }
}

TEST(NextQueryTerm, KeepsTheFirst255CharactersOfALongTerm) {
  // The 745 characters beyond the limit must be consumed along with the closing quote. If they
  // were left, the second call would return more of them instead of "next".
  std::string request = "\"" + std::string(1000, 'q') + "\" next";
  size_t pos = 0;
  std::string term;
  ASSERT_TRUE(NextQueryTerm(request, pos, term));
  EXPECT_EQ(term, std::string(255, 'q'));
  ASSERT_TRUE(NextQueryTerm(request, pos, term));
  EXPECT_EQ(term, "next");
  EXPECT_FALSE(NextQueryTerm(request, pos, term));
}

// A NUL in the text ends it, as the end of the text does.
TEST(NextQueryTerm, ANulEndsTheRequest) {
  // The length of 10 is needed to get the NUL and "modem" into the string; built from the bare
  // literal, it would end after "util" and test nothing.
  std::string request("util\0modem", 10);
  size_t pos = 0;
  std::string term;
  ASSERT_TRUE(NextQueryTerm(request, pos, term));
  EXPECT_EQ(term, "util");
  EXPECT_FALSE(NextQueryTerm(request, pos, term));
}

// A file base in a temporary directory: areas with FILES.BBS lists and files.
class SearchTest : public ::testing::Test {
 protected:
  PosixFileSystem posix;
  // files: name and size (-1: listed but not on disk).
  void AddArea(const std::string& name, const std::string& list,
               const std::vector<std::pair<std::string, int>>& files) {
    // The download path ends in a slash because the list's path is made by appending to it. An
    // empty list text writes no FILES.BBS, so the area has none; a test that wants an empty one
    // writes it itself. Size 0 creates an empty file, which is a different case from -1.
    FileArea a;
    a.name = name;
    a.description = name + " files";
    a.downloadpath = dir / (name + "/");
    a.filelistpath = a.downloadpath + "FILES.BBS";
    dir.Mkdir(name);
    if (!list.empty()) dir.Write(name + "/FILES.BBS", list);
    for (const auto& [file, size] : files) {
      if (size >= 0) dir.Write(name + "/" + file, std::string(static_cast<size_t>(size), 'x'));
    }
    fileAreas.push_back(std::move(a));
  }

  // out: what this search printed; the log keeps every search's lines.
  SearchResult RunSearch(const std::string& request, const FindArea& find) {
    const size_t before = reporter.console.size();
    SearchResult r = SearchFiles(posix, request, find, config, fileAreas, reporter);
    out = reporter.console.substr(before);
    return r;
  }

  // "AREA/NAME size" of every reported file; "null" when nothing. The
  // count is set only when the request gave a term.
  std::string Search(const std::string& request, int16_t* count, const FindArea& find = FindArea{}) {
    // The caller sets the count to an impossible value first and can then tell "no term in the
    // request", which leaves it alone, from "searched and found nothing", which sets it to 0. Both
    // return "null".
    SearchResult r = RunSearch(request, find);
    if (r.searched) *count = r.count;
    if (r.areas.empty()) return "null";
    std::string s;
    for (const ResultArea& a : r.areas) {
      for (const ResultFile& f : a.files) {
        if (!s.empty()) s += ",";
        s += a.name + "/" + f.name + " " + std::to_string(f.size);
      }
    }
    return s;
  }

  const std::vector<std::string>& Log() const { return reporter.log; }

  TempDir dir;
  // Tests change the settings between searches, and each search gets them as they stand at that
  // moment.
  Config config;
  FileAreas fileAreas;
  RecordingReporter reporter;
  std::string out;
};

// Two areas with names, descriptions, an empty file and a missing one.
class TermTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // Each odd entry stands for a rule. EMPTY.ZIP and GONE.ZIP match by description but have no
    // content or no file, so they are not reported. MODEM.TXT exists on disk, so it is its place
    // on a line that starts with a blank that keeps it out of the results. The lower-case name is
    // reported in capitals.
    AddArea("UTIL",
            "UTIL.ZIP Disk tools, version 2\r\n"
            "utils2.arj\tother utilities\r\n"
            "NAME.ZIP A name\n"
            "NAME.ARJ Another name\n"
            "EMPTY.ZIP disk tools too, but empty\n"
            "GONE.ZIP disk tools, but not on disk\n"
            " MODEM.TXT is a continuation line\n"
            "--- MODEM header line\n",
            {{"UTIL.ZIP", 10}, {"UTILS2.ARJ", 20}, {"NAME.ZIP", 30}, {"NAME.ARJ", 40},
             {"EMPTY.ZIP", 0}, {"GONE.ZIP", -1}, {"MODEM.TXT", 5}});
    AddArea("COMM", "MODEM.ZIP Terminal program\nTERM.ZIP Talks to a modem\nX.ZIP x\n",
            {{"MODEM.ZIP", 50}, {"TERM.ZIP", 60}, {"X.ZIP", 70}});
  }
};

TEST_F(TermTest, RequestsFindTheFilesTheirTermsSelect) {
  // A wildcard term counts up to its first * or ?, and that part must begin the file name.
  // UT?L.ZIP works as UT and so finds UTILS2.ARJ too. NAME.Z?P leaves NAME.Z, and with
  // replaceextension NAME.ARJ is found as well. *.ZIP leaves nothing, which is too short at
  // minwild 2 and fits every name at 0. Terms without wildcards are looked for anywhere in name or
  // description and are measured against minsubs, so "x" needs a limit of 1.
  struct Case {
    const char* request;
    int16_t minwild, minsubs;
    bool replaceextension;
    std::string found;
  } cases[] = {
      {"UTIL*", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},
      {"util*", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},
      {"UT?L.ZIP", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},
      {"NAME.Z?P", 2, 2, false, "UTIL/NAME.ZIP 30"},
      {"NAME.Z?P", 2, 2, true, "UTIL/NAME.ZIP 30,UTIL/NAME.ARJ 40"},
      {"*.ZIP", 2, 2, false, "null"},
      {"*.ZIP", 0, 2, false,
       "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20,UTIL/NAME.ZIP 30,UTIL/NAME.ARJ 40,COMM/MODEM.ZIP 50,"
       "COMM/TERM.ZIP 60,COMM/X.ZIP 70"},
      {"modem", 2, 2, false, "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60"},
      {"\"disk tools\"", 2, 2, false, "UTIL/UTIL.ZIP 10"},
      {"disk tools", 2, 2, false, "UTIL/UTIL.ZIP 10"},  // TOOLS alone matches the same
      {"/util", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},
      {"util,modem", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},
      {"x", 2, 2, false, "null"},
      {"x", 1, 1, false, "COMM/X.ZIP 70"},
      {"\"\"", 2, 2, false, "null"},
      {"\"\"", 2, 0, false,
       "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20,UTIL/NAME.ZIP 30,UTIL/NAME.ARJ 40,COMM/MODEM.ZIP 50,"
       "COMM/TERM.ZIP 60,COMM/X.ZIP 70"},
      {"util tools version", 2, 2, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20"},  // once each
      {"util*", -1, 2, false, "null"},  // minwild compared unsigned: nothing is long enough
      {"empty gone", 2, 2, false, "null"},
  };
  for (const auto& c : cases) {
    // All three settings are written in each round, so no row depends on the one before it.
    config.minwild = c.minwild;
    config.minsubs = c.minsubs;
    config.replaceextension = c.replaceextension;
    int16_t count = -99;
    std::string found = Search(c.request, &count);
    EXPECT_EQ(found, c.found) << c.request;
    if (found != "null") {
      // The result has one comma between files and none in the names, so commas plus one is the
      // number of files. For "null" the count is not checked, as it depends on whether the request
      // had a term.
      EXPECT_EQ(count, static_cast<int16_t>(std::count(found.begin(), found.end(), ',') + 1))
          << c.request;
    }
  }
}

// Stop words of the top level and of the find area are dropped before the
// search; the limits a find area sets override the top level's, and the
// rules of FILEFIND echoes never allow terms shorter than 3.
TEST_F(TermTest, StopWordsAndPerAreaLimitsSelectTheTermsSearched) {
  struct Case {
    const char* name;
    const char* request;
    std::vector<std::string> topWords, areaWords;
    std::optional<int16_t> areaMinsubs, areaMinwild;
    bool rules;
    std::string found;
    int stopWords, shortTerms;
  } cases[] = {
      {"a stop word is dropped", "modem the", {"THE"}, {}, {}, {}, false, "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60", 1, 0},
      {"in any case", "The util", {"the"}, {}, {}, {}, false, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20", 1, 0},
      {"a stop word of the area", "modem util", {}, {"UTIL"}, {}, {}, false, "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60", 1,
       0},
      {"with its slash", "/util modem", {"util"}, {}, {}, {}, false, "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60", 1, 0},
      {"only a part of a word is no stop word", "utils2", {"util"}, {}, {}, {}, false, "UTIL/UTILS2.ARJ 20", 0, 0},
      {"every term a stop word", "util modem", {"util"}, {"modem"}, {}, {}, false, "null", 2, 0},
      {"area minsubs over the top level", "zip", {}, {}, 4, {}, false, "null", 0, 1},
      {"area minsubs under the top level", "x", {}, {}, 1, {}, false, "COMM/X.ZIP 70", 0, 0},
      {"area minwild", "ut*", {}, {}, {}, 3, false, "null", 0, 1},
      {"rules: 2 characters too short", "ut*", {}, {}, {}, {}, true, "null", 0, 1},
      {"rules: 3 characters enough", "uti*", {}, {}, {}, {}, true, "UTIL/UTIL.ZIP 10,UTIL/UTILS2.ARJ 20", 0, 0},
      {"rules over an area's 1", "x", {}, {}, 1, {}, true, "null", 0, 1},
      {"rules: 3-character word", "zip", {}, {}, {}, {}, true,
       "UTIL/UTIL.ZIP 10,UTIL/NAME.ZIP 30,COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60,COMM/X.ZIP 70", 0, 0},
  };
  for (const auto& c : cases) {
    config.skipwords = c.topWords;
    config.filefindrules = c.rules;
    FindArea find;
    find.skipwords = c.areaWords;
    find.minsubs = c.areaMinsubs;
    find.minwild = c.areaMinwild;
    int16_t count = -99;
    EXPECT_EQ(Search(c.request, &count, find), c.found) << c.name;
    SearchResult r = RunSearch(c.request, find);
    EXPECT_EQ(r.stopWords, c.stopWords) << c.name;
    EXPECT_EQ(r.shortTerms, c.shortTerms) << c.name;
  }
}

// A find area's maxfinds stops its searches where the top level's would not.
TEST_F(TermTest, AFindAreasMaxfindsOverridesTheTopLevel) {
  config.maxfinds = 50;
  FindArea find;
  find.maxfinds = 1;
  int16_t count = 0;
  EXPECT_EQ(Search("zip", &count, find), "UTIL/UTIL.ZIP 10");
  EXPECT_EQ(Log().back(), "# Number of files matching : 1 [Maximum]");
  find.maxfinds.reset();
  EXPECT_EQ(Search("modem", &count, find), "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60");
  EXPECT_EQ(Log().back(), "# Number of files matching : 2");
}

TEST_F(TermTest, NoTermMeansNoOutputNoLogAndNoCount) {
  // Some of these contain no term, others one that is too short: "a" has one character, and
  // "*.ZIP" has nothing before its wildcard. All are treated alike, without even a scanning line.
  for (const char* request : {"", "   ", ",util", "a", "*.ZIP", "\xFF util"}) {
    int16_t count = -99;
    EXPECT_EQ(Search(request, &count), "null") << request;
    EXPECT_EQ(count, -99) << request;
    EXPECT_EQ(out, "") << request;
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(TermTest, TwentyWildcardTermsAtMostThenSubstringTermsStillCount) {
  // The 20 filler terms match nothing and use up the places for wildcard terms. If UTIL* still
  // counted, files from the UTIL area would be in the result. "modem" is found, so terms without
  // wildcards are not held to the same 20 places.
  std::string request;
  for (int i = 0; i < 20; ++i) request += "QQ" + std::to_string(i) + "* ";
  request += "UTIL* modem";  // the 21st wildcard term is dropped
  int16_t count = 0;
  EXPECT_EQ(Search(request, &count), "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60");
}

TEST_F(TermTest, ConsoleShowsEachAreaAndTheCountAndTheLogTheTotal) {
  int16_t count = 0;
  EXPECT_EQ(Search("modem", &count), "COMM/MODEM.ZIP 50,COMM/TERM.ZIP 60");
  const std::string bs11(11, '\b');
  // UTIL has no match and keeps its 0, and the two matches in COMM overwrite the count with 1 and
  // 2. The blanks then wipe the line before the total.
  EXPECT_EQ(out, "Scanning area UTIL     [  0]       " + bs11 + "\r" +
                     "Scanning area COMM     [  0]       " + bs11 + "  1\b\b\b  2\b\b\b\r" +
                     "\r" + std::string(41, ' ') + "\r" +
                     Cp437("■ A total of 2 matches was found\n"));
  const auto& log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "# Number of files matching : 2");
}

TEST_F(TermTest, NothingFoundStillPrintsTheTotalAndLogs) {
  // The start value of -1 shows that the 0 was really set by the search.
  int16_t count = -1;
  EXPECT_EQ(Search("nothere", &count), "null");
  EXPECT_EQ(count, 0);
  EXPECT_NE(out.find(Cp437("■ A total of 0 matches was found\n")), std::string::npos);
  const auto& log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "# Number of files matching : 0");
}

TEST_F(TermTest, GroupsSelectTheAreasSearched) {
  // Patterns are separated by commas, take wildcards, ignore letter case and exclude with an
  // exclamation mark; an empty list selects no area. The request has one match in each area, so
  // the result shows directly which areas were searched.
  struct Case {
    const char* patterns;
    std::string found;
  } cases[] = {
      {"COMM", "COMM/MODEM.ZIP 50"},
      {"*,!COMM", "UTIL/UTIL.ZIP 10"},
      {"u*", "UTIL/UTIL.ZIP 10"},
      {"", "null"},
  };
  for (const auto& c : cases) {
    FindArea find;
    find.areapatterns = c.patterns;
    int16_t count = 0;
    EXPECT_EQ(Search("util.zip modem.zip", &count, find), c.found) << c.patterns;
    if (std::string(c.patterns) == "COMM") {
      EXPECT_EQ(out.find("UTIL"), std::string::npos) << "unselected areas print nothing";
    }
  }
}

TEST_F(SearchTest, MaxfindsStopsInTheMiddleOfAList) {
  // Four files match in the first area, but the search stops after the third. The second area is
  // not even announced, and the log line says that the limit ended the search.
  AddArea("A", "F1.ZIP\nF2.ZIP\nF3.ZIP\nF4.ZIP\n",
          {{"F1.ZIP", 1}, {"F2.ZIP", 1}, {"F3.ZIP", 1}, {"F4.ZIP", 1}});
  AddArea("B", "F5.ZIP\n", {{"F5.ZIP", 1}});
  config.maxfinds = 3;
  config.minwild = 1;
  int16_t count = 0;
  EXPECT_EQ(Search("F*", &count), "A/F1.ZIP 1,A/F2.ZIP 1,A/F3.ZIP 1");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(out.find("Scanning area B"), std::string::npos);
  const auto& log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "# Number of files matching : 3 [Maximum]");
}

TEST_F(SearchTest, MaxfindsOfZeroReadsOnlyTheFirstEntryOfTheFirstArea) {
  // The limit is checked after an entry has been read, so one entry still gets through. "F*" reads
  // X.ZIP, which does not match, and stops before F1.ZIP. "X*" matches that same entry and ends
  // with a count of 1, above the limit.
  AddArea("A", "X.ZIP\nF1.ZIP\n", {{"X.ZIP", 1}, {"F1.ZIP", 1}});
  AddArea("B", "F5.ZIP\n", {{"F5.ZIP", 1}});
  config.maxfinds = 0;
  config.minwild = 1;
  int16_t count = -1;
  EXPECT_EQ(Search("F*", &count), "null");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Search("X*", &count), "A/X.ZIP 1");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out.find("Scanning area B"), std::string::npos);
}

TEST_F(SearchTest, MissingAndEmptyListsGiveNothingButTheirScanningLine) {
  // The first area has no list file at all, the second one of zero length. Neither is an error.
  // The count becomes 0, not -1, because the request did have a term.
  AddArea("NOLIST", "", {});
  AddArea("EMPTY", "", {});
  dir.Write("EMPTY/FILES.BBS", "");
  int16_t count = -1;
  EXPECT_EQ(Search("util", &count), "null");
  EXPECT_EQ(count, 0);
  EXPECT_NE(out.find("Scanning area NOLIST   [  0]"), std::string::npos);
  EXPECT_NE(out.find("Scanning area EMPTY    [  0]"), std::string::npos);
}

// A list that is there but cannot be read holds back every request that
// would have searched it, also one that found files in another list: a
// reply without that list's files would be final. A symbolic link to
// nothing, at the list or at its directory, is such a list (a volume not
// mounted), not a missing one. A request that reached maxfinds before the
// list, and a list that is simply not there, hold nothing back.
TEST_F(SearchTest, AListThereButUnreadableHoldsBackTheRequestsThatWouldSearchIt) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;  // makes B's list unreadable, or not
    int16_t maxfinds;
    bool held;
    const char* reason;  // in the log line that names the list
  } cases[] = {
      {"link to nothing", [](const TempDir& d) {
         std::filesystem::remove(d / "B/FILES.BBS");
         ASSERT_EQ(symlink((d / "gone/FILES.BBS").c_str(), (d / "B/FILES.BBS").c_str()), 0);
       }, 50, true, "is a symbolic link to a missing file"},
      {"directory a link to nothing", [](const TempDir& d) {
         std::filesystem::remove_all(d / "B");
         ASSERT_EQ(symlink((d / "unmounted").c_str(), (d / "B").c_str()), 0);
       }, 50, true, ", a symbolic link to a missing directory"},
      {"link loop", [](const TempDir& d) {
         std::filesystem::remove(d / "B/FILES.BBS");
         ASSERT_EQ(symlink("FILES.BBS", (d / "B/FILES.BBS").c_str()), 0);
       }, 50, true, "cannot be opened"},
      {"directory in its place", [](const TempDir& d) {
         std::filesystem::remove(d / "B/FILES.BBS");
         d.Mkdir("B/FILES.BBS");
       }, 50, true, "is not a regular file"},
      {"maxfinds reached before it", [](const TempDir& d) {
         std::filesystem::remove(d / "B/FILES.BBS");
         d.Mkdir("B/FILES.BBS");
       }, 1, false, ""},
      {"not there", [](const TempDir& d) { std::filesystem::remove(d / "B/FILES.BBS"); }, 50, false, ""},
  };
  for (const Case& c : cases) {
    TempDir base;
    FileAreas areas;
    for (const char* name : {"A", "B", "C"}) {
      FileArea a;
      a.name = name;
      a.downloadpath = base / (std::string(name) + "/");
      a.filelistpath = a.downloadpath + "FILES.BBS";
      const std::string file = "UTIL" + std::string(name) + ".ZIP";
      base.Write(std::string(name) + "/FILES.BBS", file + " Disk tools\n");
      base.Write(std::string(name) + "/" + file, "0123456789");
      areas.push_back(std::move(a));
    }
    c.spoil(base);
    config.maxfinds = c.maxfinds;
    RecordingReporter rec;
    SearchResult r = SearchFiles(posix, "util", FindArea{}, config, areas, rec);
    EXPECT_EQ(r.unanswerable, c.held) << c.what;
    ASSERT_FALSE(r.areas.empty()) << c.what;  // A's file was found all the same
    EXPECT_EQ(r.areas[0].files[0].name, "UTILA.ZIP") << c.what;
    if (!c.held) continue;
    EXPECT_EQ(r.unreadableList, areas[1].filelistpath) << c.what;
    EXPECT_EQ(r.unreadableLists, 1) << c.what;
    EXPECT_EQ(r.areas.back().name, "C") << c.what;  // the areas after it are still searched
    EXPECT_TRUE(std::any_of(rec.log.begin(), rec.log.end(), [&](const std::string& line) {
      return line.starts_with("! ") && line.find(areas[1].filelistpath) != std::string::npos &&
             line.find(c.reason) != std::string::npos;
    })) << c.what << "\n" << testing::PrintToString(rec.log);
  }
}

// A term that is on the line, but past the 249 characters of description
// kept or (for a wildcard term) not at the start of the name, finds nothing,
// though the file is there and the line was read for the term.
TEST_F(SearchTest, OnlyTheKeptTextAndTheNameStartCount) {
  // The dashes fill the 249 kept characters exactly, which puts FARWORD behind them. "tools*"
  // fails because the name is DISKS.ZIP, although plain "tools" finds the same line through its
  // description.
  AddArea("AREA", "LONG.ZIP " + std::string(249, '-') + " FARWORD\r\nDISKS.ZIP Disk tools\r\n",
          {{"LONG.ZIP", 1}, {"DISKS.ZIP", 2}});
  struct Case {
    const char* request;
    std::string found;
  } cases[] = {
      {"farword", "null"}, {"tools*", "null"}, {"long*", "AREA/LONG.ZIP 1"}, {"tools", "AREA/DISKS.ZIP 2"},
  };
  for (const auto& c : cases) {
    int16_t count = -1;
    EXPECT_EQ(Search(c.request, &count), c.found) << c.request;
  }
}

TEST_F(SearchTest, LongNamesAreReportedCutAndWarnedAbout) {
  // The area name is cut to 8 characters and the file name to 12. The size of 3 is still right, so
  // the file was looked up under its full name. The scanning line shows the area name uncut.
  AddArea("LONGAREANAME", "AVERYLONGNAME.ZIP long one\n", {{"AVERYLONGNAME.ZIP", 3}});
  int16_t count = 0;
  EXPECT_EQ(Search("avery*", &count), "LONGAREA/AVERYLONGNAM 3");
  EXPECT_NE(out.find("Suspicious file name length!\n"), std::string::npos);
  EXPECT_NE(out.find("Scanning area LONGAREANAME ["), std::string::npos);
}

// A quiet console is told nothing it does not show, and is told every
// warning a loud one gets, in the same order, with the same log and result:
// long names in several areas, the stop at maxfinds inside and after an
// area, a maxfinds of 0 (only the first selected area), area patterns.
TEST_F(SearchTest, AQuietSearchGivesTheWarningsOfALoudOne) {
  AddArea("A", "AVERYLONGNAME1.ZIP long\nSHORT1.ZIP long too\n", {{"AVERYLONGNAME1.ZIP", 3}, {"SHORT1.ZIP", 2}});
  AddArea("B", "NOTHING.ZIP here\n", {{"NOTHING.ZIP", 1}});
  AddArea("C", "AVERYLONGNAME2.ZIP long\nAVERYLONGNAME3.ZIP long\n",
          {{"AVERYLONGNAME2.ZIP", 3}, {"AVERYLONGNAME3.ZIP", 3}});
  AddArea("D", "AVERYLONGNAME4.ZIP long\n", {{"AVERYLONGNAME4.ZIP", 4}});
  struct Case {
    int16_t maxfinds;
    const char* patterns;  // nullptr: every area
    size_t warnings;
  } cases[] = {
      {50, nullptr, 4}, {1, nullptr, 1}, {2, nullptr, 1}, {3, nullptr, 2}, {0, nullptr, 1},
      {0, "B,C", 0},    {0, "C,D", 1},   {50, "*,!C", 2},   {-1, "D", 1},
  };
  for (const Case& c : cases) {
    config.maxfinds = c.maxfinds;
    FindArea find;
    if (c.patterns) find.areapatterns = c.patterns;
    RecordingReporter loud, quiet;
    quiet.quiet = true;
    SearchResult a = SearchFiles(posix, "long", find, config, fileAreas, loud);
    SearchResult b = SearchFiles(posix, "long", find, config, fileAreas, quiet);
    const std::string what = std::to_string(c.maxfinds) + " " + (c.patterns ? c.patterns : "*");
    EXPECT_EQ(quiet.console, loud.QuietPart()) << what;
    EXPECT_EQ(quiet.kinds.size(), c.warnings) << what;  // nothing else was built
    size_t shown = 0;
    for (size_t at = 0; (at = loud.console.find("Suspicious", at)) != std::string::npos; ++at) ++shown;
    EXPECT_EQ(shown, c.warnings) << what;
    EXPECT_EQ(quiet.log, loud.log) << what;
    EXPECT_EQ(a.count, b.count) << what;
    EXPECT_EQ(a.areas.size(), b.areas.size()) << what;
  }
}

// A list line may name its file with a directory part, even one outside the
// download directory: the search reports what the list says and only looks
// up the size; the file is never opened or changed.
TEST_F(SearchTest, ADirectoryPartOutsideTheDownloadPathIsOnlyLookedUp) {
  // From the area A the path goes into SUB, up twice and into SECRET beside A. SUB has to exist
  // for the path to be walked. The file on disk is in lower case, so the lookup must ignore case.
  AddArea("A", "SUB\\..\\..\\SECRET\\PASSWD.TXT the password file\n", {});
  dir.Mkdir("A/SUB");
  dir.Write("SECRET/passwd.txt", "root:secret\n");
  ASSERT_EQ(chmod((dir / "SECRET/passwd.txt").c_str(), 0200), 0);  // unreadable: never opened
  // The working directory belongs to the whole process, so it is put back right after the search
  // and before the result is checked; a failure there cannot leave the tests that follow in the
  // wrong place.
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir((dir / "A").c_str()), 0);
  int16_t count = 0;
  std::string found = Search("password", &count);
  ASSERT_EQ(chdir(old), 0);
  // The 12 is the length of the text written above, line feed included. A size can be had without
  // permission to read the file.
  EXPECT_EQ(found, "A/PASSWD.TXT 12");
  chmod((dir / "SECRET/passwd.txt").c_str(), 0600);
  EXPECT_EQ(dir.Read("SECRET/passwd.txt"), "root:secret\n");
}

// Sparse files of 3 GiB and 5 GiB: reported at the largest size the signed
// field holds, never as a negative or wrapped size.
TEST_F(SearchTest, HugeFilesAreReportedWhole) {
  // The files start empty and are then extended. 3 << 30 is 3221225472, too much for a signed
  // 32-bit number, and 5 << 30 is 5368709120, too much for an unsigned one; both are expected to
  // the byte. The LL suffix keeps the shift itself from overflowing an int.
  AddArea("BIG", "HUGE.ISO a disc\nHUGER.ISO a bigger disc\n", {{"HUGE.ISO", 0}, {"HUGER.ISO", 0}});
  ASSERT_EQ(truncate((dir / "BIG/HUGE.ISO").c_str(), 3LL << 30), 0);
  ASSERT_EQ(truncate((dir / "BIG/HUGER.ISO").c_str(), 5LL << 30), 0);
  int16_t count = 0;
  EXPECT_EQ(Search("disc", &count), "BIG/HUGE.ISO 3221225472,BIG/HUGER.ISO 5368709120");
}

// Entries written as full DOS paths, as CD-ROM lists have them, go through
// the drive lines; a drive without one finds nothing.
TEST_F(SearchTest, FullPathEntriesGoThroughTheDriveMap) {
  // The first two entries differ from the disk in letter case, in directories as well as names,
  // and still have to be found. They are reported without drive and directory. The entry on E: is
  // left out without a message, and LOCAL.ZIP shows that plain names in the same list still use
  // the download directory.
  AddArea("CDROM",
          "D:\\CDROM\\WIN\\WINZIP.ZIP zip tool for Windows\n"
          "d:\\cdrom\\win\\pkzip.exe zip tool for DOS\n"
          "E:\\OTHER\\ZIPFIX.ZIP zip tool on an unmapped drive\n"
          "LOCAL.ZIP zip tool in the download directory\n",
          {{"LOCAL.ZIP", 3}});
  dir.Write("discs/d/CDROM/Win/WinZip.Zip", std::string(10, 'w'));
  dir.Write("discs/d/CDROM/Win/pkzip.exe", std::string(20, 'p'));
  // The drive letter stands for a directory, and the rest of the DOS path is followed below it.
  config.drives.Set('D', dir / "discs/d");
  int16_t count = 0;
  EXPECT_EQ(Search("zip", &count), "CDROM/WINZIP.ZIP 10,CDROM/PKZIP.EXE 20,CDROM/LOCAL.ZIP 3");
  EXPECT_EQ(count, 3);
}

// A word that stands only in a continuation line (a FILE_ID.DIZ box) is
// found with searchcontinuations, and the reply shows the joined lines.
TEST_F(SearchTest, ContinuationLinesAreSearchedWhenAsked) {
  AddArea("DIZ",
          "HWINF450.ZIP  12/15/2010 406139 Bytes\r\n"
          "      +-[HWiNFO]-+\r\n"
          "      |   Hardware Info   |\r\n"
          "OTHER.ZIP     hardware on the entry line\r\n",
          {{"HWINF450.ZIP", 7}, {"OTHER.ZIP", 5}});
  // The same words are tried with joining off and on. "hardware" shows the difference best: it is
  // on the entry line of OTHER.ZIP, but for HWINF450.ZIP just in a continuation line, so that file
  // joins the result when the setting is on. A wildcard term still goes by the name.
  struct Case {
    bool join;
    const char* request;
    const char* found;
  } cases[] = {
      {false, "hwinfo", "null"},
      {true, "hwinfo", "DIZ/HWINF450.ZIP 7"},
      {false, "hardware", "DIZ/OTHER.ZIP 5"},
      {true, "hardware", "DIZ/HWINF450.ZIP 7,DIZ/OTHER.ZIP 5"},
      {true, "hwinf*", "DIZ/HWINF450.ZIP 7"},
  };
  for (const auto& c : cases) {
    config.searchcontinuations = c.join;
    int16_t count = 0;
    EXPECT_EQ(Search(c.request, &count), c.found) << c.request << " " << c.join;
  }
  config.searchcontinuations = true;
  SearchResult r = RunSearch("hwinfo", FindArea{});
  ASSERT_EQ(r.areas.size(), 1u);
  // From each continuation line the leading blanks and the first border character are dropped, and
  // a blank separates the pieces where there is none. The closing border characters stay.
  EXPECT_EQ(r.areas[0].files[0].description, "12/15/2010 406139 Bytes -[HWiNFO]-+   Hardware Info   |");
}

TEST_F(SearchTest, ThousandsOfMatchesUpToMaxfinds32767) {
  // Every line names the same file, and each one counts: repeated names are not merged. 32767 is
  // the largest value an int16_t can hold, and 5000 matches stay below it, so the limit must not
  // be reported as reached.
  std::string list;
  for (int i = 0; i < 5000; ++i) list += "SAME.ZIP copy " + std::to_string(i) + "\n";
  AddArea("A", list, {{"SAME.ZIP", 9}});
  config.maxfinds = 32767;
  SearchResult r = RunSearch("same", FindArea{});
  ASSERT_EQ(r.areas.size(), 1u);
  EXPECT_EQ(r.count, 5000);
  EXPECT_FALSE(r.reachedMax);
  EXPECT_EQ(r.areas[0].files.size(), 5000u);
  ReplyText reply;
  reply.query = "same";
  reply.files = r.count;
  // The areas are moved into the reply, so everything the test checks about them has to come
  // before this line. A result of this size makes several message texts, each of which has to stay
  // below the limit.
  reply.areas = std::move(r.areas);
  for (const std::string& text : ComposeReply(reply)) EXPECT_LT(text.size(), kMessageTextLimit);
}

// A request's result as text: its areas and every file with size and
// description.
std::string Describe(const SearchResult& r) {
  // Puts everything a result holds into one string, so that two results can be compared at once
  // and a failure shows both in full. A new field in the result has to be added here, or a
  // difference in it would go unnoticed.
  std::string s = std::to_string(r.searched) + " " + std::to_string(r.count) + " " + std::to_string(r.reachedMax);
  for (const ResultArea& a : r.areas) {
    s += " [" + a.name + ":" + a.description;
    for (const ResultFile& f : a.files) s += " " + f.name + "=" + std::to_string(f.size) + "=" + f.description;
    s += "]";
  }
  return s;
}

// Requests searched together in one pass get what each gets alone: the same
// files, count, console text and log line, whatever the others find or
// wherever they stop.
TEST_F(TermTest, RequestsSearchedTogetherGetWhatEachGetsAlone) {
  std::string longName = "AVERYLONGFILENAME.ZIP";
  dir.Write("COMM/" + longName, "long");
  dir.Write("COMM/FILES.BBS", dir.Read("COMM/FILES.BBS") + longName + " A modem file with a long name\n");
  std::vector<std::string> manyTerms;  // more than one pass can take
  for (int i = 0; i < 40; ++i) {
    std::string r;
    for (int t = 0; t < 20; ++t) r += "T" + std::to_string(i) + "X" + std::to_string(t) + std::string(25, 'q') + " ";
    manyTerms.push_back(r + (i % 2 ? "modem" : "util*"));
  }
  struct Case {
    int16_t maxfinds, minwild, minsubs;
    const char* patterns;
    std::vector<std::string> requests;
  } cases[] = {
      {50, 2, 2, nullptr, {"util*", "modem", "nothere", "", "\"disk tools\" name*", "x", "/util", "util,modem", "NAME.Z?P"}},
      {2, 2, 2, nullptr, {"modem", "util* name*", "*.ZIP", "tools", "UT?L.ZIP"}},  // stops in the middle of a list
      {1, 0, 0, nullptr, {"*.ZIP", "\"\"", "modem"}},  // empty terms take every entry
      {0, 2, 2, nullptr, {"util*", "modem", "gone"}},  // only the first entry of the first area
      {-1, 2, 2, "COMM", {"term", "modem"}},
      {50, 2, 2, "COMM", {"util", "modem", "term.zip"}},
      {50, 2, 2, "", {"util", "modem"}},
      {50, 2, 2, nullptr, {"a1 a2 a3 a4 a5 a6 a7 a8 a9 modem", "qq*", "util", "ATOR", "AVERY*", "long"}},
      {50, 2, 2, nullptr, manyTerms},
  };
  for (const auto& c : cases) {
    config.maxfinds = c.maxfinds;
    config.minwild = c.minwild;
    config.minsubs = c.minsubs;
    FindArea find;
    if (c.patterns) find.areapatterns = c.patterns;
    std::vector<std::string> alone;
    for (const std::string& request : c.requests) {
      RecordingReporter one;
      alone.push_back(Describe(SearchFiles(posix, request, find, config, fileAreas, one)) + "\n" + one.console);
      for (const std::string& line : one.log) alone.back() += "\n" + line;
    }
    FileSizeCache sizes(posix);
    RequestSearches together(find, config, fileAreas, sizes);
    std::vector<size_t> numbers;
    for (const std::string& request : c.requests) numbers.push_back(together.Add(request));
    together.Run();
    for (size_t i = 0; i < c.requests.size(); ++i) {
      RecordingReporter one;
      std::string got = Describe(together.Take(numbers[i], one)) + "\n" + one.console;
      for (const std::string& line : one.log) got += "\n" + line;
      EXPECT_EQ(got, alone[i]) << c.requests[i] << " (maxfinds " << c.maxfinds << ")";
    }
  }
}

TEST_F(TermTest, AResultIsTakenOnce) {
  FileSizeCache sizes(posix);
  const FindArea find;
  RequestSearches searches(find, config, fileAreas, sizes);
  const size_t modem = searches.Add("modem");
  searches.Run();
  RecordingReporter first, second;
  EXPECT_EQ(searches.Take(modem, first).count, 2);
  EXPECT_FALSE(searches.Take(modem, second).searched);
  EXPECT_EQ(second.console, "");
  EXPECT_TRUE(second.log.empty());
}

// Search words with accented letters: opt-in with UTF-8 lists and with
// `searchaccents` for CP437 lists; the request read in its CHRS charset.
TEST(AccentedWords, FindTheirFilesInUtf8AndCp437Lists) {
  PosixFileSystem posix;
  TempDir dir;
  const std::string text =
      "BUERO.ZIP \xC3\x84rger im B\xC3\xBCro\r\n"  // Ärger im Büro
      "CAFE.ZIP Caf\xC3\xA9 au lait\r\n"           // Café
      "KAFFE.ZIP Kaffe p\xC3\xA5 S\xC3\xB8ndag\r\n"  // på Søndag
      "PLAIN.ZIP Buero and aerger\r\n"
      "MUSICA.ZIP M\xC3\x9ASICA latina\r\n"        // MÚSICA: CP437 has ú only
      "SALSA.ZIP M\xC3\xBAsica de salsa\r\n"       // Música
      "SONDAG.ZIP S\xC3\x98NDAG\r\n"               // SØNDAG: CP437 has neither ø nor Ø
      "THORN.ZIP S\xC3\x9Endag\r\n"                // SÞndag, another letter CP437 lacks
      "EURO.ZIP S\xE2\x82\xACndag\r\n"            // S€ndag, no letter
      "pr\xC3\xA9s.zip Vital\r\n";                  // a name with é
  const char* const files[] = {"BUERO.ZIP", "CAFE.ZIP", "KAFFE.ZIP", "PLAIN.ZIP", "MUSICA.ZIP",
                               "SALSA.ZIP", "SONDAG.ZIP", "THORN.ZIP", "EURO.ZIP", "PR\x82S.ZIP"};
  struct List {
    const char* name;
    std::string content;
  } lists[] = {{"UTF8", text}, {"CP437", Utf8TextToCp437(text)}};
  for (const List& l : lists) {
    dir.Write(std::string(l.name) + "/FILES.BBS", l.content);
    for (const char* f : files) {
      dir.Write(std::string(l.name) + "/" + f, "data");
    }
  }
  auto area = [&](const char* name) {
    FileArea a;
    a.name = name;
    a.downloadpath = dir / (std::string(name) + "/");
    a.filelistpath = a.downloadpath + "FILES.BBS";
    return FileAreas{a};
  };
  enum Setup { kUtf8List, kCp437ListOptIn, kCp437ListPlain };
  struct Case {
    const char* request;
    const char* chrs;
    std::vector<Setup> setups;
    const char* found;  // names, or "-" for a request that gives no term
  } cases[] = {
      {"b\x81ro", "", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},            // CP437 ü
      {"\x8ERGER", "", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},           // CP437 Ä
      {"b\x9Aro", "IBMPC", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},      // CP437 Ü
      {"\xC3\xA4rger", "UTF-8", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},  // UTF-8 ä
      {"B\xDCRO", "LATIN-1", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},    // Latin-1 Ü
      {"b\x81ro", "UTF-8", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP"},      // not UTF-8: CP437
      {"caf\xC3\xA9", "UTF-8", {kUtf8List, kCp437ListOptIn}, "CAFE.ZIP"},
      {"CAF\x90", "", {kUtf8List, kCp437ListOptIn}, "CAFE.ZIP"},             // CP437 É
      // ø, which CP437 lacks: in a UTF-8 list it finds ø and Ø, and not the
      // other characters that became '?'; a CP437 list cannot hold it.
      {"s\xC3\xB8ndag", "UTF-8", {kUtf8List}, "KAFFE.ZIP,SONDAG.ZIP"},
      {"s\xC3\xB8ndag", "UTF-8", {kCp437ListOptIn}, ""},
      {"S\xD8NDAG", "LATIN-1", {kUtf8List}, "KAFFE.ZIP,SONDAG.ZIP"},
      {"S\xD8NDAG", "LATIN-1", {kCp437ListOptIn}, ""},
      {"s\xC3\xBEndag", "UTF-8", {kUtf8List}, "THORN.ZIP"},
      {"s\xE2\x82\xACndag", "UTF-8", {kUtf8List}, "EURO.ZIP"},  // € stays '?'
      // ú and Ú, of which CP437 has only ú.
      {"m\xC3\xBAsica", "UTF-8", {kUtf8List}, "MUSICA.ZIP,SALSA.ZIP"},
      {"m\xC3\xBAsica", "UTF-8", {kCp437ListOptIn}, "SALSA.ZIP"},
      {"M\xDASICA", "LATIN-1", {kUtf8List}, "MUSICA.ZIP,SALSA.ZIP"},
      {"M\xDASICA", "LATIN-1", {kCp437ListOptIn}, "SALSA.ZIP"},
      {"m\xA3sica", "", {kUtf8List}, "MUSICA.ZIP,SALSA.ZIP"},  // CP437 ú
      // A wildcard term's letters against the name, in either case.
      {"pr\xC3\xA9*", "UTF-8", {kUtf8List, kCp437ListOptIn}, "PR\x82S.ZIP"},
      {"PR\xC9*", "LATIN-1", {kUtf8List, kCp437ListOptIn}, "PR\x82S.ZIP"},
      {"p\xC3\xA5 buero", "UTF-8", {kUtf8List, kCp437ListOptIn}, "BUERO.ZIP,KAFFE.ZIP,PLAIN.ZIP"},
      {"caf\xC3\xA9*", "UTF-8", {kUtf8List, kCp437ListOptIn}, ""},  // no name begins with CAFÉ
      {"b\x81ro", "", {kCp437ListPlain}, "-"},             // the byte ends the request
      {"\xC3\xA4rger", "UTF-8", {kCp437ListPlain}, "-"},
      {"buero \x81", "", {kCp437ListPlain}, "BUERO.ZIP,PLAIN.ZIP"},
  };
  for (const Case& c : cases) {
    for (Setup setup : c.setups) {
      SCOPED_TRACE(std::string(c.request) + " setup " + std::to_string(setup));
      Config config;
      config.filesbbscharset = setup == kUtf8List ? Charset::kUtf8 : Charset::kCp437;
      config.searchaccents = setup == kCp437ListOptIn;
      const FileAreas areas = area(setup == kUtf8List ? "UTF8" : "CP437");
      FileSizeCache sizes(posix);
      FindArea find;
      RequestSearches searches(find, config, areas, sizes);
      const size_t n = searches.Add(c.request, c.chrs);
      searches.Run();
      RecordingReporter reporter;
      SearchResult r = searches.Take(n, reporter);
      std::string found = r.searched ? "" : "-";
      for (const ResultArea& a : r.areas) {
        for (const ResultFile& f : a.files) found += (found.empty() ? "" : ",") + f.name;
      }
      EXPECT_EQ(found, c.found);
    }
  }
}

}  // namespace
}  // namespace kelto::test
