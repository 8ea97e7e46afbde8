#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>

#include "announce/announce.h"
#include "announce/timestamps.h"
#include "common/text.h"
#include "config/controlfile.h"
#include "config/settings.h"
#include "driver/console.h"
#include "driver/log.h"
#include "finder/scanner.h"
#include "listings/listings.h"
#include "msgbase/msgapi.h"

namespace kelto {
namespace {

void PrintBanner() {
  Out("%c╔══════════════════════════════════════════════════════════════╕\n", 13);
  Out("║                       Kelto 0.98                             │\n");
  Out("║ The Keltora File Finder.                                     │\n");
  Out("║ Answers file requests, announces new files and lists them.   │\n");
  Out("║ For Maximus systems on FidoNet-style networks.               │\n");
  Out("╙──────────────────────────────────────────────────────────────┘\n\n");
  Out("■ Compiled %s %s\n", __DATE__, __TIME__);
}

}  // namespace

void FatalExit() { std::exit(1); }

RunMode ChooseRunMode(int argc, const char* const* argv) {
  if (argc == 2) {
    if (EqualNoCase(argv[1], "/NFA")) return RunMode::kNewFilesAnnouncement;
    if (EqualNoCase(argv[1], "/ALL")) return RunMode::kFileListGenerator;
  }
  return RunMode::kFileFinder;
}

int RunKelto(int argc, const char* const* argv) {
  ConsoleInit();
  if (!OpenLog("KELTO.LOG")) {
    Out("■ Warning : Can't open KELTO.LOG, running without a log\n");
  }
  WriteLogEmptyLine();
  WriteLog(' ', "Keltora File Finder 0.98");
  PrintBanner();

  LoadConfiguration();

  LibrarySetup setup = {0, 0, 0};
  if (MsgInitLibrary(&setup) == -1) {
    Out("■ Error initializing Squish library\n");
    WriteLog('!', "Squish init error");
    FatalExit();
  }

  switch (ChooseRunMode(argc, argv)) {
    case RunMode::kFileFinder:
      Out("■ Running VeduDedier mode\n");
      WriteLog('*', "Running VeduDedier mode");
      for (FindArea* a = settings.findareas; a; a = a->next) ScanFindArea(*a);
      break;
    case RunMode::kNewFilesAnnouncement:
      ReadTimeStamps();
      Out("■ Running Newfiles announcement mode\n");
      WriteLog('*', "Running Newfiles announcement");
      for (NewFilesArea* a = settings.newfilesareas; a; a = a->next) AnnounceNewFiles(*a);
      WriteTimeStamps();
      break;
    case RunMode::kFileListGenerator:
      Out("■ Running Filelist generator mode\n");
      WriteLog('*', "Running Filelist generator mode");
      WriteFileListings();
      break;
  }

  if (MsgCloseLibrary() == -1) {
    Out("■ Error closing Squish library\n");
    WriteLog('!', "Squish close error");
  }
  Out("■ Done. CU!\n");
  WriteLog(' ', "End, Kelto v0.98");
  fflush(stdout);
  return CloseLog() == 0 ? 0 : 255;
}

}  // namespace kelto
