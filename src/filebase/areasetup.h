// The BBS area setup (AREA.DAT) and the FileArea list built from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kelto {

// One file area of the BBS, in the record order of the area setup.
struct FileArea {
  char name[40];
  char description[80];
  char downloadpath[80];  // file names are appended directly, no separator
  // FILES.BBS path; by default downloadpath + "FILES.BBS", hence room for
  // 79 + 9 characters so that no default path is ever cut.
  char filelistpath[89];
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

// The faults of an area setup file; each has its console and log line.
enum class AreaSetupStatus {
  kOk,
  kReadError,  // a read came up short, or the record length is 0 or less
  kBadId,      // a record lacks the identifier "ADAT"
  kNoMemory,   // no memory for a FileArea node
};

struct AreaSetupResult {
  AreaSetupStatus status = AreaSetupStatus::kOk;
  long areas = 0;    // FileArea nodes built
  long records = 0;  // records read, skipped ones included
};

// Called once per record step with the spinner character.
using SpinnerStep = void (*)(char);

// The reader's core: appends the areas of an open area setup file (or of its
// bytes in memory) to list. Never exits; on a fault the nodes built so far
// stay in the list.
AreaSetupResult ReadAreaSetupFile(std::FILE* f, int16_t maxseclevel, FileAreaList& list,
                                  SpinnerStep step = nullptr);
AreaSetupResult ReadAreaSetupBytes(std::string_view bytes, int16_t maxseclevel, FileAreaList& list,
                                   SpinnerStep step = nullptr);

// Frees every node and empties the list (tests and fuzzers; the program
// keeps its list until it ends).
void FreeFileAreas(FileAreaList& list);

}  // namespace kelto
