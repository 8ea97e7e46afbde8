// keltool's `files compile` against what the BBS's own compiler writes:
// how a FILES.BBS line becomes a description and flags, and the records of
// both layouts with their dates, sizes and dump entries.
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/le.h"
#include "filebase/compiled.h"
#include "filebase/compiled_format.h"
#include "keltool/filesbbs_entries.h"
#include "keltool/filescompile.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto::test {
namespace {

using keltool::CompilerEntry;
using keltool::ParseCompilerEntries;

// A counter in brackets and the switches are taken off the front of the text and leave flag bits
// behind: 0x40 for a counter, even a blank one, 0x10 for /t and 0x20 for /b, so "[2] /b" gives
// 0x60. Whatever does not fit these forms stays in the description. A continuation line loses its
// indent and its marker, | or +, and is joined with a blank unless its text already begins with
// one: "|   Hardware Info" keeps three blanks, not four.
TEST(CompilerEntries, LinesBecomeDescriptionsAsTheCompilerMakesThem) {
  struct Case {
    const char* what;
    std::string list;
    std::string name;
    std::string description;
    uint32_t counter;
    uint16_t flags;
  } cases[] = {
      {"plain", "UTIL.ZIP  Disk tools\r\n", "UTIL.ZIP", "Disk tools", 0, 0},
      {"square counter", "UTIL.ZIP [12] Disk tools\r\n", "UTIL.ZIP", "Disk tools", 12, 0x40},
      {"round counter", "UTIL.ZIP (7) Disk tools\r\n", "UTIL.ZIP", "Disk tools", 7, 0x40},
      {"angle counter", "UTIL.ZIP <123>Disk tools\r\n", "UTIL.ZIP", "Disk tools", 123, 0x40},
      {"blank counter", "UTIL.ZIP [  ] Disk tools\r\n", "UTIL.ZIP", "Disk tools", 0, 0x40},
      {"padded counter", "UTIL.ZIP [ 3] Disk tools\r\n", "UTIL.ZIP", "Disk tools", 3, 0x40},
      {"no counter: text", "UTIL.ZIP [v2] Disk tools\r\n", "UTIL.ZIP", "[v2] Disk tools", 0, 0},
      {"unclosed", "UTIL.ZIP [12 Disk tools\r\n", "UTIL.ZIP", "[12 Disk tools", 0, 0},
      {"/t", "UTIL.ZIP /t Disk tools\r\n", "UTIL.ZIP", "Disk tools", 0, 0x10},
      {"/b and /T", "UTIL.ZIP /b /T Disk tools\r\n", "UTIL.ZIP", "Disk tools", 0, 0x30},
      {"counter then /b", "UTIL.ZIP [2] /b Disk tools\r\n", "UTIL.ZIP", "Disk tools", 2, 0x60},
      {"/tools is text", "UTIL.ZIP /tools for disks\r\n", "UTIL.ZIP", "/tools for disks", 0, 0},
      {"the sheet's example",
       "hwinf450.zip  12/15/2010 406139 Bytes\r\n      +-[HWiNFO]-+\r\n      |   Hardware Info   |\r\n",
       "hwinf450.zip", "12/15/2010 406139 Bytes -[HWiNFO]-+   Hardware Info   |", 0, 0},
      {"tab indent", "A.ZIP first\n\t|second\n", "A.ZIP", "first second", 0, 0},
      {"indent without marker", "A.ZIP first\n    second\n", "A.ZIP", "first", 0, 0},
      {"a comment ends the entry", "A.ZIP first\n-- comment\n  | second\n", "A.ZIP", "first", 0, 0},
      {"Ctrl-Z ends the list", "A.ZIP first\n  | second\x1a  | third\n", "A.ZIP", "first second", 0, 0},
      {"name only", "A.ZIP\n", "A.ZIP", "", 0, 0},
      {"full path", "D:\\CDROM\\WIN\\WINZIP.ZIP Zip tool\n", "D:\\CDROM\\WIN\\WINZIP.ZIP", "Zip tool", 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<CompilerEntry> entries = ParseCompilerEntries(c.list);
    // Each list holds one entry, so this also shows that comments, unmarked indented lines and
    // text behind Ctrl-Z start no entry of their own. It has to hold before entries[0] is read.
    ASSERT_EQ(entries.size(), 1u) << c.what;
    EXPECT_EQ(entries[0].nameField, c.name) << c.what;
    EXPECT_EQ(entries[0].description, c.description) << c.what;
    EXPECT_EQ(entries[0].counter, c.counter) << c.what;
    EXPECT_EQ(entries[0].flags, c.flags) << c.what;
  }
}

TEST(CompilerEntries, JoinedDescriptionsStopAt1023) {
  // 1000 characters, then lines of 20 (joined with their blank: 21): one
  // more fits (1021), the next would pass 1023 and is left out, but a
  // shorter one after it still fits.
  std::string list = "BIG.ZIP " + std::string(1000, 'a') + "\n";
  list += "  |" + std::string(20, 'b') + "\n";
  list += "  |" + std::string(20, 'c') + "\n";
  // The blank and the d bring 1021 to exactly 1023, so the limit itself is still allowed.
  list += "  |d\n";
  // An entry behind the full one shows that the length is counted anew for each file.
  list += "NEXT.ZIP next\n";
  std::vector<CompilerEntry> entries = ParseCompilerEntries(list);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].description, std::string(1000, 'a') + " " + std::string(20, 'b') + " d");
  EXPECT_EQ(entries[1].description, "next");
  // A first line longer than 1023 is cut there.
  entries = ParseCompilerEntries("HUGE.ZIP " + std::string(2000, 'x') + "\n");
  EXPECT_EQ(entries[0].description, std::string(1023, 'x'));
}

