// A FILES.BBS kept in UTF-8 is read as CP437, also where a character is cut
// by the end of one block read and completed by the next; its search text
// with the accents folded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/accents.h"
#include "filebase/filesbbs.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// Each entry as "description|search text", or with `fold` (the accents
// folded) as "name|description|search text".
std::vector<std::string> Entries(const std::string& content, Charset charset, bool fold, bool join) {
  TempDir dir;
  std::string path = dir.Write("FILES.BBS", content);
  FileArea area;
  area.downloadpath = "C:\\FILES\\";
  std::vector<std::string> out;
  FileListPtr list = OpenFileList(RealFiles(), path, charset).value();
  if (!list) {
    ADD_FAILURE() << "cannot open";
    return out;
  }
  if (join) JoinContinuationLines(*list);
  if (fold) FoldAccentsOfFileList(*list);
  FileListLine line;
  FileListEntry e;
  while (NextFileListLine(*list, &line)) {
    FillFileListEntry(*list, area, &e);
    EXPECT_EQ(e.searchtext, line.searchtext);
    out.push_back((fold ? e.name + "|" : "") + e.description + "|" + e.searchtext);
  }
  return out;
}

std::vector<std::string> Descriptions(const std::string& content, Charset charset) {
  return Entries(content, charset, false, false);
}

TEST(FilesBbsUtf8, LinesAreConvertedAndBrokenBytesKept) {
  EXPECT_EQ(Descriptions("CAFE.ZIP Caf\xC3\xA9 \xE2\x80\x93 menu\r\n\xEF\xBB\xBF" "BOM.ZIP x\r\nBAD.ZIP \xFF\x82\r\n",
                         Charset::kUtf8),
            (std::vector<std::string>{"Caf\x82 ? menu|CAFE.ZIP CAF\x82 ? MENU", "x|BOM.ZIP X",
                                      "\xFF\x82|BAD.ZIP \xFF\x82"}));
  // Unless asked to, nothing is converted.
  EXPECT_EQ(Descriptions("CAFE.ZIP Caf\xC3\xA9\r\n", Charset::kCp437),
            (std::vector<std::string>{"Caf\xC3\xA9|CAFE.ZIP CAF\xC3\xA9"}));
}

TEST(FilesBbsUtf8, ACharacterCutBetweenTwoReadsIsWhole) {
  // The reader reads 64 KiB less 3 bytes at a time from a UTF-8 list; the
  // first line's length is chosen so that the first read ends inside a
  // character, and then so that it does not.
  constexpr size_t kFirstRead = 65536 - 3;
  int tried = 0;
  for (int shift = 0; shift < 40 && tried < 2; ++shift) {
    std::string content = "FIRST.ZIP " + std::string(static_cast<size_t>(shift), 'x') + "\n";
    std::vector<std::string> expected = {std::string(static_cast<size_t>(shift), 'x') + "|FIRST.ZIP " +
                                         std::string(static_cast<size_t>(shift), 'X')};
    for (int i = 0; i < 3000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%05d.ZIP", i);
      std::string tail(static_cast<size_t>(i % 5), 'a');
      content += std::string(name) + " caf\xC3\xA9 \xE2\x80\x93 " + tail + "\r\n";
      std::string upperTail(tail.size(), 'A');
      expected.push_back("caf\x82 ? " + tail + "|" + name + " CAF\x82 ? " + upperTail);
    }
    const bool inside = (static_cast<unsigned char>(content[kFirstRead]) & 0xC0) == 0x80;
    if (inside != (tried == 0)) continue;
    ++tried;
    EXPECT_EQ(Descriptions(content, Charset::kUtf8), expected) << shift;
  }
  EXPECT_EQ(tried, 2);
}

// The list ends at its size at opening: a character at the very end comes
// out whole, whether the last read takes all of it, part of it or none, and
// a character cut short by the end of the file is kept as its bytes.
TEST(FilesBbsUtf8, TheLastCharacterComesOutWhateverTheSize) {
  for (size_t size = 65531; size <= 65537; ++size) {
    for (const std::string& last : {std::string("\xC3\xA9"), std::string("\xC3")}) {
      std::string content;
      while (size - content.size() > 100) content += "F.ZIP x\r\n";
      const size_t xs = size - content.size() - 9 - last.size();
      content += "LAST.ZIP " + std::string(xs, 'x') + last;
      ASSERT_EQ(content.size(), size);
      const std::vector<std::string> got = Descriptions(content, Charset::kUtf8);
      ASSERT_FALSE(got.empty());
      const std::string cp437 = last.size() == 2 ? "\x82" : "\xC3";
      EXPECT_EQ(got.back(), std::string(xs, 'x') + cp437 + "|LAST.ZIP " + std::string(xs, 'X') + cp437) << size;
    }
  }
}

