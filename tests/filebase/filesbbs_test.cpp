// FILES.BBS reader: which lines are entries and what each entry holds.
#include "filebase/filesbbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filebase/multimatch.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

struct Entry {
  std::string name, path, description, searchtext;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.name << " | " << e.path << " | " << e.description << " | " << e.searchtext << "}";
}

FileArea AreaWithDownload(const char* download) {
  FileArea area;
  area.downloadpath = download;
  return area;
}

// Every entry of a list with the given content.
std::vector<Entry> ReadEntries(const std::string& content, const char* download = "C:\\FILES\\") {
  TempDir dir;
  std::string path = dir.Write("FILES.BBS", content);
  FileArea area = AreaWithDownload(download);
  std::vector<Entry> entries;
  FileListPtr list = OpenFileList(RealFiles(), path).value();
  if (!list) {
    ADD_FAILURE() << "cannot open";
    return entries;
  }
  FileListEntry e;
  while (NextFileListEntry(*list, area, &e)) {
    entries.push_back({e.name, e.path, e.description, e.searchtext});
  }
  return entries;
}

TEST(FileList, BuildsEntriesFromLines) {
  struct Case {
    const char* what;
    std::string line;
    Entry entry;
  } cases[] = {
      {"name and description", "UTIL.ZIP Disk tools, version 2\r\n",
       {"UTIL.ZIP", "C:\\FILES\\UTIL.ZIP", "Disk tools, version 2", "UTIL.ZIP DISK TOOLS, VERSION 2"}},
      {"lower-case name", "util.zip Disk Tools\r\n",
       {"UTIL.ZIP", "C:\\FILES\\UTIL.ZIP", "Disk Tools", "UTIL.ZIP DISK TOOLS"}},
      {"name only", "UTIL.ZIP\r\n", {"UTIL.ZIP", "C:\\FILES\\UTIL.ZIP", "", "UTIL.ZIP"}},
      {"name and trailing blanks", "UTIL.ZIP   \n", {"UTIL.ZIP", "C:\\FILES\\UTIL.ZIP", "", "UTIL.ZIP   "}},
      {"tab separates", "A.ZIP\t\t desc\n", {"A.ZIP", "C:\\FILES\\A.ZIP", "desc", "A.ZIP\t\t DESC"}},
      {"digit first", "1ST.ARJ x\n", {"1ST.ARJ", "C:\\FILES\\1ST.ARJ", "x", "1ST.ARJ X"}},
      {"directory part", "C:\\uploads\\new.zip New one\n",
       {"NEW.ZIP", "C:\\UPLOADS\\NEW.ZIP", "New one", "C:\\UPLOADS\\NEW.ZIP NEW ONE"}},
      {"trailing backslash", "C:\\X\\ d\n", {"", "C:\\X\\", "d", "C:\\X\\ D"}},
      {"bytes above 127 keep their value", "A.ZIP \x84\x94 \x8e\n",
       {"A.ZIP", "C:\\FILES\\A.ZIP", "\x84\x94 \x8e", "A.ZIP \x84\x94 \x8e"}},
      {"CR inside the line is dropped", "A.\rZIP d\re\r\n", {"A.ZIP", "C:\\FILES\\A.ZIP", "de", "A.ZIP DE"}},
      {"last line without LF", "A.ZIP last", {"A.ZIP", "C:\\FILES\\A.ZIP", "last", "A.ZIP LAST"}},
      {"NUL ends the text of its line", std::string("A.ZIP ab\0cd\nB.ZIP\n", 18),
       {"A.ZIP", "C:\\FILES\\A.ZIP", "ab", "A.ZIP AB"}},
  };
  for (const auto& c : cases) {
    auto entries = ReadEntries(c.line);
    ASSERT_FALSE(entries.empty()) << c.what;
    EXPECT_EQ(entries[0], c.entry) << c.what;
  }
}

