// Compiled file lists: keltool's compiler and the reader, on compiled
// fixtures and on hand-broken FILES.DAT/FILES.DMP pairs.
#include "filebase/compiled.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/le.h"
#include "filebase/compiled_format.h"
#include "keltool/filescompile.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

// The zone belongs to the whole process and stays set after the test ends, so a test that depends
// on local time sets its own first. tzset makes the C library take up the new value.
void SetTz(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// A local time as a time value under the current TZ.
int32_t Local(int y, int mo, int d, int h, int mi, int s) {
  // Fields are in the caller's everyday numbering; struct tm counts years from 1900 and months
  // from 0.
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime work out whether summer time holds on that date. With 0, a July time under
  // CET-1CEST would come out an hour late.
  tm.tm_isdst = -1;
  return static_cast<int32_t>(mktime(&tm));
}

// Sets access and modification time alike. A failed ASSERT here returns from this helper only: the
// test is marked failed but runs on.
void SetMtime(const std::string& path, int32_t t) {
  struct utimbuf times = {t, t};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The count includes "." and ".." and the descriptor opendir itself holds, so only the difference
// between two calls means anything. Without /proc it is 0.
int OpenDescriptorCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++n;
  if (d) closedir(d);
  return n;
}

// Low byte first, as the length word before each description in FILES.DMP: U16(300) gives the
// bytes 2C 01.
std::string U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}

// One hand-made FILES.DAT record.
std::string Record(const std::string& name, uint16_t date, uint16_t time, int32_t size, int32_t offset) {
  // Bytes not set below stay 0, the length byte among them, so the reader takes the record as an
  // older tool's: 64 bytes and no flags.
  std::string r(kFilesDatRecordSize, '\0');
  // As many bytes are replaced as are put in, so the record keeps its size. A name of 13
  // characters fills the field and leaves no NUL.
  r.replace(kFilesDatNameOffset, std::min(name.size(), kFilesDatNameSize), name.substr(0, kFilesDatNameSize));
  auto* p = reinterpret_cast<uint8_t*>(r.data());
  PutU16(p + kFilesDatDateOffset, date);
  PutU16(p + kFilesDatTimeOffset, time);
  PutU32(p + kFilesDatSizeOffset, static_cast<uint32_t>(size));
  PutU32(p + kFilesDatDescOffsetOffset, static_cast<uint32_t>(offset));
  return r;
}

// Reads from the list's current position and leaves it at the end, so a second call on the same
// list gives nothing.
std::vector<FileRecord> ReadAll(CompiledFileList& list) {
  std::vector<FileRecord> recs;
  FileRecord r;
  while (ReadFileRecord(list, &r)) recs.push_back(r);
  return recs;
}

// Backslash and slash both end the directory part, so the dot in FILES.V2 is not taken for the
// start of an extension. A name without a dot has the extension appended.
TEST(CompiledListPath, CutsAtTheLastDotOfTheLastComponent) {
  struct Case {
    const char* list;
    const char* dat;
  } cases[] = {
      {"D:\\UPLOADS\\FILES.BBS", "D:\\UPLOADS\\FILES.DAT"},
      {"D:\\FILES.V2\\LIST.TXT", "D:\\FILES.V2\\LIST.DAT"},
      {"D:\\FILES.V2\\LIST", "D:\\FILES.V2\\LIST.DAT"},
      {"files.bbs", "files.DAT"},
      {"LIST", "LIST.DAT"},
      {"A.B.C", "A.B.DAT"},
      {"/bbs/files.v2/list", "/bbs/files.v2/list.DAT"},
      {"C:LIST", "C:LIST.DAT"},
      {"", ".DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompiledListPath(c.list, ".DAT"), c.dat) << c.list;
}

// keltool's compiler run in dir as its working directory.
bool CompileIn(const TempDir& dir, const std::string& list, const std::string& downloadDir, std::string* error) {
  char cwd[4096];
  // The working directory is shared by the whole process, so the old one is noted before the
  // change; if it cannot be read, nothing is changed.
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.path().c_str()) != 0) {
    *error = "cannot change directory";
    return false;
  }
  // The result is held back until the old directory is restored, so a failed compile does not
  // leave later tests in dir.
  bool compiled = keltool::CompileFileList(list, downloadDir, error);
  if (chdir(cwd) != 0) {
    *error = "cannot change directory back";
    return false;
  }
  return compiled;
}

