// *.MSG areas: the directory listing, id lookups and reading messages.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/dospath.h"
#include "common/file_links.h"
#include "common/le.h"
#include "common/text.h"
#include "msgbase/control.h"
#include "msgbase/fields.h"
#include "msgbase/ftsdate.h"
#include "msgbase/sdm_area.h"

namespace kelto::sdm {
namespace {

// Netmail addresses start from this zone; INTL lines give the real ones.
constexpr uint16_t kDefaultZone = 0;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct ZoneNetNode {
  uint16_t zone = 0, net = 0, node = 0;
};

// "z:n/n" into its parts.
bool ParseZoneNetNode(std::string_view s, ZoneNetNode* a) {
  unsigned z, n, f;
  char tail;
  std::string str(s);
  if (std::sscanf(str.c_str(), "%u:%u/%u%c", &z, &n, &f, &tail) != 3 || z > 0xFFFF ||
      n > 0xFFFF || f > 0xFFFF) {
    return false;
  }
  *a = {static_cast<uint16_t>(z), static_cast<uint16_t>(n), static_cast<uint16_t>(f)};
  return true;
}

uint16_t PointOf(const std::string& value) {
  unsigned p;
  return std::sscanf(value.c_str(), "%u", &p) == 1 && p <= 0xFFFF ? static_cast<uint16_t>(p) : 0;
}

bool SameNetNode(const ZoneNetNode& a, const NetAddress& b) {
  return a.net == Stored16(b.net) && a.node == Stored16(b.node);
}

// A tosser's high-water marker in 1.msg (crashmail with MSG_HIGHWATER: from
// "CrashMail II", to "All", subject "HighWater mark", no text, the number
// of the last message scanned in its replyTo field) is no message; its
// mark, or nothing. Any other 1.msg is a message: another tosser writes
// the first message of an empty area there. A file with more than a few
// bytes of text is taken for a message unread; one that cannot be read
// stays listed, so that reading it says why.
constexpr off_t kLongestMarker = kHdrSize + 16;

std::optional<uint32_t> HighWaterMark(FileSystem& files, const std::string& path, off_t size) {
  if (size > kLongestMarker) return std::nullopt;
  InputFile in = OpenRegularFile(files, path);
  if (!in.file.valid()) return std::nullopt;
  uint8_t hdr[kHdrSize];
  if (ReadAt(files, in.file.fd(), 0, hdr, sizeof hdr) != static_cast<ssize_t>(sizeof hdr)) return std::nullopt;
  if (!EqualNoCase(GetText(hdr, kSubject, kSubjectSize), kHighWaterSubject)) return std::nullopt;
  return GetU16(hdr + kReplyTo);
}

// A header read takes this much of the body at first: enough for the
// control lines of nearly every message.
constexpr size_t kControlPeek = 1024;

// Which letters of a message file name's ".msg" are upper case (Entry::upper).
uint8_t UpperLettersOf(std::string_view name) {
  const std::string_view ext = name.substr(name.size() - 3);
  return static_cast<uint8_t>((ext[0] == 'M' ? 4 : 0) | (ext[1] == 'S' ? 2 : 0) | (ext[2] == 'G' ? 1 : 0));
}

// What the listing of a directory gathers, name by name.
struct Listing {
  std::vector<Entry>* found;
  std::vector<std::string>* shortFiles;
  uint32_t highest = 0;
};

// Takes one name of the listing. A regular file or link is looked at
// (through the directory's descriptor) for its size: regular files long
// enough to hold a header are messages. Anything else under a message's
// name (a FIFO, directory or device, or a link to one; the listing's type
// tells most without a look) is a message that cannot be read: reading it
// names it, and never opens it, so that it does not pass in silence.
void TakeListedName(FileSystem& files, const std::string& dir, int dirFd, const char* name, unsigned char type,
                    Listing* l) {
  const uint32_t n = FileNumberOf(name);
  l->highest = std::max(l->highest, n);
  if (n == 0) return;
  const Entry entry{n, UpperLettersOf(name)};
  if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) {
    l->found->push_back(entry);
    return;
  }
  struct stat fs;
  if (fstatat(dirFd, name, &fs, 0) != 0) {
    // A message that cannot even be looked at (a link loop) stays, so
    // that reading it says why; one that went meanwhile does not.
    if (errno != ENOENT && errno != ENOTDIR) l->found->push_back(entry);
    return;
  }
  if (!S_ISREG(fs.st_mode)) {
    l->found->push_back(entry);
    return;
  }
  if (fs.st_size < static_cast<off_t>(kHdrSize)) {
    l->shortFiles->push_back(name);
    return;
  }
  if (n == kHighWaterFile) {
    // A new message above the mark: the scanner exports none at or below it.
    if (std::optional<uint32_t> mark = HighWaterMark(files, dir + '/' + name, fs.st_size)) {
      l->highest = std::max(l->highest, *mark);
      return;
    }
  }
  l->found->push_back(entry);
}

// The message files of a directory, sorted by number (of two names of one
// number, "2.msg" and "2.MSG", the lower-case one; names that are no regular
// file among them), the names too short to hold a header yet, and the
// highest number of any *.msg name or of a high-water marker's mark. The
// names are taken as the directory is read, none kept but the messages'.
// The directory stays open in *d, for reading the messages through it.
// False, errno set, when the directory cannot be listed.
bool ListDirectory(FileSystem& files, const std::string& dir, FileHandle* dirHandle, std::vector<Entry>* found,
                   std::vector<std::string>* shortFiles, uint32_t* highest) {
  FileHandle d = OpenFile(files, dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!d.valid()) return false;
  Listing listing{found, shortFiles};
  std::vector<char> scratch;
  if (!ForEachDirectoryEntry(files, d.fd(), scratch, 32 * 1024, [&](const char* name, unsigned char type) {
        TakeListedName(files, dir, d.fd(), name, type, &listing);
      }).ok()) {
    return false;
  }
  *highest = listing.highest;
  std::sort(found->begin(), found->end(), [](const Entry& x, const Entry& y) {
    return x.fileNumber != y.fileNumber ? x.fileNumber < y.fileNumber : x.upper < y.upper;
  });
  found->erase(std::unique(found->begin(), found->end(),
                           [](const Entry& x, const Entry& y) { return x.fileNumber == y.fileNumber; }),
               found->end());
  found->shrink_to_fit();
  *dirHandle = std::move(d);
  return true;
}

// Zones from INTL (when its nets and nodes are the header's), points from
// FMPT and TOPT.
void ApplyControlAddresses(const uint8_t* raw, std::string_view ctrl, MessageHeader* h) {
  std::string v;
  if (FindControlItem(ctrl, "INTL", &v)) {
    size_t sp = v.find(' ');
    ZoneNetNode d, o;
    if (sp != std::string::npos && ParseZoneNetNode(v.substr(0, sp), &d) &&
        ParseZoneNetNode(v.substr(sp + 1), &o) && SameNetNode(d, h->dest) &&
        SameNetNode(o, h->orig)) {
      h->dest.zone = Loaded16(d.zone);
      h->orig.zone = Loaded16(o.zone);
    }
  }
  if (FindControlItem(ctrl, "FMPT", &v)) {
    h->orig.point = Loaded16(PointOf(v));
  } else {
    // An old writer's habit: the origin point in timesRead, its complement in cost.
    uint16_t times = GetU16(raw + kTimesRead);
    if (times != 0 && times == static_cast<uint16_t>(~GetU16(raw + kCost))) {
      h->orig.point = Loaded16(times);
    }
  }
  if (FindControlItem(ctrl, "TOPT", &v)) h->dest.point = Loaded16(PointOf(v));
}

}  // namespace

