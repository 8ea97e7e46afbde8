// Which symbolic links a write may follow. Kelto runs as the sysop's user
// or as root, often from cron, and writes into directories that other
// accounts may share (a web server's directory, a message area of a
// tosser's group). A link that such an account planted would turn one of
// Kelto's writes into a write to a file of Kelto's user. So a write
// follows a link only when nobody but the run's user or root could have
// made it: the rule of the kernel's protected_symlinks, applied to every
// link on the way.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "common/file_system.h"
#include "common/result.h"

#include "common/status.h"

namespace kelto {

// Whether a link with status `link`, found in the directory with status
// `dir`, may be followed by a process of user `self`: the link is owned by
// self or root, and so is the directory, which no one else can write to
// (no write bit for group or others, or the sticky bit, which keeps others
// from replacing a link they do not own).
bool MayFollowLink(const struct stat& link, const struct stat& dir, uid_t self);

// Where a write to path lands. Resolves path one name at a time; every
// symbolic link on the way (the last name or a directory above it) must
// pass MayFollowLink, or the write is refused (Status::Refused) with a
// reason that follows
// path in a log line ("is a symbolic link that another user could have
// planted (owned by uid 1001)"). A name that does not exist ends the walk:
// the rest stays as it is. The path the write is to open: path itself when
// no link is on the way, else the file the links lead to (a dangling link's
// missing target among them). A loop of links is refused as the system
// would ("Too many levels of symbolic links"). The names are looked at
// through fs.
Result<std::string> ResolveWritePlace(FileSystem& fs, const std::string& path);

}  // namespace kelto