TEST(CompiledFileList, CompilerAndReaderAgree) {
  SetTz("CET-1CEST,M3.5.0,M10.5.0/3");
  TempDir dir;
  dir.Write("dl/Util.Zip", std::string(1000, 'u'));
  dir.Write("dl/new.arj", "n");
  dir.Write("other/DIRECT.ZIP", "dd");
  dir.Mkdir("dl/subdir.zip");
  SetMtime(dir / "dl/Util.Zip", Local(1995, 2, 15, 13, 17, 26));
  SetMtime(dir / "dl/new.arj", Local(2023, 7, 1, 0, 0, 1));  // odd second: rounded down
  SetMtime(dir / "other/DIRECT.ZIP", Local(2001, 12, 31, 23, 59, 58));
  std::string list = dir.Write("dl/FILES.BBS",
                               "-- Area header --\r\n"
                               "UTIL.ZIP Disk tools, version 2\r\n"
                               "NEW.ARJ\r\n"
                               "   continuation\r\n"
                               "MISSING.ZIP not here\r\n"
                               "SUBDIR.ZIP a directory\r\n"
                               "VERYLONGNAME.ZIP cut to twelve\r\n"
                               "other\\direct.zip elsewhere\r\n");
  // A name with a directory part is taken as it stands, here relative to the
  // working directory.
  std::string error;
  ASSERT_TRUE(CompileIn(dir, list, dir / "dl", &error)) << error;

  Result<CompiledFileListPtr> opened = OpenCompiledFileList(RealFiles(), list);
  ASSERT_TRUE(opened.ok()) << opened.status().path() << " " << opened.status().reason();
  CompiledFileListPtr cl = std::move(opened).value();
  struct Want {
    const char* name;
    int32_t size;
    int32_t time;  // 0: no date
    const char* description;
  } want[] = {
      {"UTIL.ZIP", 1000, Local(1995, 2, 15, 13, 17, 26), "Disk tools, version 2"},
      {"NEW.ARJ", 1, Local(2023, 7, 1, 0, 0, 0), ""},
      {"MISSING.ZIP", 0, 0, "not here"},
      {"SUBDIR.ZIP", 0, 0, "a directory"},
      {"VERYLONGNAME", 0, 0, "cut to twelve"},
      {"DIRECT.ZIP", 2, Local(2001, 12, 31, 23, 59, 58), "elsewhere"},
  };
  auto recs = ReadAll(*cl);
  ASSERT_EQ(recs.size(), std::size(want));
  RecordingReporter reporter;
  for (size_t i = 0; i < recs.size(); ++i) {
    const auto& r = recs[i];
    EXPECT_EQ(r.name, want[i].name);
    EXPECT_EQ(r.size, want[i].size) << r.name;
    EXPECT_EQ(want[i].time ? FileTime(r) : r.date, want[i].time) << r.name;  // no date: 0
    EXPECT_GT(r.descOffset, 0) << r.name;
    std::string text, ann;
    ReadDescriptionForListing(*cl, r.descOffset, reporter, &text);
    ann = DescriptionForAnnouncer(*cl, r.descOffset);
    EXPECT_EQ(text, want[i].description);
    EXPECT_EQ(ann, want[i].description);
  }
  EXPECT_EQ(reporter.console, "");
  cl.reset();
  // The description entry's length word counts the NUL.
  std::string dmp = dir.Read("dl/FILES.DMP");
  ASSERT_GE(dmp.size(), static_cast<size_t>(recs[0].descOffset) + 2);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(dmp.data()) + recs[0].descOffset), 22);
}

// The error must name the list, and no empty FILES.DAT may be left behind.
TEST(CompiledFileList, CompilerReportsAMissingList) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(keltool::CompileFileList(dir / "FILES.BBS", dir.path(), &error));
  EXPECT_NE(error.find("FILES.BBS"), std::string::npos);
  EXPECT_FALSE(dir.Exists("FILES.DAT"));
}

