// *.MSG areas: a new message is written whole under a temporary name and
// then claimed as the next free file number with link(), which never
// exposes a partial message or replaces another program's file; a header
// rewrite writes only the fields that changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_links.h"
#include "common/le.h"
#include "common/tempname.h"
#include "msgbase/control.h"
#include "msgbase/fields.h"
#include "msgbase/sdm_area.h"

namespace kelto::sdm {
namespace {

constexpr int kClaimTries = 1000;
constexpr int kTemporaryTries = 100;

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

// The header fields a rewrite may change, in file order. Times read, cost
// and the fill bytes belong to the file and are never rewritten.
struct Field {
  size_t ofs, size;
  bool text;
};
constexpr Field kRewritable[] = {
    {kFrom, kNameSize, true},     {kTo, kNameSize, true}, {kSubject, kSubjectSize, true},
    {kDateTime, kDateTimeSize, true}, {kDestNode, 2, false}, {kOrigNode, 2, false},
    {kOrigNet, 2, false},         {kDestNet, 2, false},   {kReplyTo, 2, false},
    {kAttribute, 2, false},       {kNextReply, 2, false},
};

// Whether a field of the new header says something else than the file's:
// a text by its text, so that a text that fills its field to the end with
// no NUL (read cut by one byte) or junk after a NUL is no change.
bool FieldChanged(const Field& f, const uint8_t* old, const uint8_t* raw) {
  if (f.text) return GetText(old, f.ofs, f.size) != GetText(raw, f.ofs, f.size);
  return std::memcmp(old + f.ofs, raw + f.ofs, f.size) != 0;
}

// The bytes [begin, end) of a header to write back.
struct HeaderChange {
  size_t begin = kHdrSize, end = 0;
};

// Copies the changed fields of `raw` into `old`; the span they cover (the
// unchanged fields between them keep their bytes), empty when none changed.
HeaderChange MergeHeader(uint8_t* old, const uint8_t* raw) {
  HeaderChange c;
  for (const Field& f : kRewritable) {
    if (!FieldChanged(f, old, raw)) continue;
    std::memcpy(old + f.ofs, raw + f.ofs, f.size);
    c.begin = std::min(c.begin, f.ofs);
    c.end = std::max(c.end, f.ofs + f.size);
  }
  return c;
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
bool SdmArea::CannotWrite(int error) {
  failure_ = Status::Failed("cannot be written", error);
  return false;
}

bool SdmArea::WriteTemporary(const std::string& file, std::string* tmp) {
  // Messages go into the directory only when no other user could have
  // planted a link on the way to it (looked at once per area).
  if (!placeChecked_) {
    Result<std::string> place = ResolveWritePlace(fs_, dir_);
    if (!place) {
      failure_ = place.status();
      return false;
    }
    placeChecked_ = true;
  }
  FileHandle f;
  for (int i = 0; i < kTemporaryTries && !f.valid(); ++i) {
    *tmp = dir_ + "/" + TemporaryFileName("", fs_.ProcessId(), tmpSerial_++);
    f = OpenFile(fs_, *tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!f.valid() && errno != EEXIST) return CannotWrite(errno);
  }
  if (!f.valid()) return CannotWrite(EEXIST);
  bool ok = WriteAt(fs_, f.fd(), 0, file.data(), file.size());
  const int error = errno;
  // On its way to the disk now, so that the sync of the batch finds little left to do.
  if (ok) (void)fs_.StartWriteback(f.fd(), 0, file.size());
  ok = f.Close() && ok;
  if (!ok) {
    const int why = error != 0 ? error : errno;
    (void)fs_.Unlink(*tmp);
    return CannotWrite(why);
  }
  return true;
}

// Whether another spelling of "n.msg" ("n.MSG", "n.Msg", ...) names a file;
// link() sees only the lower-case name.
bool SdmArea::OtherCaseTaken(uint32_t n) const {
  const std::string stem = dir_ + "/" + std::to_string(n) + ".";
  for (unsigned upper = 1; upper < 8; ++upper) {
    std::string name = stem;
    for (unsigned i = 0; i < 3; ++i) name += ((upper >> i) & 1) != 0 ? "MSG"[i] : "msg"[i];
    if (Exists(fs_, name)) return true;
  }
  return false;
}

// The number after the highest one in the listing and above the
// scanner's high-water mark; never 1, where a tosser keeps that mark
// (netmail and local areas too).
uint64_t SdmArea::NextNumber() const {
  return std::max<uint64_t>(kHighWaterFile + 1, uint64_t{highestName_} + 1);
}

// Claims the first free number from NextNumber on for the written temporary
// file. The temporary name is gone afterwards.
bool SdmArea::Claim(const std::string& tmp, uint32_t* fileNumber) {
  uint64_t n = NextNumber();
  bool claimed = false, ok = true;
  for (int i = 0; ok && !claimed && i < kClaimTries && n <= 0xFFFFFFFF; ++i, ++n) {
    // The listing, checked just before, holds every spelling of every
    // number up to the highest: the first number tried is free in all of
    // them. Once a claim failed another program is writing, and the disk
    // is asked.
    if (i > 0 && OtherCaseTaken(static_cast<uint32_t>(n))) continue;
    std::string name = dir_ + "/" + std::to_string(n) + ".msg";
    const Status linked = fs_.LinkExclusive(tmp, name);
    claimed = linked.ok();
    if (claimed) *fileNumber = static_cast<uint32_t>(n);
    if (!claimed && linked.error() != EEXIST) ok = CannotWrite(linked.error());
  }
  (void)fs_.Unlink(tmp);
  return claimed;
}

// Puts a message this area just wrote into the listing, so that the next
// lookup need not list the directory again, and remembers its bytes for
// HoldsAppended. The directory's time stamps are taken as they are now:
// changes another program made since the listing was checked, a moment
// before the write, go unseen until the directory changes again. When the
// claim found the next number taken, another program is writing, and the
// directory is listed again instead.
void SdmArea::AddOwnMessage(uint32_t fileNumber, const std::string& file) {
  appended_.push_back({fileNumber, file.size(), std::hash<std::string_view>{}(file)});
  if (fileNumber != NextNumber()) {
    Refresh(true);
    return;
  }
  auto at = std::lower_bound(messages_.begin(), messages_.end(), fileNumber,
                             [](const Entry& e, uint32_t x) { return e.fileNumber < x; });
  messages_.insert(at, Entry{fileNumber, 0});
  highestName_ = std::max(highestName_, fileNumber);
  struct stat st;
  if (fs_.StatPath(dir_, &st).ok()) {
    mtime_ = st.st_mtim;
    ctime_ = st.st_ctim;
  } else {
    cached_ = false;
  }
}

MsgResult<uint32_t> SdmArea::Append(const MessageHeader& header, std::string_view control,
                                    std::string_view text) {
  MsgResult<uint32_t> r;
  control = control.substr(0, control.find('\0'));
  text = text.substr(0, text.find('\0'));
  MessageHeader h = header;
  CompleteHeaderDates(&h, fs_.Now());
  std::string file(kHdrSize, '\0');
  EncodeHeader(h, reinterpret_cast<uint8_t*>(file.data()));
  if (!echo_) file += AddressLines(h, control);
  file += ControlToLines(control);
  file.append(text);
  file += '\0';

  std::string tmp;
  uint32_t fileNumber = 0;
  failure_ = Status::Ok();
  if (Refresh(false) && NextNumber() > 0xFFFFFFFF) {
    // A file named 4294967295.msg leaves no number to take.
    r.Fail(MsgStep::kOpenMsg,
           Status::Failed("has no message number left (a file " + std::to_string(highestName_) + ".msg is there)"));
    return r;
  }
  if (!Refresh(false)) {
    r.Fail(MsgStep::kWriteMsg, Status::Failed("its directory cannot be listed", errno));
    return r;
  }
  if (!WriteTemporary(file, &tmp) || !Claim(tmp, &fileNumber)) {
    r.Fail(MsgStep::kWriteMsg, failure_);
    return r;
  }
  AddOwnMessage(fileNumber, file);
  unsynced_.push_back(fileNumber);
  r.value = IdToNumber(fileNumber, IdMatch::kExact);
  return r;
}

// Each new file's bytes, then the directory that names them all.
Status SdmArea::MakeDurable() {
  if (unsynced_.empty()) return Status::Ok();
  for (uint32_t n : unsynced_) {
    // A file another program took since (a packer sending a netmail) is
    // that program's to keep.
    FileHandle f = OpenFile(fs_, dir_ + "/" + std::to_string(n) + ".msg", O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!f.valid() && errno == ENOENT) continue;
    if (!f.valid()) return Status::Failed("cannot be put on disk", errno);
    if (Status synced = fs_.Sync(f.fd()); !synced.ok()) return Status::Failed("cannot be put on disk", synced.error());
  }
  // A directory this area made gets its own name, and those of the
  // directories made above it, on the disk too.
  Status synced = SyncDirectories(fs_, dir_, madeDirectories_);
  if (!synced.ok()) return synced;
  madeDirectories_ = 0;
  unsynced_.clear();
  return Status::Ok();
}

bool SdmArea::HoldsAppended(uint32_t id) {
  auto it = std::find_if(appended_.begin(), appended_.end(),
                         [id](const Appended& a) { return a.fileNumber == id; });
  if (it == appended_.end()) return true;  // not written here: nothing to compare
  const Appended written = *it;
  appended_.erase(it);
  std::string path;
  if (!PathOf(id, &path)) return false;
  FileHandle f = OpenRegularFile(fs_, path).file;
  if (!f.valid() || FileSize(fs_, f.fd()) != static_cast<int64_t>(written.size)) return false;
  std::string now(written.size, '\0');
  return ReadExactAt(fs_, f.fd(), 0, now.data(), now.size()) &&
         std::hash<std::string_view>{}(now) == written.hash;
}

// The file of the message with this id, from the listing (read again when
// the id is not in it).
bool SdmArea::PathOf(uint32_t id, std::string* path) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !Refresh(false)) return false;
    auto it = std::lower_bound(messages_.begin(), messages_.end(), id,
                               [](const Entry& e, uint32_t x) { return e.fileNumber < x; });
    if (it != messages_.end() && it->fileNumber == id) {
      *path = dir_ + "/" + EntryName(*it);
      return true;
    }
  }
  return false;
}