TEST(FileList, PassesOverLinesThatAreNoEntries) {
  std::string list =
      "\r\n"
      " INDENT.ZIP begins with a blank\r\n"
      "\tTAB.ZIP begins with a tab\r\n"
      "-----------------\r\n"
      "; comment\r\n"
      "\x8e"
      "NAME.ZIP begins with a CP437 letter\r\n"
      "                                 \r\n"
      "\x01"
      "CTRL.ZIP\r\n"
      "OK.ZIP the one entry\r\n"
      "     +continued description\r\n";
  auto entries = ReadEntries(list);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "OK.ZIP");
}

TEST(FileList, NulAtTheStartMakesNoEntry) {
  auto entries = ReadEntries(std::string("\0A.ZIP x\nB.ZIP y\n", 17));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "B.ZIP");
}

TEST(FileList, CtrlZEndsTheFile) {
  auto entries = ReadEntries("A.ZIP one\r\nB.ZIP tw\x1ao\r\nC.ZIP three\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].description, "tw");
}

TEST(FileList, LongLinesAreReadInPiecesOf511) {
  // 600 characters: the first 511 are one line, the other 89 a line of their
  // own, an entry since it begins with a letter.
  std::string line = "LONG.ZIP " + std::string(502, 'd') + "NEXT.ZIP" + std::string(81, 'e');
  ASSERT_EQ(line.size(), 600u);
  auto entries = ReadEntries(line + "\r\nLAST.ZIP\r\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "LONG.ZIP");
  EXPECT_EQ(entries[0].description, std::string(249, 'd'));
  EXPECT_EQ(entries[0].searchtext, "LONG.ZIP " + std::string(249, 'D'));
  EXPECT_EQ(entries[1].name, "NEXT.ZIP" + std::string(72, 'E'));
  EXPECT_EQ(entries[1].description, "eeeeeeeee");
  EXPECT_EQ(entries[2].name, "LAST.ZIP");

  // 510 characters and the LF fit one piece; 511 characters leave the LF
  // alone (an empty line); with 512 the last "x" is an entry of its own.
  struct {
    size_t length, entries;
  } sizes[] = {{510, 2}, {511, 2}, {512, 3}};
  for (const auto& c : sizes) {
    auto e = ReadEntries("A.ZIP " + std::string(c.length - 6, 'x') + "\nB.ZIP\n");
    ASSERT_EQ(e.size(), c.entries) << c.length;
    EXPECT_EQ(e.back().name, "B.ZIP") << c.length;
  }
  auto e = ReadEntries("A.ZIP " + std::string(505, 'x') + "C.ZIP\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].name, "C.ZIP");
}

TEST(FileList, CutsDescriptionAndNameField) {
  auto entries = ReadEntries("A.ZIP " + std::string(249, 'a') + std::string(51, 'Z') + "\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description, std::string(249, 'a'));
  EXPECT_EQ(entries[0].searchtext.find('Z', 6), std::string::npos);

  // A name field of 90 characters: its first 80 are the name, the rest
  // begins the description.
  std::string name(90, 'N');
  entries = ReadEntries(name + " desc\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, std::string(80, 'N'));
  EXPECT_EQ(entries[0].description, "NNNNNNNNNN desc");
  // The long path of a long download path and a long name is kept whole.
  std::string download(79, 'D');
  entries = ReadEntries(name + "\n", download.c_str());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, download + std::string(80, 'N'));
}

TEST(FileList, ReadsAcrossBlockBoundaries) {
  // Enough lines to cross several read blocks, CR LF split between blocks.
  std::string list;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string n = "F" + std::to_string(i) + ".ZIP";
    names.push_back(n);
    list += n + " description number " + std::to_string(i) + (i % 7 ? "\r\n" : "\n");
  }
  auto entries = ReadEntries(list);
  ASSERT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(entries[i].name, names[i]);
    ASSERT_EQ(entries[i].description, "description number " + std::to_string(i));
  }
}

// The list ends where its size at opening says, also when that is a whole
// number of read blocks, or the last line has no line end.
TEST(FileList, ReadsToTheEndWhateverTheSize) {
  for (size_t size : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072}}) {
    for (const char* end : {"\r\n", ""}) {
      std::string list;
      size_t lines = 0;
      while (size - list.size() > 100) list += "F" + std::to_string(lines++) + ".ZIP description\r\n";
      list += "LAST.ZIP " + std::string(size - list.size() - 9 - std::strlen(end), 'x') + end;
      ASSERT_EQ(list.size(), size);
      auto entries = ReadEntries(list);
      ASSERT_EQ(entries.size(), lines + 1) << size;
      EXPECT_EQ(entries.back().name, "LAST.ZIP") << size;
    }
  }
}