TEST(CompiledFileList, OpenNamesTheFileThatFailed) {
  TempDir dir;
  int before = OpenDescriptorCount();
  Result<CompiledFileListPtr> missing = OpenCompiledFileList(RealFiles(), dir.path() + "\\FILES.BBS");
  EXPECT_EQ(missing.value(), nullptr);
  EXPECT_TRUE(missing.status().notFound());
  EXPECT_EQ(missing.status().path(), dir.path() + "\\FILES.DAT");

  dir.Write("area/files.dat", "");
  missing = OpenCompiledFileList(RealFiles(), dir.path() + "\\AREA\\FILES.BBS");
  EXPECT_EQ(missing.value(), nullptr);
  EXPECT_TRUE(missing.status().notFound());
  EXPECT_EQ(missing.status().path(), dir.path() + "\\AREA\\FILES.DMP");
  EXPECT_EQ(OpenDescriptorCount(), before);  // FILES.DAT closed again

  dir.Mkdir("area/FILES.DMP");  // a directory in the dump's place: there, but no list
  Result<CompiledFileListPtr> refused = OpenCompiledFileList(RealFiles(), dir.path() + "\\AREA\\FILES.BBS");
  EXPECT_FALSE(refused.ok() || refused.status().notFound());
  EXPECT_EQ(refused.status().path(), dir.path() + "\\AREA\\FILES.DMP");
  EXPECT_EQ(refused.status().reason(), "is not a regular file");
  EXPECT_EQ(OpenDescriptorCount(), before);
  ASSERT_EQ(rmdir((dir / "area/FILES.DMP").c_str()), 0);

  dir.Write("area/Files.Dmp", "");
  CompiledFileListPtr cl = OpenCompiledFileList(RealFiles(), dir.path() + "\\AREA\\FILES.BBS").value();
  ASSERT_NE(cl, nullptr);
  EXPECT_TRUE(ReadAll(*cl).empty());
  cl.reset();
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// A hand-made pair in a temporary directory.
struct Pair {
  TempDir dir;
  CompiledFileListPtr list;
  Pair(const std::string& dat, const std::string& dmp) {
    dir.Write("FILES.DAT", dat);
    dir.Write("FILES.DMP", dmp);
    list = OpenCompiledFileList(RealFiles(), dir / "FILES.BBS").value();
  }
};

TEST(CompiledFileList, TrailingPieceIsNoRecord) {
  struct Case {
    size_t length;
    size_t records;
  } cases[] = {{0, 0}, {63, 0}, {64, 1}, {130, 2}, {64 * 2000 + 5, 2000}};
  for (const auto& c : cases) {
    std::string dat;
    // Whole records are added until the length is reached, then the last is cut. For 130 bytes,
    // three records (192 bytes) are cut to two and a piece of 2 bytes, so the last name read is
    // F1.
    for (size_t i = 0; dat.size() < c.length; ++i) dat += Record("F" + std::to_string(i), 0, 0, 1, 0);
    dat.resize(c.length);
    Pair p(dat, "");
    ASSERT_NE(p.list, nullptr);
    auto recs = ReadAll(*p.list);
    EXPECT_EQ(recs.size(), c.records) << c.length;
    if (!recs.empty()) {
      EXPECT_EQ(recs.back().name, "F" + std::to_string(c.records - 1));
    }
    FileRecord r;
    EXPECT_FALSE(ReadFileRecord(*p.list, &r));  // stays at the end
  }
}

// A record without a file name (an all-zero one, as a sparse or zeroed
// file holds) is no file: neither read as a record nor announced, but
// counted, both by the reads and by a count made ahead of them, which must
// agree. Most records nameless: the list is damaged, and said so; a few:
// they are named as passed over.
TEST(CompiledFileList, NamelessRecordsArePassedOverAndCounted) {
  SetTz("UTC");  // the dated read converts local times
  const std::string zero(64, '\0');  // a 64-byte record: the name field at offset 0 empty
  struct Case {
    std::vector<std::string> names;  // "" for a nameless record
    bool damaged;
    const char* said;  // in the "!" line; "" for none
  } cases[] = {
      {{"A.ZIP", "B.ZIP"}, false, ""},
      {{"A.ZIP", "", "B.ZIP"}, false, "FILES.DAT has 1 record without a file name, passed over"},
      {{"", "A.ZIP", "", "B.ZIP"}, false, "FILES.DAT has 2 records without a file name, passed over"},
      {{"", "", "A.ZIP"}, true, "FILES.DAT is damaged: 2 of 3 records have no file name"},
      {{"", "", ""}, true, "FILES.DAT is damaged: 3 of 3 records have no file name"},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    std::string dat;
    std::vector<std::string> named;
    for (const std::string& n : c.names) {
      if (n.empty()) {
        dat += zero;
      } else {
        dat += Record(n, 0x1e4f, 0x6a2d, 10, 0);
        named.push_back(n);
      }
    }
    const uint64_t nameless = c.names.size() - named.size();
    for (bool dated : {false, true}) {
      Pair p(dat, "");
      ASSERT_NE(p.list, nullptr);
      const NamelessCount ahead = CountNamelessRecords(*p.list);
      EXPECT_EQ(ahead.records, c.names.size());
      EXPECT_EQ(ahead.nameless, nameless);
      EXPECT_EQ(ahead.mostly(), c.damaged);
      std::vector<std::string> read;
      FileRecord r;
      // The announcer's read, which looks at a record's date first, counts
      // the same.
      const DosCutoff cutoff(0);
      while (dated ? ReadFileRecordDatedAfter(*p.list, cutoff, &r) : ReadFileRecord(*p.list, &r)) {
        read.push_back(r.name);
      }
      EXPECT_EQ(read, named);
      const NamelessCount met = NamelessRecords(*p.list);
      EXPECT_EQ(met.records, ahead.records);
      EXPECT_EQ(met.nameless, ahead.nameless);

      RecordingReporter rec;
      EXPECT_EQ(ReportNamelessRecords(met, p.dir / "FILES.BBS", rec), c.damaged);
      if (*c.said == '\0') {
        EXPECT_TRUE(rec.log.empty());
        continue;
      }
      ASSERT_EQ(rec.log.size(), 1u);
      EXPECT_EQ(rec.log[0], "! " + p.dir.path() + "/" + c.said);
      EXPECT_EQ(rec.console.find("\rCan't use ") != std::string::npos, c.damaged) << rec.console;
    }
  }
}

TEST(CompiledFileList, RecordFieldsAreBounded) {
  // A name field without NUL gives its 13 characters (the readers warn about
  // the length), never more; sizes are unsigned, offsets pass as they are.
  std::string dat = Record("ABCDEFGHIJKLM", 0x1e4f, 0x6a2d, -5, -1);
  Pair p(dat, "");
  FileRecord r;
  ASSERT_TRUE(ReadFileRecord(*p.list, &r));
  EXPECT_EQ(r.name, "ABCDEFGHIJKLM");
  EXPECT_EQ(r.date, 0x1e4f);
  EXPECT_EQ(r.time, 0x6a2d);
  // -5 stored in 32 bits and read as unsigned is 4294967296 - 5.
  EXPECT_EQ(r.size, 4294967291u);
  EXPECT_EQ(r.descOffset, -1);
}

TEST(CompiledFileList, FileTimeIsLocalTime) {
  SetTz("UTC");
  FileRecord r;
  // Years since 1980 from bit 9, the month from bit 5, the day below: 7680 + 64 + 15 = 7759, or
  // 0x1E4F.
  r.date = static_cast<uint16_t>((15 << 9) | (2 << 5) | 15);  // 1995-02-15
  // Seconds are kept in steps of two, so 13 stands for 26.
  r.time = static_cast<uint16_t>((13 << 11) | (17 << 5) | 13);  // 13:17:26
  EXPECT_EQ(FileTime(r), 792854246);
  SetTz("EST5EDT,M3.2.0,M11.1.0");
  // The same clock reading in a zone five hours behind UTC falls five hours later; February has no
  // summer time.
  EXPECT_EQ(FileTime(r), 792854246 + 5 * 3600);

  // Fields out of range carry over as mktime does; nothing fails.
  SetTz("UTC");
  // The expected values call Local, so the zone must be UTC by now. In the last case month 15 of
  // 1995 is March 1996, and hour 31 of the 31st runs on to 7:00 on 1 April.
  struct Case {
    int year, month, day, hour;
    int32_t expected;
  } cases[] = {
      {1995, 0, 15, 0, Local(1994, 12, 15, 0, 0, 0)},
      {1995, 13, 15, 0, Local(1996, 1, 15, 0, 0, 0)},
      {1995, 3, 0, 0, Local(1995, 2, 28, 0, 0, 0)},
      {1995, 3, 1, 25, Local(1995, 3, 2, 1, 0, 0)},
      {1995, 15, 31, 31, Local(1996, 4, 1, 7, 0, 0)},
  };
  for (const auto& c : cases) {
    // The values fit their bit fields (month up to 15, day and hour up to 31), so none spills into
    // its neighbour.
    r.date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    r.time = static_cast<uint16_t>(c.hour << 11);
    EXPECT_EQ(FileTime(r), c.expected) << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
  }
}

// The two readers differ: the listing refuses offset 0 and too long an entry with a console
// message and empty text, while the announcer reads both. Offsets outside the dump give both an
// empty text and no message.
TEST(CompiledFileList, DoubtfulDescriptions) {
  // The dump: at 0 an entry "ZERO"; at 7 an entry of L = 300; at 309 an
  // empty entry; at 311 an entry without NUL; at 316 an entry whose L runs
  // past the end of the file.
  std::string dmp = U16(5) + std::string("ZERO", 5);      // 0..6
  // The length counts the NUL, 299 + 1, so the next entry starts at 7 + 2 + 300 = 309.
  dmp += U16(300) + std::string(299, 'L') + '\0';         // 7..308
  dmp += U16(0);                                           // 309..310
  dmp += U16(3) + "abc";                                   // 311..315
  dmp += U16(100) + "short";                               // 316..
  // 323 here. At end - 1 a single byte is left, too little for a length word.
  const int32_t end = static_cast<int32_t>(dmp.size());
  struct Case {
    int32_t offset;
    const char* listing;
    std::string announcer;
    const char* console;
  } cases[] = {
      {0, "", "ZERO", "\nSuspicious description offset..\n"},
      {7, "", std::string(299, 'L'), "\nSuspicious description length..\n"},
      {309, "", "", ""},
      {311, "abc", "abc", ""},
      {316, "short", "short", ""},
      {end, "", "", ""},
      {end - 1, "", "", ""},
      {end + 1000, "", "", ""},
      {1 << 30, "", "", ""},
      {-1, "", "", ""},
      {INT32_MIN, "", "", ""},
      {INT32_MAX, "", "", ""},
      // Inside an entry: its bytes are read as an entry (L = 0x5A00).
      {1, "", "ERO", "\nSuspicious description length..\n"},
  };
  // The record's length byte is 0, so the listing keeps to the older limit of 255; lists marked 64
  // or 68 are allowed longer entries. Descriptions are asked for by offset, without reading the
  // record.
  Pair p(Record("A", 0, 0, 1, 0), dmp);
  ASSERT_NE(p.list, nullptr);
  for (const auto& c : cases) {
    // Old content shows whether the text is cleared when there is nothing to give.
    std::string text = "old";
    RecordingReporter reporter;
    ReadDescriptionForListing(*p.list, c.offset, reporter, &text);
    EXPECT_EQ(reporter.console, c.console) << c.offset;
    EXPECT_TRUE(reporter.log.empty()) << c.offset;
    EXPECT_EQ(text, c.listing) << c.offset;
    std::string ann = "old";
    ann = DescriptionForAnnouncer(*p.list, c.offset);
    EXPECT_EQ(ann, c.announcer) << c.offset;
  }
}

TEST(CompiledFileList, TheListingTakesLengthsUpTo255) {
  // Entries of L = 255 and L = 256, neither holding a NUL; an offset of 2
  // keeps the listing's offset check out of the way.
  const std::string t255(255, 'a'), t256(256, 'b');
  // Two bytes of filler, then the entries at 2 and at 2 + 2 + 255 = 259. With no NUL to stop at,
  // the length word alone ends each text.
  const std::string dmp = U16(0) + U16(255) + t255 + U16(256) + t256;
  struct Case {
    int32_t offset;
    std::string listing;
    std::string announcer;
    const char* console;
  } cases[] = {
      {2, t255, t255, ""},
      {2 + 2 + 255, "", t256, "\nSuspicious description length..\n"},
  };
  Pair p(Record("A", 0, 0, 1, 2), dmp);
  ASSERT_NE(p.list, nullptr);
  for (const auto& c : cases) {
    std::string text;
    RecordingReporter reporter;
    ReadDescriptionForListing(*p.list, c.offset, reporter, &text);
    EXPECT_EQ(reporter.console, c.console) << c.offset;
    EXPECT_EQ(text, c.listing) << c.offset;
    std::string ann;
    ann = DescriptionForAnnouncer(*p.list, c.offset);
    EXPECT_EQ(ann, c.announcer) << c.offset;
  }
}

TEST(CompiledFileList, AnnouncerReadsTheLongestEntry) {
  // With its NUL this makes 65535, the most a 16-bit length word can hold.
  std::string text(65534, 'x');
  // A three-byte entry comes first, so the long one lies at 3 and the last at 3 + 2 + 65535 =
  // 65540. The last says 3 but the dump ends after "ok", without the NUL.
  std::string dmp = U16(1) + std::string(1, '\0') + U16(65535) + text + '\0' + U16(3) + "ok";
  Pair p(Record("A", 0, 0, 1, 3), dmp);
  std::string ann;
  ann = DescriptionForAnnouncer(*p.list, 3);
  EXPECT_EQ(ann, text);
  ann = DescriptionForAnnouncer(*p.list, 3 + 2 + 65535);
  EXPECT_EQ(ann, "ok");
  ann = DescriptionForAnnouncer(*p.list, 3);  // backwards again
  EXPECT_EQ(ann, text);
}

TEST(CompiledFileList, ReadsManyDescriptionsInAnyOrder) {
  // Enough entries to cross several read-ahead windows.
  const int n = 3000;
  // Two bytes of filler keep the first description off offset 0, which the listing refuses.
  std::string dat, dmp(2, '\0');
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    // The number in front makes each text different, so a wrong offset shows. The longest is 4 +
    // 249 = 253 characters, 254 with the NUL, within the listing's 255.
    texts.push_back(std::to_string(i) + std::string(static_cast<size_t>(i % 250), 'a' + i % 26));
    // The offset is the dump's size before the entry is added, so this line must precede the next.
    dat += Record("F", 0, 0, 1, static_cast<int32_t>(dmp.size()));
    dmp += U16(static_cast<uint16_t>(texts.back().size() + 1)) + texts.back() + '\0';
  }
  Pair p(dat, dmp);
  auto recs = ReadAll(*p.list);
  ASSERT_EQ(recs.size(), static_cast<size_t>(n));
  std::string text;
  RecordingReporter reporter;
  for (int i = 0; i < n; ++i) {
    ReadDescriptionForListing(*p.list, recs[i].descOffset, reporter, &text);
    ASSERT_EQ(text, texts[i]) << i;
  }
  // Backwards in steps of seven, so each read lies before the last one and what was read ahead
  // does not simply continue.
  for (int i = n - 1; i >= 0; i -= 7) {
    std::string ann;
    ann = DescriptionForAnnouncer(*p.list, recs[i].descOffset);
    ASSERT_EQ(ann, texts[i]) << i;
  }
}

