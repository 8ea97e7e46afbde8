// FILES.BBS continuation lines joined to their entry (searchcontinuations):
// what the entry then holds, and the walk across block boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filebase/filesbbs.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

struct Joined {
  std::string name, description, searchtext, path;
};

std::vector<Joined> ReadJoined(const std::string& content, bool join = true) {
  TempDir dir;
  std::string path = dir.Write("FILES.BBS", content);
  FileArea area;
  area.downloadpath = "C:\\FILES\\";
  std::vector<Joined> entries;
  FileListPtr list = OpenFileList(RealFiles(), path).value();
  if (!list) {
    ADD_FAILURE() << "cannot open";
    return entries;
  }
  if (join) JoinContinuationLines(*list);
  FileListEntry e;
  while (NextFileListEntry(*list, area, &e)) entries.push_back({e.name, e.description, e.searchtext, e.path});
  return entries;
}

TEST(FileListContinuations, AreJoinedAsTheCompilerJoinsThem) {
  struct Case {
    const char* what;
    std::string list;
    std::string description;
    size_t entries;
  } cases[] = {
      {"the sheet's example",
       "hwinf450.zip  12/15/2010 406139 Bytes\r\n      +-[HWiNFO]-+\r\n      |   Hardware Info   |\r\n",
       "12/15/2010 406139 Bytes -[HWiNFO]-+   Hardware Info   |", 1},
      {"tab indent", "A.ZIP first\n\t|second\nB.ZIP next\n", "first second", 2},
      {"indent without marker", "A.ZIP first\n   second\n", "first", 1},
      {"after a comment line", "A.ZIP first\n-- x\n  | second\n", "first", 1},
      {"the next entry", "A.ZIP first\nB.ZIP | second\n", "first", 2},
      {"an empty continuation", "A.ZIP first\n  |\n", "first ", 1},
      {"NUL ends a continuation", std::string("A.ZIP first\n  |sec\0ond\n", 22), "first sec", 1},
      {"last line without LF", "A.ZIP first\n  |last", "first last", 1},
  };
  for (const auto& c : cases) {
    std::vector<Joined> entries = ReadJoined(c.list);
    ASSERT_EQ(entries.size(), c.entries) << c.what;
    EXPECT_EQ(entries[0].description, c.description) << c.what;
    std::string upper = c.description;
    for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    EXPECT_EQ(entries[0].searchtext.substr(entries[0].searchtext.size() - upper.size()), upper) << c.what;
  }
  // Without joining the same lists give the entry line alone.
  EXPECT_EQ(ReadJoined("A.ZIP first\n  |second\n", false)[0].description, "first");
}

TEST(FileListContinuations, StopAt1023AndKeepTheWalkInStep) {
  // A 1000-character first line (past the 249 of a plain entry), joined
  // lines up to 1023, then many entries across read blocks: every one is
  // read, none lost where a continuation ended a block.
  std::string list = "BIG.ZIP " + std::string(1000, 'a') + "\r\n";
  list += "  |" + std::string(20, 'b') + "\r\n  |" + std::string(20, 'c') + "\r\n  |d\r\n";
  for (int i = 0; i < 4000; ++i) {
    list += "F" + std::to_string(i) + ".ZIP entry " + std::to_string(i) + "\r\n   | box line " + std::to_string(i) +
            "\r\n";
  }
  std::vector<Joined> entries = ReadJoined(list);
  ASSERT_EQ(entries.size(), 4001u);
  EXPECT_EQ(entries[0].description, std::string(1000, 'a') + " " + std::string(20, 'b') + " d");
  EXPECT_EQ(entries[0].path, "C:\\FILES\\BIG.ZIP");
  for (int i = 0; i < 4000; ++i) {
    ASSERT_EQ(entries[i + 1].name, "F" + std::to_string(i) + ".ZIP");
    ASSERT_EQ(entries[i + 1].description, "entry " + std::to_string(i) + " box line " + std::to_string(i));
  }
}

}  // namespace
}  // namespace kelto::test
