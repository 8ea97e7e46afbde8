#include "driver/echotoss.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/file_links.h"

namespace kelto {
namespace {

constexpr size_t kLineEndPeek = 512;  // bytes looked at for the file's line end

// The line end the file uses ("\r\n" or "\n"), and whether its last byte
// ends a line (an empty file does).
struct FileEnds {
  std::string lineEnd = "\n";
  bool endsInLineEnd = true;
};

FileEnds EndsOf(FileSystem& fs, int fd, int64_t size) {
  FileEnds e;
  if (size <= 0) return e;
  char head[kLineEndPeek];
  const ssize_t got = ReadAt(fs, fd, 0, head, sizeof head);
  const std::string_view seen(head, got > 0 ? static_cast<size_t>(got) : 0);
  const size_t lf = seen.find('\n');
  if (lf != std::string_view::npos && lf > 0 && seen[lf - 1] == '\r') e.lineEnd = "\r\n";
  char last = '\n';
  if (ReadAt(fs, fd, static_cast<uint64_t>(size - 1), &last, 1) == 1) e.endsInLineEnd = last == '\n';
  return e;
}

}  // namespace

Status AppendEchoTags(FileSystem& fs, const std::string& path, const std::vector<std::string>& tags) {
  if (tags.empty()) return Status::Ok();
  // Only through links that no other user could have planted, and with no
  // link followed at the open itself.
  Result<std::string> place = ResolveWritePlace(fs, path);
  if (!place) return place.status();
  const std::string& target = place.value();
  // Non-blocking: a FIFO planted there must not hang the run.
  constexpr int kAppend = O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  FileHandle f = OpenFile(fs, target, O_RDWR | kAppend, 0666);
  bool readable = f.valid();
  // A file this run may write but not read gets its lines all the same.
  if (!f.valid() && errno == EACCES) f = OpenFile(fs, target, O_WRONLY | kAppend, 0666);
  if (!f.valid()) return Status::Failed("cannot be opened", errno);
  struct stat st;
  if (Status look = fs.Stat(f.fd(), &st); !look.ok()) return Status::Failed("cannot be looked at", look.error());
  if (!S_ISREG(st.st_mode)) return Status::Failed("is no regular file");
  const FileEnds ends = readable ? EndsOf(fs, f.fd(), st.st_size) : FileEnds{};
  std::string lines = ends.endsInLineEnd ? "" : ends.lineEnd;
  for (const std::string& tag : tags) lines.append(tag).append(ends.lineEnd);
  // One write: O_APPEND puts it whole after whatever others appended.
  if (!WriteAll(fs, f.fd(), lines)) return Status::Failed("cannot be written", errno);
  // On the disk with the messages it lists, so that a power cut does not
  // leave them written and never exported.
  if (Status synced = fs.Sync(f.fd()); !synced.ok()) return Status::Failed("cannot be put on disk", synced.error());
  return Status::Ok();
}

}  // namespace kelto