// Descriptions read one by one, far apart (a new file among many old
// ones), each read alone, and in between a run read in order: every text
// whole, entries longer than a single read, the last entry of the file cut
// short at its end, and the long ones read again backwards.
TEST(CompiledFileList, ReadsSparseDescriptionsAlone) {
  std::string dat, dmp(3, '\0');
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    const size_t length = i % 97 == 5 ? 3000 + static_cast<size_t>(i) * 11 : static_cast<size_t>(i % 60);
    texts.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
    dat += Record("F", 0, 0, 1, static_cast<int32_t>(dmp.size()));
    dmp += U16(static_cast<uint16_t>(texts.back().size() + 1)) + texts.back() + '\0';
    dmp += U16(7) + "Normal" + '\0' + std::string(i % 3 == 0 ? 9000 : 0, 'z');  // far from the next
  }
  dmp += U16(200) + "cut";  // runs past the end of the file
  dat += Record("F", 0, 0, 1, static_cast<int32_t>(dmp.size() - 5));
  Pair p(dat, dmp);
  auto recs = ReadAll(*p.list);
  ASSERT_EQ(recs.size(), texts.size() + 1);
  for (size_t i = 0; i < texts.size(); i += 1 + i % 5) {
    ASSERT_EQ(DescriptionForAnnouncer(*p.list, recs[i].descOffset), texts[i]) << i;
  }
  EXPECT_EQ(DescriptionForAnnouncer(*p.list, recs.back().descOffset), "cut");
  for (size_t i = texts.size(); i-- > 0;) {
    if (i % 97 == 5) {
      ASSERT_EQ(DescriptionForAnnouncer(*p.list, recs[i].descOffset), texts[i]) << i;
    }
  }
  EXPECT_EQ(CompiledDumpReadError(*p.list), 0);
}

