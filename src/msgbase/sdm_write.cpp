// *.MSG areas: a new message is written whole under a temporary name and
// then claimed as the next free file number with link(), which never
// exposes a partial message or replaces another program's file; a header
// rewrite is one 190-byte write over the old header.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "common/text.h"
#include "msgbase/control.h"
#include "msgbase/fileio.h"
#include "msgbase/ftsdate.h"
#include "msgbase/sdm_area.h"

namespace kelto::sdm {
namespace {

constexpr int kClaimTries = 1000;

// Every number that has a *.msg name in the directory, whatever the file is.
bool TakenNumbers(const std::string& dir, std::vector<uint32_t>* taken) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    uint32_t n = FileNumberOf(e->d_name);
    if (n != 0) taken->push_back(n);
  }
  closedir(d);
  return true;
}

bool Contains(const std::vector<uint32_t>& v, uint32_t n) {
  for (uint32_t x : v) {
    if (x == n) return true;
  }
  return false;
}

void PutField(uint8_t* raw, size_t ofs, size_t size, const char* field, size_t fieldSize) {
  CopyField(reinterpret_cast<char*>(raw + ofs), size, FieldText(field, fieldSize));
}

uint16_t Link16(uint32_t v) { return v <= 0xFFFF ? static_cast<uint16_t>(v) : 0; }

// INTL, FMPT and TOPT lines for a netmail message, each unless the caller's
// control information already has it.
std::string AddressLines(const MsgHeader& h, std::string_view ctrl) {
  std::string out, ignored;
  char line[96];
  if (h.orig.zone != 0 && h.dest.zone != 0 && !FindControlItem(ctrl, "INTL", &ignored)) {
    std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", h.dest.zone, h.dest.net,
                  h.dest.node, h.orig.zone, h.orig.net, h.orig.node);
    out += line;
  }
  if (h.orig.point != 0 && !FindControlItem(ctrl, "FMPT", &ignored)) {
    std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", h.orig.point);
    out += line;
  }
  if (h.dest.point != 0 && !FindControlItem(ctrl, "TOPT", &ignored)) {
    std::snprintf(line, sizeof line, "\x01TOPT %u\r", h.dest.point);
    out += line;
  }
  return out;
}

}  // namespace

void EncodeHeader(const MsgHeader& h, uint8_t* raw) {
  std::memset(raw, 0, kHdrSize);
  PutField(raw, kFrom, kNameSize, h.from, sizeof h.from);
  PutField(raw, kTo, kNameSize, h.to, sizeof h.to);
  PutField(raw, kSubject, kSubjectSize, h.subject, sizeof h.subject);
  PutField(raw, kDateTime, kDateTimeSize, h.ftsDate, sizeof h.ftsDate);
  PutU16(raw + kDestNode, h.dest.node);
  PutU16(raw + kOrigNode, h.orig.node);
  PutU16(raw + kOrigNet, h.orig.net);
  PutU16(raw + kDestNet, h.dest.net);
  PutU16(raw + kReplyTo, Link16(h.replyTo));
  PutU16(raw + kAttribute, static_cast<uint16_t>(h.attr));
  PutU16(raw + kNextReply, Link16(h.replies[0]));
}

void PrepareNewMessage(Area* a, Message* m) {
  m->area = a;
  m->isNew = true;
}

int WriteNewMessage(Message* m, const MsgHeader& hdrIn, std::string_view text,
                    std::string_view ctrl) {
  Area* a = m->area;
  MsgHeader h = hdrIn;
  CompleteHeaderDates(&h);
  std::string file(kHdrSize, '\0');
  EncodeHeader(h, reinterpret_cast<uint8_t*>(file.data()));
  if (!a->echo) file += AddressLines(h, ctrl);
  file += ControlToLines(ctrl);
  file.append(text);
  file += '\0';

  static std::atomic<unsigned> serial{0};
  char tmpName[64];
  std::snprintf(tmpName, sizeof tmpName, "/kelto%ld-%u.tmp", static_cast<long>(getpid()),
                serial++);
  std::string tmp = a->dir + tmpName;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  bool ok = msgio::WriteAt(fd, 0, file.data(), file.size());
  ok = close(fd) == 0 && ok;

  // The next number after the highest one present; never 1 in an echo area,
  // where 1.msg is the scanner's high-water marker.
  std::vector<uint32_t> taken;
  ok = ok && TakenNumbers(a->dir, &taken);
  uint64_t n = a->echo ? 2 : 1;
  for (uint32_t t : taken) n = std::max<uint64_t>(n, uint64_t{t} + 1);
  bool claimed = false;
  for (int i = 0; ok && !claimed && i < kClaimTries && n <= 0xFFFFFFFF; ++i, ++n) {
    if (Contains(taken, static_cast<uint32_t>(n))) continue;  // "N.MSG" in another case
    std::string name = a->dir + "/" + std::to_string(n) + ".msg";
    if (link(tmp.c_str(), name.c_str()) == 0) {
      claimed = true;
    } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      // A file system without hard links: an exclusive rename does the same.
      claimed = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
      if (!claimed && errno != EEXIST) ok = false;
    } else if (errno != EEXIST) {
      ok = false;
    }
    if (claimed) {
      m->fileNumber = static_cast<uint32_t>(n);
      m->path = name;
    }
  }
  unlink(tmp.c_str());
  if (!claimed) return -1;

  // The handle now stands for the written message.
  std::memcpy(m->hdr, file.data(), kHdrSize);
  size_t textStart = 0;
  std::string body = file.substr(kHdrSize, file.size() - kHdrSize - 1);
  m->ctrl = SplitControl(body, &textStart);
  m->text = body.substr(textStart);
  m->isNew = false;
  m->number = Refresh(a, true) ? IdToNumber(a, m->fileNumber, kUidExact) : 0;
  return 0;
}

int RewriteHeader(Message* m, const MsgHeader& hdrIn) {
  // A read-only file is a message someone locked (the editor's way): left
  // alone even where the open would succeed, as it does for root.
  int fd = open(m->path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(fd);
    return -1;
  }
  uint8_t old[kHdrSize], raw[kHdrSize];
  bool ok = msgio::ReadAt(fd, 0, old, kHdrSize);
  if (ok) {
    MsgHeader h = hdrIn;
    if (h.ftsDate[0] == '\0') {
      CopyField(h.ftsDate, sizeof h.ftsDate, FormatFtsDate({h.dateWritten.date, h.dateWritten.time}));
    }
    EncodeHeader(h, raw);
    // Kept from the file: times read, cost and the fill bytes.
    std::memcpy(raw + kTimesRead, old + kTimesRead, 2);
    std::memcpy(raw + kCost, old + kCost, 2);
    std::memcpy(raw + kFill, old + kFill, kFillSize);
    ok = msgio::WriteAt(fd, 0, raw, kHdrSize);
  }
  ok = close(fd) == 0 && ok;
  if (ok) std::memcpy(m->hdr, raw, kHdrSize);
  return ok ? 0 : -1;
}

}  // namespace kelto::sdm
