// Broken set-ups that sysops make, each checked with `kelto --check` and
// then run for real: the check names each problem with its line or path,
// and the two verdicts agree (a problem of the check fails the run, with
// status 1; a set-up the check passes runs with status 0). No request is
// consumed without a reply by a configuration fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "common/file.h"
#include "config/keywords.h"
#include "keltool/areadat.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

// The "■ Problem : " lines of a check's output, as UTF-8 texts, with the
// BBS's directory shown as <dir>.
std::vector<std::string> Problems(std::string out, const std::string& dir) {
  for (size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "<dir>");
  std::vector<std::string> lines;
  const std::string problem = Cp437("■ Problem : ");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (line.starts_with(problem)) lines.push_back(line.substr(problem.size()));
    start = end + 1;
  }
  return lines;
}

bool Has(const std::string& out, const std::string& utf8) { return out.find(Cp437(utf8)) != std::string::npos; }

// The request the BBS holds, marked answered or not.
bool RequestMarked(const BbsBuilder& bbs, AreaFormat format) {
  std::optional<std::vector<StoredMessage>> m = bbs.Messages("msg/find", {format, true});
  return m && !m->empty() && ((*m)[0].header.attr & kAttrReceived) != 0;
}

// Kelto.Ctl of the healthy set-up: one find area, one new-files area.
constexpr const char* kFindBlock = "findarea Files\n basename msg/find\n address 2:280/100\nend\n";
constexpr const char* kNewBlock = "newfilesarea\n basename msg/new\n address 2:280/100\nend\n";

struct Case {
  const char* what = "";
  std::string control = "";              // Kelto.Ctl
  std::vector<std::string> problems = {};  // the check's, in order
  int status = 0;                        // of the check and of the run alike
  std::vector<std::string> args = {};  // the run's mode
  int level = 0;                    // of the file area
  std::function<void(BbsBuilder&)> prepare = nullptr;
  std::function<void(FaultyFileSystem&)> faults = nullptr;  // for the check and the run
  std::string runLine = "";         // a console line of the run (UTF-8)
  bool answers = false;             // the run answers the request in spite of the fault
  bool cdArea = false;              // a second file area, on drive D:
  AreaFormat findFormat = AreaFormat::kMsg;  // of the find area msg/find
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  BbsBuilder bbs;
  bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", static_cast<int16_t>(c.level)},
                      {{"UTIL.ZIP", 1234, time(nullptr) - 86400, "Disk tools"}}});
  ASSERT_TRUE(bbs.Build());
  if (c.cdArea) {  // an area whose files are on the CD: its directory and its list
    ASSERT_TRUE(keltool::WriteAreaDat(bbs.dir / "AREA.DAT",
                                      {{"UTIL", "files/util/", "", "Utilities", 0}, {"CD", "D:\\CD\\", "", "CD-ROM", 0}},
                                      1120));
  }
  bbs.WriteControl(c.control);
  ASSERT_NE(bbs.Post("msg/find", {c.findFormat, true}, RequestHeader("Joe", "util"), "", "Please\r"), 0u);
  if (c.prepare) c.prepare(bbs);
  auto faults = [&](FaultyFileSystem& fs) {
    if (c.faults) c.faults(fs);
  };
  TempDir out;
  const int checked = RunKeltoChild(bbs.dir.path(), {"--check"}, faults, out / "check").first;
  const std::string check = out.Read("check");
  EXPECT_EQ(Problems(check, bbs.dir.path()), c.problems) << check;
  EXPECT_EQ(checked, c.status) << check;
  const int ran = RunKeltoChild(bbs.dir.path(), c.args, faults, out / "run").first;
  const std::string run = out.Read("run");
  EXPECT_EQ(ran, checked) << run;
  if (!c.runLine.empty()) {
    EXPECT_TRUE(Has(run, c.runLine)) << run;
  }
  // A configuration fault consumes no request: it is answered, or it stays.
  if (c.args.empty() && ran != 0 && !c.answers) {
    EXPECT_FALSE(RequestMarked(bbs, c.findFormat)) << run;
  }
}

