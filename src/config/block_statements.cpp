// The statements of `findarea` and `newfilesarea` blocks.
#include <cstring>
#include <optional>
#include <string>

#include "common/text.h"
#include "config/statement.h"
#include "config/values.h"

namespace kelto {

// Sets msgtype back to its default along with the path, so a msgtype line counts only below
// basename; a value given above it is lost here.
template <typename Area>
ConfigStatus ReadBasename(Statement& s) {
  Area& a = BlockArea<Area>(s);
  SetWord(a.basename, kPathWidth, s.Value());
  a.msgtype = kTypeMsg | kTypeEcho;
  if (s.block->msgtypeLine != 0) {
    Remark(s.t, s.block->msgtypeLine, "msgtype above basename has no effect; put it below basename");
  }
  // Cleared so that a second basename line does not repeat the remark about the same msgtype line.
  s.block->msgtypeLine = 0;
  return ConfigStatus::kOk;
}

template <typename Area>
ConfigStatus ReadMsgType(Statement& s) {
  Area& a = BlockArea<Area>(s);
  a.msgtype = EchoType(s.t, "msgtype", s.Value());
  // Remembered only while the block has no path yet, for ReadBasename to name when it overwrites
  // the type.
  if (a.basename.empty()) s.block->msgtypeLine = s.t.line;
  return ConfigStatus::kOk;
}

template <typename Area>
ConfigStatus ReadAddress(Statement& s) {
  // Set before the parse: a check reads on past a bad address, and EndBlock would otherwise also
  // report the address line as missing.
  s.block->addressed = true;
  const char* v = s.Value();
  if (ParseAddress(v, &BlockArea<Area>(s).address)) return ConfigStatus::kOk;
  return Fatal(s.t, s.t.line, ConfigStatus::kBadAddress,
               std::string("address '") + v + "' is no address (zone:net/node or zone:net/node.point)");
}

// The first group of this name known so far (the one defined first) sets
// the block's patterns. Unknown, with no patterns from an earlier line: a
// console line and a log line (a configuration error, though the run goes on).
template <typename Area>
ConfigStatus ReadGroup(Statement& s) {
  Target& t = s.t;
  const char* value = s.Value();
  Area& a = BlockArea<Area>(s);
  for (const AreaGroup& g : t.config.groups) {
    if (EqualNoCase(g.name, value)) {
      a.areapatterns = g.areapatterns;
      a.group = g.name;
      break;
    }
  }
  // Tests the patterns, not whether this name matched: after a known group, a second line with an
  // unknown one keeps the first group's patterns and says nothing.
  if (!a.areapatterns) {
    t.reporter.Say(LineKind::kWarning, "■ Unknown group '%s' in findarea definition\n", value);
    t.reporter.WriteLog('!', "Unknown group '%s' in findarea definition", value);
    RemarkTold(t, t.line, std::string("unknown group '") + value + "'");
  }
  return ConfigStatus::kOk;
}

template <typename Area>
ConfigStatus ReadEchoTag(Statement& s) {
  const char* v = s.Value();
  SetWord(BlockArea<Area>(s).echotag, kPathWidth, v);
  // The tag is stored first, so the remark can quote what was really kept.
  if (*AfterFirstWord(v) != '\0') {
    Remark(s.t, s.t.line, "echotag is one word: '" + std::string(v) + "' is read as '" +
                              BlockArea<Area>(s).echotag + "'");
  }
  return ConfigStatus::kOk;
}

// The templates are defined only in this source file while the keyword table takes their
// addresses, so each area type needs its instantiation here to link.
template ConfigStatus ReadBasename<FindArea>(Statement&);
template ConfigStatus ReadBasename<NewFilesArea>(Statement&);
template ConfigStatus ReadMsgType<FindArea>(Statement&);
template ConfigStatus ReadMsgType<NewFilesArea>(Statement&);
template ConfigStatus ReadAddress<FindArea>(Statement&);
template ConfigStatus ReadAddress<NewFilesArea>(Statement&);
template ConfigStatus ReadGroup<FindArea>(Statement&);
template ConfigStatus ReadGroup<NewFilesArea>(Statement&);
template ConfigStatus ReadEchoTag<FindArea>(Statement&);
template ConfigStatus ReadEchoTag<NewFilesArea>(Statement&);

// Setting ended stops ReadBlock's loop; endLine serves EndBlock's remark on a block that took in
// another one.
ConfigStatus EndBlockLine(Statement& s) {
  s.block->ended = true;
  s.block->endLine = s.t.line;
  return ConfigStatus::kOk;
}

// The last of the netreply, replyarea and replyatype lines decides replymode.
ConfigStatus SetNetReply(Statement& s) {
  s.findarea->replymode = ReplyMode::kNetmail;
  return ConfigStatus::kOk;
}

ConfigStatus ReadReplyArea(Statement& s) {
  FindArea& a = *s.findarea;
  const char* v = s.Value();
  // "C:\" has 3 characters and is refused, "C:\M" passes. In a check the block's reply fields then
  // stay as they were.
  if (std::strlen(v) <= 3) {
    return Fatal(s.t, s.t.line, ConfigStatus::kBadReplyArea,
                 std::string("replyarea '") + v + "' is too short for a message area path");
  }
  SetText(a.replyarea, kPathWidth, v);
  a.replyatype = kTypeMsg | kTypeEcho;
  a.replymode = ReplyMode::kToReplyArea;
  if (s.block->replyatypeLine != 0) {
    Remark(s.t, s.block->replyatypeLine, "replyatype above replyarea has no effect; put it below replyarea");
  }
  s.block->replyatypeLine = 0;
  return ConfigStatus::kOk;
}

ConfigStatus ReadReplyType(Statement& s) {
  s.findarea->replyatype = EchoType(s.t, "replyatype", s.Value());
  s.findarea->replymode = ReplyMode::kToReplyArea;
  // Same order rule as msgtype: ReadReplyArea resets the type, so a line above it is noted for the
  // remark there.
  if (s.findarea->replyarea.empty()) s.block->replyatypeLine = s.t.line;
  return ConfigStatus::kOk;
}

ConfigStatus AddAreaSkipWord(Statement& s) {
  AddSkipWord(s.findarea->skipwords, s.Value());
  return ConfigStatus::kOk;
}

}  // namespace kelto
