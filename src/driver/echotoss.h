// The tosser's export list (`echotosslog`; the Squish tosser's "-f
// echotoss.log", hpt's EchoTossLog): one tag per line, of each echo area
// that holds new messages to export. The BBS and the tosser append to it
// too, so it is only ever appended to, each time in one write.
#pragma once

#include <string>
#include <vector>

#include "common/file.h"
#include "common/status.h"

namespace kelto {

// Appends one line per tag to the file at `path` (made when missing), in
// the line end the file already uses (CR LF or LF; LF for a new file),
// after a line end of its own when the file's last line has none. Fails,
// with the reason, when the file cannot be opened or written or is no
// regular file; then nothing is written.
Status AppendEchoTags(FileSystem& fs, const std::string& path, const std::vector<std::string>& tags);

}  // namespace kelto
