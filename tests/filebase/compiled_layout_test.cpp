// Compiled file lists as the BBS's own tools write them: the record length
// in byte 13 (64 packed, 68 from the Linux port), flags, unsigned sizes and
// descriptions up to 1023 characters; and lists of older tools, read as
// 64-byte records without flags whatever byte 13 holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/le.h"
#include "filebase/compiled.h"
#include "filebase/compiled_format.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

struct RecordSpec {
  std::string name;
  uint16_t flags = kFileFlagFile;
  uint32_t size = 0;
  int32_t descOffset = 0;
  uint16_t date = 0x1E4F;  // 1995-02-15
  uint16_t time = 0x6A2D;  // 13:17:26
};

// One record in the given layout, with byte 13 set to `lengthByte`.
std::string Record(const FilesDatLayout& layout, uint8_t lengthByte, const RecordSpec& r) {
  std::string rec(layout.recordSize, '\0');
  rec.replace(0, std::min<size_t>(r.name.size(), 12), r.name.substr(0, 12));
  auto* p = reinterpret_cast<uint8_t*>(rec.data());
  p[kFilesDatLengthOffset] = lengthByte;
  PutU16(p + kFilesDatFlagsOffset, r.flags);
  PutU16(p + layout.dateOffset, r.date);
  PutU16(p + layout.timeOffset, r.time);
  PutU32(p + layout.sizeOffset, r.size);
  PutU32(p + layout.descOffsetOffset, static_cast<uint32_t>(r.descOffset));
  // The file date a little earlier than the upload date, so that a reader
  // taking the wrong one is seen.
  PutU16(p + layout.fileDateOffset, 0x1E2F);
  return rec;
}

std::string U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}

// A dump beginning with the compiler's three NUL bytes; Add gives each
// entry's offset.
struct Dump {
  std::string bytes = std::string(kFilesDmpHeaderSize, '\0');
  int32_t Add(const std::string& text) {
    const int32_t at = static_cast<int32_t>(bytes.size());
    bytes += U16(static_cast<uint16_t>(text.size() + 1)) + text + '\0';
    return at;
  }
};

struct Pair {
  TempDir dir;
  CompiledFileListPtr list;
  Status failure = Status::Ok();
  Pair(const std::string& dat, const std::string& dmp) {
    dir.Write("FILES.DAT", dat);
    dir.Write("FILES.DMP", dmp);
    Result<CompiledFileListPtr> opened = OpenCompiledFileList(RealFiles(), dir / "FILES.BBS");
    failure = opened.status();
    list = std::move(opened).value();
  }
};

std::vector<FileRecord> ReadAll(CompiledFileList& list) {
  std::vector<FileRecord> recs;
  FileRecord r;
  while (ReadFileRecord(list, &r)) recs.push_back(r);
  return recs;
}

TEST(CompiledLayout, BothLayoutsGiveTheSameRecords) {
  struct Case {
    const char* what;
    const FilesDatLayout* layout;
    uint8_t lengthByte;
  } cases[] = {{"packed", &kPackedLayout, 64}, {"Linux port", &kLinuxLayout, 68}};
  for (const auto& c : cases) {
    Dump dmp;
    std::vector<RecordSpec> specs = {
        {"UTIL.ZIP", kFileFlagFile, 1000, dmp.Add("Disk tools")},
        {"CDIMAGE.ISO", kFileFlagFile, 3000000000u, dmp.Add("A CD image")},
        {"MAX.ISO", kFileFlagFile, 0xFFFFFFFFu, dmp.Add("The largest size")},
        {"Lord407.Zip", kFileFlagFile | kFileFlagCounter | kFileFlagNoTime, 7, dmp.Add("Mixed case")},
    };
    std::string dat;
    for (const RecordSpec& s : specs) dat += Record(*c.layout, c.lengthByte, s);
    Pair p(dat, dmp.bytes);
    ASSERT_NE(p.list, nullptr) << c.what;
    std::vector<FileRecord> recs = ReadAll(*p.list);
    ASSERT_EQ(recs.size(), specs.size()) << c.what;
    for (size_t i = 0; i < recs.size(); ++i) {
      EXPECT_EQ(recs[i].name, specs[i].name) << c.what;
      EXPECT_EQ(recs[i].size, specs[i].size) << c.what << " " << specs[i].name;
      EXPECT_EQ(recs[i].date, 0x1E4F) << c.what;  // the upload date
      EXPECT_EQ(recs[i].time, 0x6A2D) << c.what;
      EXPECT_TRUE(recs[i].hasFlags) << c.what;
      EXPECT_EQ(recs[i].flags, specs[i].flags) << c.what;
      EXPECT_FALSE(recs[i].offline()) << c.what;
      EXPECT_EQ(recs[i].descOffset, specs[i].descOffset) << c.what;
    }
  }
}