std::string EntryName(const Entry& e) {
  std::string name = std::to_string(e.fileNumber);
  name += '.';
  name += (e.upper & 4) ? 'M' : 'm';
  name += (e.upper & 2) ? 'S' : 's';
  name += (e.upper & 1) ? 'G' : 'g';
  return name;
}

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

bool SdmArea::ShortFileGrew() const {
  for (const std::string& name : shortFiles_) {
    struct stat st;
    std::string path = dir_ + "/" + name;
    if (!fs_.StatPath(path, &st).ok() || st.st_size >= static_cast<off_t>(kHdrSize)) return true;
  }
  return false;
}

bool SdmArea::Refresh(bool force) {
  struct stat st;
  if (!fs_.StatPath(dir_, &st).ok() || !S_ISDIR(st.st_mode)) return false;
  if (!force && cached_ && st.st_dev == dev_ && st.st_ino == ino_ &&
      SameTime(st.st_mtim, mtime_) && SameTime(st.st_ctim, ctime_) && !ShortFileGrew()) {
    return true;
  }
  std::vector<Entry> found;
  std::vector<std::string> shortFiles;
  uint32_t highest = 0;
  FileHandle listed;
  if (!ListDirectory(fs_, dir_, &listed, &found, &shortFiles, &highest)) return false;
  dirHandle_ = std::move(listed);
  messages_ = std::move(found);
  highestName_ = highest;
  shortFiles_ = std::move(shortFiles);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  mtime_ = st.st_mtim;
  ctime_ = st.st_ctim;
  cached_ = true;
  return true;
}

