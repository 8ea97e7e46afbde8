// The export list: tags appended one a line in the file's own line end,
// never cutting what others appended, and the files it refuses.
#include "driver/echotoss.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scenario.h"

namespace kelto::test {
namespace {

TEST(EchoTossLog, TagsAreAppendedOneALineInTheFilesLineEnd) {
  struct Case {
    const char* name;
    // Without a value the loop writes nothing and the append has to create the file; an empty
    // string is written as a file of no bytes. Both are expected to end up with LF lines.
    std::optional<std::string> before;  // none: no file
    // The whole file, byte for byte. "LOCAL\r\nSYSOP" first gets its missing CR LF, then the tags
    // follow in the same line end. A tag already present is appended again, not skipped.
    std::string after;
  } cases[] = {
      {"new file", std::nullopt, "FILEFIND\nNEWFILES\n"},
      {"empty file", std::string(), "FILEFIND\nNEWFILES\n"},
      {"LF lines", std::string("LOCAL\n"), "LOCAL\nFILEFIND\nNEWFILES\n"},
      {"CR LF lines", std::string("LOCAL\r\nSYSOP\r\n"), "LOCAL\r\nSYSOP\r\nFILEFIND\r\nNEWFILES\r\n"},
      {"last line without its end", std::string("LOCAL\r\nSYSOP"), "LOCAL\r\nSYSOP\r\nFILEFIND\r\nNEWFILES\r\n"},
      {"a tag already there", std::string("FILEFIND\n"), "FILEFIND\nFILEFIND\nNEWFILES\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before) dir.Write("echotoss.log", *c.before);
    PosixFileSystem fs;
    Status st = AppendEchoTags(fs, dir / "echotoss.log", {"FILEFIND", "NEWFILES"});
    EXPECT_TRUE(st.ok()) << st.reason();
    EXPECT_EQ(dir.Read("echotoss.log"), c.after);
  }
}

TEST(EchoTossLog, NoTagsTouchNothing) {
  TempDir dir;
  PosixFileSystem fs;
  EXPECT_TRUE(AppendEchoTags(fs, dir / "echotoss.log", {}).ok());
  EXPECT_FALSE(dir.Exists("echotoss.log"));
}

// Each fixture is refused for its own reason.
TEST(EchoTossLog, FilesThatCannotTakeTheListFailWithTheReason) {
  TempDir dir;
  PosixFileSystem fs;
  dir.Mkdir("adir");
  // Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so
  // an append that simply opened it would hang the test instead of failing.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    // Only a fragment of the expected reason, searched for anywhere in the text, so a path or
    // prefix around it does no harm.
    const char* reason;
  } cases[] = {
      {dir / "adir", "Is a directory"},
      {dir / "fifo", "no regular file"},
      {dir / "missing/echotoss.log", "No such file"},
  };
  for (const Case& c : cases) {
    Status st = AppendEchoTags(fs, c.path, {"FILEFIND"});
    EXPECT_FALSE(st.ok()) << c.path;
    EXPECT_NE(st.reason().find(c.reason), std::string::npos) << st.reason();
  }
}

TEST(EchoTossLog, AFailedWriteSaysSo) {
  TempDir dir;
  dir.Write("echotoss.log", "LOCAL\n");
  FaultyFileSystem fs;
  // The fault hits the write, not the open, so the append gets as far as an existing, opened file
  // before it fails.
  fs.FailPath(FileOp::kWrite, "echotoss.log", ENOSPC);
  Status st = AppendEchoTags(fs, dir / "echotoss.log", {"FILEFIND"});
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.reason().find("No space left"), std::string::npos) << st.reason();
  // The old content must survive unchanged, with no partial tag behind it.
  EXPECT_EQ(dir.Read("echotoss.log"), "LOCAL\n");
}

}  // namespace
}  // namespace kelto::test
