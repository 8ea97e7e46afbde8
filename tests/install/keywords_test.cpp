// The control-file keyword table, which drives the reader: every keyword in
// it can be reached, in the order the reader tests them, and its value found.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/keywords.h"

namespace kelto {
namespace {

// The reader hands a line to the first keyword of its context that the
// line begins with; every keyword must take its own lines, in any case,
// behind white space and run on into further letters, so none stands below
// a keyword it begins with.
TEST(ControlFileKeywords, EachTakesItsOwnLines) {
  for (const ControlFileKeyword& k : ControlFileKeywords()) {
    std::string name(k.name);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (const std::string& line : {name, "  " + upper + ": 1", "\t" + name + "s x"}) {
      EXPECT_EQ(KeywordOfLine(k.context, line.c_str()), &k) << line;
    }
  }
}

TEST(ControlFileKeywords, ALineTakesTheFirstKeywordItBeginsWith) {
  struct Case {
    KeywordContext context;
    const char* line;
    const char* keyword;  // null: no keyword takes it
  } cases[] = {
      {KeywordContext::kTopLevel, "groups net 2:*", "group"},
      {KeywordContext::kTopLevel, "   NetMail msg/net", "netmail"},
      {KeywordContext::kTopLevel, "end", nullptr},
      {KeywordContext::kTopLevel, "basename msg/find", nullptr},
      {KeywordContext::kTopLevel, "; maxfinds 3", nullptr},
      {KeywordContext::kFindArea, "endless", "end"},
      {KeywordContext::kFindArea, "origin x", nullptr},
      {KeywordContext::kFindArea, "minfiles 3", nullptr},
      {KeywordContext::kNewFilesArea, "minfiles 3", "minfiles"},
      {KeywordContext::kNewFilesArea, "replyarea msg/x", nullptr},
  };
  for (const Case& c : cases) {
    const ControlFileKeyword* k = KeywordOfLine(c.context, c.line);
    if (!c.keyword) {
      EXPECT_EQ(k, nullptr) << c.line;
    } else {
      ASSERT_NE(k, nullptr) << c.line;
      EXPECT_EQ(k->name, c.keyword) << c.line;
      EXPECT_EQ(k->context, c.context) << c.line;
    }
  }
}

// A value begins behind the run of letters that holds the keyword, so a
// keyword is letters only (lower case, as the manual page writes them).
TEST(ControlFileKeywords, AreLowerCaseLetters) {
  for (const ControlFileKeyword& k : ControlFileKeywords()) {
    ASSERT_FALSE(k.name.empty());
    for (char c : k.name) EXPECT_TRUE(c >= 'a' && c <= 'z') << k.name;
  }
}

TEST(ControlFileKeywords, EachContextHasItsKeywordsAndBlocksEnd) {
  auto has = [](KeywordContext context, std::string_view name) {
    for (const ControlFileKeyword& k : ControlFileKeywords()) {
      if (k.context == context && k.name == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(KeywordContext::kTopLevel, "findarea"));
  EXPECT_TRUE(has(KeywordContext::kTopLevel, "newfilesarea"));
  EXPECT_TRUE(has(KeywordContext::kFindArea, "end"));
  EXPECT_TRUE(has(KeywordContext::kNewFilesArea, "end"));
  EXPECT_FALSE(has(KeywordContext::kTopLevel, "end"));
}

TEST(ControlFileKeywords, ContextNames) {
  EXPECT_EQ(KeywordContextName(KeywordContext::kTopLevel), "top");
  EXPECT_EQ(KeywordContextName(KeywordContext::kFindArea), "findarea");
  EXPECT_EQ(KeywordContextName(KeywordContext::kNewFilesArea), "newfilesarea");
}

}  // namespace
}  // namespace kelto
