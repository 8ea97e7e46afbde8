// The new-files announcement of the /NFA mode.
#pragma once

#include "common/clock.h"
#include "common/file.h"
#include "common/reporter.h"
#include "common/status.h"
#include "compose/preview.h"
#include "compose/serials.h"
#include "compose/written.h"
#include "config/config.h"
#include "filebase/filearea.h"
#include "msgbase/message_area.h"

namespace kelto {

// Collects the files of the selected file areas dated after the area's
// timestamp and, when there are at least minfiles of them, posts an
// announcement into the area's message area and moves area.timestamp (the
// one field a run changes) to the start of this run. The timestamp stays
// where it was when the message could not be created or written, so that
// the files are offered again next time. Failed, after its console and log
// lines that give the cause, when the message area can be neither opened
// nor created: its timestamp stays, and the run goes on with the others.
//
// An announcement too long for one message goes out in parts (see
// MessageBuilder); the files are read twice when there are too many of them
// to keep, so that memory does not grow with their number. The timestamp
// moves only when every part was written. With `msgid` set, the parts take
// their serials from `serials`, which lives for the whole run, and so does
// `written` (dates written apart for dupe checks, echo areas written into).
// With a preview (a dry run) the announcement is shown, not written, and a
// missing area is not created; area.timestamp moves as in a run.
Status AnnounceNewFiles(NewFilesArea& area, const Config& config, const FileAreas& fileAreas,
                        FileSystem& fs, Reporter& reporter, SerialStore& serials, WrittenMessages& written,
                        const Clock& clock = SystemClock(), const Preview* preview = nullptr,
                        LockRetry lock = {});
// The same with serials of its own (for a run of one area).
Status AnnounceNewFiles(NewFilesArea& area, const Config& config, const FileAreas& fileAreas,
                        FileSystem& fs, Reporter& reporter, const Clock& clock = SystemClock());

}  // namespace kelto
