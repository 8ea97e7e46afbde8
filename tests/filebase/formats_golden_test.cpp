// Golden files of the BBS's compiled file lists (FILES.DAT in both record
// layouts, FILES.DMP) and of its area setup (AREA.DAT). Every byte is
// written out here at the offset the BBS's own tools put it, so that a
// reader that takes a field from one byte off reads a wrong value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "filebase/areasetup.h"
#include "filebase/compiled.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// A piece of a golden file: these bytes at this offset.
struct At {
  size_t offset;
  std::string_view bytes;
};

// `size` zero bytes with the pieces laid over them.
std::string Golden(size_t size, std::initializer_list<At> pieces) {
  std::string out(size, '\0');
  for (const At& p : pieces) {
    EXPECT_LE(p.offset + p.bytes.size(), size);
    out.replace(p.offset, p.bytes.size(), p.bytes);
  }
  return out;
}

// FILES.DMP: the three NUL bytes, then entries of a 16-bit length (the NUL
// counted) and the text with its NUL.
//   3: "Door game"        (L = 10)
//  15: "Normal"           (L = 7)
//  24: "Hardware info"    (L = 14)
//  40: "Sysop"            (L = 6)
//  48: ""                 (L = 0)
const std::string kDump = std::string("\0\0\0", 3) +                          //
                          std::string("\x0a\x00" "Door game\0", 12) +          // 3
                          std::string("\x07\x00" "Normal\0", 9) +              // 15
                          std::string("\x0e\x00" "Hardware info\0", 16) +      // 24
                          std::string("\x06\x00" "Sysop\0", 8) +               // 40
                          std::string("\x00\x00", 2);                          // 48

// Three packed (DOS and OS/2) records of 64 bytes.
std::string PackedFilesDat() {
  return Golden(64, {
                        {0, std::string_view("Lord407.Zip\0", 12)},  // name
                        {13, "\x40"},                                // record length 64
                        {14, std::string_view("\x41\x00", 2)},       // flags: file, had a counter
                        {16, std::string_view("\x0f\x00\x00\x00", 4)},  // access string at 15
                        {22, std::string_view("\x07\x00\x00\x00", 4)},  // 7 downloads
                        {26, std::string_view("\x2f\x1e\x00\x60", 4)},  // file date 1995-01-15 12:00:00
                        {30, std::string_view("\x4f\x1e\x2d\x6a", 4)},  // uploaded 1995-02-15 13:17:26
                        {34, std::string_view("\x00\x5e\xd0\xb2", 4)},  // 3,000,000,000 bytes
                        {42, std::string_view("\x03\x00\x00\x00", 4)},  // description at 3
                    }) +
         Golden(64, {
                        {0, std::string_view("GONE.ZIP\0", 9)},
                        {13, "\x40"},
                        {14, std::string_view("\x05\x00", 2)},  // a deleted file
                        {30, std::string_view("\x4f\x1e\x2d\x6a", 4)},
                        {34, std::string_view("\x10\x00\x00\x00", 4)},
                        {42, std::string_view("\x03\x00\x00\x00", 4)},
                    }) +
         Golden(64, {
                        {0, std::string_view("HWINF450.ZIP", 12)},  // 12 characters, then the NUL at 12
                        {13, "\x40"},
                        {14, std::string_view("\x03\x00", 2)},  // listed, not found on disk
                        {16, std::string_view("\x28\x00\x00\x00", 4)},  // access string at 40
                        {42, std::string_view("\x18\x00\x00\x00", 4)},  // description at 24
                    });
}

// Two records of the Linux port: 68 bytes, fields from the download counter
// on 2 bytes further, 2 padding bytes at the end.
std::string LinuxFilesDat() {
  return Golden(68, {
                        {0, std::string_view("Lord407.Zip\0", 12)},
                        {13, "\x44"},                                   // record length 68
                        {14, std::string_view("\x01\x00", 2)},          // flags: file
                        {16, std::string_view("\x0f\x00\x00\x00", 4)},  // access string at 15
                        {20, std::string_view("\xee\xee", 2)},          // reserved
                        {22, std::string_view("\xee\xee", 2)},          // padding
                        {24, std::string_view("\x07\x00\x00\x00", 4)},  // 7 downloads
                        {28, std::string_view("\x2f\x1e\x00\x60", 4)},  // file date 1995-01-15 12:00:00
                        {32, std::string_view("\x4f\x1e\x2d\x6a", 4)},  // uploaded 1995-02-15 13:17:26
                        {36, std::string_view("\x00\x5e\xd0\xb2", 4)},  // 3,000,000,000 bytes
                        {40, std::string_view("\x28\x00\x00\x00", 4)},  // uploader's name at 40
                        {44, std::string_view("\x03\x00\x00\x00", 4)},  // description at 3
                        {48, std::string_view("\x0f\x00\x00\x00", 4)},  // a path at 15
                        {52, std::string_view("\x28\x00\x00\x00", 4)},  // a password at 40
                        {66, std::string_view("\xee\xee", 2)},          // padding
                    }) +
         Golden(68, {
                        {0, std::string_view("HWINF450.ZIP", 12)},
                        {13, "\x44"},
                        {14, std::string_view("\x01\x00", 2)},
                        {16, std::string_view("\x28\x00\x00\x00", 4)},
                        {24, std::string_view("\x00\x00\x00\x00", 4)},
                        {28, std::string_view("\xde\x58\x7d\xbf", 4)},  // file date 2024-06-30 23:59:58
                        {32, std::string_view("\xde\x58\x7d\xbf", 4)},  // uploaded 2024-06-30 23:59:58
                        {36, std::string_view("\x39\x30\x00\x00", 4)},  // 12,345 bytes
                        {44, std::string_view("\x18\x00\x00\x00", 4)},  // description at 24
                    });
}