Result<FileHandle> SdmArea::OpenForRewrite(uint32_t id) {
  std::string path;
  if (!PathOf(id, &path)) return Status::Failed("its file is gone");
  // A read-only file is a message someone locked (the editor's way): left
  // alone even where the open would succeed, as it does for root.
  InputFile in = OpenRegularFile(fs_, path, O_RDWR);
  const std::string name = path.substr(path.rfind('/') + 1) + " ";
  struct stat st;
  if (!in.file.valid()) {
    const std::string& problem = in.failure.reason();
    return Status::Failed(name + (problem.empty() ? "is gone" : problem));  // gone: removed since the listing
  }
  if (Status look = fs_.Stat(in.file.fd(), &st); !look.ok()) {
    return Status::Failed(name + "cannot be looked at", look.error());
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Status::Failed(name + "is read-only");
  return std::move(in.file);
}

Status SdmArea::CanRewriteHeader(uint32_t id) {
  return OpenForRewrite(id).status();
}

MsgResult<> SdmArea::RewriteHeader(uint32_t id, const MessageHeader& header) {
  Result<FileHandle> opened = OpenForRewrite(id);
  if (!opened) return {MsgStep::kWriteMsg, opened.status()};
  FileHandle f = std::move(opened).value();
  uint8_t old[kHdrSize];
  bool ok = ReadExactAt(fs_, f.fd(), 0, old, kHdrSize);
  if (ok) {
    MessageHeader h = header;
    FillFtsDate(&h, true);
    uint8_t raw[kHdrSize];
    EncodeHeader(h, raw);
    HeaderChange change = MergeHeader(old, raw);
    if (change.end > change.begin) {
      ok = WriteAt(fs_, f.fd(), change.begin, old + change.begin, change.end - change.begin);
    }
  }
  const int error = errno;
  ok = f.Close() && ok;
  if (ok) return {MsgStep::kNone, Status::Ok()};
  return {MsgStep::kWriteMsg, Status::Failed("cannot be written", error)};
}

}  // namespace kelto::sdm