void SetTz(const char* tz) {
  // The setting belongs to the whole process and stays until it is changed again; tzset makes the
  // C library take it up.
  setenv("TZ", tz, 1);
  tzset();
}

void SetMtime(const std::string& path, time_t t) {
  // Access time and modification time are both set to t, in whole seconds.
  struct utimbuf times = {t, t};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Years since 1980 from bit 9 up, the month from bit 5, the day in the low five bits: 1995-02-15
// is 15 << 9 | 2 << 5 | 15 = 0x1E4F. Nothing is range-checked, so the year must lie in 1980 to
// 2107.
uint16_t DosDate(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }

struct RawRecord {
  std::string bytes;
  const FilesDatLayout* layout;
  // Fields are read straight from the bytes, independently of ReadFileRecord. No bounds are
  // checked: the caller's offset must leave 2 bytes here and 4 bytes in U32At.
  uint16_t U16At(size_t at) const { return GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + at); }
  uint32_t U32At(size_t at) const { return GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at); }
};

// The text of the dump entry at offset.
std::string EntryAt(const std::string& dmp, uint32_t offset) {
  const uint16_t length = GetU16(reinterpret_cast<const uint8_t*>(dmp.data()) + offset);
  // The length word counts the closing NUL: "Sysop" is stored with 6 and 5 characters are
  // returned. The length must be at least 1, since 0 would make the count negative and return the
  // rest of the dump.
  return dmp.substr(offset + 2, length - 1);
}