// Records of an older tool: 64 bytes, byte 13 zero, no flags; only the
// name, the date at 30 and time at 32, the size at 34 and the description
// offset at 42 are read, and every record is a file.
std::string OlderToolFilesDat() {
  return Golden(64, {
                        {0, std::string_view("DOORS.ARJ\0", 10)},
                        {14, std::string_view("\x04\x00", 2)},          // no flags here: not deleted
                        {30, std::string_view("\x4f\x1e\x2d\x6a", 4)},  // 1995-02-15 13:17:26
                        {34, std::string_view("\xd2\x04\x00\x00", 4)},  // 1,234 bytes
                        {42, std::string_view("\x18\x00\x00\x00", 4)},  // description at 24
                    }) +
         Golden(64, {
                        {0, std::string_view("OFFLINE.ZIP\0", 12)},
                        {30, std::string_view("\x4f\x1e\x2d\x6a", 4)},
                        {42, std::string_view("\x30\x00\x00\x00", 4)},  // the empty description at 48
                    });
}

// A record of a file not found on disk has dates of 0, which name no day.
constexpr int32_t kNoDate = -1;

struct Read {
  std::string name;
  uint32_t size;
  int32_t uploaded;
  bool offline;
  std::string listing;    // the description as the listing reads it
  std::string announcer;  // and as the announcer does
};

// Every record of the pair, read as the listing and the announcer read them.
std::vector<Read> ReadPair(const std::string& dat, const std::string& dmp, std::string* console) {
  TempDir dir;
  dir.Write("FILES.DAT", dat);
  dir.Write("FILES.DMP", dmp);
  Result<CompiledFileListPtr> opened = OpenCompiledFileList(RealFiles(), dir / "FILES.BBS");
  EXPECT_TRUE(opened.ok()) << opened.status().path() << " " << opened.status().reason();
  CompiledFileListPtr list = std::move(opened).value();
  std::vector<Read> out;
  if (!list) return out;
  RecordingReporter reporter;
  FileRecord rec;
  while (ReadFileRecord(*list, &rec)) {
    Read r{rec.name, rec.size, FileTime(rec), rec.offline(), "", ""};
    ReadDescriptionForListing(*list, rec.descOffset, reporter, &r.listing);
    r.announcer = std::string(DescriptionForAnnouncer(*list, rec.descOffset));
    out.push_back(r);
  }
  *console = reporter.console;
  return out;
}

void ExpectRecords(const std::vector<Read>& got, const std::vector<Read>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].size, want[i].size);
    if (want[i].uploaded != kNoDate) {
      EXPECT_EQ(got[i].uploaded, want[i].uploaded);
    }
    EXPECT_EQ(got[i].offline, want[i].offline);
    EXPECT_EQ(got[i].listing, want[i].listing);
    EXPECT_EQ(got[i].announcer, want[i].announcer);
  }
}

class FormatsGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

constexpr int32_t k19950215 = 792854246;   // 1995-02-15 13:17:26 UTC
constexpr int32_t k20240630 = 1719791998;  // 2024-06-30 23:59:58 UTC

TEST_F(FormatsGolden, PackedFilesDat) {
  std::string console;
  ExpectRecords(ReadPair(PackedFilesDat(), kDump, &console),
                {
                    {"Lord407.Zip", 3000000000u, k19950215, false, "Door game", "Door game"},
                    {"HWINF450.ZIP", 0, kNoDate, true, "Hardware info", "Hardware info"},
                });
  EXPECT_EQ(console, "");
}

TEST_F(FormatsGolden, LinuxPortFilesDat) {
  std::string console;
  ExpectRecords(ReadPair(LinuxFilesDat(), kDump, &console),
                {
                    {"Lord407.Zip", 3000000000u, k19950215, false, "Door game", "Door game"},
                    {"HWINF450.ZIP", 12345, k20240630, false, "Hardware info", "Hardware info"},
                });
  EXPECT_EQ(console, "");
}

TEST_F(FormatsGolden, OlderToolFilesDat) {
  std::string console;
  ExpectRecords(ReadPair(OlderToolFilesDat(), kDump, &console),
                {
                    {"DOORS.ARJ", 1234, k19950215, false, "Hardware info", "Hardware info"},
                    {"OFFLINE.ZIP", 0, k19950215, true, "", ""},
                });
  EXPECT_EQ(console, "");
}