std::vector<std::string> FoldedEntries(const std::string& content, Charset charset, bool join = false) {
  return Entries(content, charset, true, join);
}

// The search bytes of Ø and Ú, which CP437 lacks.
const std::string kO = std::string(1, static_cast<char>(FoldLatin1(0xD8)));
const std::string kU = std::string(1, static_cast<char>(FoldLatin1(0xDA)));

// With the accents folded, the search text (the name in it too) has its
// letters in either case, and a '?' for a Latin-1 letter CP437 lacks is
// that letter; what is shown, the name and the description, is as read.
TEST(FilesBbsUtf8, FoldedSearchTextTellsTheLettersCp437LacksApart) {
  struct Case {
    const char* what;
    std::string content;
    Charset charset;
    bool join;
    std::vector<std::string> entries;
  } cases[] = {
      {"ø, € and '?'", "SONDAG.ZIP S\xC3\xB8ndag S\xE2\x82\xACndag ?\r\n", Charset::kUtf8, false,
       {"SONDAG.ZIP|S?ndag S?ndag ?|SONDAG.ZIP S" + kO + "NDAG S?NDAG ?"}},
      {"a name with ü", "b\xC3\xBCro.zip M\xC3\x9Asica\r\n", Charset::kUtf8, false,
       {"B\x81RO.ZIP|M?sica|B\x9ARO.ZIP M\xA3SICA"}},
      {"continuation lines", "A.ZIP S\xC3\xB8ndag\r\n  | M\xC3\x9Asica\r\n  +\xC3\x98\r\nB.ZIP x\r\n",
       Charset::kUtf8, true, {"A.ZIP|S?ndag M?sica ?|A.ZIP S" + kO + "NDAG M" + kU + "SICA " + kO, "B.ZIP|x|B.ZIP X"}},
      {"a CP437 list", "b\x81ro.zip B\x81ro ?\r\n", Charset::kCp437, false, {"B\x81RO.ZIP|B\x81ro ?|B\x9ARO.ZIP B\x9ARO ?"}},
      {"a CP437 list, joined", "A.ZIP B\x81ro\r\n  | \x84rger\r\n", Charset::kCp437, true,
       {"A.ZIP|B\x81ro \x84rger|A.ZIP B\x9ARO \x8ERGER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FoldedEntries(c.content, c.charset, c.join), c.entries);
  }
}

// The letters stay told apart where a character is cut between two reads
// and where a block loses its CRs.
TEST(FilesBbsUtf8, FoldedSearchTextAcrossReadsAndDroppedCrs) {
  constexpr size_t kFirstRead = 65536 - 3;
  int tried = 0;
  for (int shift = 0; shift < 40 && tried < 2; ++shift) {
    const std::string xs(static_cast<size_t>(shift), 'x');
    std::string content = "FIRST.ZIP " + xs + "\n";
    std::vector<std::string> expected = {"FIRST.ZIP|" + xs + "|FIRST.ZIP " + std::string(xs.size(), 'X')};
    for (int i = 0; i < 3000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%05d.ZIP", i);
      // Lines of one, two and three '?', and now and then a lone CR, which
      // is dropped with every CR of its block.
      static const char* const kTexts[][3] = {{"s\xC3\xB8ndag", "s?ndag", "S@NDAG"},
                                              {"s\xC3\xB8ndag \xE2\x82\xAC", "s?ndag ?", "S@NDAG ?"},
                                              {"\xE2\x82\xAC s\xC3\xB8ndag ?", "? s?ndag ?", "? S@NDAG ?"}};
      const auto& t = kTexts[i % 3];
      content += std::string(name) + " " + t[0] + (i % 700 == 0 ? "\r" : "") + "\r\n";
      std::string search = t[2];
      search.replace(search.find('@'), 1, kO);
      expected.push_back(std::string(name) + "|" + t[1] + "|" + name + " " + search);
    }
    const bool inside = (static_cast<unsigned char>(content[kFirstRead]) & 0xC0) == 0x80;
    if (inside != (tried == 0)) continue;
    ++tried;
    EXPECT_EQ(FoldedEntries(content, Charset::kUtf8), expected) << shift;
  }
  EXPECT_EQ(tried, 2);
}

}  // namespace
}  // namespace kelto::test