// Records dated after a cut-off, tested in their bytes: the same records
// ReadFileRecord gives whose time is later, deleted ones left out, with
// dates on both sides of the cut-off, at it, and fields out of range.
TEST(CompiledFileList, RecordsDatedAfterACutoff) {
  SetTz("Europe/Berlin");
  const int32_t cut = Local(2024, 10, 27, 2, 30, 0);
  std::string dat;
  std::vector<std::pair<uint16_t, uint16_t>> stamps;
  for (int day = 20; day <= 31; ++day) {
    for (int hour : {0, 1, 2, 3, 23, 25}) {
      stamps.emplace_back(static_cast<uint16_t>((44 << 9) | (10 << 5) | day), static_cast<uint16_t>((hour << 11) | (30 << 5)));
    }
  }
  stamps.emplace_back(TimeToDos(cut).date, TimeToDos(cut).time);
  stamps.emplace_back(static_cast<uint16_t>((44 << 9) | (15 << 5) | 1), 0);  // month 15
  for (size_t i = 0; i < stamps.size(); ++i) {
    std::string r = Record("F" + std::to_string(i), stamps[i].first, stamps[i].second, 1, 0);
    if (i % 7 == 3) PutU16(reinterpret_cast<uint8_t*>(r.data()) + kFilesDatFlagsOffset, kFileFlagDeleted);
    r[kFilesDatLengthOffset] = static_cast<char>(kFilesDatRecordSize);
    dat += r;
  }
  std::vector<std::string> want;
  {
    Pair all(dat, std::string(3, '\0'));
    for (const FileRecord& r : ReadAll(*all.list)) {
      if (FileTime(r) > cut) want.push_back(r.name);
    }
  }
  Pair p(dat, std::string(3, '\0'));
  const DosCutoff cutoff(cut);
  std::vector<std::string> got;
  FileRecord r;
  while (ReadFileRecordDatedAfter(*p.list, cutoff, &r)) got.push_back(r.name);
  EXPECT_EQ(got, want);
  EXPECT_GT(want.size(), 10u);
  EXPECT_LT(want.size(), stamps.size() - 10);
  SetTz("UTC");
}