TEST(CompiledLayout, OtherLengthBytesAreReadAsToday) {
  // Older and third-party tools leave byte 13 at 0 or fill it: 64-byte
  // records, the flags word not read, size 0 offline.
  for (int lengthByte : {0, 1, 63, 65, 67, 69, 255}) {
    Dump dmp;
    std::string dat = Record(kPackedLayout, static_cast<uint8_t>(lengthByte),
                             {"A.ZIP", 0xFFFF, 5, dmp.Add("Flags all set")});
    dat += Record(kPackedLayout, static_cast<uint8_t>(lengthByte), {"B.ZIP", kFileFlagOffline, 0, dmp.Add("Zero")});
    dat += std::string(3, 'x');  // a trailing piece: no record
    Pair p(dat, dmp.bytes);
    ASSERT_NE(p.list, nullptr) << lengthByte;
    std::vector<FileRecord> recs = ReadAll(*p.list);
    ASSERT_EQ(recs.size(), 2u) << lengthByte;
    EXPECT_EQ(recs[0].name, "A.ZIP");
    EXPECT_FALSE(recs[0].hasFlags);
    EXPECT_EQ(recs[0].flags, 0);
    EXPECT_FALSE(recs[0].offline());
    EXPECT_EQ(recs[0].size, 5u);
    EXPECT_TRUE(recs[1].offline()) << lengthByte;
  }
}

TEST(CompiledLayout, FlagsDecideOfflineAndDeleted) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint32_t size;
    bool given;
    bool offline;
  } cases[] = {
      {"a file on disk", kFileFlagFile, 10, true, false},
      {"a present zero-byte file", kFileFlagFile, 0, true, false},
      {"not found by the compiler", kFileFlagFile | kFileFlagOffline, 0, true, true},
      {"offline with a size", kFileFlagOffline, 1234, true, true},
      {"no flags at all", 0, 0, true, false},
      {"deleted", kFileFlagFile | kFileFlagDeleted, 10, false, false},
      {"every bit set", 0xFFFF, 10, false, false},
      {"comment, no time, no bytes", 0x08 | kFileFlagNoTime | kFileFlagNoBytes | kFileFlagFile, 3, true, false},
  };
  for (const FilesDatLayout* layout : {&kPackedLayout, &kLinuxLayout}) {
    const uint8_t lengthByte = static_cast<uint8_t>(layout->recordSize);
    for (const auto& c : cases) {
      Dump dmp;
      // A file before and after, so that a passed-over record keeps the
      // walk in step.
      std::string dat = Record(*layout, lengthByte, {"FIRST", kFileFlagFile, 1, dmp.Add("first")});
      dat += Record(*layout, lengthByte, {"TESTED", c.flags, c.size, dmp.Add(c.what)});
      dat += Record(*layout, lengthByte, {"LAST", kFileFlagFile, 2, dmp.Add("last")});
      Pair p(dat, dmp.bytes);
      ASSERT_NE(p.list, nullptr);
      std::vector<FileRecord> recs = ReadAll(*p.list);
      ASSERT_EQ(recs.size(), c.given ? 3u : 2u) << c.what;
      EXPECT_EQ(recs.back().name, "LAST") << c.what;
      if (!c.given) continue;
      EXPECT_EQ(recs[1].offline(), c.offline) << c.what << " " << layout->recordSize;
      EXPECT_EQ(recs[1].size, c.size) << c.what;
    }
  }
}