TEST(SetUps, CheckAndRunAgree) {
  const std::string healthy = std::string("maxrequestage 30\n") + kFindBlock + kNewBlock;
  const Case cases[] = {
      {"a healthy set-up", healthy, {}, 0},
      {"a healthy set-up, announcing", healthy, {}, 0, {"/NFA"}},
      {"every file area above maxseclevel",
       healthy,
       {"findarea Files searches no file area: every file area's level is above maxseclevel 0",
        "newfilesarea searches no file area: every file area's level is above maxseclevel 0"},
       1,
       {},
       10,
       nullptr,
       nullptr,
       "■ Error : Find area msg/find searches no file area: every file area's level is above maxseclevel 0; its "
       "requests are left unanswered"},
      {"maxseclevel lets them in", "maxseclevel 10\n" + healthy, {}, 0, {}, 10},
      {"a group that selects nothing, announcing",
       "maxrequestage 30\ngroup cd CD*\n" + std::string(kFindBlock) +
           "newfilesarea\n basename msg/new\n address 2:280/100\n group cd\nend\n",
       {"newfilesarea searches no file area: group cd selects none of the 1 file area"},
       1,
       {"/NFA"},
       0,
       nullptr,
       nullptr,
       "■ Error : New-files area msg/new searches no file area: group cd selects none of the 1 file area; nothing "
       "announced"},
      {"a group that selects nothing",
       "maxrequestage 30\ngroup cd CD*\nfindarea Files\n basename msg/find\n group cd\n address 2:280/100\nend\n",
       {"findarea Files searches no file area: group cd selects none of the 1 file area"},
       1},
      {"a block without end takes in the next block",
       "maxrequestage 30\n"
       "findarea Files\n basename msg/find\n address 2:280/100\n"  // 2-4
       "newfilesarea\n basename msg/new\n address 2:280/100\nend\n",  // 5-8
       {"Kelto.Ctl line 2: findarea block has no end line: it takes in the newfilesarea block of line 5 up to "
        "the end line 8"},
       1,
       {},
       0,
       nullptr,
       nullptr,
       "■ Warning : Kelto.Ctl line 2: findarea block has no end line: it takes in the newfilesarea block of line "
       "5 up to the end line 8"},
      {"replyatype above replyarea",
       "maxrequestage 30\n"
       "findarea Files\n basename msg/find\n replyatype squish\n replyarea msg/reply\n address 2:280/100\nend\n",
       {"Kelto.Ctl line 4: replyatype above replyarea has no effect; put it below replyarea"},
       1,
       {},
       0,
       [](BbsBuilder& bbs) { bbs.dir.Mkdir("msg/reply"); },
       nullptr,
       "",
       true},
  };
  for (const Case& c : cases) RunCase(c);
}

