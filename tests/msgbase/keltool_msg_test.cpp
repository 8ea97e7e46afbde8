// keltool msg: post, list and show, run as the real binary.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"

namespace kelto::test {
namespace {

TEST(KeltoolMsg, PostListAndShow) {
  TempDir dir;
  dir.Write("req.txt", "Please find\nthe modem tools ▒\n");
  struct Case {
    const char* kind;
    std::vector<std::string> extra;
    const char* list;
    const char* show;
  } cases[] = {
      {"squish", {},
       "1 1 | Joe User | AllFix | util modem | 20100 Loc Uid | 15 Mar 24  13:45:30\n",
       "Message 1 (id 1)\nFrom:    Joe User (0:0/0.0)\nTo:      AllFix (0:0/0.0)\n"
       "Subject: util modem\nDate:    15 Mar 24  13:45:30\nAttr:    20100 Loc Uid\n\n"
       "Please find\nthe modem tools ▒\n"},
      {"msg", {"--orig", "2:280/5.3", "--dest", "2:280/100", "--attr", "181"},
       "1 2 | Joe User | AllFix | util modem | 0181 Pvt K/s Loc | 15 Mar 24  13:45:30\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> post = {"msg", "post", c.kind, "area",  "--from", "Joe User",
                                     "--to", "AllFix", "--subject", "util modem", "--date",
                                     "2024-03-15 13:45:30", "--text", "req.txt"};
    post.insert(post.end(), c.extra.begin(), c.extra.end());
    RunResult p = RunKeltool(dir.path(), post);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, "posted message 1\n");
    RunResult l = RunKeltool(dir.path(), {"msg", "list", c.kind, "area"});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.out, c.list);  // number, id (a *.MSG echo area starts at file 2), ...
    if (c.show) {
      RunResult s = RunKeltool(dir.path(), {"msg", "show", c.kind, "area", "1"});
      EXPECT_EQ(s.status, 0);
      EXPECT_EQ(s.out, c.show);
    }
  }
  RunResult n = RunKeltool(dir.path(), {"msg", "post", "--netmail", "msg", "net", "--from", "Kelto",
                                        "--to", "Joe", "--subject", "re", "--orig", "2:280/100",
                                        "--dest", "2:280/5.3", "--date", "2024-03-15 13:45:30"});
  ASSERT_EQ(n.status, 0) << n.err;
  RunResult s = RunKeltool(dir.path(), {"msg", "show", "--netmail", "msg", "net", "1"});
  EXPECT_EQ(s.out,
            "Message 1 (id 1)\nFrom:    Kelto (2:280/100.0)\nTo:      Joe (2:280/5.3)\n"
            "Subject: re\nDate:    15 Mar 24  13:45:30\nAttr:    0101 Pvt Loc\n"
            "^AINTL 2:280/5 2:280/100\n^ATOPT 3\n\n");
}

TEST(KeltoolMsg, ErrorsAndUsage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"msg"}, 2},
      {{"msg", "list"}, 2},
      {{"msg", "list", "jam", "area"}, 2},
      {{"msg", "list", "squish", "missing"}, 1},
      {{"msg", "show", "msg", "missing", "x"}, 2},
      {{"msg", "show", "msg", "missing", "1"}, 1},
      {{"msg", "post", "squish", "area", "--from", "a"}, 2},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--date", "1979-01-01 00:00:00"}, 2},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--orig", "2:280"}, 2},
      {{"msg", "post", "squish", "area", "--from", "a", "--to", "b", "--subject", "c", "--text", "nofile"}, 1},
  };
  for (const Case& c : cases) {
    RunResult r = RunKeltool(dir.path(), c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.status, c.status) << joined << r.err;
  }
  EXPECT_FALSE(dir.Exists("area.sqd"));
}

}  // namespace
}  // namespace kelto::test
