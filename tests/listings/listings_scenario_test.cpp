// The /ALL mode of the real kelto binary over a small BBS built in a
// temporary directory: console, exit status, KELTO.LOG and both listings
// byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

namespace fs = std::filesystem;

constexpr time_t kDay = 86400;

// A fixture listing (UTF-8, LF) as kelto writes it (CP437, CR LF).
std::string Fixture(const std::string& name) {
  // Binary mode hands the text over unchanged. A fixture that cannot be opened gives an empty
  // string, so a wrong name shows up as a failed comparison and not as an error here.
  std::ifstream f(std::string(KELTO_SOURCE_DIR) + "/tests/listings/fixtures/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return WithCrLf(Cp437(ss.str()));
}

// Builds the file base in bbs: download directories with their files,
// FILES.BBS with the descriptions from column 15, the compiled pairs and
// AREA.DAT.
void BuildFileBase(BbsBuilder& bbs, std::vector<BbsArea> areas) {
  // The areas come in by value, so each can be adjusted and then moved into the builder.
  for (BbsArea& a : areas) {
    // The column counts from zero: 14 here is column 15 of FILES.BBS.
    a.column = 14;
    bbs.AddArea(std::move(a));
  }
  ASSERT_TRUE(bbs.Build());
}

// The sample file base: files dated days away from now, far from the age
// limit (the exact boundary is a unit test of the new-file rule).
std::vector<BbsArea> SampleAreas() {
  const time_t now = time(nullptr);
  const std::string longDescription =
      "A description long enough to be wrapped in the listing: its words continue well past column "
      "fifty-seven, twice over.";
  // UTIL has four files on line, 23456 + 987 + 5000 + 100 = 29543 bytes, and BIG adds 1234567,
  // which gives the 1264110 bytes in 5 files expected on the console. Files of size -1 are offline
  // and add nothing. The 777 bytes of HIDDEN.ZIP stay out too, because the compiled list of NODMP
  // cannot be opened. A change to any size or date here also changes the fixtures and the expected
  // progress lines.
  return {
      {{"UTIL", "files/util/", "", "Utilities and tools", 0},
       {{"ARJ.EXE", 23456, now - 5 * kDay, "ARJ archiver 2.41a"},
        {"LONGDESC.ZIP", 987, now - 10 * kDay, longDescription},
        {"OLDFILE.ZIP", 5000, 792850000, "Old but gold"},  // February 1995
        {"FUTURE.ZIP", 100, now + 400 * kDay, "From the future"},
        {"GONE.ZIP", -1, 0, "Not on line any more"}}},
      {{"OFFLINE", "files/offline/", "", "Files that are gone", 0},
       {{"LOST1.ZIP", -1, 0, "First lost file"}, {"LOST2.ZIP", -1, 0, "Second lost file"}}},
      {{"EMPTY", "files/empty/", "", "Nothing here yet", 0}, {}},
      {{"NODMP", "files/nodmp/", "", "Broken compiled list", 0},
       {{"HIDDEN.ZIP", 777, now - kDay, "Never listed"}},
       0,
       std::nullopt,
       true},
      {{"BIG", "files/big/", "", "Large files", 0},
       {{"BIGFILE.ZIP", 1234567, now - 2 * kDay, "One million two hundred and thirty-four thousand bytes"}}},
  };
}

// The leading comment line has to be skipped by the parser. The extra text must be whole lines
// ending in LF, as the conversion to CR LF covers everything together.
std::string ControlFile(const std::string& extra) {
  return WithCrLf("; Kelto.Ctl of the listing tests\nfilelistheader listhead.txt\nnewfilelistage 30\n" + extra);
}

// The percent signs must reach the listings unchanged, which they would not if the header were
// ever used as a format string. The text has its CR LF already, so it must not pass through
// WithCrLf as well.
void WriteHeader(const TempDir& dir) {
  std::string header = Cp437(
      "Welcome to The Keltora BBS, 2:280/4242\r\n"
      "100% of our files are checked. Not a format: %s %d %%\r\n"
      "═══ ≡ ═══\r\n");
  dir.Write("listhead.txt", header);
}

// Progress lines end in CR without LF, so the last one is still on the screen when the totals are
// due. The 64 blanks cover it (the longest in these tests is 49 characters), and the second CR
// puts the totals at the start of the line.
const std::string kWipe = "\r" + std::string(64, ' ') + "\r";

// Looks for a single line with this mark and text and ignores all others; use CountErrorLines to
// show that there are no more errors than expected.
bool HasLogLine(const std::string& log, char mark, std::string_view text) {
  for (const auto& line : LogLines(log)) {
    if (IsLogLine(line, mark, text)) return true;
  }
  return false;
}

// Empty lines are tested first, so that line[0] is read only where there is a character. The
// comparison adds 1 for each line marked as an error.
int CountErrorLines(const std::string& log) {
  int n = 0;
  for (const auto& line : LogLines(log)) n += !line.empty() && line[0] == '!';
  return n;
}

// Both cases use the same file base and differ in one control line. FUTURE.ZIP, dated 400 days
// ahead, is what dontallowfuture can take out of NEWFILES.LST, while ALLFILES.LST must be the same
// in both.
TEST(ListingsScenario, ListsEveryAreaAndTheNewFiles) {
  struct Case {
    const char* what;
    std::string extra;  // further control file lines
    const char* newfiles;
  } cases[] = {
      {"future files allowed", "", "newfiles.txt"},
      {"dontallowfuture", "dontallowfuture\n", "newfiles_nofuture.txt"},
  };
  for (const auto& c : cases) {
    BbsBuilder bbs(kCetTz);
    const TempDir& dir = bbs.dir;
    BuildFileBase(bbs, SampleAreas());
    WriteHeader(dir);
    dir.Write("Kelto.Ctl", ControlFile(c.extra));
    RunResult r = bbs.Run({"/ALL"});
    EXPECT_EQ(r.status, 0) << c.what;
    // Each progress line shows the totals from before its area: UTIL starts at 0, and OFFLINE
    // already shows the 4 files and 29543 bytes of UTIL. The figures then stand still, because
    // OFFLINE, EMPTY and NODMP add nothing, and BIG shows only in the final totals. The compiled
    // list that cannot be opened is reported on the console, but it neither changes the exit
    // status nor counts as an error in the log.
    std::string expected =
        bbs.Preamble(RunMode::kListings) + Cp437("■ Processing area UTIL     Files: 0 Bytes: 0 ") + "\r" +
        Cp437("■ Processing area OFFLINE  Files: 4 Bytes: 29543 ") + "\r" +
        Cp437("■ Processing area EMPTY    Files: 4 Bytes: 29543 ") + "\r" +
        Cp437("■ Processing area NODMP    Files: 4 Bytes: 29543 ") + "\rCan't open files/nodmp/FILES.DMP\n" +
        Cp437("■ Processing area BIG      Files: 4 Bytes: 29543 ") + "\r" + kWipe +
        Cp437("■ Processed 1264110 bytes in 5 files\n■ Done. CU!\n");
    EXPECT_EQ(StripBanner(r.out), expected) << c.what;
    EXPECT_EQ(dir.Read("ALLFILES.LST"), Fixture("allfiles.txt")) << c.what;
    EXPECT_EQ(dir.Read("NEWFILES.LST"), Fixture(c.newfiles)) << c.what;
    std::string log = dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasLogLine(log, '*', "Running Filelist generator mode")) << c.what;
    EXPECT_EQ(CountErrorLines(log), 0) << c.what;
    // A new listing gets the usual mode under the umask.
    struct stat st;
    ASSERT_EQ(stat((dir / "ALLFILES.LST").c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // umask of 022, for example, the listing must have mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << c.what;
  }
}

// With no file area to list, the run still publishes both listings. A missing header makes the
// status 1 but does not stop them from being written.
TEST(ListingsScenario, WithoutAreasListsBannerHeaderAndZeroTotals) {
  struct Case {
    const char* what;
    bool header;
    std::string allfiles;
    std::string newfiles;
  } cases[] = {
      {"with header", true, Fixture("allfiles_noareas.txt"), Fixture("newfiles_noareas.txt")},
      // Without a header only the banners and the total box are left: cut
      // the header's three lines out of the fixtures.
      {"header missing", false, "", ""},
  };
  std::string header = Fixture("header.txt");
  // The reference is not const because the second case gets its expected texts inside the loop.
  for (auto& c : cases) {
    if (!c.header) {
      std::string all = Fixture("allfiles_noareas.txt");
      std::string nw = Fixture("newfiles_noareas.txt");
      // The header must occur in the fixture byte for byte: if find returned npos, erase would
      // throw std::out_of_range.
      c.allfiles = all.erase(all.find(header), header.size());
      c.newfiles = nw.erase(nw.find(header), header.size());
    }
    BbsBuilder bbs(kCetTz);
    const TempDir& dir = bbs.dir;
    // The only area record has no file section: no file area at all.
    BuildFileBase(bbs, {{{"MSGONLY", "", "", "Messages only", 0}, {}}});
    // The control file names listhead.txt in both cases; leaving the file out is what causes the
    // failure.
    if (c.header) WriteHeader(dir);
    dir.Write("Kelto.Ctl", ControlFile(""));
    RunResult r = bbs.Run({"/ALL"});
    EXPECT_EQ(r.status, c.header ? 0 : 1) << c.what;  // a header that cannot be read is a failure
    std::string headerError = c.header ? "" : Cp437("■ Can't open filelist header file listhead.txt\n");
    // The header error comes before the wipe, and the wipe is sent even though no area has shown a
    // progress line.
    EXPECT_EQ(StripBanner(r.out),
              bbs.Preamble(RunMode::kListings) + headerError + kWipe +
                  Cp437("■ Processed 0 bytes in 0 files\n■ Done. CU!\n"))
        << c.what;
    EXPECT_EQ(dir.Read("ALLFILES.LST"), c.allfiles) << c.what;
    EXPECT_EQ(dir.Read("NEWFILES.LST"), c.newfiles) << c.what;
    std::string log = dir.Read("KELTO.LOG");
    EXPECT_EQ(HasLogLine(log, '!', "Can't open filelist header file listhead.txt"), !c.header) << c.what;
    // A missing header leaves a single error line, unlike a listing that cannot be created, which
    // is followed by a second line with the reason.
    EXPECT_EQ(CountErrorLines(log), c.header ? 0 : 1) << c.what;
  }
}

// One blocked listing is enough to keep both old ones. The expected console has no progress line
// and no totals, so the run must give up before the first area.
TEST(ListingsScenario, ListingsThatCannotBeCreatedKeepTheOldOnes) {
  struct Case {
    const char* what;
    // Called when both old listings are in place, so that it can change or replace them.
    std::function<void(const TempDir&)> spoil;
    const char* console;
    const char* log;
  } cases[] = {
      {"read-only ALLFILES.LST",
       [](const TempDir& d) { chmod((d / "ALLFILES.LST").c_str(), 0444); },
       "■ Can't open allfiles listing for write\n■ ALLFILES.LST is read-only\n",
       "Can't open allfiles listing for write"},
      {"read-only NEWFILES.LST",
       [](const TempDir& d) { chmod((d / "NEWFILES.LST").c_str(), 0444); },
       "■ Can't open newfiles listing for write\n■ NEWFILES.LST is read-only\n",
       "Can't open newfiles listing for write"},
      {"NEWFILES.LST is a directory",
       [](const TempDir& d) {
         // The old listing has to go first, as a directory cannot be made under a name already in
         // use.
         fs::remove(d / "NEWFILES.LST");
         d.Mkdir("NEWFILES.LST");
       },
       "■ Can't open newfiles listing for write\n■ NEWFILES.LST is not a regular file\n",
       "Can't open newfiles listing for write"},
  };
  for (const auto& c : cases) {
    BbsBuilder bbs(kCetTz);
    const TempDir& dir = bbs.dir;
    BuildFileBase(bbs, SampleAreas());
    WriteHeader(dir);
    dir.Write("Kelto.Ctl", ControlFile(""));
    dir.Write("ALLFILES.LST", "old all\r\n");
    dir.Write("NEWFILES.LST", "old new\r\n");
    c.spoil(dir);
    // Taken after the spoiling and before the run. Only the log and the lock may be added, so a
    // forgotten temporary makes the sets differ.
    std::set<std::string> before = test::DirectoryEntries(dir.path());
    before.insert("KELTO.LOG");
    before.insert("KELTO.LCK");  // the run lock stays
    RunResult r = bbs.Run({"/ALL"});
    EXPECT_EQ(r.status, 1) << c.what;  // the listings could not be written
    EXPECT_EQ(StripBanner(r.out), bbs.Preamble(RunMode::kListings) + Cp437(c.console) + Cp437("■ Done. CU!\n"))
        << c.what;
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old all\r\n") << c.what;
    // In the directory case there is no old text to compare; the set of names still shows that the
    // entry is there.
    if (fs::is_regular_file(dir / "NEWFILES.LST")) {
      EXPECT_EQ(dir.Read("NEWFILES.LST"), "old new\r\n") << c.what;
    }
    EXPECT_EQ(test::DirectoryEntries(dir.path()), before) << c.what << ": no temporary file left";
    std::string log = dir.Read("KELTO.LOG");
    EXPECT_TRUE(HasLogLine(log, '!', c.log)) << c.what;
    EXPECT_EQ(CountErrorLines(log), 2) << c.what;  // the line and the one that says why
  }
}

TEST(ListingsScenario, AnUnwritableDirectoryKeepsTheOldListings) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  BbsBuilder bbs(kCetTz);
  const TempDir& dir = bbs.dir;
  BuildFileBase(bbs, SampleAreas());
  // No header file is written in this test, yet no message about it is expected: the run ends at
  // the first listing, before it needs the header.
  dir.Write("Kelto.Ctl", ControlFile(""));
  dir.Write("ALLFILES.LST", "old all\r\n");
  dir.Write("NEWFILES.LST", "old new\r\n");
  // In a directory without write permission no log could be created, but one that exists can still
  // be written to.
  dir.Write("KELTO.LOG", "");
  // The listings themselves stay writable. What fails is making a new file beside them, which a
  // replacement needs.
  chmod(dir.path().c_str(), 0555);
  RunResult r = bbs.Run({"/ALL"});
  // Restored right after the run and before any check, so that the entries can be deleted again
  // whatever the checks find.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(StripBanner(r.out),
            bbs.Preamble(RunMode::kListings) + Cp437("■ Can't open allfiles listing for write\n"
                                                     "■ ALLFILES.LST cannot be replaced (Permission denied)\n"
                                                     "■ Done. CU!\n"));
  EXPECT_EQ(dir.Read("ALLFILES.LST"), "old all\r\n");
  EXPECT_EQ(dir.Read("NEWFILES.LST"), "old new\r\n");
  EXPECT_TRUE(HasLogLine(dir.Read("KELTO.LOG"), '!', "Can't open allfiles listing for write"));
}

