/*
 * Defines the one shared settings record and the function that puts a record into its default
 * state.
 */
#include "config/settings.h"

#include "common/text.h"

namespace kelto {

// Static storage starts zeroed, which is not the default state: until SetDefaults runs, maxfinds
// is 0, not 50.
Settings settings;

void SetDefaults(Settings& s) {
  CopyField(s.areafile, sizeof s.areafile, "AREA.DAT");
  CopyField(s.headerfile, sizeof s.headerfile, "");
  s.maxseclevel = 0;
  s.maxfinds = 50;
  s.minwild = 2;
  s.minsubs = 2;
  CopyField(s.netmail, sizeof s.netmail, "");
  s.netmailtype = 0;
  // The old list is only dropped, so whoever owns its nodes must free them before a second call.
  s.groups = nullptr;
  s.findareas = nullptr;
  CopyField(s.origin, sizeof s.origin, "");
  s.maxrequestage = 0;
  s.defaultage = 0;
  s.newfilesareas = nullptr;
  CopyField(s.newfilefrom, sizeof s.newfilefrom, "Keltora File Finder 0.98");
  CopyField(s.newfileto, sizeof s.newfileto, "All");
  CopyField(s.newfilesubject, sizeof s.newfilesubject, "New Files Found");
  s.skipnamecount = 0;
  for (auto& n : s.skipname) CopyField(n, sizeof n, "");
  s.newfilelistage = 30;
  CopyField(s.filelistheader, sizeof s.filelistheader, "");
  s.killsent = s.replaceextension = s.skiplocal = s.dontallowfuture = s.replywithquery = false;
}

}  // namespace kelto