// What a run writes, refused to the user it runs as (through the seam: the
// tests run as root), and the files a run cannot use.
TEST(SetUps, WhatARunWritesAndReadsIsChecked) {
  const std::string healthy = std::string("maxrequestage 30\n") + kFindBlock + kNewBlock;
  auto refuse = [](std::vector<std::pair<FileOp, std::string>> calls) {
    return [calls](FaultyFileSystem& fs) {
      for (const auto& [op, part] : calls) fs.FailPath(op, part, EACCES);
    };
  };
  auto offline = [](BbsBuilder& bbs) { std::filesystem::remove_all(bbs.dir / "files/util"); };
  const std::string absentDrive = "drive D: /nonexistent/cdrom\n";
  const std::string absentWarning = "■ Warning : drive D: is mapped to /nonexistent/cdrom, which is not there";
  const std::vector<std::string> nfa = {"/NFA"}, all = {"/ALL"};
  const Case cases[] = {
      {.what = "a *.MSG find area that cannot be written",
       .control = healthy,
       .problems = {"findarea Files: msg/find cannot be written: Permission denied"},
       .status = 1,
       .faults = refuse({{FileOp::kAccess, "msg/find"}, {FileOp::kOpen, "msg/find/"}})},
      {.what = "a new-files area that cannot be created",
       .control = std::string("maxrequestage 30\n") + kFindBlock +
                  "newfilesarea\n basename news/new\n address 2:280/100\nend\n",
       .problems = {"newfilesarea: news/new cannot be created: <dir>/news cannot be written (Permission denied)"},
       .status = 1,
       .args = nfa,
       .prepare = [](BbsBuilder& bbs) { bbs.dir.Mkdir("news"); },
       .faults = refuse({{FileOp::kAccess, "/news"}, {FileOp::kMakeDirectory, "news/"}, {FileOp::kOpen, "news/"}})},
      {.what = "a log that cannot be written",
       .control = healthy,
       .problems = {"KELTO.LOG cannot be written: Permission denied"},
       .status = 1,
       .prepare = [](BbsBuilder& bbs) { bbs.dir.Write("KELTO.LOG", ""); },
       .faults = refuse({{FileOp::kAccess, "KELTO.LOG"}, {FileOp::kOpen, "KELTO.LOG"}}),
       .answers = true},  // a run without its log goes on
      {.what = "a run directory that cannot be written",
       .control = healthy,
       .problems = {"the run directory <dir> cannot be written: Permission denied (a run takes its lock KELTO.LCK "
                    "there)"},
       .status = 1,
       .faults = refuse({{FileOp::kAccess, "./"}, {FileOp::kOpen, "KELTO.LCK"}})},
      {.what = "a busy file in a missing directory",
       .control = "busyfile /nonexistent/crashmail/crashmail.prefs.busy\n" + healthy,
       .problems = {"busyfile /nonexistent/crashmail/crashmail.prefs.busy: its directory /nonexistent/crashmail is "
                    "not there"},
       .status = 1},
      {.what = "a busy file that names a directory",
       .control = "busyfile busy\n" + healthy,
       .problems = {"busyfile busy is a directory"},
       .status = 1,
       .prepare = [](BbsBuilder& bbs) { bbs.dir.Mkdir("busy"); }},
      {.what = "an HTML page that names a directory",
       .control = "htmllisting www\n" + healthy,
       .problems = {"htmllisting www is a directory"},
       .status = 1,
       .args = all,
       .prepare = [](BbsBuilder& bbs) { bbs.dir.Mkdir("www"); }},
      {.what = "a FILES.DAT that is a FIFO",
       .control = healthy,
       .problems = {"file area UTIL: <dir>/files/util/FILES.DAT is not a regular file"},
       .status = 1,
       .args = nfa,
       .prepare =
           [](BbsBuilder& bbs) {
             std::filesystem::remove(bbs.dir / "files/util/FILES.DAT");
             ASSERT_EQ(mkfifo((bbs.dir / "files/util/FILES.DAT").c_str(), 0600), 0);
           }},
      {.what = "a FILES.DAT that cannot be read",
       .control = healthy,
       .problems = {"file area UTIL: <dir>/files/util/FILES.DAT cannot be opened (Permission denied)"},
       .status = 1,
       .args = nfa,
       .faults = refuse({{FileOp::kOpen, "FILES.DAT"}})},
      {.what = "a KELTO.NFA that is a link loop",
       .control = healthy,
       .problems = {"KELTO.NFA cannot be read: Too many levels of symbolic links"},
       .status = 1,
       .args = nfa,
       .prepare = [](BbsBuilder& bbs) { ASSERT_EQ(symlink("KELTO.NFA", (bbs.dir / "KELTO.NFA").c_str()), 0); }},
      {.what = "an export list in a missing directory",
       .control = "echotosslog /nonexistent/fido/echotoss.log\n" + healthy,
       .problems = {"echotosslog /nonexistent/fido/echotoss.log: its directory /nonexistent/fido is not there"},
       .status = 1,
       .answers = true},  // the reply is written; the export list then fails
      {.what = "an offline CD", .control = healthy, .status = 0, .prepare = offline, .answers = true},
      {.what = "an offline CD, listed", .control = healthy, .status = 0, .args = all, .prepare = offline},
      {.what = "a drive line whose directory is not there",
       .control = absentDrive + healthy,
       .status = 0,
       .args = all,
       .runLine = absentWarning,
       .cdArea = true},
      {.what = "a drive line whose directory is not there, answering",
       .control = absentDrive + healthy,
       .status = 0,
       .runLine = absentWarning,
       .answers = true,
       .cdArea = true},
      {.what = "a drive line whose directory is not there, announcing",
       .control = absentDrive + healthy,
       .status = 0,
       .args = nfa,
       .runLine = absentWarning,
       .cdArea = true},
      {.what = "a find area on a drive whose directory is not there",
       .control = absentDrive + "maxrequestage 30\nfindarea Files\n basename D:\\MSG\\FIND\n address 2:280/100\nend\n",
       .problems = {"findarea Files: D:\\MSG\\FIND is on drive D:, which is mapped to /nonexistent/cdrom, which is "
                    "not there"},
       .status = 1},
  };
  for (const Case& c : cases) RunCase(c);
}

