// DOS paths on a case-sensitive file system: a temporary tree with
// mixed-case names.
#include "common/dospath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/scenario.h"

namespace kelto::test {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.in), c.out) << c.in;

  // Neither case form of both.txt is exact: one of the two is taken.
  std::string mixed = ResolveDosPath(base + "/BBS/FILES/Both.Txt");
  EXPECT_TRUE(mixed == base + "/Bbs/Files/both.txt" || mixed == base + "/Bbs/Files/BOTH.TXT") << mixed;
}

TEST_F(DosPath, ResolvesRelativeToTheWorkingDirectory) {
  char cwd[4096];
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
  for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.in), c.out) << c.in;
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
}  // namespace kelto::test
