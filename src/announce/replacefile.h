// Replacing a small file's whole content so that a crash, a kill or a failed
// write never leaves it half written: the new content goes to a temporary
// file beside it, is synced to disk, and is then renamed over the old one.
#pragma once

#include <string_view>

namespace kelto {

// Replaces (or creates) the file at path with content. False, with the old
// file untouched and no temporary left behind, when the file is read-only or
// not a regular file, when its directory takes no new file, or when any
// write, the sync, the close or the rename fails. A new file is made
// read-write for the user only; a replaced one keeps the old file's mode.
bool ReplaceFileContents(const char* path, std::string_view content);

}  // namespace kelto