TEST(FileList, LineAccessorAgreesWithEntries) {
  TempDir dir;
  std::string path = dir.Write("FILES.BBS", "x\r\nC:\\Dir\\Name.Zip Some Text\r\nplain.arj\r\n");
  FileListPtr list = OpenFileList(RealFiles(), path).value();
  ASSERT_NE(list, nullptr);
  FileListLine line;
  ASSERT_TRUE(NextFileListLine(*list, &line));
  EXPECT_EQ(line.searchtext, "X");
  EXPECT_EQ(line.name, "X");
  ASSERT_TRUE(NextFileListLine(*list, &line));
  EXPECT_EQ(line.searchtext, "C:\\DIR\\NAME.ZIP SOME TEXT");
  EXPECT_EQ(line.name, "NAME.ZIP");
  FileArea area = AreaWithDownload("/dl/");
  FileListEntry e;
  FillFileListEntry(*list, area, &e);
  EXPECT_EQ(e.path, "C:\\DIR\\NAME.ZIP");
  EXPECT_EQ(e.description, "Some Text");
  ASSERT_TRUE(NextFileListLine(*list, &line));
  FillFileListEntry(*list, area, &e);
  EXPECT_EQ(e.path, "/dl/PLAIN.ARJ");
  EXPECT_FALSE(NextFileListLine(*list, &line));
  EXPECT_FALSE(NextFileListLine(*list, &line));
}

// Search texts given by NextFileListLine, with the needles given first.
std::vector<std::string> LinesWithNeedles(const std::string& path, const std::vector<std::string>& needles) {
  std::vector<std::string> lines;
  FileListPtr list = OpenFileList(RealFiles(), path).value();
  if (!list) return lines;
  for (const auto& n : needles) AddFileListNeedle(*list, n);
  FileListLine line;
  while (NextFileListLine(*list, &line)) lines.emplace_back(line.searchtext);
  return lines;
}

// The lines that hold one of the needles (upper-cased, as the search texts are).
std::vector<std::string> LinesHolding(const std::vector<std::string>& lines, const std::vector<std::string>& needles) {
  std::vector<std::string> holding;
  for (const auto& l : lines) {
    for (const auto& n : needles) {
      std::string up = n;
      for (char& ch : up) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      if (l.find(up) != std::string::npos) {
        holding.push_back(l);
        break;
      }
    }
  }
  return holding;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t j = 0;
  for (const auto& w : whole) {
    if (j < part.size() && part[j] == w) ++j;
  }
  return j == part.size();
}

