#include "common/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/file_links.h"

namespace kelto {

Status OpenFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return Status::NotFound({}, error);
  return Status::Failed("cannot be opened", error);
}

Status NotRegularFailure() { return Status::Failed("is not a regular file"); }

Status TooLargeFailure(uint64_t limit) {
  return Status::TooLarge("is larger than " + std::to_string(limit) + " bytes");
}

Status ReadFailure(int error) { return Status::Failed("could not be read", error); }

namespace {

// The symbolic link on the way to path (path itself or a directory above
// it) that points to nothing, as a failure to follow path's name; Ok when
// there is none and path is simply not there. A link to a volume that is
// not mounted makes the file unreadable, not absent: what it holds is
// unknown.
Status DanglingLinkOn(FileSystem& fs, const std::string& path) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st;
    if (!fs.StatLink(part, &st).ok()) return Status::Ok();  // really not there
    if (Status target = S_ISLNK(st.st_mode) ? fs.StatPath(part, &st) : Status::Ok();
        target.notFound() && target.error() == ENOENT) {
      if (end == std::string::npos) return Status::Failed("is a symbolic link to a missing file", ENOENT);
      return Status::Failed("lies under " + part + ", a symbolic link to a missing directory", ENOENT);
    }
    if (end == std::string::npos) return Status::Ok();
  }
}

}  // namespace

InputFile OpenRegularFile(FileSystem& fs, const std::string& path, int flags) {
  InputFile in;
  // A look first, so that a device is not opened at all (opening one can
  // do things, such as raise a serial line); the descriptor's own type
  // below settles a file swapped in between.
  auto failed = [&in](Status why, int error) {
    in.failure = std::move(why);
    errno = error;
    return std::move(in);
  };
  // A file opened for writing is reached only through links that no other
  // user could have planted, and is opened where they lead, with no link
  // followed any more.
  std::string target = path;
  int noFollow = 0;
  if ((flags & O_ACCMODE) != O_RDONLY) {
    Result<std::string> place = ResolveWritePlace(fs, path);
    if (!place) {
      in.failure = place.status();
      errno = in.failure.error() != 0 ? in.failure.error() : ELOOP;
      return in;
    }
    target = std::move(place).value();
    noFollow = O_NOFOLLOW;
  }
  struct stat st;
  if (Status look = fs.StatPath(target, &st); !look.ok()) {
    const int error = look.error();
    if (error == ENOENT) {
      if (Status dangling = DanglingLinkOn(fs, path); !dangling.ok()) {
        return failed(std::move(dangling), error);
      }
    }
    return failed(OpenFailure(error), error);
  }
  if (!S_ISREG(st.st_mode)) return failed(NotRegularFailure(), 0);
  FileHandle f = OpenFile(fs, target, flags | noFollow | O_NONBLOCK | O_NOCTTY);
  if (!f.valid()) {
    const int error = errno;
    return failed(OpenFailure(error), error);
  }
  if (Status look = fs.Stat(f.fd(), &st); !look.ok()) return failed(OpenFailure(look.error()), look.error());
  if (!S_ISREG(st.st_mode)) return failed(NotRegularFailure(), 0);
  // Reads of a regular file never wait, with the flag or without, so a
  // reader keeps it. A file opened for writing is handed on with the status
  // flags asked for (the access mode and creation flags in them are ignored
  // here).
  if ((flags & O_ACCMODE) != O_RDONLY) (void)fcntl(f.fd(), F_SETFL, flags & ~O_NONBLOCK);
  in.file = std::move(f);
  in.failure = Status::Ok();
  in.size = st.st_size;
  return in;
}

namespace {

// An input opened at once, refused unless its descriptor is a regular file.
InputFile CheckedAtOnce(FileSystem& fs, FileHandle f) {
  InputFile in;
  struct stat st;
  if (Status look = fs.Stat(f.fd(), &st); !look.ok()) {
    in.failure = OpenFailure(look.error());
    return in;
  }
  if (!S_ISREG(st.st_mode)) {
    in.failure = NotRegularFailure();
    return in;
  }
  in.file = std::move(f);
  in.failure = Status::Ok();
  in.size = st.st_size;
  return in;
}

constexpr int kAtOnceFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

}  // namespace

InputFile OpenRegularFileAtOnce(FileSystem& fs, const std::string& path) {
  FileHandle f = OpenFile(fs, path, kAtOnceFlags);
  // Any failure is told as OpenRegularFile tells it (a link to nothing, a
  // file gone since the listing).
  if (!f.valid()) return OpenRegularFile(fs, path);
  return CheckedAtOnce(fs, std::move(f));
}

InputFile OpenRegularFileAtOnceIn(FileSystem& fs, int dirFd, const std::string& dir, const std::string& name) {
  const int fd = fs.OpenAt(dirFd, dir, name, kAtOnceFlags | O_CLOEXEC, 0);
  if (fd < 0) return OpenRegularFile(fs, dir + "/" + name);
  return CheckedAtOnce(fs, FileHandle(fs, fd));
}

SmallFile ReadSmallFile(FileSystem& fs, const std::string& path, size_t maxSize) {
  SmallFile out;
  InputFile in = OpenRegularFile(fs, path);
  out.failure = in.failure;
  if (!in.failure.ok()) return out;
  if (static_cast<uint64_t>(in.size) > maxSize) {
    out.failure = TooLargeFailure(maxSize);
    return out;
  }
  // One byte more than allowed tells a file that grew since the look.
  std::string content(maxSize + 1, '\0');
  size_t got = 0;
  while (got < content.size()) {
    const Result<size_t> r = fs.Read(in.file.fd(), content.data() + got, content.size() - got);
    if (!r.ok()) {
      out.failure = ReadFailure(r.status().error());
      return out;
    }
    if (r.value() == 0) break;
    got += r.value();
  }
  if (got > maxSize) {
    out.failure = TooLargeFailure(maxSize);
    return out;
  }
  content.resize(got);
  out.content = std::move(content);
  return out;
}

}  // namespace kelto