TEST(CompiledLayout, ALinuxListMustHoldWholeRecords) {
  Dump dmp;
  const std::string rec = Record(kLinuxLayout, 68, {"A.ZIP", kFileFlagFile, 1, dmp.Add("a")});
  struct Case {
    std::string dat;
    bool opens;
    size_t records;
  } cases[] = {
      {rec, true, 1},
      {rec + rec, true, 2},
      {rec + rec.substr(0, 64), false, 0},  // 132 bytes: 64-byte records would fit, 68-byte ones do not
      {rec + "x", false, 0},
      {rec.substr(0, 67), false, 0},
      // Packed records in a file of odd length: the trailing piece is no
      // record, as ever.
      {Record(kPackedLayout, 64, {"B.ZIP", kFileFlagFile, 1, 3}) + "xyz", true, 1},
  };
  for (const auto& c : cases) {
    Pair p(c.dat, dmp.bytes);
    EXPECT_EQ(p.list != nullptr, c.opens) << c.dat.size();
    if (!p.list) {
      EXPECT_EQ(p.failure.path(), p.dir / "FILES.DAT");
      EXPECT_FALSE(p.failure.notFound());
      EXPECT_EQ(p.failure.reason(), "is no whole number of 68-byte records");
      continue;
    }
    EXPECT_EQ(ReadAll(*p.list).size(), c.records);
  }
}

TEST(CompiledLayout, TheListingTakesTheCompilersLongDescriptions) {
  const std::string d255(255, 'a'), d256(256, 'b'), d1000(1000, 'c'), d1023(1023, 'd'), d1024(1024, 'e');
  struct Case {
    const char* what;
    uint8_t lengthByte;
    const std::string* text;
    bool listed;
  } cases[] = {
      {"older tool, 255", 0, &d255, false},  // L = 256 counts the NUL
      {"older tool, 1000", 0, &d1000, false},
      {"packed, 255", 64, &d255, true},
      {"packed, 256", 64, &d256, true},
      {"packed, 1000", 64, &d1000, true},
      {"packed, 1023", 64, &d1023, true},
      {"packed, 1024", 64, &d1024, false},
      {"Linux, 1000", 68, &d1000, true},
      {"Linux, 1024", 68, &d1024, false},
  };
  for (const auto& c : cases) {
    const FilesDatLayout& layout = c.lengthByte == 68 ? kLinuxLayout : kPackedLayout;
    Dump dmp;
    const int32_t at = dmp.Add(*c.text);
    Pair p(Record(layout, c.lengthByte, {"LONG.ZIP", kFileFlagFile, 1, at}), dmp.bytes);
    ASSERT_NE(p.list, nullptr);
    RecordingReporter reporter;
    std::string text;
    ReadDescriptionForListing(*p.list, at, reporter, &text);
    EXPECT_EQ(text, c.listed ? *c.text : "") << c.what;
    EXPECT_EQ(reporter.console, c.listed ? "" : "\nSuspicious description length..\n") << c.what;
    EXPECT_EQ(DescriptionForAnnouncer(*p.list, at), *c.text) << c.what;
  }
}

TEST(CompiledLayout, ADescriptionLengthPastTheDumpsEnd) {
  // L says 1000, the dump ends after 10 bytes of text: what is there.
  const std::string dmp = std::string(3, '\0') + U16(1000) + "0123456789";
  Pair p(Record(kLinuxLayout, 68, {"CUT.ZIP", kFileFlagFile, 1, 3}), dmp);
  ASSERT_NE(p.list, nullptr);
  RecordingReporter reporter;
  std::string text;
  ReadDescriptionForListing(*p.list, 3, reporter, &text);
  EXPECT_EQ(text, "0123456789");
  EXPECT_EQ(reporter.console, "");
  EXPECT_EQ(DescriptionForAnnouncer(*p.list, 3), "0123456789");
  // An entry without its NUL, exactly 1024 bytes long, is cut to 1023.
  const std::string full = std::string(3, '\0') + U16(1024) + std::string(1024, 'z');
  Pair q(Record(kPackedLayout, 64, {"FULL.ZIP", kFileFlagFile, 1, 3}), full);
  ReadDescriptionForListing(*q.list, 3, reporter, &text);
  EXPECT_EQ(text, std::string(1023, 'z'));
}

}  // namespace
}  // namespace kelto::test
