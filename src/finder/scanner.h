// The request scanner of the file-finder mode.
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

// Answers the file-find requests of one find area: each request is searched
// for, answered where the area's reply mode says, and marked received.
// Failed, after its console and log lines that give the cause, when the
// area can be neither opened nor created: the run goes on with the others.
// A reply too long for one message goes out in parts; the request is marked
// only when every part was written and, read back, still holds it (another
// program may write over a *.MSG reply). With `msgid` set, the replies take
// their serials from `serials`, which lives for the whole run, and so
// does `written`: each reply's date written keeps it apart from the run's
// other messages in its area for a dupe check, and an echo area written
// into is recorded there.
// With a preview (a dry run) each reply is shown, not written, and no
// request is marked; a missing area is not created.
Status ScanFindArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                    Reporter& reporter, SerialStore& serials, WrittenMessages& written,
                    const Clock& clock = SystemClock(), const Preview* preview = nullptr, LockRetry lock = {});
// With `netmailrequests`: the netmail area scanned for unanswered messages
// to the finder's names sent to this system's addresses, each answered by
// netmail into the same area: a search's list, why it found nothing, or a
// netmail command's answer (%HELP, %ABOUT or %MAGIC, %NEWFILES or %NEW).
Status ScanNetmailRequests(const Config& config, const FileAreas& fileAreas, FileSystem& fs, Reporter& reporter,
                           SerialStore& serials, WrittenMessages& written, const Clock& clock = SystemClock(),
                           const Preview* preview = nullptr, LockRetry lock = {});
// The find area the netmail scan reads: the netmail area.
FindArea NetmailRequestArea(const Config& config);

// The same with serials of its own (for a run of one area).
Status ScanFindArea(const FindArea& area, const Config& config, const FileAreas& fileAreas, FileSystem& fs,
                    Reporter& reporter, const Clock& clock = SystemClock());

}  // namespace kelto
