// DOS paths on a case-sensitive file system: a temporary tree with
// mixed-case names.
#include "common/dospath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/scenario.h"

namespace kelto::test {
namespace {

// The tree has two names that differ only in case, both.txt and BOTH.TXT, so it needs a file
// system that keeps them as two files. Each test gets a tree of its own, as the fixture is built
// anew for it.
class DosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Bbs/Files/Util.Zip", "u");
    dir.Write("Bbs/Files/both.txt", "lower");
    dir.Write("Bbs/Files/BOTH.TXT", "upper");
    dir.Write("Bbs/Files/\x8e.txt", "cp437");
    dir.Mkdir("Bbs/Empty Dir");
  }
  TempDir dir;
};

// The walk goes component by component. For \BBS\NEW\SUB\x.zip, BBS is found as Bbs, NEW is not
// there, and from then on only the separators change. A name is matched as a whole: \x84.TXT finds
// no partner in \x8e.txt, so its extension keeps its capitals too. A doubled backslash comes out
// as one slash.
TEST_F(DosPath, ResolvesEachComponentInAnyCase) {
  const std::string base = dir.path();
  struct Case {
    std::string in, out;
  } cases[] = {
      {base + "/Bbs/Files/Util.Zip", base + "/Bbs/Files/Util.Zip"},
      {base + "\\BBS\\FILES\\UTIL.ZIP", base + "/Bbs/Files/Util.Zip"},
      {base + "/bbs/files/util.zip", base + "/Bbs/Files/Util.Zip"},
      {base + "\\bbs\\\\files\\util.zip", base + "/Bbs/Files/Util.Zip"},
      {base + "\\BBS\\EMPTY DIR", base + "/Bbs/Empty Dir"},
      // Trailing separator kept.
      {base + "\\BBS\\FILES\\", base + "/Bbs/Files/"},
      // "." and ".." pass as they are.
      {base + "\\BBS\\.\\FILES\\..\\FILES\\UTIL.ZIP", base + "/Bbs/./Files/../Files/Util.Zip"},
      // From the first component that is not there, the rest stays as given.
      {base + "\\BBS\\NEW\\SUB\\x.zip", base + "/Bbs/NEW/SUB/x.zip"},
      {base + "\\BBS\\FILES\\NEW.ZIP", base + "/Bbs/Files/NEW.ZIP"},
      // A file where a directory should be: the rest stays as given.
      {base + "\\BBS\\FILES\\UTIL.ZIP\\X", base + "/Bbs/Files/Util.Zip/X"},
      // An exact match wins over a folded one.
      {base + "/Bbs/Files/both.txt", base + "/Bbs/Files/both.txt"},
      {base + "/Bbs/Files/BOTH.TXT", base + "/Bbs/Files/BOTH.TXT"},
      // Bytes 128-255 are no letters: no folding.
      {base + "/BBS/FILES/\x8e.TXT", base + "/Bbs/Files/\x8e.txt"},
      {base + "/BBS/FILES/\x84.TXT", base + "/Bbs/Files/\x84.TXT"},
      // Drive letters are not mapped.
      {"C:\\NOWHERE\\X", "C:/NOWHERE/X"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(RealFiles(), c.in), c.out) << c.in;

  // Neither case form of both.txt is exact: one of the two is taken.
  std::string mixed = ResolveDosPath(RealFiles(), base + "/BBS/FILES/Both.Txt");
  EXPECT_TRUE(mixed == base + "/Bbs/Files/both.txt" || mixed == base + "/Bbs/Files/BOTH.TXT") << mixed;
}

TEST_F(DosPath, ResolvesRelativeToTheWorkingDirectory) {
  char cwd[4096];
  // The old directory must be read before the chdir, as the working directory belongs to the whole
  // process and later tests would otherwise start inside this tree.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    std::string in, out;
  } cases[] = {
      {"BBS\\FILES\\UTIL.ZIP", "Bbs/Files/Util.Zip"},
      {"bbs", "Bbs"},
      {".\\BBS", "./Bbs"},
      {"MISSING\\FILE", "MISSING/FILE"},
      {"\\", "/"},
  };
  // EXPECT_EQ carries on after a mismatch, so the chdir back below is still reached when a row
  // fails.
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(RealFiles(), c.in), c.out) << c.in;
  ASSERT_EQ(chdir(cwd), 0);
}

