/*
 * Fills in missing header dates before storing; an ASCII date that already has text is never
 * replaced.
 */
#include "msgbase/fields.h"

#include "msgbase/ftsdate.h"

namespace kelto {

void CompleteHeaderDates(MessageHeader* h, int32_t now) {
  std::string_view fts = StoredText(h->ftsDate, kMsgFtsDateField);
  DosStamp written = h->written;
  if (written.date == 0 && written.time == 0) {
    // Text that does not parse stays as it is; only the stamp falls back to now.
    if (fts.empty() || !ParseFtsDate(fts, &written)) written = TimeToDos(now);
    h->written = written;
  }
  if (fts.empty()) h->ftsDate = FormatFtsDate(written);
}

void FillFtsDate(MessageHeader* h, bool always) {
  if (!StoredText(h->ftsDate, kMsgFtsDateField).empty()) return;
  if (always || h->written.date != 0 || h->written.time != 0) h->ftsDate = FormatFtsDate(h->written);
}

}  // namespace kelto
