// Requests with accented words, end to end: the request's CHRS line says how
// its subject is read, and the reply lists the files whose descriptions hold
// the words in either case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "common/cp437_text.h"
#include "support/bbs_builder.h"

namespace kelto::test {
namespace {

// Area type the request is posted with and read back with; both calls must agree with the control
// file's msgtype squish.
constexpr AreaType kSquishEcho{AreaFormat::kSquish, true};

TEST(AccentedRequests, AreAnsweredFromUtf8AndCp437Lists) {
  // Ärger im Büro, MÚSICA / Something else, S€ndag
  const std::string list =
      "BUERO.ZIP \xC3\x84rger im B\xC3\xBCro, M\xC3\x9ASICA\r\nOTHER.ZIP Something else, S\xE2\x82\xACndag\r\n";
  struct Case {
    const char* what;
    const char* top;     // control file lines
    bool utf8List;
    const char* subject;
    const char* control;  // the request's control items
    bool answered;
  } cases[] = {
      {"UTF-8 list, UTF-8 request", "filesbbscharset utf-8\r\n", true, "\xC3\xA4rger", "\x01" "CHRS: UTF-8 4", true},
      {"UTF-8 list, CP437 request", "filesbbscharset utf-8\r\n", true, "B\x81RO", "", true},
      {"CP437 list with searchaccents", "searchaccents\r\n", false, "\x8Erger", "\x01" "CHRS: CP437 2", true},
      {"CP437 list, Latin-1 request", "searchaccents\r\n", false, "b\xFCro", "\x01" "CHRS: LATIN-1 2", true},
      {"CP437 list without it", "", false, "b\x81ro", "", false},
      {"UTF-8 list, \xC3\xBA for the \xC3\x9A CP437 lacks", "filesbbscharset utf-8\r\n", true, "m\xC3\xBAsica",
       "\x01" "CHRS: UTF-8 4", true},
      {"UTF-8 list, \xC3\xB8 for no other '?'", "filesbbscharset utf-8\r\n", true, "s\xC3\xB8ndag",
       "\x01" "CHRS: UTF-8 4", false},
      {"CP437 list, \xC3\xB8 for no '?'", "searchaccents\r\n", false, "s\xC3\xB8ndag", "\x01" "CHRS: UTF-8 4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsBuilder bbs;
    bbs.AddArea(BbsArea{{"UTIL", "files/util/", "", "Utilities", 0},
                        {{"BUERO.ZIP", 100, 0, "", "", 'b'}, {"OTHER.ZIP", 100, 0, "", "", 'o'}},
                        0,
                        c.utf8List ? list : Utf8TextToCp437(list)});
    ASSERT_TRUE(bbs.Build());
    bbs.WriteControl(std::string(c.top) +
                     "findarea Files\r\nbasename msg/find\r\nmsgtype squish\r\naddress 2:280/100\r\nend\r\n");
    ASSERT_NE(bbs.Post("msg/find", kSquishEcho, RequestHeader("Joe", c.subject), c.control, "Please\r"), 0u);
    RunResult r = bbs.Run();
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<StoredMessage> all = bbs.Messages("msg/find", kSquishEcho).value_or(std::vector<StoredMessage>{});
    ASSERT_EQ(all.size(), c.answered ? 2u : 1u) << r.out;
    if (!c.answered) continue;
    EXPECT_NE(all[1].text.find("BUERO.ZIP"), std::string::npos) << all[1].text;
    // The description as shown: CP437, with '?' for what CP437 lacks.
    EXPECT_NE(all[1].text.find("\x8Erger im B\x81ro, M?SICA"), std::string::npos) << all[1].text;
    EXPECT_EQ(all[1].text.find("OTHER.ZIP"), std::string::npos) << all[1].text;
  }
}

}  // namespace
}  // namespace kelto::test
