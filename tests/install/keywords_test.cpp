// The control-file keyword table: what the reader's keyword matching needs
// of it, so that every keyword in it can be reached and its value found.
#include <gtest/gtest.h>

#include <string_view>

#include "config/keywords.h"

namespace kelto {
namespace {

// The reader takes the first keyword that the line begins with, so a
// keyword that begins with an earlier one of its context is never reached.
TEST(ControlFileKeywords, NoKeywordIsHiddenByAnEarlierOne) {
  auto table = ControlFileKeywords();
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].context != table[j].context) continue;
      EXPECT_FALSE(table[j].name.starts_with(table[i].name))
          << table[j].name << " is read as " << table[i].name;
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
