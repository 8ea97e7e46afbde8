// *.MSG areas: the directory listing, id lookups and reading messages.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/dospath.h"
#include "common/le.h"
#include "common/text.h"
#include "msgbase/bodycopy.h"
#include "msgbase/control.h"
#include "msgbase/fileio.h"
#include "msgbase/ftsdate.h"
#include "msgbase/sdm_area.h"

namespace kelto::sdm {
namespace {

bool MakeDirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// "z:n/n" into its parts.
bool ParseZoneNetNode(std::string_view s, uint16_t* zone, uint16_t* net, uint16_t* node) {
  unsigned z, n, f;
  char tail;
  std::string str(s);
  if (std::sscanf(str.c_str(), "%u:%u/%u%c", &z, &n, &f, &tail) != 3 || z > 0xFFFF ||
      n > 0xFFFF || f > 0xFFFF) {
    return false;
  }
  *zone = static_cast<uint16_t>(z);
  *net = static_cast<uint16_t>(n);
  *node = static_cast<uint16_t>(f);
  return true;
}

uint16_t PointOf(const std::string& value) {
  unsigned p;
  return std::sscanf(value.c_str(), "%u", &p) == 1 && p <= 0xFFFF ? static_cast<uint16_t>(p) : 0;
}

bool ShortFileGrew(const Area* a) {
  for (const std::string& name : a->shortFiles) {
    struct stat st;
    std::string path = a->dir + "/" + name;
    if (stat(path.c_str(), &st) != 0 || st.st_size >= static_cast<off_t>(kHdrSize)) return true;
  }
  return false;
}

}  // namespace

uint32_t FileNumberOf(std::string_view name) {
  if (name.size() < 5 || !EqualNoCase(name.substr(name.size() - 4), ".msg")) return 0;
  std::string_view digits = name.substr(0, name.size() - 4);
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  uint64_t v = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(static_cast<unsigned char>(c))) return 0;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(v);
}

