// *.MSG areas: a new message is written whole under a temporary name and
// then claimed as the next free file number with link(), which never
// exposes a partial message or replaces another program's file; a header
// rewrite is one 190-byte write over the old header.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "common/tempname.h"
#include "msgbase/control.h"
#include "msgbase/fields.h"
#include "msgbase/sdm_area.h"

namespace kelto::sdm {
namespace {

constexpr int kClaimTries = 1000;
constexpr int kTemporaryTries = 100;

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
  return std::find(v.begin(), v.end(), n) != v.end();
}

uint16_t Link16(uint32_t v) { return v <= 0xFFFF ? static_cast<uint16_t>(v) : 0; }

// INTL, FMPT and TOPT lines for a netmail message, each unless the caller's
// control information already has it.
std::string AddressLines(const MessageHeader& h, std::string_view ctrl) {
  std::string out, ignored;
  char line[96];
  const NetAddress &o = h.orig, &d = h.dest;
  if (o.zone != 0 && d.zone != 0 && !FindControlItem(ctrl, "INTL", &ignored)) {
    std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", Stored16(d.zone),
                  Stored16(d.net), Stored16(d.node), Stored16(o.zone), Stored16(o.net),
                  Stored16(o.node));
    out += line;
  }
  if (o.point != 0 && !FindControlItem(ctrl, "FMPT", &ignored)) {
    std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", Stored16(o.point));
    out += line;
  }
  if (d.point != 0 && !FindControlItem(ctrl, "TOPT", &ignored)) {
    std::snprintf(line, sizeof line, "\x01TOPT %u\r", Stored16(d.point));
    out += line;
  }
  return out;
}

// Links tmp to `name`; false with errno when the name is taken or the
// claim failed. A file system without hard links gets an exclusive rename.
bool LinkExclusive(const std::string& tmp, const std::string& name) {
  if (link(tmp.c_str(), name.c_str()) == 0) return true;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  return renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

void EncodeHeader(const MessageHeader& h, uint8_t* raw) {
  std::memset(raw, 0, kHdrSize);
  PutText(raw, kFrom, kNameSize, h.from);
  PutText(raw, kTo, kNameSize, h.to);
  PutText(raw, kSubject, kSubjectSize, h.subject);
  PutText(raw, kDateTime, kDateTimeSize, h.ftsDate);
  PutU16(raw + kDestNode, Stored16(h.dest.node));
  PutU16(raw + kOrigNode, Stored16(h.orig.node));
  PutU16(raw + kOrigNet, Stored16(h.orig.net));
  PutU16(raw + kDestNet, Stored16(h.dest.net));
  PutU16(raw + kReplyTo, Link16(h.replyTo));
  PutU16(raw + kAttribute, static_cast<uint16_t>(h.attr));
  PutU16(raw + kNextReply, Link16(h.replies[0]));
}

// Writes the whole file under a new temporary name in the directory.
bool SdmArea::WriteTemporary(const std::string& file, std::string* tmp) {
  FileHandle f;
  for (int i = 0; i < kTemporaryTries && !f.valid(); ++i) {
    *tmp = dir_ + "/" + TemporaryFileName("", tmpSerial_++);
    f = OpenFile(fs_, *tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!f.valid() && errno != EEXIST) return false;
  }
  if (!f.valid()) return false;
  bool ok = WriteAt(fs_, f.fd(), 0, file.data(), file.size());
  ok = f.Close() && ok;
  if (!ok) fs_.Unlink(*tmp);
  return ok;
}

// Claims the next number after the highest one present for the written
// temporary file; never 1 in an echo area, where 1.msg is the scanner's
// high-water mark. The temporary name is gone afterwards.
bool SdmArea::Claim(const std::string& tmp, uint32_t* fileNumber) {
  std::vector<uint32_t> taken;
  bool ok = TakenNumbers(dir_, &taken);
  uint64_t n = echo_ ? 2 : 1;
  for (uint32_t t : taken) n = std::max<uint64_t>(n, uint64_t{t} + 1);
  bool claimed = false;
  for (int i = 0; ok && !claimed && i < kClaimTries && n <= 0xFFFFFFFF; ++i, ++n) {
    if (Contains(taken, static_cast<uint32_t>(n))) continue;  // "N.MSG" in another case
    std::string name = dir_ + "/" + std::to_string(n) + ".msg";
    claimed = LinkExclusive(tmp, name);
    if (claimed) *fileNumber = static_cast<uint32_t>(n);
    if (!claimed && errno != EEXIST) ok = false;
  }
  fs_.Unlink(tmp);
  return claimed;
}

MsgResult<uint32_t> SdmArea::Append(const MessageHeader& header, std::string_view control,
                                    std::string_view text) {
  MsgResult<uint32_t> r;
  control = control.substr(0, control.find('\0'));
  text = text.substr(0, text.find('\0'));
  MessageHeader h = header;
  CompleteHeaderDates(&h);
  std::string file(kHdrSize, '\0');
  EncodeHeader(h, reinterpret_cast<uint8_t*>(file.data()));
  if (!echo_) file += AddressLines(h, control);
  file += ControlToLines(control);
  file.append(text);
  file += '\0';

  std::string tmp;
  uint32_t fileNumber = 0;
  if (!WriteTemporary(file, &tmp) || !Claim(tmp, &fileNumber)) {
    r.failed = MsgStep::kWriteMsg;
    return r;
  }
  r.value = Refresh(true) ? IdToNumber(fileNumber, IdMatch::kExact) : 0;
  return r;
}

// The file of the message with this id, from the listing (read again when
// the id is not in it).
bool SdmArea::PathOf(uint32_t id, std::string* path) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !Refresh(false)) return false;
    auto it = std::lower_bound(messages_.begin(), messages_.end(), id,
                               [](const Entry& e, uint32_t x) { return e.fileNumber < x; });
    if (it != messages_.end() && it->fileNumber == id) {
      *path = dir_ + "/" + it->name;
      return true;
    }
  }
  return false;
}

MsgResult<> SdmArea::RewriteHeader(uint32_t id, const MessageHeader& header) {
  std::string path;
  if (!PathOf(id, &path)) return {MsgStep::kWriteMsg};
  // A read-only file is a message someone locked (the editor's way): left
  // alone even where the open would succeed, as it does for root.
  FileHandle f = OpenFile(fs_, path, O_RDWR);
  struct stat st;
  if (!f.valid() || fs_.Stat(f.fd(), &st) != 0 ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return {MsgStep::kWriteMsg};
  }
  uint8_t old[kHdrSize], raw[kHdrSize];
  bool ok = ReadExactAt(fs_, f.fd(), 0, old, kHdrSize);
  if (ok) {
    MessageHeader h = header;
    FillFtsDate(&h, true);
    EncodeHeader(h, raw);
    // Kept from the file: times read, cost and the fill bytes.
    std::memcpy(raw + kTimesRead, old + kTimesRead, 2);
    std::memcpy(raw + kCost, old + kCost, 2);
    std::memcpy(raw + kFill, old + kFill, kFillSize);
    ok = WriteAt(fs_, f.fd(), 0, raw, kHdrSize);
  }
  ok = f.Close() && ok;
  return {ok ? MsgStep::kNone : MsgStep::kWriteMsg};
}

}  // namespace kelto::sdm