// The two listings are published together or not at all: when only ALLFILES.LST fails, the
// NEWFILES.LST that did fit must not replace the old one either.
TEST(ListingsScenario, AListingThatCannotBeWrittenWholeReplacesNeither) {
  // A file size limit (bash counts it in KiB) stands in for a full disk:
  // ALLFILES.LST is 2567 bytes, NEWFILES.LST 1214.
  struct Case {
    // A limit of 2 allows 2048 bytes, too few for the 2567 of ALLFILES.LST but enough for the 1214
    // of NEWFILES.LST, so one failure is expected. A limit of 1 allows 1024 bytes, and both fail.
    // KELTO.LOG is under the same limit and has to stay below it for the log checks to hold.
    const char* limitKiB;
    const char* console;
    std::vector<std::string> log;
  } cases[] = {
      {"2", "■ Can't write allfiles listing\n■ ALLFILES.LST cannot be written (File too large)\n",
       {"Can't write allfiles listing", "ALLFILES.LST cannot be written (File too large)"}},
      {"1",
       "■ Can't write allfiles listing\n■ ALLFILES.LST cannot be written (File too large)\n"
       "■ Can't write newfiles listing\n■ NEWFILES.LST cannot be written (File too large)\n",
       {"Can't write allfiles listing", "ALLFILES.LST cannot be written (File too large)",
        "Can't write newfiles listing", "NEWFILES.LST cannot be written (File too large)"}},
  };
  for (const auto& c : cases) {
    BbsBuilder bbs(kCetTz);
    const TempDir& dir = bbs.dir;
    BuildFileBase(bbs, SampleAreas());
    WriteHeader(dir);
    dir.Write("Kelto.Ctl", ControlFile(""));
    dir.Write("ALLFILES.LST", "old all\r\n");
    dir.Write("NEWFILES.LST", "old new\r\n");
    std::set<std::string> before = test::DirectoryEntries(dir.path());
    before.insert("KELTO.LOG");
    before.insert("KELTO.LCK");  // the run lock stays
    // Without the trap, SIGXFSZ would end kelto at the limit; ignored, it leaves the write to fail
    // with "File too large". The exec makes kelto's exit status the one that is returned.
    std::string script = std::string("trap '' XFSZ; ulimit -f ") + c.limitKiB + "; exec '" KELTO_BINARY "' /ALL";
    RunResult r = test::Run(dir.path(), "/bin/bash", {"-c", script}, kCetTz);
    EXPECT_EQ(r.status, 1) << c.limitKiB;
    std::string out = StripBanner(r.out);
    // Only the end of the output is compared, since another test covers the progress lines. The
    // tail begins with the wipe, so the write errors must come after the last area, and no totals
    // may follow them.
    std::string tail = kWipe + Cp437(c.console) + Cp437("■ Done. CU!\n");
    // If the output were shorter than the tail, the unsigned subtraction below would wrap round
    // and substr would throw.
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.limitKiB;
    EXPECT_EQ(dir.Read("ALLFILES.LST"), "old all\r\n") << c.limitKiB;
    EXPECT_EQ(dir.Read("NEWFILES.LST"), "old new\r\n") << c.limitKiB;
    EXPECT_EQ(test::DirectoryEntries(dir.path()), before) << c.limitKiB << ": no temporary file left";
    std::string log = dir.Read("KELTO.LOG");
    for (const auto& line : c.log) EXPECT_TRUE(HasLogLine(log, '!', line)) << line;
    // Together with the loop above, this shows that the expected lines are the only errors in the
    // log.
    EXPECT_EQ(CountErrorLines(log), static_cast<int>(c.log.size())) << c.limitKiB;
  }
}

TEST(ListingsScenario, AReplacedListingKeepsItsMode) {
  BbsBuilder bbs(kCetTz);
  const TempDir& dir = bbs.dir;
  BuildFileBase(bbs, SampleAreas());
  WriteHeader(dir);
  dir.Write("Kelto.Ctl", ControlFile(""));
  dir.Write("ALLFILES.LST", "old all\r\n");
  // Mode 0604 is one that a new file would not get under a usual umask: 022 gives 0644 and 027
  // gives 0640. Finding it after the run shows that it was taken over from the old listing. The
  // owner keeps write permission, so the listing does not count as read-only.
  chmod((dir / "ALLFILES.LST").c_str(), 0604);
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 0);
  // The new text proves that the listing really was replaced; otherwise an untouched old file
  // would pass the mode check as well.
  EXPECT_EQ(dir.Read("ALLFILES.LST"), Fixture("allfiles.txt"));
  struct stat st;
  ASSERT_EQ(stat((dir / "ALLFILES.LST").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

}  // namespace
}  // namespace kelto::test