TEST(KeltoolCompile, WritesTheBbsRecordsInBothLayouts) {
  // Records hold local time, so the zone must be fixed before compiling for 792854246 to come out
  // as 13:17:26.
  SetTz("UTC");
  for (bool linuxLayout : {false, true}) {
    TempDir dir;
    dir.Write("dl/util.zip", std::string(1000, 'u'));
    dir.Write("dl/empty.txt", "");
    dir.Write("dl/future.zip", "f");
    dir.Write("dl/PART1.ARC", "1");
    dir.Write("dl/part2.arc", "22");
    // The list's spelling differs from that on disk, as with UTIL.ZIP and util.zip, so files must
    // be found in any letter case. A plain name without a file still gets a record, while a
    // pattern gives one record for each match and none if nothing matches.
    dir.Write("dl/FILES.BBS",
              "UTIL.ZIP [12] /t Disk tools\r\n"
              "   | second line\r\n"
              "EMPTY.TXT Zero bytes on disk\r\n"
              "GONE.ZIP Not on disk\r\n"
              "FUTURE.ZIP From tomorrow\r\n"
              "PART?.ARC Parts\r\n"
              "NONE*.XYZ Matches nothing\r\n");
    SetMtime(dir / "dl/util.zip", 792854246);  // 1995-02-15 13:17:26
    SetMtime(dir / "dl/empty.txt", 792854246);
    // Two days ahead keeps the file in the future however long the test takes.
    SetMtime(dir / "dl/future.zip", time(nullptr) + 2 * 86400);
    std::string error;
    keltool::CompileOptions options;
    options.linuxLayout = linuxLayout;
    options.access = "Sysop";
    ASSERT_TRUE(keltool::CompileFileList(dir / "dl/FILES.BBS", dir / "dl", &error, options)) << error;

    const FilesDatLayout& layout = linuxLayout ? kLinuxLayout : kPackedLayout;
    const std::string dat = dir.Read("dl/FILES.DAT");
    const std::string dmp = dir.Read("dl/FILES.DMP");
    // Four plain names and two matches of PART?.ARC make six; NONE*.XYZ adds nothing. The loop
    // below cuts out six records and relies on this size.
    ASSERT_EQ(dat.size(), 6 * layout.recordSize) << linuxLayout;
    // With these bytes in front no entry begins at offset 0, which the listing treats as
    // suspicious.
    EXPECT_EQ(dmp.substr(0, 3), std::string(3, '\0'));
    struct Want {
      const char* name;
      // Bit 0x01 marks a file and 0x02 one not found on disk, so 0x51 is a file with /t and a
      // counter, and 0x03 is a missing one.
      uint16_t flags;
      uint32_t size;
      uint16_t date;
      // Seconds are stored halved: 13:17:26 ends in 13. A file dated in the future gets 0x0021,
      // which is 1980-01-01, with time 0.
      uint16_t time;
      uint32_t counter;
      const char* description;
    } want[] = {
        {"UTIL.ZIP", 0x51, 1000, DosDate(1995, 2, 15), (13 << 11) | (17 << 5) | 13, 12, "Disk tools second line"},
        {"EMPTY.TXT", 0x01, 0, DosDate(1995, 2, 15), (13 << 11) | (17 << 5) | 13, 0, "Zero bytes on disk"},
        {"GONE.ZIP", 0x03, 0, 0, 0, 0, "Not on disk"},
        {"FUTURE.ZIP", 0x01, 1, 0x0021, 0, 0, "From tomorrow"},
        {"PART1.ARC", 0x01, 1, 0, 0, 0, "Parts"},
        {"PART2.ARC", 0x01, 2, 0, 0, 0, "Parts"},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
      const Want& w = want[i];
      RawRecord r{dat.substr(i * layout.recordSize, layout.recordSize), &layout};
      EXPECT_EQ(r.bytes.substr(0, r.bytes.find('\0')), w.name) << linuxLayout;
      EXPECT_EQ(static_cast<uint8_t>(r.bytes[kFilesDatLengthOffset]), layout.recordSize);
      EXPECT_EQ(r.U16At(kFilesDatFlagsOffset), w.flags) << w.name;
      EXPECT_EQ(r.U32At(layout.sizeOffset), w.size) << w.name;
      EXPECT_EQ(r.U32At(layout.counterOffset), w.counter) << w.name;
      if (i < 4) {  // the parts' dates are those of the moment they were written
        // Both the file date and the upload date come from the file's modification time, each with
        // its time word 2 bytes behind the date.
        for (size_t at : {layout.fileDateOffset, layout.dateOffset}) {
          EXPECT_EQ(r.U16At(at), w.date) << w.name << " " << at;
          EXPECT_EQ(r.U16At(at + 2), w.time) << w.name << " " << at;
        }
      }
      EXPECT_EQ(EntryAt(dmp, r.U32At(layout.descOffsetOffset)), w.description) << w.name;
      // The access string from the options is reached from each record, the missing file's
      // included.
      EXPECT_EQ(EntryAt(dmp, r.U32At(layout.accessOffset)), "Sysop") << w.name;
    }

    // Kelto reads what it wrote: the zero-byte file on line, the missing one
    // offline.
    Result<CompiledFileListPtr> opened = OpenCompiledFileList(RealFiles(), dir / "dl/FILES.BBS");
    ASSERT_TRUE(opened.ok()) << opened.status().path() << " " << opened.status().reason();
    CompiledFileListPtr list = std::move(opened).value();
    FileRecord rec;
    std::vector<std::string> seen;
    while (ReadFileRecord(*list, &rec)) seen.push_back(rec.name + (rec.offline() ? " offline" : ""));
    // EMPTY.TXT and GONE.ZIP both have size 0, so it is the flags, 0x01 against 0x03, that must
    // decide which one is offline.
    EXPECT_EQ(seen, (std::vector<std::string>{"UTIL.ZIP", "EMPTY.TXT", "GONE.ZIP offline", "FUTURE.ZIP",
                                              "PART1.ARC", "PART2.ARC"}));
  }
}

}  // namespace
}  // namespace kelto::test