// The HTML page's count of the files on disk, against the records read
// one by one: offline flags, sizes of 0, deleted and nameless records and
// sizes past 32 bits summed, in the BBS's own layout and an older tool's.
TEST(CompiledFileList, CountOnlineFilesAgreesWithTheRecords) {
  for (bool flagged : {true, false}) {
    std::string dat;
    const uint16_t flags[] = {0, kFileFlagOffline, kFileFlagDeleted, 0, 0, kFileFlagOffline | kFileFlagDeleted};
    const int32_t sizes[] = {10, 5, 7, 0, -1294967296 /* 3,000,000,000 */, 3};
    for (int i = 0; i < 60; ++i) {
      std::string r = i % 9 == 4 ? std::string(kFilesDatRecordSize, '\0')
                                 : Record("F" + std::to_string(i), 0x1e4f, 0x6a2d, sizes[i % 6], 0);
      if (flagged) {
        PutU16(reinterpret_cast<uint8_t*>(r.data()) + kFilesDatFlagsOffset, flags[i % 6]);
        r[kFilesDatLengthOffset] = static_cast<char>(kFilesDatRecordSize);
      }
      dat += r;
    }
    int64_t files = 0, bytes = 0;
    NamelessCount nameless;
    {
      Pair all(dat, std::string(3, '\0'));
      for (const FileRecord& r : ReadAll(*all.list)) {
        if (r.offline()) continue;
        ++files;
        bytes += r.size;
      }
      nameless = NamelessRecords(*all.list);
    }
    Pair p(dat, std::string(3, '\0'));
    const OnlineFiles online = CountOnlineFiles(*p.list);
    EXPECT_EQ(online.files, files) << flagged;
    EXPECT_EQ(online.bytes, bytes) << flagged;
    EXPECT_GT(bytes, int64_t{1} << 32) << flagged;
    EXPECT_EQ(NamelessRecords(*p.list).records, nameless.records);
    EXPECT_EQ(NamelessRecords(*p.list).nameless, nameless.nameless);
    EXPECT_GT(nameless.nameless, 0u);
    FileRecord r;
    EXPECT_FALSE(ReadFileRecord(*p.list, &r));  // read to the end
  }
}