OpenedArea SdmArea::Open(FileSystem& fs, const std::string& dosPath, bool create, bool echo) {
  std::string dir = ResolveDosPath(fs, dosPath);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return {nullptr, Status::Failed("no *.MSG directory given")};
  if (!IsDirectory(fs, dir) && !create) return {nullptr, Status::Failed("no *.MSG directory " + dosPath)};
  const int missing = IsDirectory(fs, dir) ? 0 : MissingDirectories(fs, dir);
  if (!IsDirectory(fs, dir)) {
    // Made only where no other user could have planted a link on the way.
    if (Result<std::string> place = ResolveWritePlace(fs, dir); !place) {
      return {nullptr, Status::Failed("directory " + dosPath + " " + place.status().reason())};
    }
  }
  if (IsDirectory(fs, dir)) {
    // Behind a link that another user could have planted, the area is not
    // listed or read either: what the link leads to is no area of this
    // BBS's, and its messages would reach the console and the log.
    if (Result<std::string> place = ResolveWritePlace(fs, dir); !place && place.status().refused()) {
      return {nullptr, Status::Refused("is not read, as its directory " + place.status().reason())};
    }
  }
  if (!IsDirectory(fs, dir) && !MakeDirectories(fs, dir)) {
    return {nullptr, Status::Failed("directory " + dosPath + " cannot be made", errno)};
  }
  std::unique_ptr<SdmArea> a(new SdmArea(fs, dir, echo));
  a->madeDirectories_ = missing;
  if (!a->Refresh(true)) {
    return {nullptr, Status::Corrupt("its directory cannot be listed", errno)};
  }
  return {std::move(a), Status::Ok()};
}

bool SdmArea::Close() { return dirHandle_.Close(); }

std::optional<uint32_t> SdmArea::HighMessage() {
  if (!Refresh(false)) return std::nullopt;
  return static_cast<uint32_t>(messages_.size());
}

// Lookups answer from the listing as of the last HighMessage or read, which
// both check the directory; a lookup beyond that listing checks too, so
// messages added since are found.
uint32_t SdmArea::NumberToId(uint32_t number) {
  if (number > messages_.size() && !Refresh(false)) return 0;
  if (number == 0 || number > messages_.size()) return 0;
  return messages_[number - 1].fileNumber;
}

uint32_t SdmArea::IdToNumber(uint32_t id, IdMatch match) {
  bool beyond = messages_.empty() || id > messages_.back().fileNumber;
  if (beyond && !Refresh(false)) return 0;
  const auto& v = messages_;
  auto it = std::lower_bound(v.begin(), v.end(), id,
                             [](const Entry& e, uint32_t x) { return e.fileNumber < x; });
  auto pos = static_cast<uint32_t>(it - v.begin());
  bool exact = it != v.end() && it->fileNumber == id;
  switch (match) {
    case IdMatch::kExact: return exact ? pos + 1 : 0;
    case IdMatch::kNext: return it != v.end() ? pos + 1 : 0;
    case IdMatch::kPrev: return exact ? pos + 1 : pos;
  }
  return 0;
}

