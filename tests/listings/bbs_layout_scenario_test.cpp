// /ALL over compiled lists in the BBS's own layouts (64-byte packed records
// and the Linux port's 68-byte ones): unsigned sizes past 2 GiB, 64-bit
// totals, the offline and deleted flags, descriptions up to 1023
// characters; and a Linux list cut short, left out with its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "support/bbs_builder.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

const std::string kWipe = "\r" + std::string(64, ' ') + "\r";

// A description of n characters in words of ten, as the compiler joins a
// FILE_ID.DIZ into one.
std::string Words(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "word" + std::to_string(100000 + i).substr(1) + " ";
  s.resize(n);
  if (s.back() == ' ') s.back() = 'x';
  return s;
}

// The listing's lines of one description, wrapped at 57 as the layout does
// (no blank falls at a cut in these texts but where a word ends).
std::string Lines(const std::string& first, const std::vector<std::string>& rest) {
  std::string s = first + "\r\n";
  for (const std::string& r : rest) s += Cp437("            │       │") + r + "\r\n";
  return s;
}

struct Listed {
  std::string allfiles;
  std::string console;
  std::string log;
  std::string page;
};

Listed ListBase(uint8_t lengthByte, const std::vector<HandMadeRecord>& records, const std::string& extra = "") {
  BbsBuilder bbs(kCetTz);
  bbs.AddArea({{"CDROM", "files/cdrom/", "", "Disc images", 0}, {}});
  EXPECT_TRUE(bbs.Build());
  bbs.WriteCompiledList(0, records, lengthByte);
  bbs.dir.Write("Kelto.Ctl", WithCrLf("newfilelistage 30\n" + extra));
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 0) << r.err;
  return {bbs.dir.Read("ALLFILES.LST"), StripBanner(r.out).substr(bbs.Preamble(RunMode::kListings).size()),
          bbs.dir.Read("KELTO.LOG"), bbs.dir.Exists("files.htm") ? bbs.dir.Read("files.htm") : ""};
}

TEST(BbsLayoutScenario, ListsWhatTheBbsCompilerWrote) {
  const time_t old = 792850000;  // February 1995: in no new-files listing
  const std::string d1000 = Words(1000);
  const std::vector<HandMadeRecord> records = {
      {"CDIMAGE.ISO", old, 3000000000LL, "A CD image", -1, 0x01},
      {"DVD.ISO", old, 4294967295LL, "The largest size a record holds", -1, 0x01},
      {"EMPTY.TXT", old, 0, "On disk with no bytes", -1, 0x01},
      {"GONE.ZIP", old, 0, "Not found by the compiler", -1, 0x03},
      {"STALE.ZIP", old, 1234, "Offline, its old size kept", -1, 0x02},
      {"DELETED.ZIP", old, 99, "Marked deleted", -1, 0x05},
      {"EVERYBIT.ZIP", old, 98, "Every flag set", -1, 0xFFFF},
      {"LONGDIZ.ZIP", old, 5, d1000, -1, 0x41},
  };
  // The 1,000 characters wrapped at 57: words of ten end every line on a
  // blank, so each full line holds 50 characters and a blank.
  std::vector<std::string> rest;
  for (size_t at = 50; at < d1000.size(); at += 50) rest.push_back(d1000.substr(at, 50));
  const std::string expected = Cp437(
                                   "\r\nArea CDROM : Disc images\r\n"
                                   "────────────┬───────┬─────────────────────────────────────────────────────────\r\n"
                                   "    Name    │  Size │  Description\r\n"
                                   "CDIMAGE.ISO │3000000000│A CD image\r\n"
                                   "DVD.ISO     │4294967295│The largest size a record holds\r\n"
                                   "EMPTY.TXT   │      0│On disk with no bytes\r\n"
                                   "GONE.ZIP    │Offline│Not found by the compiler\r\n"
                                   "STALE.ZIP   │Offline│Offline, its old size kept\r\n") +
                               Lines(Cp437("LONGDIZ.ZIP │      5│") + d1000.substr(0, 50), rest) +
                               Cp437(
                                   "────────────┴───────┴─────────────────────────────────────────────────────────\r\n"
                                   "This area contains 7.294.967.300 bytes in 4 files.\r\n");
  for (uint8_t lengthByte : {uint8_t{64}, uint8_t{68}}) {
    Listed l = ListBase(lengthByte, records, "htmllisting files.htm\n");
    EXPECT_NE(l.allfiles.find(expected), std::string::npos) << int{lengthByte} << "\n" << l.allfiles;
    EXPECT_NE(l.allfiles.find(Cp437("║ Totals : 7.294.967.300 bytes in 4 files")), std::string::npos);
    EXPECT_EQ(l.console, Cp437("■ Processing area CDROM    Files: 0 Bytes: 0 ") + "\r" + kWipe +
                             Cp437("■ Processed 7294967300 bytes in 4 files\n■ Done. CU!\n"))
        << int{lengthByte};
    EXPECT_EQ(l.allfiles.find("DELETED"), std::string::npos);
    EXPECT_EQ(l.allfiles.find("EVERYBIT"), std::string::npos);
    EXPECT_EQ(l.allfiles.find("Suspicious"), std::string::npos);
    // The page: whole sizes, whole totals, the long description.
    EXPECT_NE(l.page.find("<td class=\"n\">3000000000</td>"), std::string::npos) << int{lengthByte};
    EXPECT_NE(l.page.find("<td class=\"n\">0</td>"), std::string::npos);
    EXPECT_NE(l.page.find("This area contains 7.294.967.300 bytes in 4 files."), std::string::npos);
    EXPECT_NE(l.page.find(d1000), std::string::npos);
    EXPECT_EQ(l.page.find("DELETED"), std::string::npos);
  }
}