// Status 2 answers a wrong command line, 1 a list that cannot be read, 0 a finished compile. Paths
// are relative to dir, where the tool is run.
TEST(KeltoolFilesCompile, ExitStatusAndOutput) {
  TempDir dir;
  dir.Write("dl/FILES.BBS", "A.ZIP one\r\n");
  dir.Write("dl/a.zip", "abc");
  struct Case {
    std::vector<std::string> args;
    int status;
    // The list names one file, so the whole FILES.DAT is one record long; 0 where nothing may be
    // written.
    size_t recordSize;  // of the FILES.DAT written
    const char* access;
  } cases[] = {
      {{"files"}, 2, 0, ""},
      {{"files", "build", "dl/FILES.BBS", "dl"}, 2, 0, ""},
      {{"files", "compile", "--bogus", "dl/FILES.BBS", "dl"}, 2, 0, ""},
      {{"files", "compile", "dl/FILES.BBS"}, 2, 0, ""},
      {{"files", "compile", "dl/NONE.BBS", "dl"}, 1, 0, ""},
      {{"files", "compile", "--linux", "dl/FILES.BBS", "dl"}, 0, kFilesDatLinuxRecordSize, "Normal"},
      {{"files", "compile", "dl/FILES.BBS", "dl", "--access", "Sysop"}, 0, kFilesDatRecordSize, "Sysop"},
      {{"files", "compile", "dl/FILES.BBS", "dl"}, 0, kFilesDatRecordSize, "Normal"},
  };
  for (const auto& c : cases) {
    // Emptied before each run, so that the size checked below comes from this run and not from an
    // earlier one.
    dir.Write("dl/FILES.DAT", "");
    RunResult r = RunKeltool(dir.path(), c.args, "UTC");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("dl/FILES.DAT").size(), c.recordSize);
    // A failed run is not checked for its dump, which does not exist before the first successful
    // case.
    if (c.status != 0) continue;
    const std::string access(c.access);
    // Three NUL bytes, the description with length 4, then the access name as an entry of the same
    // form: "Normal" has length 7. Successive successful cases expect different names, so a dump
    // left from the run before would be noticed.
    EXPECT_EQ(dir.Read("dl/FILES.DMP"), std::string(3, '\0') + U16(4) + std::string("one", 4) +
                                            U16(static_cast<uint16_t>(access.size() + 1)) + access + '\0');
  }
}

}  // namespace
}  // namespace kelto::test
