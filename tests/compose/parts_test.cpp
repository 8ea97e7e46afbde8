// Laying a message text out over parts: where the cuts fall, what each part
// begins with, and a piece too long for any part.
#include "compose/parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelto {
namespace {

struct Part {
  std::string text;
  bool last;
  bool operator==(const Part&) const = default;
};

// Records the parts; refuses the one numbered `refuse` (1-based) when set.
struct Recorder {
  std::vector<Part> parts;
  size_t refuse = 0;
  PartSplitter::Sink Sink() {
    return [this](std::string_view text, bool last) {
      parts.push_back({std::string(text), last});
      return parts.size() != refuse;
    };
  }
};

// The pieces of a small text: a head line, two areas of three files each,
// the first area with a closing line.
void Feed(PartSplitter& s) {
  s.Head("HEAD\r");
  s.Area("[A]\r");
  s.Entry("a1\r");
  s.Entry("a2\r");
  s.Entry("a3\r");
  s.AreaEnd("endA\r");
  s.Area("[B]\r");
  s.Entry("b1\r");
  s.Entry("b2\r");
  s.Entry("b3\r");
}

TEST(PartSplitter, CutsBetweenFilesAndRepeatsTheAreaHeading) {
  struct Case {
    const char* what;
    size_t room;
    std::vector<Part> parts;
  } cases[] = {
      {"everything fits", PartSplitter::kWholeText,
       {{"HEAD\r[A]\ra1\ra2\ra3\rendA\r[B]\rb1\rb2\rb3\r", true}}},
      {"exactly fits", 36, {{"HEAD\r[A]\ra1\ra2\ra3\rendA\r[B]\rb1\rb2\rb3\r", true}}},
      {"one byte short: the last file moves, under its area's heading", 35,
       {{"HEAD\r[A]\ra1\ra2\ra3\rendA\r[B]\rb1\rb2\r", false}, {"[B]\rb3\r", true}}},
      // The area's closing line stays with its last file, and an area's
      // heading with its first file.
      {"closing line with the last file", 20,
       {{"HEAD\r[A]\ra1\ra2\r", false}, {"[A]\ra3\rendA\r[B]\rb1\r", false}, {"[B]\rb2\rb3\r", true}}},
      {"heading with the first file", 16,
       {{"HEAD\r[A]\ra1\ra2\r", false}, {"[A]\ra3\rendA\r", false}, {"[B]\rb1\rb2\rb3\r", true}}},
  };
  for (const auto& c : cases) {
    Recorder r;
    PartSplitter s(c.room, false, r.Sink());
    Feed(s);
    EXPECT_TRUE(s.Finish()) << c.what;
    EXPECT_EQ(r.parts, c.parts) << c.what;
    EXPECT_EQ(s.parts(), c.parts.size()) << c.what;
    EXPECT_EQ(s.length(), 36u) << c.what;
  }
}

TEST(PartSplitter, CountsWithoutASink) {
  PartSplitter s(16, false, nullptr);
  Feed(s);
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(s.parts(), 3u);
}

TEST(PartSplitter, AHeadIsLaidOutByItsReserve) {
  // Counted at 10 bytes the head leaves no room for the first file.
  Recorder r;
  PartSplitter s(16, false, r.Sink());
  s.Head("H\r", 10);
  s.Area("[A]\r");
  s.Entry("a1\r");
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(r.parts, (std::vector<Part>{{"H\r", false}, {"[A]\ra1\r", true}}));
  EXPECT_EQ(s.length(), 9u);
}

TEST(PartSplitter, AnAreaWithoutFilesKeepsItsHeading) {
  Recorder r;
  PartSplitter s(PartSplitter::kWholeText, false, r.Sink());
  s.Area("[A]\r");
  s.Area("[B]\r");
  s.Entry("b1\r");
  s.Area("[C]\r");
  s.AreaEnd("endC\r");
  s.Area("[D]\r");
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(r.parts, (std::vector<Part>{{"[A]\r[B]\rb1\r[C]\rendC\r[D]\r", true}}));
}

TEST(PartSplitter, APieceLongerThanAPartGoesAloneCutAtTheLimit) {
  Recorder r;
  PartSplitter s(12, false, r.Sink());
  s.Area("[A]\r");
  s.Entry("a1\r");
  s.Entry("0123456789abcdef\r");
  s.Entry("a3\r");
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(r.parts, (std::vector<Part>{{"[A]\ra1\r", false}, {"[A]\r0123456\r", false}, {"[A]\ra3\r", true}}));
  for (const Part& p : r.parts) EXPECT_LE(p.text.size(), 12u);
}

TEST(PartSplitter, AUtf8PieceIsCutBeforeACharacter) {
  // "é" is two bytes; the limit falls between them.
  Recorder r;
  PartSplitter s(6, true, r.Sink());
  s.Head("abcd\xC3\xA9xyz\r");
  EXPECT_TRUE(s.Finish());
  EXPECT_EQ(r.parts, (std::vector<Part>{{"abcd\r", true}}));
}

TEST(PartSplitter, ARefusedPartStopsTheRest) {
  Recorder r;
  r.refuse = 2;
  PartSplitter s(16, false, r.Sink());
  Feed(s);
  EXPECT_FALSE(s.Finish());
  EXPECT_EQ(r.parts.size(), 2u);
}

}  // namespace
}  // namespace kelto
