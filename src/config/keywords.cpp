#include "config/keywords.h"

#include <array>

namespace kelto {
namespace {

using enum KeywordContext;

// Kept beside the reader in controlfile.cpp: a keyword added there belongs
// here too (the installation tests compare the two and the manual page).
constexpr std::array kKeywords = {
    ControlFileKeyword{kTopLevel, "areafile"},
    ControlFileKeyword{kTopLevel, "headerfile"},
    ControlFileKeyword{kTopLevel, "origin"},
    ControlFileKeyword{kTopLevel, "maxseclevel"},
    ControlFileKeyword{kTopLevel, "maxfinds"},
    ControlFileKeyword{kTopLevel, "minwild"},
    ControlFileKeyword{kTopLevel, "minsubs"},
    ControlFileKeyword{kTopLevel, "group"},
    ControlFileKeyword{kTopLevel, "findarea"},
    ControlFileKeyword{kTopLevel, "netmail"},
    ControlFileKeyword{kTopLevel, "killsent"},
    ControlFileKeyword{kTopLevel, "replaceextension"},
    ControlFileKeyword{kTopLevel, "searchcontinuations"},
    ControlFileKeyword{kTopLevel, "skiplocal"},
    ControlFileKeyword{kTopLevel, "replywithquery"},
    ControlFileKeyword{kTopLevel, "maxrequestage"},
    ControlFileKeyword{kTopLevel, "dontallowfuture"},
    ControlFileKeyword{kTopLevel, "defaultage"},
    ControlFileKeyword{kTopLevel, "newfilesarea"},
    ControlFileKeyword{kTopLevel, "newfilefrom"},
    ControlFileKeyword{kTopLevel, "newfileto"},
    ControlFileKeyword{kTopLevel, "newfilesubject"},
    ControlFileKeyword{kTopLevel, "skipname"},
    ControlFileKeyword{kTopLevel, "filelistheader"},
    ControlFileKeyword{kTopLevel, "newfilelistage"},
    ControlFileKeyword{kTopLevel, "htmllisting"},
    ControlFileKeyword{kTopLevel, "drive"},
    ControlFileKeyword{kTopLevel, "busyfile"},
    ControlFileKeyword{kTopLevel, "msgid"},
    ControlFileKeyword{kTopLevel, "chrs"},
    ControlFileKeyword{kTopLevel, "filesbbscharset"},
    ControlFileKeyword{kTopLevel, "messagecharset"},
    ControlFileKeyword{kTopLevel, "consolecharset"},
    ControlFileKeyword{kTopLevel, "searchaccents"},
    ControlFileKeyword{kTopLevel, "filefindrules"},
    ControlFileKeyword{kTopLevel, "skipword"},
    ControlFileKeyword{kTopLevel, "answerfilefind"},
    ControlFileKeyword{kTopLevel, "downloadurl"},
    ControlFileKeyword{kTopLevel, "freqaddress"},
    ControlFileKeyword{kFindArea, "basename"},
    ControlFileKeyword{kFindArea, "msgtype"},
    ControlFileKeyword{kFindArea, "address"},
    ControlFileKeyword{kFindArea, "group"},
    ControlFileKeyword{kFindArea, "netreply"},
    ControlFileKeyword{kFindArea, "replyarea"},
    ControlFileKeyword{kFindArea, "replyatype"},
    ControlFileKeyword{kFindArea, "minsubs"},
    ControlFileKeyword{kFindArea, "minwild"},
    ControlFileKeyword{kFindArea, "maxfinds"},
    ControlFileKeyword{kFindArea, "maxrequestage"},
    ControlFileKeyword{kFindArea, "skipword"},
    ControlFileKeyword{kFindArea, "downloadurl"},
    ControlFileKeyword{kFindArea, "end"},
    ControlFileKeyword{kNewFilesArea, "basename"},
    ControlFileKeyword{kNewFilesArea, "msgtype"},
    ControlFileKeyword{kNewFilesArea, "address"},
    ControlFileKeyword{kNewFilesArea, "group"},
    ControlFileKeyword{kNewFilesArea, "minfiles"},
    ControlFileKeyword{kNewFilesArea, "downloadurl"},
    ControlFileKeyword{kNewFilesArea, "end"},
};

}  // namespace

std::span<const ControlFileKeyword> ControlFileKeywords() { return kKeywords; }

std::string_view KeywordContextName(KeywordContext context) {
  switch (context) {
    case kTopLevel: return "top";
    case kFindArea: return "findarea";
    case kNewFilesArea: return "newfilesarea";
  }
  return "";
}

}  // namespace kelto
