// The run's record of what it wrote: dates written kept apart for a
// downstream dupe check, the echo areas written into, and their tags.
#include "compose/written.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/dosdate.h"

namespace kelto {
namespace {

class WrittenMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

MessageHeader Reply(const std::string& to, const std::string& subject, int32_t at) {
  MessageHeader h;
  h.from = "Keltora File Finder 0.98";
  h.to = to;
  h.subject = subject;
  h.written = TimeToDos(at);
  return h;
}

constexpr int32_t kAt = 1700000000;  // an even second, so the stamp is exact

TEST_F(WrittenMessagesTest, NoTwoMessagesOfAnAreaShareTheDupeKey) {
  struct Step {
    const char* area;
    MessageHeader header;
    int32_t written;  // what the message gets
  } steps[] = {
      {"msg/find", Reply("John Smith", "Your query's results", kAt), kAt},
      {"msg/find", Reply("John Doe", "Your query's results", kAt), kAt + 2},  // first words of To agree
      {"msg/find", Reply("john", "your QUERY'S results", kAt), kAt + 4},      // case does not count
      {"msg/find", Reply("Mary Major", "Your query's results", kAt), kAt},    // another To
      {"msg/find", Reply("John Smith", "Your query's results (1/2)", kAt), kAt},  // a part: another subject
      {"msg/find", Reply("John Smith", "Your query's results (2/2)", kAt), kAt},
      {"msg/replies", Reply("John Smith", "Your query's results", kAt), kAt},  // another area
      {"msg/find", Reply("John Smith", "Your query's results", kAt + 2), kAt + 6},  // its next stamps taken
      {"msg/find", Reply("  John  Smith", "Your query's results", kAt), kAt + 8},   // blanks before the word
  };
  WrittenMessages written;
  for (const Step& s : steps) {
    const DosStamp got = written.DistinctStamp(s.area, s.header);
    EXPECT_EQ(DosToTime(got.date, got.time), s.written) << s.area << " " << s.header.to << " " << s.header.subject;
  }
}

TEST_F(WrittenMessagesTest, FromCountsByItsFirstWord) {
  WrittenMessages written;
  MessageHeader a = Reply("All", "New Files Found", kAt);
  MessageHeader b = a;
  b.from = "Keltora Announcer";
  MessageHeader c = a;
  c.from = "Sysop";
  const DosStamp first = written.DistinctStamp("a", a);
  EXPECT_EQ(DosToTime(first.date, first.time), kAt);
  const DosStamp second = written.DistinctStamp("a", b);  // "Keltora" again
  EXPECT_EQ(DosToTime(second.date, second.time), kAt + 2);
  const DosStamp other = written.DistinctStamp("a", c);
  EXPECT_EQ(DosToTime(other.date, other.time), kAt);
}

TEST_F(WrittenMessagesTest, EchoAreasAreKeptOnceInTheOrderWritten) {
  WrittenMessages written;
  for (const char* tag : {"FILEFIND", "NEWFILES", "FILEFIND", "filefind"}) written.WroteEchoArea(tag);
  EXPECT_EQ(written.echoTags(), (std::vector<std::string>{"FILEFIND", "NEWFILES", "filefind"}));
}

TEST(EchoTag, TheBlocksTagElseTheNameElseThePathsLastName) {
  struct Case {
    const char* echotag;
    const char* name;
    const char* path;
    const char* tag;
  } cases[] = {
      {"FILEFIND", "Files", "msg/find", "FILEFIND"},
      {"", "FILEFIND", "msg/find", "FILEFIND"},
      {"", "", "/var/spool/fido/msg/NEWFILES", "NEWFILES"},
      {"", "", "msg/NEWFILES/", "NEWFILES"},
      {"", "", "C:\\MAX\\MSG\\FILES", "FILES"},
      {"", "", "D:ADS", "ADS"},
      {"", "", "ANNOUNCE", "ANNOUNCE"},
  };
  for (const Case& c : cases) EXPECT_EQ(EchoTag(c.echotag, c.name, c.path), c.tag) << c.path;
}

}  // namespace
}  // namespace kelto
