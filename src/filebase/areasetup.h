// The BBS area setup (AREA.DAT) and the FileArea list built from it.
#pragma once

namespace kelto {

// One file area of the BBS, in the record order of the area setup.
struct FileArea {
  char name[40];
  char description[80];
  char downloadpath[80];  // file names are appended directly, no separator
  char filelistpath[80];  // FILES.BBS path; default downloadpath + "FILES.BBS"
  FileArea* next;
};

struct FileAreaList {
  FileArea* head = nullptr;
  FileArea* tail = nullptr;
};

// The file base of every run mode; built once, never freed.
extern FileAreaList fileAreas;

// Reads settings.areafile, keeps the areas with a download path and an access
// level not above settings.maxseclevel. Ends the process (status 1) on a
// fault.
void ReadAreaSetup();

}  // namespace kelto