// The dump's entries are reached through record offsets only: an entry's
// first text byte is 2 bytes behind its offset, and its length counts the
// NUL; offset 0 is the listing's suspicious one.
TEST_F(FormatsGolden, FilesDmpEntries) {
  const std::string dat = Golden(64, {
                                         {0, std::string_view("A.ZIP\0", 6)},
                                         {13, "\x40"},
                                         {14, std::string_view("\x01\x00", 2)},
                                         {42, std::string_view("\x0f\x00\x00\x00", 4)},  // "Normal"
                                     }) +
                          Golden(64, {
                                         {0, std::string_view("B.ZIP\0", 6)},
                                         {13, "\x40"},
                                         {14, std::string_view("\x01\x00", 2)},
                                         {42, std::string_view("\x28\x00\x00\x00", 4)},  // "Sysop"
                                     }) +
                          Golden(64, {
                                         {0, std::string_view("C.ZIP\0", 6)},
                                         {13, "\x40"},
                                         {14, std::string_view("\x01\x00", 2)},
                                         // description offset 0
                                     });
  std::string console;
  std::vector<Read> got = ReadPair(dat, kDump, &console);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].listing, "Normal");
  EXPECT_EQ(got[1].listing, "Sysop");
  EXPECT_EQ(got[1].announcer, "Sysop");
  EXPECT_EQ(got[2].listing, "");
  EXPECT_EQ(console, "\nSuspicious description offset..\n");
}

// AREA.DAT of the area compiler's 2.x-compatible option: records of 1120
// bytes from the DOS and OS/2 builds, 1248 from the Linux port, the fields
// Kelto reads at the same offsets in both.
std::string AreaRecord(size_t length, std::string_view lengthWord, std::initializer_list<At> fields) {
  std::string r = Golden(length, fields);
  r.replace(0, 4, "ADAT");
  r.replace(4, 2, lengthWord);
  return r;
}

std::string AreaDat(size_t length, std::string_view lengthWord) {
  return AreaRecord(length, lengthWord,
                    {
                        {8, std::string_view("UTIL\0", 5)},                     // name
                        {398, std::string_view("/bbs/files/util/\0", 17)},      // download path
                        {638, std::string_view("/bbs/lists/util.bbs\0", 20)},   // file list path
                        {718, std::string_view("Utilities\0", 10)},             // description
                        {798, std::string_view("\x02\x00", 2)},                 // Normal
                    }) +
         AreaRecord(length, lengthWord,
                    {
                        {8, std::string_view("CHAT\0", 5)},  // message only: no download path
                        {638, std::string_view("/bbs/lists/chat.bbs\0", 20)},
                        {798, std::string_view("\x0b\x00", 2)},
                    }) +
         AreaRecord(length, lengthWord,
                    {
                        {8, std::string_view("SYSOP\0", 6)},
                        {398, std::string_view("/bbs/files/sysop/\0", 18)},
                        {718, std::string_view("Sysop only\0", 11)},
                        {798, std::string_view("\x0a\x00", 2)},  // Sysop
                    }) +
         AreaRecord(length, lengthWord,
                    {
                        {8, std::string_view("DOORS\0", 6)},
                        {398, std::string_view("/bbs/files/doors/\0", 18)},
                        {718, std::string_view("Door games\0", 11)},
                        {798, std::string_view("\xfe\xff", 2)},  // -2
                    });
}

TEST_F(FormatsGolden, AreaDatOfBothBuilds) {
  struct Case {
    const char* build;
    size_t length;
    std::string_view lengthWord;
  } cases[] = {
      {"DOS/OS2", 1120, std::string_view("\x60\x04", 2)},
      {"Linux", 1248, std::string_view("\xe0\x04", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    AreaSetupResult r = ReadAreaSetupBytes(AreaDat(c.length, c.lengthWord), 2);
    ASSERT_EQ(r.status, AreaSetupStatus::kOk);
    EXPECT_EQ(r.records, 4);
    ASSERT_EQ(r.areas.size(), 2u);
    EXPECT_EQ(r.areas[0].name, "UTIL");
    EXPECT_EQ(r.areas[0].downloadpath, "/bbs/files/util/");
    EXPECT_EQ(r.areas[0].filelistpath, "/bbs/lists/util.bbs");
    EXPECT_EQ(r.areas[0].description, "Utilities");
    EXPECT_EQ(r.areas[1].name, "DOORS");
    EXPECT_EQ(r.areas[1].downloadpath, "/bbs/files/doors/");
    EXPECT_EQ(r.areas[1].filelistpath, "/bbs/files/doors/FILES.BBS");
    EXPECT_EQ(r.areas[1].description, "Door games");
    EXPECT_EQ(r.aboveLevel, 1);  // the sysop's area, level 10

    AreaSetupResult sysop = ReadAreaSetupBytes(AreaDat(c.length, c.lengthWord), 10);
    ASSERT_EQ(sysop.areas.size(), 3u);
    EXPECT_EQ(sysop.areas[1].name, "SYSOP");
    EXPECT_EQ(sysop.areas[1].filelistpath, "/bbs/files/sysop/FILES.BBS");
  }
}

}  // namespace
}  // namespace kelto::test