TEST(FileList, NeedlesPassOverOnlyLinesWithoutThem) {
  // Long lines in pieces, CRs inside words, a NUL, a Ctrl-Z, and enough
  // lines to cross read blocks: every line that holds a needle in its
  // search text must still be given.
  std::string list;
  for (int i = 0; i < 4000; ++i) {
    list += "F" + std::to_string(i) + ".ZIP ";
    if (i % 97 == 0) list += "Mo\rdem";
    if (i % 101 == 0) list += std::string(600, 'x') + "modem tail";
    if (i % 103 == 0) list += std::string("nul\0modem");
    if (i % 13 == 0) list += " Disk Tools";
    list += " filler text\r\n";
  }
  list += "LAST.ZIP modem\x1a" "AFTER.ZIP modem\r\n";
  TempDir dir;
  std::string path = dir.Write("FILES.BBS", list);
  const auto all = LinesWithNeedles(path, {});
  struct Case {
    std::vector<std::string> needles;
    bool skips;
  } cases[] = {
      {{"modem"}, true},
      {{"DISK TOOLS", "f39"}, true},
      {{"LAST.ZIP"}, true},
      {{"nothing"}, true},
      {{"F7"}, true},         // short needles take another search path
      {{"q", "F39"}, true},
      {{"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, false},  // too long
      {{"modem", ""}, false},
  };
  for (const auto& c : cases) {
    auto given = LinesWithNeedles(path, c.needles);
    // The lines that hold a needle must be among those given, and those
    // given among all.
    EXPECT_TRUE(IsSubsequence(LinesHolding(all, c.needles), given)) << c.needles[0];
    EXPECT_TRUE(IsSubsequence(given, all)) << c.needles[0];
    if (c.skips) {
      EXPECT_LT(given.size(), all.size() / 2) << c.needles[0];
    } else {
      EXPECT_EQ(given, all) << c.needles[0];
    }
  }
  // Needles given after reading began are refused: every line is given.
  FileListPtr l = OpenFileList(RealFiles(), path).value();
  ASSERT_NE(l, nullptr);
  FileListLine line;
  ASSERT_TRUE(NextFileListLine(*l, &line));
  AddFileListNeedle(*l, "nothing");
  size_t n = 1;
  while (NextFileListLine(*l, &line)) ++n;
  EXPECT_EQ(n, all.size());
}

TEST(FileList, OpensByDosPathAndOnlyRegularFiles) {
  TempDir dir;
  dir.Write("Files/Area1/files.bbs", "A.ZIP a\n");
  dir.Mkdir("Files/dir.bbs");
  EXPECT_NE(OpenFileList(RealFiles(), dir.path() + "\\FILES\\AREA1\\FILES.BBS").value(), nullptr);
  // Not there (nor a name at all): no list, and nothing to say; there but no
  // file: refused with the reason.
  for (const std::string& missing : {dir.path() + "/Files/missing.bbs", std::string()}) {
    Result<FileListPtr> none = OpenFileList(RealFiles(), missing);
    EXPECT_EQ(none.value(), nullptr) << missing;
    EXPECT_TRUE(none.status().notFound()) << missing;
    EXPECT_EQ(none.status().reason(), "") << missing;
  }
  Result<FileListPtr> dirList = OpenFileList(RealFiles(), dir.path() + "/Files/dir.bbs");
  EXPECT_EQ(dirList.value(), nullptr);
  EXPECT_FALSE(dirList.status().notFound());
  EXPECT_EQ(dirList.status().reason(), "is not a regular file");
  // An empty list has no entries.
  std::string empty = dir.Write("EMPTY.BBS", "");
  FileListPtr list = OpenFileList(RealFiles(), empty).value();
  ASSERT_NE(list, nullptr);
  FileArea area;
  FileListEntry e;
  EXPECT_FALSE(NextFileListEntry(*list, area, &e));
}

// Every entry of a list as text (search text, name, path, description), the
// lines without a needle of the matcher passed over when one is given.
std::vector<std::string> EntryTexts(const std::string& path, const MultiMatcher* matcher = nullptr) {
  std::vector<std::string> texts;
  FileListPtr list = OpenFileList(RealFiles(), path).value();
  if (!list) return texts;
  if (matcher) SkipLinesWithout(*list, *matcher);
  const FileArea area = AreaWithDownload("/dl/");
  FileListLine line;
  FileListEntry e;
  while (NextFileListLine(*list, &line)) {
    FillFileListEntry(*list, area, &e);
    texts.push_back(e.searchtext + "|" + e.name + "|" + e.path + "|" + e.description);
  }
  return texts;
}

TEST(FileList, DosLineEndsAndStrayCrsReadAsPlainLines) {
  // Lines of every length around the 511-character limit, then enough lines
  // of varying length that CR LF pairs fall across read blocks everywhere.
  std::string plain;
  for (size_t length = 505; length < 515; ++length) plain += "L" + std::string(length - 1, 'x') + "\n";
  for (int i = 0; plain.size() < 3 * 65536 + 1000; ++i) {
    plain += "F" + std::to_string(i) + ".ZIP " + std::string(static_cast<size_t>(i % 71), 'd') + " modem\n";
  }
  std::string dos;
  std::string stray;  // CRs inside lines, doubled before line ends, and last
  for (size_t i = 0; i < plain.size(); ++i) {
    dos += plain[i] == '\n' ? std::string("\r\n") : std::string(1, plain[i]);
    if (i % 97 == 0) stray += '\r';
    stray += plain[i] == '\n' && i % 5 == 0 ? std::string("\r\r\n") : std::string(1, plain[i]);
  }
  stray += '\r';
  TempDir dir;
  const auto want = EntryTexts(dir.Write("PLAIN.BBS", plain));
  ASSERT_GT(want.size(), 3000u);
  EXPECT_EQ(EntryTexts(dir.Write("DOS.BBS", dos)), want);
  EXPECT_EQ(EntryTexts(dir.Write("STRAY.BBS", stray)), want);
  // A DOS list that ends without a line end, in a CR, or at a Ctrl-Z.
  EXPECT_EQ(EntryTexts(dir.Write("END1.BBS", "A.ZIP one\r\nB.ZIP two")), EntryTexts(dir.Write("E1.BBS", "A.ZIP one\nB.ZIP two")));
  EXPECT_EQ(EntryTexts(dir.Write("END2.BBS", "A.ZIP one\r\nB.ZIP two\r")), EntryTexts(dir.Write("E2.BBS", "A.ZIP one\nB.ZIP two")));
  EXPECT_EQ(EntryTexts(dir.Write("END3.BBS", "A.ZIP one\r\x1a\nB.ZIP two\r\n")), EntryTexts(dir.Write("E3.BBS", "A.ZIP one")));
}

TEST(FileList, AMatcherPassesOverOnlyLinesWithoutItsNeedles) {
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    list += "F" + std::to_string(i) + ".ZIP " + (i % 7 == 0 ? "Modem" : "filler") + " text " + std::to_string(i % 50) +
            "\r\n";
  }
  TempDir dir;
  const std::string path = dir.Write("FILES.BBS", list);
  const auto all = EntryTexts(path);
  // One needle, a few (one by one), and many (together in one automaton).
  const std::vector<std::vector<std::string_view>> sets = {
      {"MODEM"}, {"f12", "TEXT 49", "nothing"}, {"F11", "F22", "F33", "F44", "F55", "F66", "F77", "F88", "F99", "modem"}};
  for (const auto& needles : sets) {
    MultiMatcher matcher(needles);
    std::vector<std::string> want;
    for (const std::string& entry : all) {
      const std::string text = entry.substr(0, entry.find('|'));
      if (matcher.FindFirstEnd(text) != MultiMatcher::npos) want.push_back(entry);
    }
    EXPECT_EQ(EntryTexts(path, &matcher), want) << needles[0];
    EXPECT_LT(want.size(), all.size());
  }
  // Given after reading began, the matcher is refused: every line is given.
  MultiMatcher matcher({"MODEM"});
  FileListPtr l = OpenFileList(RealFiles(), path).value();
  ASSERT_NE(l, nullptr);
  FileListLine line;
  ASSERT_TRUE(NextFileListLine(*l, &line));
  SkipLinesWithout(*l, matcher);
  size_t n = 1;
  while (NextFileListLine(*l, &line)) ++n;
  EXPECT_EQ(n, all.size());
}

}  // namespace
}  // namespace kelto::test