// Either a colon or a blank may end the letter, so "E /mnt/e" and "F:/mnt/f" both pass. Blanks
// around the directory are dropped, those inside it stay. The two letter faults differ by the
// colon: "Cdrive /srv" has none, while "CD: /srv" has one but no single letter A-Z before it.
TEST(DriveLine, ReadsLetterAndDirectory) {
  struct Case {
    const char* value;
    char letter;
    const char* dir;
    const char* fault;  // what is wrong, "" for none
  } cases[] = {
      {"C: /srv/dosbox/c", 'C', "/srv/dosbox/c", ""},
      {"d:\t/mnt/d  ", 'D', "/mnt/d", ""},
      {"E /mnt/e", 'E', "/mnt/e", ""},
      {"F:/mnt/f", 'F', "/mnt/f", ""},
      {"  G:   dosbox/g dir ", 'G', "dosbox/g dir", ""},
      {"", 0, "", "names no drive letter"},
      {"/srv/dosbox/c", 0, "", "names no drive letter"},
      {"Cdrive /srv", 0, "", "names no drive letter"},
      {"1: /srv", 0, "", "names no drive letter A-Z"},
      {"CD: /srv", 0, "", "names no drive letter A-Z"},
      {"\x8e: /srv", 0, "", "names no drive letter A-Z"},
      {"C:", 0, "", "names no directory"},
      {"C:   ", 0, "", "names no directory"},
  };
  for (const auto& c : cases) {
    Result<DriveLine> d = ParseDriveLine(c.value);
    EXPECT_EQ(d.ok(), *c.fault == '\0') << c.value;
    // A good line has an empty reason, so this one comparison serves rows with and without a
    // fault.
    EXPECT_EQ(d.status().reason(), c.fault) << c.value;
    // The value is read after a failure too: it must then hold letter 0 and an empty directory,
    // with nothing left over from the part that was parsed.
    EXPECT_EQ(d.value().letter, c.letter) << c.value;
    EXPECT_EQ(d.value().dir, c.dir) << c.value;
  }
}

TEST(DriveMap, LastDirectoryWins) {
  DriveMap m;
  EXPECT_EQ(m.Find('C'), nullptr);
  // Set answers whether the letter already had a directory: false for the first, true when "/two"
  // replaces "/one". The letter's case makes no difference, to Set or to Find.
  EXPECT_FALSE(m.Set('c', "/one"));
  EXPECT_TRUE(m.Set('C', "/two"));
  // An ASSERT, because the next line dereferences what Find returns, and that is null for a letter
  // without a directory.
  ASSERT_NE(m.Find('c'), nullptr);
  EXPECT_EQ(*m.Find('C'), "/two");
  EXPECT_EQ(m.Find('D'), nullptr);
  EXPECT_EQ(m.Find('1'), nullptr);
}

// A mapped path gets forward slashes but keeps the case of its names, and C:MAX\x is taken from
// the top of the drive like C:\MAX\x. A path that is not mapped keeps even its backslashes.
TEST(DriveMap, MapsDrivePathsOntoTheirDirectories) {
  TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Names such as "e:" are looked for in the working directory, so the test has to stand in the
  // tree where it makes them.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dir.Mkdir("e:");        // the old symlink trick, in either case
  dir.Write("F:", "no");  // a file of that name is no drive
  DriveMap m;
  m.Set('C', "/srv/dosbox/c");
  m.Set('D', "/srv/d/");
  m.Set('R', "/");
  struct Case {
    const char* in;
    const char* out;
    char unmapped;
  } cases[] = {
      {"C:\\MAX\\AREA.DAT", "/srv/dosbox/c/MAX/AREA.DAT", 0},
      {"c:\\max\\msg\\news\\", "/srv/dosbox/c/max/msg/news/", 0},
      {"C:/MAX/x", "/srv/dosbox/c/MAX/x", 0},
      {"C:MAX\\x", "/srv/dosbox/c/MAX/x", 0},
      {"C:\\", "/srv/dosbox/c", 0},
      {"C:", "/srv/dosbox/c", 0},
      {"D:\\FILES\\", "/srv/d/FILES/", 0},
      {"R:\\BBS", "/BBS", 0},
      {"MSG\\FINDSQ", "MSG\\FINDSQ", 0},
      {"/var/bbs/x", "/var/bbs/x", 0},
      {"", "", 0},
      {"E:\\MAX\\AREA.DAT", "E:\\MAX\\AREA.DAT", 0},
      {"e:\\MAX", "e:\\MAX", 0},
      {"F:\\MAX", "", 'F'},
      {"z:\\max\\msg", "", 'Z'},
      {"1:\\MAX", "1:\\MAX", 0},
  };
  for (const auto& c : cases) {
    MappedPath p = MapDrive(RealFiles(), m, c.in);
    EXPECT_EQ(p.path, c.out) << c.in;
    // An empty path alone does not show a missing drive, since empty input gives one as well. The
    // letter, in upper case, tells them apart: 'Z' for z:\max\msg, 0 for "".
    EXPECT_EQ(p.unmappedDrive, c.unmapped) << c.in;
  }
  EXPECT_EQ(DriveLetterOf("c:\\x"), 'C');
  EXPECT_EQ(DriveLetterOf("x"), 0);
  // The colon has to be the second character, so a longer name before it is no drive.
  EXPECT_EQ(DriveLetterOf("ab:"), 0);
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
}  // namespace kelto::test
