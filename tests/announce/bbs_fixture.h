// A small BBS in a temporary directory for the announcer's scenario tests:
// AREA.DAT, file areas with their files and compiled lists, a control file,
// and runs of the real kelto binary with /NFA in a fixed time zone.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/le.h"
#include "keltool/areadat.h"
#include "keltool/filescompile.h"
#include "msgbase/msgapi.h"
#include "support/scenario.h"

namespace kelto::test {

// Central European time, written out so that no time-zone database is needed.
constexpr const char* kTz = "CET-1CEST,M3.5.0,M10.5.0/3";

inline std::string Format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The clock now, rounded down to an even second (DOS times keep no odd ones).
inline int32_t EvenNow() { return static_cast<int32_t>(time(nullptr)) & ~1; }

// One file of a hand-made compiled list: the raw 13-byte name field, and
// either a description or a length word of our own choosing.
struct RawRecord {
  std::string name;  // up to 13 bytes; 13 leaves the field without NUL
  int32_t time;
  int32_t size;
  std::string description;
  int lengthWord = -1;  // -1: description size + 1 (with its NUL)
};

class Bbs {
 public:
  Bbs() {
    setenv("TZ", kTz, 1);
    tzset();
    dir.Mkdir("msg");
  }

  TempDir dir;

  // A file area with its download directory files/<name>/.
  void AddArea(const std::string& name, const std::string& description) {
    std::string download = "files/" + name + "/";
    dir.Mkdir(download);
    areas_.push_back({name, download, "", description, 0});
    lists_.emplace_back();
  }

  // A file in the last area's directory and its FILES.BBS line, dated t.
  void AddFile(const std::string& name, int size, int32_t t, const std::string& description) {
    std::string path = dir / (areas_.back().download + name);
    dir.Write(areas_.back().download + name, std::string(static_cast<size_t>(size), 'K'));
    struct utimbuf ut = {t, t};
    utime(path.c_str(), &ut);
    lists_.back() += name + " " + description + "\r\n";
  }

  // Writes AREA.DAT, every FILES.BBS, and compiles them with keltool.
  bool Build() {
    if (!keltool::WriteAreaDat(dir / "AREA.DAT", areas_)) return false;
    for (size_t i = 0; i < areas_.size(); ++i) {
      std::string bbs = dir.Write(areas_[i].download + "FILES.BBS", lists_[i]);
      std::string error;
      if (!keltool::CompileFileList(bbs, dir / areas_[i].download, &error)) {
        ADD_FAILURE() << error;
        return false;
      }
    }
    return true;
  }

  // Replaces the compiled list of area i with hand-made records.
  void WriteRawList(size_t i, const std::vector<RawRecord>& recs) {
    std::string dat, dmp = "DMP";  // offset 0 is never used by the records
    for (const RawRecord& r : recs) {
      std::string rec(64, '\0');
      rec.replace(0, r.name.size() < 13 ? r.name.size() : 13, r.name.substr(0, 13));
      time_t tt = r.time;
      struct tm tm = {};
      localtime_r(&tt, &tm);
      auto* p = reinterpret_cast<uint8_t*>(rec.data());
      PutU16(p + 30, static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday));
      PutU16(p + 32, static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)));
      PutU32(p + 34, static_cast<uint32_t>(r.size));
      PutU32(p + 42, static_cast<uint32_t>(dmp.size()));
      dat += rec;
      uint8_t len[2];
      PutU16(len, static_cast<uint16_t>(r.lengthWord >= 0 ? r.lengthWord : r.description.size() + 1));
      dmp.append(reinterpret_cast<char*>(len), 2);
      dmp += r.description;
      dmp += '\0';
    }
    dir.Write(areas_[i].download + "FILES.DAT", dat);
    dir.Write(areas_[i].download + "FILES.DMP", dmp);
  }

  RunResult Nfa() const { return RunKelto(dir.path(), {"/NFA"}, kTz); }

  // The console lines of the area setup reader for this AREA.DAT.
  std::string AreaSetupLines() const {
    std::string s = Cp437("■ Reading Maximus area setup ");
    static const char kSpinner[] = "/-|";
    for (size_t k = 0; k <= areas_.size(); ++k) s += std::string{kSpinner[k % 3], '\b'};
    return s + Format("(%zu areas found)\n", areas_.size());
  }

 private:
  std::vector<keltool::AreaSpec> areas_;
  std::vector<std::string> lists_;
};

// The progress line of one file area: its name, the count before it, and
// the count rewritten once for every new file found there.
inline std::string ScanLine(const std::string& area, int before, int found) {
  std::string s = Format("Scanning area %-8s [%3d]       ", area.c_str(), before) + std::string(11, '\b');
  for (int i = 1; i <= found; ++i) s += Format("%3d", before + i) + "\b\b\b";
  return s + "\r";
}

// A message read back through the message base.
struct StoredMessage {
  MsgHeader header{};
  std::string text;
  std::string control;
};

// Message number n of an area, read through msgapi; false when it is not
// there. With n 0 only the highest number is taken (false: no area).
inline bool ReadMessage(const std::string& path, int type, uint32_t n, StoredMessage* m,
                        int32_t* high = nullptr) {
  LibrarySetup setup = {0, 0, 0};
  MsgInitLibrary(&setup);
  AreaHandle* area = MsgOpenArea(path.c_str(), kOpenExisting, type);
  bool ok = false;
  if (area) {
    if (high) *high = MsgGetHighMsg(area);
    ok = n == 0;
    MsgHandle* msg = n ? MsgOpenMsg(area, kMsgRead, n) : nullptr;
    if (msg) {
      int32_t tlen = MsgGetTextLen(msg);
      int32_t clen = MsgGetCtrlLen(msg);
      if (tlen >= 0 && clen >= 0) {
        std::string text(static_cast<size_t>(tlen) + 1, '\0');
        std::string ctrl(static_cast<size_t>(clen) + 1, '\0');
        int32_t got = MsgReadMsg(msg, &m->header, 0, static_cast<uint32_t>(tlen) + 1, text.data(),
                                 static_cast<uint32_t>(clen) + 1, ctrl.data());
        if (got >= 0) {
          m->text = text.substr(0, text.find('\0'));
          m->control = ctrl.substr(0, ctrl.find('\0'));
          ok = true;
        }
      }
      MsgCloseMsg(msg);
    }
    MsgCloseArea(area);
  }
  MsgCloseLibrary();
  return ok;
}

}  // namespace kelto::test
