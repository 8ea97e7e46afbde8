/*
 * Maps each control-file keyword, by context, to the form of its value and the function that reads
 * it, in one constant table. ReadStatementIn looks a line up with KeywordOfLine and calls the
 * row's read function, while ReadBlock does its lookups under the block's own context until the
 * end row's reader marks the block ended. ConsoleCharsetOfText uses the same rows without running
 * their readers: it knows block starts and ends by comparing read pointers, so the functions in
 * those rows matter to it too. No state is kept between lookups; the context and the order of the
 * rows alone decide which one takes a line.
 */
#include "config/keywords.h"

#include <array>

#include "config/statement.h"

namespace kelto {
namespace {

using enum KeywordContext;
using enum ValueForm;
using C = Config;

// A line is taken by the first keyword of its context that it begins with,
// so a keyword that begins with another of its context stands above it.
constexpr std::array kKeywords = {
    ControlFileKeyword{kTopLevel, "areafile", kWord, &ReadWord<&C::areafile, kPathWidth>},
    ControlFileKeyword{kTopLevel, "headerfile", kWord, &ReadWord<&C::headerfile, kPathWidth>},
    ControlFileKeyword{kTopLevel, "origin", kText, &ReadText<&C::origin, kOriginWidth>},
    ControlFileKeyword{kTopLevel, "maxseclevel", kNumber, &ReadNumber<&C::maxseclevel>},
    ControlFileKeyword{kTopLevel, "maxfinds", kNumber, &ReadNumber<&C::maxfinds>, 1},
    ControlFileKeyword{kTopLevel, "minwild", kNumber, &ReadNumber<&C::minwild>, 1},
    ControlFileKeyword{kTopLevel, "minsubs", kNumber, &ReadNumber<&C::minsubs>, 1},
    ControlFileKeyword{kTopLevel, "group", kWordAndRest, &DefineGroup},
    ControlFileKeyword{kTopLevel, "findarea", kWord, &BeginFindArea},
    ControlFileKeyword{kTopLevel, "netmailrequests", kNone, &SetFlag<&C::netmailrequests>},
    ControlFileKeyword{kTopLevel, "netmail", kWordAndRest, &ReadNetmail},
    ControlFileKeyword{kTopLevel, "killsent", kNone, &SetFlag<&C::killsent>},
    ControlFileKeyword{kTopLevel, "replaceextension", kNone, &SetFlag<&C::replaceextension>},
    ControlFileKeyword{kTopLevel, "searchcontinuations", kNone, &SetFlag<&C::searchcontinuations>},
    ControlFileKeyword{kTopLevel, "skiplocal", kNone, &SetFlag<&C::skiplocal>},
    ControlFileKeyword{kTopLevel, "replywithquery", kNone, &SetFlag<&C::replywithquery>},
    ControlFileKeyword{kTopLevel, "maxrequestage", kNumber, &ReadNumber<&C::maxrequestage>, 0},
    ControlFileKeyword{kTopLevel, "dontallowfuture", kNone, &SetFlag<&C::dontallowfuture>},
    ControlFileKeyword{kTopLevel, "defaultage", kNumber, &ReadNumber<&C::defaultage>, 0},
    ControlFileKeyword{kTopLevel, "newfilesarea", kNone, &BeginNewFilesArea},
    ControlFileKeyword{kTopLevel, "msgid", kNone, &SetFlag<&C::msgid>},
    ControlFileKeyword{kTopLevel, "chrs", kNone, &SetFlag<&C::chrs>},
    ControlFileKeyword{kTopLevel, "filesbbscharset", kCharset, &ReadCharset<&C::filesbbscharset>},
    ControlFileKeyword{kTopLevel, "messagecharset", kCharset, &ReadCharset<&C::messagecharset>},
    ControlFileKeyword{kTopLevel, "consolecharset", kCharset, &ReadCharset<&C::consolecharset>},
    ControlFileKeyword{kTopLevel, "searchaccents", kNone, &SetFlag<&C::searchaccents>},
    ControlFileKeyword{kTopLevel, "filefindrules", kNone, &SetFlag<&C::filefindrules>},
    ControlFileKeyword{kTopLevel, "skipword", kWord, &AddTopSkipWord},
    ControlFileKeyword{kTopLevel, "answerfilefind", kNone, &SetFlag<&C::answerfilefind>},
    ControlFileKeyword{kTopLevel, "downloadurl", kWord, &ReadWord<&C::downloadurl, kUrlWidth>},
    ControlFileKeyword{kTopLevel, "helpfile", kWord, &ReadWord<&C::helpfile, kPathWidth>},
    ControlFileKeyword{kTopLevel, "freqaddress", kWord, &ReadWord<&C::freqaddress, kHeaderFieldWidth>},
    ControlFileKeyword{kTopLevel, "newfilefrom", kText, &ReadText<&C::newfilefrom, kHeaderFieldWidth>},
    ControlFileKeyword{kTopLevel, "newfileto", kText, &ReadText<&C::newfileto, kHeaderFieldWidth>},
    ControlFileKeyword{kTopLevel, "newfilesubject", kText, &ReadText<&C::newfilesubject, kHeaderFieldWidth>},
    ControlFileKeyword{kTopLevel, "skipname", kWord, &AddSkipName},
    ControlFileKeyword{kTopLevel, "filelistheader", kText, &ReadText<&C::filelistheader, kPathWidth>},
    ControlFileKeyword{kTopLevel, "newfilelistage", kNumber, &ReadNumber<&C::newfilelistage>, 0},
    ControlFileKeyword{kTopLevel, "htmllisting", kWord, &ReadWord<&C::htmllisting, kPathWidth>},
    ControlFileKeyword{kTopLevel, "drive", kWordAndRest, &DefineDrive},
    ControlFileKeyword{kTopLevel, "busyfile", kWord, &AddBusyFile},
    ControlFileKeyword{kTopLevel, "echotosslog", kWord, &ReadWord<&C::echotosslog, kPathWidth>},
    ControlFileKeyword{kTopLevel, "flock", kWord, &AddFlock},

    ControlFileKeyword{kFindArea, "basename", kWord, &ReadBasename<FindArea>},
    ControlFileKeyword{kFindArea, "msgtype", kTypeWord, &ReadMsgType<FindArea>},
    ControlFileKeyword{kFindArea, "address", kAddress, &ReadAddress<FindArea>},
    ControlFileKeyword{kFindArea, "group", kText, &ReadGroup<FindArea>},
    ControlFileKeyword{kFindArea, "netreply", kNone, &SetNetReply},
    ControlFileKeyword{kFindArea, "replyarea", kText, &ReadReplyArea},
    ControlFileKeyword{kFindArea, "replyatype", kTypeWord, &ReadReplyType},
    ControlFileKeyword{kFindArea, "minsubs", kNumber, &ReadAreaLimit<&FindArea::minsubs>, 1},
    ControlFileKeyword{kFindArea, "minwild", kNumber, &ReadAreaLimit<&FindArea::minwild>, 1},
    ControlFileKeyword{kFindArea, "maxfinds", kNumber, &ReadAreaLimit<&FindArea::maxfinds>, 1},
    ControlFileKeyword{kFindArea, "maxrequestage", kNumber, &ReadAreaLimit<&FindArea::maxrequestage>, 0},
    ControlFileKeyword{kFindArea, "skipword", kWord, &AddAreaSkipWord},
    ControlFileKeyword{kFindArea, "downloadurl", kWord, &ReadBlockWord<FindArea, &FindArea::downloadurl, kUrlWidth>},
    ControlFileKeyword{kFindArea, "echotag", kWord, &ReadEchoTag<FindArea>},
    ControlFileKeyword{kFindArea, "end", kNone, &EndBlockLine},

    ControlFileKeyword{kNewFilesArea, "basename", kWord, &ReadBasename<NewFilesArea>},
    ControlFileKeyword{kNewFilesArea, "msgtype", kTypeWord, &ReadMsgType<NewFilesArea>},
    ControlFileKeyword{kNewFilesArea, "address", kAddress, &ReadAddress<NewFilesArea>},
    ControlFileKeyword{kNewFilesArea, "group", kText, &ReadGroup<NewFilesArea>},
    ControlFileKeyword{kNewFilesArea, "minfiles", kNumber, &ReadNewFilesNumber<&NewFilesArea::minfiles>, 0},
    ControlFileKeyword{kNewFilesArea, "downloadurl", kWord,
                       &ReadBlockWord<NewFilesArea, &NewFilesArea::downloadurl, kUrlWidth>},
    ControlFileKeyword{kNewFilesArea, "echotag", kWord, &ReadEchoTag<NewFilesArea>},
    ControlFileKeyword{kNewFilesArea, "end", kNone, &EndBlockLine},
};

}  // namespace

// A view of the table itself, not a copy: the rows have static storage, so the span stays valid
// for the whole run, and they come in the order in which lookups try them.
std::span<const ControlFileKeyword> ControlFileKeywords() { return kKeywords; }

// Matches by beginning only, with no check that the keyword ends there. "minsubs3" is therefore
// taken by minsubs, and ValueOf, which skips the letters, yields "3"; likewise a line "ending"
// inside a block counts as its end line. The pointer returned leads into the static table, so a
// caller may keep it, as ReadStatementIn does in s.keyword.
const ControlFileKeyword* KeywordOfLine(KeywordContext context, const char* line) {
  // The first hit wins. Were netmail tried before netmailrequests, a netmailrequests line would go
  // to ReadNetmail with an empty value, since ValueOf skips the whole run of letters, and the flag
  // would stay off.
  for (const ControlFileKeyword& k : kKeywords) {
    // The context must match because the same word has different readers: group defines a group at
    // the top level but picks one inside a block. Nothing falls back to the top level, so
    // "maxseclevel 5" inside a findarea block finds no row.
    if (k.context == context && KeywordAt(line, k.name)) return &k;
  }
  // Null also for blank and comment lines; ReadStatementIn tells those from unknown keywords
  // before it remarks on a line.
  return nullptr;
}

// Short names of the contexts, unlike the phrases that ContextText puts into remarks. A context
// added to the enum needs a case here, or it gets the empty name at the end.
std::string_view KeywordContextName(KeywordContext context) {
  switch (context) {
    case kTopLevel: return "top";
    case kFindArea: return "findarea";
    case kNewFilesArea: return "newfilesarea";
  }
  return "";
}

}  // namespace kelto
