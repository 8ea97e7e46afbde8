// The area setup reader: AREA.DAT records into the file areas, with its
// filters and every way a damaged file is refused, and the run's reading of
// it with its console and log lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "filebase/areadat_format.h"
#include "filebase/areasetup.h"
#include "keltool/areadat.h"
#include "support/recording_reporter.h"
#include "support/scenario.h"

namespace kelto {
namespace {

// The real system calls, for the calls that take a file system.
FileSystem& Posix() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // returned reference stays valid in whichever test holds it.
  static PosixFileSystem fs;
  return fs;
}


// One record built byte by byte, so that damage can be put anywhere.
struct Rec {
  std::string name = {};
  std::string download = {};
  std::string filelist = {};
  std::string description = {};
  int16_t level = 0;
  // The real size and the claimed length are separate so that a record can misstate itself, as
  // with 1500 bytes written and a length of 9. The size must cover the fixed field offsets,
  // because Bytes writes at them without checking.
  size_t size = kAreaDatMinRecord;      // bytes written for the record
  uint16_t reclen = kAreaDatMinRecord;  // value of the length field
  bool badId = false;
};

// Puts text into a field; text may fill the whole field without a NUL.
void Put(std::string& r, size_t offset, size_t size, const std::string& text) {
  // The same count is removed and inserted, so the record keeps its length and later offsets still
  // hold. "A" overwrites a single byte and leaves the NULs after it; text longer than the field is
  // cut to the field's size.
  r.replace(offset, std::min(size, text.size()), text.substr(0, size));
}

std::string Bytes(const Rec& in) {
  // Starting from NULs makes an unset field read as an empty string and ends any text shorter than
  // its field.
  std::string r(in.size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(r.data());
  std::memcpy(p, in.badId ? "ADAX" : "ADAT", 4);
  PutU16(p + kAreaDatRecLenOffset, in.reclen);
  // The cast keeps the bit pattern of a negative level: -5 is stored as 0xFFFB.
  PutU16(p + kAreaDatLevelOffset, static_cast<uint16_t>(in.level));
  Put(r, kAreaDatNameOffset, kAreaDatNameSize, in.name);
  Put(r, kAreaDatDownloadOffset, kAreaDatDownloadSize, in.download);
  Put(r, kAreaDatFileListOffset, kAreaDatFileListSize, in.filelist);
  Put(r, kAreaDatDescriptionOffset, kAreaDatDescriptionSize, in.description);
  return r;
}

std::string Bytes(const std::vector<Rec>& recs) {
  std::string all;
  // Records are joined by their real size, not by their length field, so a reader that steps by
  // the claimed length goes astray wherever the two differ.
  for (const Rec& r : recs) all += Bytes(r);
  return all;
}

// The result of one read, the names of its areas and its spinner steps.
struct Read {
  AreaSetupResult result;
  std::vector<std::string> names;
  std::string spinner;

  // From memory, or through a file (read in windows of its own).
  Read(const std::string& bytes, int16_t maxseclevel = 0, bool throughFile = false) {
    // The turns are gathered into one string, so a test can compare their number and order at
    // once.
    auto step = [this](char c) { spinner += c; };
    if (throughFile) {
      test::TempDir dir;
      const int fd = open(dir.Write("AREA.DAT", bytes).c_str(), O_RDONLY);
      // A fatal gtest assertion returns from the function, which a constructor does not allow. A
      // failed open is therefore recorded and the read still runs with the bad descriptor.
      EXPECT_GE(fd, 0);
      result = ReadAreaSetupFile(Posix(), fd, maxseclevel, step);
      close(fd);
    } else {
      result = ReadAreaSetupBytes(bytes, maxseclevel, step);
    }
    for (const FileArea& a : result.areas) names.push_back(a.name);
  }
};

TEST(AreaSetup, RoundTripThroughTheWriter) {
  test::TempDir dir;
  // Two of these must be dropped when read with level 0: MSGONLY because it has no download path,
  // SYSOP because 100 is above 0. GAMES passes with its negative level.
  std::vector<keltool::AreaSpec> specs = {
      {"UTIL", "C:\\FILES\\UTIL\\", "", "Utilities for DOS", 0},
      {"MSGONLY", "", "C:\\LISTS\\MSG.BBS", "no file section", 0},
      {"GAMES", "/bbs/files/games/", "/bbs/lists/games.bbs", "Games", -5},
      {"SYSOP", "/bbs/files/sysop/", "", "Sysop only", 100},
  };
  // Records of 1200 bytes are longer than the 1120-byte minimum, so the later areas are found only
  // if the reader steps by the stored length.
  ASSERT_TRUE(keltool::WriteAreaDat(dir / "AREA.DAT", specs, 1200));
  const int fd = open((dir / "AREA.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  AreaSetupResult r = ReadAreaSetupFile(Posix(), fd, 0);
  close(fd);
  EXPECT_EQ(r.status, AreaSetupStatus::kOk);
  // The count covers records read, including the two that were filtered out.
  EXPECT_EQ(r.records, 4);
  ASSERT_EQ(r.areas.size(), 2u);
  const FileArea& util = r.areas[0];
  EXPECT_EQ(util.name, "UTIL");
  EXPECT_EQ(util.description, "Utilities for DOS");
  EXPECT_EQ(util.downloadpath, "C:\\FILES\\UTIL\\");
  // With no list path given, FILES.BBS is appended directly to the download path, which brings its
  // own trailing separator.
  EXPECT_EQ(util.filelistpath, "C:\\FILES\\UTIL\\FILES.BBS");
  const FileArea& games = r.areas[1];
  EXPECT_EQ(games.name, "GAMES");
  EXPECT_EQ(games.filelistpath, "/bbs/lists/games.bbs");
}

TEST(AreaSetup, WriterRefusesWhatDoesNotFit) {
  test::TempDir dir;
  // A 40-character name or an 80-character path leaves no room for the closing NUL; 39 and 79,
  // accepted below, are the longest that fit. A length of 1119 is one byte under the minimum
  // record.
  EXPECT_FALSE(keltool::WriteAreaDat(dir / "A.DAT", {{std::string(40, 'n'), "/d/", "", "", 0}}));
  EXPECT_FALSE(keltool::WriteAreaDat(dir / "A.DAT", {{"N", std::string(80, 'd'), "", "", 0}}));
  EXPECT_FALSE(keltool::WriteAreaDat(dir / "A.DAT", {{"N", "/d/", "", "", 0}}, 1119));
  EXPECT_TRUE(keltool::WriteAreaDat(dir / "A.DAT", {{std::string(39, 'n'), std::string(79, 'd'), "", "", 0}}));
  // One area written without an explicit length takes up exactly the minimum record.
  EXPECT_EQ(dir.Read("A.DAT").size(), 1120u);
}

TEST(AreaSetup, DescriptionParser) {
  std::vector<keltool::AreaSpec> areas;
  uint16_t reclen = 0;
  std::string error;
  ASSERT_TRUE(keltool::ParseAreaDescription(
      "# areas\n\nreclen 1200   # longer records\n"
      "area UTIL\n  download /bbs/files/util/\n  filelist /bbs/lists/util.bbs # optional\n"
      "  description Utilities for DOS\n  level -3\narea EMPTY\n",
      &areas, &reclen, &error))
      << error;
  EXPECT_EQ(reclen, 1200);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].name, "UTIL");
  EXPECT_EQ(areas[0].download, "/bbs/files/util/");
  EXPECT_EQ(areas[0].filelist, "/bbs/lists/util.bbs");
  EXPECT_EQ(areas[0].description, "Utilities for DOS");
  EXPECT_EQ(areas[0].level, -3);
  // An area without a download line is accepted and gets an empty path; dropping it is left to the
  // reader of AREA.DAT.
  EXPECT_EQ(areas[1].download, "");

  // In order: a field before any area, reclen after an area has begun, a length below the minimum,
  // a level that is no number, one beyond 16 signed bits, a misspelt keyword, an area without a
  // name, and a name one character too long.
  const std::string bad[] = {"download /x/\n", "area A\nreclen 1200\n", "reclen 100\n", "area A\nlevel x\n",
                       "area A\nlevel 40000\n", "area A\nlevle 3\n", "area\n",
                       "area " + std::string(40, 'n') + "\n"};
  for (const std::string& text : bad) {
    EXPECT_FALSE(keltool::ParseAreaDescription(text, &areas, &reclen, &error)) << text;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // error begins with "line ".
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(AreaSetup, FiltersByDownloadPathAndLevel) {
  std::vector<Rec> recs = {
      {.name = "LOW", .download = "/d/low/", .level = -5},
      {.name = "ZERO", .download = "/d/zero/", .level = 0},
      {.name = "ONE", .download = "/d/one/", .level = 1},
      {.name = "TEN", .download = "/d/ten/", .level = 10},
      {.name = "NODL", .filelist = "/l/nodl.bbs", .level = 0},  // no download path
  };
  // An area is kept when its level is at most maxseclevel. With 1, ONE joins LOW and ZERO; with -6
  // even LOW at -5 is out. NODL never appears, although its level would pass at 0.
  struct Case {
    int16_t maxseclevel;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"LOW", "ZERO"}},
      {1, {"LOW", "ZERO", "ONE"}},
      {10, {"LOW", "ZERO", "ONE", "TEN"}},
      {-6, {}},
  };
  for (const auto& c : cases) {
    Read r(Bytes(recs), c.maxseclevel);
    EXPECT_EQ(r.result.status, AreaSetupStatus::kOk);
    EXPECT_EQ(r.names, c.names) << c.maxseclevel;
    EXPECT_EQ(r.result.records, 5);
  }
}

TEST(AreaSetup, SpinnerTurnsOncePerRecordAndOnceAtTheEnd) {
  Read r(Bytes(std::vector<Rec>(4, Rec{.name = "A", .download = "/d/"})));
  EXPECT_EQ(r.result.areas.size(), 4u);
  // Four records and the end make five turns. The cycle has three characters, so the fourth record
  // shows the slash again.
  EXPECT_EQ(r.spinner, "/-|/-");
}

TEST(AreaSetup, LongerRecordsAreReadOnlyInTheirFirst1120Bytes) {
  Rec a{.name = "A", .download = "/a/", .size = 1500, .reclen = 1500};
  std::string bytes = Bytes(a) + Bytes(Rec{.name = "B", .download = "/b/", .size = 1500, .reclen = 9});
  // The replaced 380 bytes are the first record's tail, from 1120 to 1499. Equal lengths keep the
  // second record at offset 1500, where the first record's length leads.
  bytes.replace(1120, 380, std::string(380, '\xff'));  // never looked at
  Read r(bytes);
  EXPECT_EQ(r.result.status, AreaSetupStatus::kOk);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B"}));  // only the first length counts
}

TEST(AreaSetup, DamagedFilesAreRefused) {
  std::string one = Bytes(Rec{.name = "A", .download = "/a/"});
  auto withLength = [&](uint16_t len) {
    std::string b = one;
    PutU16(reinterpret_cast<uint8_t*>(b.data()) + kAreaDatRecLenOffset, len);
    return b;
  };
  // The areas column counts those gathered before the fault. With length 1000 the second read has
  // only 120 of its 1120 bytes left, a read error. With length 1 a full record can be read at
  // offset 1, but it starts with "DAT" instead of "ADAT", a bad id. The spinner turns before the
  // id is checked: a bad first id shows one turn, a first record too short shows none.
  struct Case {
    const char* what;
    std::string bytes;
    AreaSetupStatus status;
    size_t areas;
    const char* spinner;
  } cases[] = {
      {"empty", "", AreaSetupStatus::kReadError, 0, ""},
      {"1119 bytes", one.substr(0, 1119), AreaSetupStatus::kReadError, 0, ""},
      {"length 0", withLength(0), AreaSetupStatus::kReadError, 0, ""},
      {"length -1", withLength(0xffff), AreaSetupStatus::kReadError, 0, ""},
      {"length -32768", withLength(0x8000), AreaSetupStatus::kReadError, 0, ""},
      // Below 1120 the second step reads past the end and comes up short.
      {"length 1000", withLength(1000), AreaSetupStatus::kReadError, 1, "/-"},
      {"length 1", withLength(1) + one, AreaSetupStatus::kBadId, 1, "/-"},
      {"short last record", one + one.substr(0, 1000), AreaSetupStatus::kReadError, 1, "/-"},
      {"bad first id", Bytes(Rec{.name = "A", .download = "/a/", .badId = true}), AreaSetupStatus::kBadId, 0, "/"},
      {"bad third id", one + one + Bytes(Rec{.badId = true}) + one, AreaSetupStatus::kBadId, 2, "/-|"},
      {"exactly one record", one, AreaSetupStatus::kOk, 1, "/-"},
  };
  for (const auto& c : cases) {
    for (bool throughFile : {false, true}) {
      Read r(c.bytes, 0, throughFile);
      EXPECT_EQ(r.result.status, c.status) << c.what << (throughFile ? " (file)" : "");
      EXPECT_EQ(r.result.areas.size(), c.areas) << c.what << (throughFile ? " (file)" : "");
      EXPECT_EQ(r.spinner, c.spinner) << c.what << (throughFile ? " (file)" : "");
    }
  }
}

// A file is read in windows of many records; records that straddle a
// window's end, longer records and a short last one come out as from memory.
TEST(AreaSetup, AFileReadsAsItsBytes) {
  for (uint16_t reclen : {1120, 1500, 4099}) {
    std::vector<Rec> recs;
    for (int i = 0; i < 150; ++i) {
      recs.push_back({.name = "A" + std::to_string(i), .download = "/d/", .size = reclen, .reclen = reclen});
    }
    const std::string whole = Bytes(recs);
    // The second form keeps 149 full records and 1000 bytes of the last, fewer than the 1120
    // needed, so the short final read is compared too.
    for (const std::string& bytes : {whole, whole.substr(0, whole.size() - reclen + 1000)}) {
      Read fromMemory(bytes);
      Read fromFile(bytes, 0, true);
      EXPECT_EQ(fromFile.result.status, fromMemory.result.status) << reclen;
      EXPECT_EQ(fromFile.names, fromMemory.names) << reclen;
      EXPECT_EQ(fromFile.spinner, fromMemory.spinner) << reclen;
    }
    // Agreement alone would also hold if both readings lost the same records, so the number is
    // pinned here.
    EXPECT_EQ(Read(whole, 0, true).names.size(), 150u) << reclen;
  }
}

TEST(AreaSetup, StringsAreCopiedWithinTheirFields) {
  struct Case {
    const char* what;
    Rec rec;
    // The first three strings lose their last character when the field has no NUL: 40 gives 39 and
    // 80 gives 79. The list path keeps its full 80, and a default one may outgrow the field: 79
    // characters plus the 9 of FILES.BBS make 88.
    size_t name, description, download;
    std::string filelist;
  } cases[] = {
      {"unterminated fields",
       {.name = std::string(40, 'N'), .download = std::string(80, 'D'), .filelist = std::string(80, 'F'),
        .description = std::string(80, 'E')},
       39, 79, 79, std::string(80, 'F')},
      {"longest download path keeps its FILES.BBS",
       {.name = "A", .download = std::string(79, 'D'), .description = "x"},
       1, 1, 79, std::string(79, 'D') + "FILES.BBS"},
      {"unterminated download path, default list",
       {.name = "A", .download = std::string(80, 'D')},
       1, 0, 79, std::string(79, 'D') + "FILES.BBS"},
  };
  for (const auto& c : cases) {
    Read r(Bytes(c.rec));
    ASSERT_EQ(r.result.areas.size(), 1u) << c.what;
    const FileArea& a = r.result.areas[0];
    EXPECT_EQ(a.name.size(), c.name) << c.what;
    EXPECT_EQ(a.description.size(), c.description) << c.what;
    EXPECT_EQ(a.downloadpath.size(), c.download) << c.what;
    EXPECT_EQ(a.filelistpath, c.filelist) << c.what;
  }
}


// The run's reading: the progress line with its spinner and count, or the
// fault's console and log lines (naming the path) and a fatal status.
TEST(AreaSetup, TheRunReportsThroughItsReporter) {
  const std::string one = Bytes(Rec{.name = "A", .download = "/a/"});
  // In the good case two records and the end give three turns, each followed by a backspace, so
  // the count is printed over the spinner. A missing or short file fails before the first turn; a
  // bad id fails after one.
  struct Case {
    const char* what;
    bool written;
    std::string bytes;
    size_t areas;  // on success
    std::string console;  // after "■ Reading Maximus area setup "; @ stands for the path
    std::string log;      // "" for none
  } cases[] = {
      {"good", true, one + one, 2, "/\b-\b|\b(2 areas found)\n", ""},
      {"missing", false, "", 0, "\n\xfe Error : Can't open areafile @\n", "! Could not open areafile @"},
      {"short", true, one.substr(0, 10), 0, "\n\xfe Error reading areafile @\n", "! Error reading areafile @"},
      {"bad id", true, Bytes(Rec{.badId = true}), 0, "/\b\n\xfe Error in areafile (ID invalid)\n",
       "! Error in areafile (ID invalid)"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string path = dir / "AREA.DAT";
    if (c.written) dir.Write("AREA.DAT", c.bytes);
    auto withPath = [&path](std::string s) {
      // Only the first @ is replaced, which suffices because no expected text has more than one;
      // text without it passes through unchanged.
      if (size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, path);
      return s;
    };
    test::RecordingReporter reporter;
    AreaSetup setup = ReadAreaSetup(Posix(), path, 0, reporter);
    // An empty log column also marks success: such a case must be ok and not fatal, and the others
    // the reverse.
    EXPECT_EQ(setup.status.ok(), c.log.empty()) << c.what;
    EXPECT_EQ(setup.status.fatal(), !c.log.empty()) << c.what;
    EXPECT_EQ(setup.areas.size(), c.areas) << c.what;
    EXPECT_EQ(reporter.console, "\xfe Reading Maximus area setup " + withPath(c.console)) << c.what;
    // Comparing whole vectors also catches surplus lines: a fault logs exactly one line, a good
    // run none.
    EXPECT_EQ(reporter.log, c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{withPath(c.log)})
        << c.what;
  }
}

}  // namespace
}  // namespace kelto
