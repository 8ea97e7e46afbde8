// The message area a find run or an announcement works in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/reporter.h"
#include "common/status.h"
#include "msgbase/message_area.h"

namespace kelto {

struct RunArea {
  std::unique_ptr<MessageArea> area;  // null when it cannot be used
  Status status = Status::Ok();       // Failed: damaged and left as it is, or neither there nor made
};

// Opens the area at basename as msgtype says (or as the other format, when
// the area exists in that one, which it says); a missing one is created in
// the format msgtype names, after its warning line, and logged. In a *.MSG
// area the temporary files a killed writer left are removed
// (common/tempname.h). An area that is there but damaged is left as it is,
// after its error lines. A null area comes with the console and log lines
// that say why. An area another program is using (its lock held for the
// whole wait, a message still being saved) is left alone after its line:
// the first is a failure of the run, the second is not. `lock` is how
// long a Squish area's lock and such a message are waited for.
RunArea OpenRunArea(FileSystem& fs, const std::string& basename, uint8_t msgtype, Reporter& reporter,
                    LockRetry lock = {});

// A dry run's area: opened as OpenRunArea opens it, in either format, but
// never created and never swept. Null, after a line that says so, when
// there is no such area.
std::unique_ptr<MessageArea> OpenPreviewArea(FileSystem& fs, const std::string& basename, uint8_t msgtype,
                                             Reporter& reporter);

}  // namespace kelto