// Header, control lines and text of one message file. Without `wholeBody`
// the body is read only as far as its control lines reach (the header's
// addresses need them, the text is left empty): the first kControlPeek
// bytes, more only when the control lines go on beyond them.
bool SdmArea::LoadFile(const std::string& name, bool wholeBody, Loaded* m) {
  // The listing looked at the file a moment ago: opened at once through
  // the listed directory, its descriptor's type and size checked.
  InputFile in = OpenRegularFileAtOnceIn(fs_, dirHandle_.fd(), dir_, name);
  // A file that went since the listing (another program deleted the
  // message) is passed over without a word; one that is there and cannot
  // be read is named.
  auto failed = [&](const Status& why) {
    if (!why.reason().empty()) failure_ = Status::Failed("message file " + dir_ + "/" + name + " " + why.reason(), 0);
    return false;
  };
  if (!in.file.valid()) return failed(in.failure);
  FileHandle f = std::move(in.file);
  const int64_t size = in.size;
  if (size < static_cast<int64_t>(kHdrSize)) return false;
  const size_t whole = std::min<size_t>(static_cast<size_t>(size) - kHdrSize, kMaxBodyRead);
  size_t want = wholeBody ? whole : std::min(whole, kControlPeek);
  std::string buf;
  bool complete = false;  // the body up to its end (or its first NUL) is read
  for (;;) {
    size_t have = buf.size();
    buf.resize(kHdrSize + want);
    ssize_t got = ReadAt(fs_, f.fd(), have, buf.data() + have, buf.size() - have);
    if (got < 0) return failed(ReadFailure(errno));
    buf.resize(have + static_cast<size_t>(got));
    std::string_view body = std::string_view(buf).substr(std::min(buf.size(), kHdrSize));
    complete = buf.size() < kHdrSize + want || want == whole || body.find('\0') != std::string_view::npos;
    if (complete || ControlEndsWithin(body)) break;
    want = std::min(whole, 4 * want);
  }
  if (buf.size() < kHdrSize) return false;
  std::memcpy(m->hdr, buf.data(), kHdrSize);
  std::string body = buf.substr(kHdrSize);
  body.resize(std::min(body.size(), body.find('\0')));
  if (complete) {
    while (!body.empty() && body.back() == '\x1a') body.pop_back();
  }
  size_t textStart = 0;
  m->ctrl = SplitControl(body, &textStart);
  m->text = wholeBody ? body.substr(textStart) : std::string();
  return true;
}

// A read answers from the listing as it stands (a walk over the area lists
// it once): a message removed since is passed over at its open.
bool SdmArea::Load(uint32_t number, bool wholeBody, uint32_t* id, Loaded* m) {
  failure_ = Status::Ok();
  if ((!cached_ && !Refresh(false)) || number == 0 || number > messages_.size()) return false;
  const Entry& e = messages_[number - 1];
  *id = e.fileNumber;
  return LoadFile(EntryName(e), wholeBody, m);
}

MsgResult<StoredHeader> SdmArea::ReadHeader(uint32_t number) {
  MsgResult<StoredHeader> r;
  Loaded m;
  if (!Load(number, false, &r.value.id, &m)) {
    r.Fail(MsgStep::kOpenMsg, failure_);
    return r;
  }
  DecodeHeader(m, r.value.id, &r.value.header);
  return r;
}

MsgResult<StoredMessage> SdmArea::ReadMessage(uint32_t number) {
  MsgResult<StoredMessage> r;
  Loaded m;
  if (!Load(number, true, &r.value.id, &m)) {
    r.Fail(MsgStep::kOpenMsg, failure_);
    return r;
  }
  DecodeHeader(m, r.value.id, &r.value.header);
  r.value.control = std::move(m.ctrl);
  r.value.text = std::move(m.text);
  return r;
}

void DecodeHeader(const Loaded& m, uint32_t id, MessageHeader* h) {
  *h = MessageHeader{};
  const uint8_t* raw = m.hdr;
  h->from = GetText(raw, kFrom, kNameSize);
  h->to = GetText(raw, kTo, kNameSize);
  h->subject = GetText(raw, kSubject, kSubjectSize);
  h->ftsDate = GetText(raw, kDateTime, kDateTimeSize);
  h->attr = GetU16(raw + kAttribute);
  h->orig = {Loaded16(kDefaultZone), Loaded16(GetU16(raw + kOrigNet)),
             Loaded16(GetU16(raw + kOrigNode)), 0};
  h->dest = {Loaded16(kDefaultZone), Loaded16(GetU16(raw + kDestNet)),
             Loaded16(GetU16(raw + kDestNode)), 0};
  h->replyTo = GetU16(raw + kReplyTo);
  h->replies[0] = GetU16(raw + kNextReply);
  h->umsgid = id;

  // Dates: the ASCII date first; the fill bytes only when they hold
  // plausible DOS stamps (other writers keep zone and point there).
  DosStamp arrived{GetU16(raw + kFillDateArrived), GetU16(raw + kFillDateArrived + 2)};
  DosStamp fillWritten{GetU16(raw + kFillDateWritten), GetU16(raw + kFillDateWritten + 2)};
  if (!ParseFtsDate(h->ftsDate, &h->written)) {
    h->written = IsPlausibleStamp(fillWritten) ? fillWritten : DosStamp{0x0021, 0};
  }
  if (IsPlausibleStamp(arrived)) h->arrived = arrived;
  ApplyControlAddresses(raw, m.ctrl, h);
}

}  // namespace kelto::sdm