// A Squish find area whose pair the user cannot write.
TEST(SetUps, ASquishAreaThatCannotBeWritten) {
  Case c{"a Squish find area that cannot be written",
         "maxrequestage 30\nfindarea Files\n basename msg/find\n msgtype squish\n address 2:280/100\nend\n",
         {"findarea Files: msg/find.sqd cannot be written: Permission denied",
          "findarea Files: msg/find.sqi cannot be written: Permission denied"},
         1};
  c.findFormat = AreaFormat::kSquish;
  c.faults = [](FaultyFileSystem& fs) {
    fs.FailPath(FileOp::kAccess, "msg/find.sq", EACCES);
    fs.FailPath(FileOp::kOpen, "msg/find.sq", EACCES);
  };
  RunCase(c);
}

// Every number keyword and its range, as kelto.ctl(5) gives them.
struct Range {
  KeywordContext context;
  const char* keyword;
  const char* range;
  int outside;  // a value outside the range
};
constexpr Range kRanges[] = {
    {KeywordContext::kTopLevel, "maxseclevel", "-32768 to 32767", 0},
    {KeywordContext::kTopLevel, "maxfinds", "1 to 32767", 0},
    {KeywordContext::kTopLevel, "minwild", "1 to 32767", 0},
    {KeywordContext::kTopLevel, "minsubs", "1 to 32767", -1},
    {KeywordContext::kTopLevel, "maxrequestage", "0 to 32767", -1},
    {KeywordContext::kTopLevel, "defaultage", "0 to 32767", -1},
    {KeywordContext::kTopLevel, "newfilelistage", "0 to 32767", -30},
    {KeywordContext::kFindArea, "minsubs", "1 to 32767", 0},
    {KeywordContext::kFindArea, "minwild", "1 to 32767", -1},
    {KeywordContext::kFindArea, "maxfinds", "1 to 32767", -1},
    {KeywordContext::kFindArea, "maxrequestage", "0 to 32767", -1},
    {KeywordContext::kNewFilesArea, "minfiles", "0 to 32767", -1},
};

// A value outside its keyword's range is refused by the check and the run
// alike; the run goes on with the default and ends with status 1.
TEST(SetUps, NumbersOutsideTheirRangeAreRefused) {
  for (const Range& r : kRanges) {
    if (std::string(r.range) == "-32768 to 32767") continue;  // no number of 16 bits is outside
    const std::string line = std::string(r.keyword) + " " + std::to_string(r.outside);
    std::string control = "maxrequestage 30\n";
    int at = 1;
    if (r.context == KeywordContext::kTopLevel) {
      control = line + "\n" + control + kFindBlock + kNewBlock;
    } else if (r.context == KeywordContext::kFindArea) {
      control += "findarea Files\n basename msg/find\n " + line + "\n address 2:280/100\nend\n" + kNewBlock;
      at = 4;
    } else {
      control += std::string(kFindBlock) + "newfilesarea\n basename msg/new\n " + line + "\n address 2:280/100\nend\n";
      at = 8;
    }
    const std::string problem =
        "Kelto.Ctl line " + std::to_string(at) + ": " + line + " is outside " + r.range + "; ignored";
    Case c{line.c_str(), control, {problem}, 1};
    c.args = r.context == KeywordContext::kNewFilesArea ? std::vector<std::string>{"/NFA"} : std::vector<std::string>{};
    c.runLine = "■ Warning : " + problem;
    c.answers = true;  // with the default in its place
    RunCase(c);
  }
}

// The table above knows every number keyword of the reader.
TEST(SetUps, EveryNumberKeywordHasItsRange) {
  for (const ControlFileKeyword& k : ControlFileKeywords()) {
    if (k.form != ValueForm::kNumber) continue;
    const Range* found = nullptr;
    for (const Range& r : kRanges) {
      if (r.context == k.context && r.keyword == k.name) found = &r;
    }
    ASSERT_NE(found, nullptr) << k.name;
    EXPECT_EQ(std::to_string(k.min) + " to " + std::to_string(k.max), found->range) << k.name;
  }
}

}  // namespace
}  // namespace kelto::test
