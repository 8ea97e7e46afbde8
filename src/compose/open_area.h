// The message area a find run or an announcement works in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/reporter.h"
#include "msgbase/message_area.h"

namespace kelto {

// Opens the area at basename as msgtype says (or as the other format, when
// the area exists in that one); a missing one is created in the format
// msgtype names, after its warning line. In a *.MSG area the temporary
// files a killed writer left are removed (common/tempname.h). Null, after the
// console and log lines that end the run, when it can be neither opened nor
// created.
std::unique_ptr<MessageArea> OpenRunArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                         Reporter& reporter);

// A dry run's area: opened as OpenRunArea opens it, in either format, but
// never created and never swept. Null, after a line that says so, when
// there is no such area.
std::unique_ptr<MessageArea> OpenPreviewArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                             Reporter& reporter);

}  // namespace kelto