bool Refresh(Area* a, bool force) {
  struct stat st;
  if (stat(a->dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (!force && a->cached && st.st_dev == a->dev && st.st_ino == a->ino &&
      SameTime(st.st_mtim, a->mtime) && SameTime(st.st_ctim, a->ctime) && !ShortFileGrew(a)) {
    return true;
  }
  DIR* d = opendir(a->dir.c_str());
  if (!d) return false;
  std::vector<Entry> found;
  std::vector<std::string> shortFiles;
  while (struct dirent* e = readdir(d)) {
    uint32_t n = FileNumberOf(e->d_name);
    if (n == 0 || (a->echo && n == kHighWaterFile)) continue;
    // Only regular files long enough to hold a header are messages.
    struct stat fs;
    if (fstatat(dirfd(d), e->d_name, &fs, 0) != 0 || !S_ISREG(fs.st_mode)) continue;
    if (fs.st_size < static_cast<off_t>(kHdrSize)) {
      shortFiles.push_back(e->d_name);
      continue;
    }
    found.push_back({n, e->d_name});
  }
  closedir(d);
  // Sorted by number; of two names of one number ("2.msg", "2.MSG") the
  // lower-case one is kept.
  std::sort(found.begin(), found.end(), [](const Entry& x, const Entry& y) {
    return x.fileNumber != y.fileNumber ? x.fileNumber < y.fileNumber : x.name > y.name;
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Entry& x, const Entry& y) { return x.fileNumber == y.fileNumber; }),
              found.end());
  a->messages = std::move(found);
  a->shortFiles = std::move(shortFiles);
  a->dev = st.st_dev;
  a->ino = st.st_ino;
  a->mtime = st.st_mtim;
  a->ctime = st.st_ctim;
  a->cached = true;
  return true;
}

Area* OpenArea(const std::string& dosPath, bool create, bool echo, uint16_t defaultZone) {
  std::string dir = ResolveDosPath(dosPath);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return nullptr;
  if (!IsDir(dir) && !(create && MakeDirs(dir) && IsDir(dir))) return nullptr;
  auto* a = new Area;
  a->dir = dir;
  a->echo = echo;
  a->defaultZone = defaultZone;
  if (!Refresh(a, true)) {
    delete a;
    return nullptr;
  }
  return a;
}

void CloseArea(Area* a) { delete a; }

int32_t HighMsg(Area* a) {
  if (!Refresh(a, false)) return -1;
  return static_cast<int32_t>(a->messages.size());
}

// Lookups answer from the listing as of the last MsgGetHighMsg or
// MsgOpenMsg, which both check the directory; a lookup beyond that listing
// checks too, so messages added since are found.
uint32_t NumberToId(Area* a, uint32_t number) {
  if (number > a->messages.size() && !Refresh(a, false)) return 0;
  if (number == 0 || number > a->messages.size()) return 0;
  return a->messages[number - 1].fileNumber;
}

uint32_t IdToNumber(Area* a, uint32_t id, int mode) {
  bool beyond = a->messages.empty() || id > a->messages.back().fileNumber;
  if (beyond && !Refresh(a, false)) return 0;
  const auto& v = a->messages;
  auto it = std::lower_bound(v.begin(), v.end(), id,
                             [](const Entry& e, uint32_t x) { return e.fileNumber < x; });
  size_t pos = static_cast<size_t>(it - v.begin());
  bool exact = it != v.end() && it->fileNumber == id;
  switch (mode) {
    case kUidExact:
      return exact ? static_cast<uint32_t>(pos + 1) : 0;
    case kUidNext:
      return it != v.end() ? static_cast<uint32_t>(pos + 1) : 0;
    case kUidPrev:
      return exact ? static_cast<uint32_t>(pos + 1) : static_cast<uint32_t>(pos);
    default:
      return 0;
  }
}

bool OpenMessage(Area* a, uint32_t number, Message* m) {
  if (!Refresh(a, false) || number == 0 || number > a->messages.size()) return false;
  const Entry& e = a->messages[number - 1];
  std::string path = a->dir + "/" + e.name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int64_t size = msgio::FileSize(fd);
  bool ok = size >= static_cast<int64_t>(kHdrSize) && msgio::ReadAt(fd, 0, m->hdr, kHdrSize);
  std::string body(ok ? std::min<size_t>(static_cast<size_t>(size) - kHdrSize, kMaxBodyRead) : 0, '\0');
  long got = ok ? msgio::ReadUpTo(fd, kHdrSize, body.data(), body.size()) : -1;
  close(fd);
  if (got < 0) return false;
  body.resize(static_cast<size_t>(got));
  body.resize(std::min(body.size(), body.find('\0')));
  while (!body.empty() && body.back() == '\x1a') body.pop_back();
  size_t textStart = 0;
  m->ctrl = SplitControl(body, &textStart);
  m->text = body.substr(textStart);
  m->area = a;
  m->number = number;
  m->fileNumber = e.fileNumber;
  m->path = std::move(path);
  return true;
}

void DecodeHeader(const Message& m, uint16_t defaultZone, MsgHeader* h) {
  *h = MsgHeader{};
  const uint8_t* raw = m.hdr;
  auto field = [raw](size_t ofs, size_t size) {
    return FieldText(reinterpret_cast<const char*>(raw + ofs), size);
  };
  CopyField(h->from, sizeof h->from, field(kFrom, kNameSize));
  CopyField(h->to, sizeof h->to, field(kTo, kNameSize));
  CopyField(h->subject, sizeof h->subject, field(kSubject, kSubjectSize));
  CopyField(h->ftsDate, sizeof h->ftsDate, field(kDateTime, kDateTimeSize));
  h->attr = GetU16(raw + kAttribute);
  h->orig = {defaultZone, GetU16(raw + kOrigNet), GetU16(raw + kOrigNode), 0};
  h->dest = {defaultZone, GetU16(raw + kDestNet), GetU16(raw + kDestNode), 0};
  h->replyTo = GetU16(raw + kReplyTo);
  h->replies[0] = GetU16(raw + kNextReply);
  h->umsgid = m.fileNumber;

  // Dates: the ASCII date first; the fill bytes only when they hold
  // plausible DOS stamps (other writers keep zone and point there).
  DosStamp written, arrived{GetU16(raw + kFillDateArrived), GetU16(raw + kFillDateArrived + 2)};
  DosStamp fillWritten{GetU16(raw + kFillDateWritten), GetU16(raw + kFillDateWritten + 2)};
  if (!ParseFtsDate(FieldText(h->ftsDate, sizeof h->ftsDate), &written)) {
    written = IsPlausibleStamp(fillWritten) ? fillWritten : DosStamp{0x0021, 0};
  }
  h->dateWritten = {written.date, written.time};
  if (IsPlausibleStamp(arrived)) h->dateArrived = {arrived.date, arrived.time};

  // Zones and points of netmail come from the control lines.
  std::string v;
  if (FindControlItem(m.ctrl, "INTL", &v)) {
    size_t sp = v.find(' ');
    MsgAddress d{}, o{};
    if (sp != std::string::npos && ParseZoneNetNode(v.substr(0, sp), &d.zone, &d.net, &d.node) &&
        ParseZoneNetNode(v.substr(sp + 1), &o.zone, &o.net, &o.node) && d.net == h->dest.net &&
        d.node == h->dest.node && o.net == h->orig.net && o.node == h->orig.node) {
      h->dest.zone = d.zone;
      h->orig.zone = o.zone;
    }
  }
  if (FindControlItem(m.ctrl, "FMPT", &v)) {
    h->orig.point = PointOf(v);
  } else {
    // An old writer's habit: the origin point in timesRead, its complement in cost.
    uint16_t times = GetU16(raw + kTimesRead);
    if (times != 0 && times == static_cast<uint16_t>(~GetU16(raw + kCost))) h->orig.point = times;
  }
  if (FindControlItem(m.ctrl, "TOPT", &v)) h->dest.point = PointOf(v);
}

int32_t ReadMessage(Message* m, MsgHeader* hdr, uint32_t offset, uint32_t bytes, char* text,
                    uint32_t clen, char* ctrl) {
  if (m->isNew) return -1;
  if (hdr) DecodeHeader(*m, m->area->defaultZone, hdr);
  return CopyBody(m->ctrl, m->text, offset, bytes, text, clen, ctrl);
}

}  // namespace kelto::sdm