TEST(BbsLayoutScenario, OlderListsAreListedAsBefore) {
  // Byte 13 left at 0: no flags, size 0 offline, the 255-character limit;
  // sizes are unsigned all the same.
  const time_t old = 792850000;
  const std::vector<HandMadeRecord> records = {
      {"CDIMAGE.ISO", old, 3000000000LL, "A CD image", -1, 0x04},
      {"GONE.ZIP", old, 0, "Size 0", -1, 0x01},
      {"LONGDIZ.ZIP", old, 5, Words(300)},
  };
  Listed l = ListBase(0, records);
  EXPECT_NE(l.allfiles.find(Cp437("CDIMAGE.ISO │3000000000│A CD image\r\n"
                                  "GONE.ZIP    │Offline│Size 0\r\n"
                                  "LONGDIZ.ZIP │      5│\r\n")),
            std::string::npos)
      << l.allfiles;
  EXPECT_NE(l.allfiles.find("This area contains 3.000.000.005 bytes in 2 files."), std::string::npos);
  EXPECT_NE(l.console.find("\nSuspicious description length..\n"), std::string::npos);
}

TEST(BbsLayoutScenario, ALinuxListCutShortIsLeftOut) {
  BbsBuilder bbs(kCetTz);
  bbs.AddArea({{"CUT", "files/cut/", "", "Cut short", 0}, {}});
  bbs.AddArea({{"GOOD", "files/good/", "", "Whole", 0}, {}});
  ASSERT_TRUE(bbs.Build());
  bbs.WriteCompiledList(0, {{"A.ZIP", 792850000, 10, "a", -1, 0x01}, {"B.ZIP", 792850000, 20, "b", -1, 0x01}}, 68);
  bbs.WriteCompiledList(1, {{"C.ZIP", 792850000, 30, "c", -1, 0x01}}, 68);
  const std::string dat = bbs.dir.Read("files/cut/FILES.DAT");
  bbs.dir.Write("files/cut/FILES.DAT", dat.substr(0, dat.size() - 4));  // 132 bytes
  bbs.dir.Write("Kelto.Ctl", WithCrLf("newfilelistage 30\n"));
  RunResult r = bbs.Run({"/ALL"});
  EXPECT_EQ(r.status, 1);  // a list that cannot be read is a failure
  EXPECT_EQ(StripBanner(r.out), bbs.Preamble(RunMode::kListings) +
                                    Cp437("■ Processing area CUT      Files: 0 Bytes: 0 ") +
                                    "\rCan't open files/cut/FILES.DAT\n" + Cp437("■ files/cut/FILES.DAT is no whole number of 68-byte records\n") +
                                    Cp437("■ Processing area GOOD     Files: 0 Bytes: 0 ") + "\r" + kWipe +
                                    Cp437("■ Processed 30 bytes in 1 files\n■ Done. CU!\n"));
  bool logged = false;
  for (const std::string& line : LogLines(bbs.dir.Read("KELTO.LOG"))) {
    logged |= IsLogLine(line, '!', "files/cut/FILES.DAT is no whole number of 68-byte records");
  }
  EXPECT_TRUE(logged) << bbs.dir.Read("KELTO.LOG");
  EXPECT_EQ(bbs.dir.Read("ALLFILES.LST").find("Area CUT"), std::string::npos);

  RunResult check = bbs.Run({"--check"});
  EXPECT_EQ(check.status, 1);
  const size_t at = check.out.find(Cp437("■ Problem : file area CUT: /"));
  ASSERT_NE(at, std::string::npos) << check.out;
  const std::string line = check.out.substr(at, check.out.find('\n', at) - at);
  const std::string tail = "/files/cut/FILES.DAT is no whole number of 68-byte records";
  EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail) << line;
  EXPECT_EQ(check.out.find("file area GOOD:"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace kelto::test
