/*
 * Recognises command words in a netmail's subject and makes the answers to them, along with the
 * note for a search that found nothing. The functions that end in Lines produce CP437 lines closed
 * by "\r", from a file read by ReadTextLines, from built-in text or from the header lines passed
 * in as the ABOUT text. ComposeTextReply then lays such lines out as one or more message texts
 * with the usual closing and origin lines.
 */
#include "compose/netmail_replies.h"

#include "common/cp437.h"
#include "common/dospath.h"
#include "common/text.h"

namespace kelto {
namespace {

// Bounds the second read of a file that is over its limit: up to 16 MiB are held in memory before
// the text is cut down.
constexpr size_t kLargestCutText = 16 * 1024 * 1024;

// Each line ends in "\r": a CR LF or LF of the file becomes one, NUL bytes
// are dropped, and a last line without line end gets one.
HeaderLines SplitLines(std::string_view text) {
  HeaderLines lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line) + "\r");
      // A moved-from string has no specified content, so it is cleared before the next line is
      // collected.
      line.clear();
    } else if (c != '\0') {
      line += c;
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line) + "\r");
  }
  return lines;
}

constexpr const char* kBuiltInHelp[] = {
    "This system answers file-find requests by netmail.\r",
    "\r",
    "Send a netmail to AllFix at this system's address, with the words, file\r",
    "names or wildcards you look for as its subject (\"/fsc /fts\", \"pkz*.zip\").\r",
    "The answer lists every file whose name or description holds one of them.\r",
    "\r",
    "Commands, each as the subject of a netmail to AllFix:\r",
    "  %HELP      this text\r",
    "  %ABOUT     about this system (also %MAGIC)\r",
    "  %NEWFILES  the list of new files (also %NEW)\r",
};

}  // namespace

NetmailCommand NetmailCommandOf(std::string_view subject) {
  const size_t start = subject.find_first_not_of(" \t");
  if (start == std::string_view::npos) return NetmailCommand::kNone;
  subject.remove_prefix(start);
  // The whole first word has to match: "%help me" is kHelp, "%HELPME" and a lone "%" followed by a
  // blank are kNone.
  const std::string_view word = subject.substr(0, subject.find_first_of(" \t"));
  if (EqualNoCase(word, "%HELP")) return NetmailCommand::kHelp;
  if (EqualNoCase(word, "%ABOUT") || EqualNoCase(word, "%MAGIC")) return NetmailCommand::kAbout;
  if (EqualNoCase(word, "%NEWFILES") || EqualNoCase(word, "%NEW")) return NetmailCommand::kNewFiles;
  return NetmailCommand::kNone;
}

TextLines ReadTextLines(FileSystem& fs, const std::string& path, size_t limit, bool utf8) {
  TextLines t;
  SmallFile file = ReadSmallFile(fs, ResolveDosPath(fs, path), limit);
  if (file.failure.tooLarge()) {
    // The beginning still serves; the reply says that more follows. (A
    // file larger still is no listing this system wrote.)
    file = ReadSmallFile(fs, ResolveDosPath(fs, path), kLargestCutText);
    if (file.failure.ok()) {
      file.content.resize(limit);
      // Cuts back to the last complete line: with a limit of 10, "abc\ndefghijkl" is reduced to
      // "abc\n". This also keeps a UTF-8 character from being split, as a line feed byte never
      // occurs inside one. Text without a line feed in its first limit bytes leaves no lines, but
      // cut is still set.
      const size_t lastEnd = file.content.rfind('\n');
      file.content.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
      t.cut = true;
    }
  }
  // Covers both reads. When the second one fails too, its failure is the one handed on.
  if (!file.failure.ok()) {
    t.unreadable = true;
    t.failure = file.failure;
    return t;
  }
  if (utf8) file.content = Utf8TextToCp437(file.content);
  t.lines = SplitLines(file.content);
  return t;
}

HeaderLines HelpLines(const TextLines& help, const HeaderLines& about) {
  HeaderLines lines;
  // Tests the lines, not unreadable, so an empty help file also brings the built-in text.
  if (help.lines.empty()) {
    lines.assign(std::begin(kBuiltInHelp), std::end(kBuiltInHelp));
  } else {
    lines = help.lines;
  }
  if (!about.empty()) {
    lines.push_back("\r");
    lines.insert(lines.end(), about.begin(), about.end());
  }
  return lines;
}

HeaderLines AboutLines(const HeaderLines& about) {
  if (about.empty()) return {"This system has no ABOUT text.\r"};
  return about;
}

HeaderLines NewFilesLines(const TextLines& list) {
  // An empty list that could be read is a different case: it gives no lines at all.
  if (list.unreadable) return {"No list of new files is at hand on this system.\r"};
  HeaderLines lines = list.lines;
  if (list.cut) lines.push_back("\r(The list goes on: the rest is too long for netmail.)\r");
  return lines;
}

HeaderLines NothingFoundLines(std::string_view query, NothingFound why, int least) {
  // least is used for kTooShort only; the other reasons ignore it.
  query = query.substr(0, query.find('\0')).substr(0, 255);
  std::string reason;
  switch (why) {
    case NothingFound::kNoWords: reason = "it holds no search word"; break;
    case NothingFound::kAllStopWords: reason = "every word of it is too common to search for here"; break;
    case NothingFound::kTooShort:
      reason = "no search word in it is long enough (at least " + std::to_string(least) + " characters)";
      break;
    case NothingFound::kNoMatch: reason = "no file matches it"; break;
  }
  return {"Your request, '" + std::string(query) + "' found nothing in our filebase:\r", reason + ".\r", "\r",
          "A netmail to AllFix with the subject %HELP tells how to search.\r"};
}

std::vector<std::string> ComposeTextReply(const HeaderLines& lines, const OriginLine& origin, Charset charset,
                                          const ReplyLayout& layout) {
  const std::string closing = ReplyClosing(false, 0);
  // Run twice with the same lines: first without a writer, for the length the reply has as one
  // message, then to write it whole or in parts as that length decides.
  auto lay = [&](bool whole, MessageBuilder::PartWriter writer) {
    MessageBuilder b(charset, origin, closing, closing.size(), whole, std::move(writer), layout.part + 1);
    // Each line is passed as a head of its own with an empty intro, so the splitter receives the
    // text line by line and not as one block.
    for (const std::string& line : lines) b.Head({line}, "", 0);
    (void)b.Finish();
    return b.length() + b.tailLength();
  };
  const bool whole = lay(false, nullptr) <= layout.whole;
  std::vector<std::string> parts;
  (void)lay(whole, [&](std::string_view text, size_t) {
    parts.emplace_back(text);
    return true;
  });
  return parts;
}

}  // namespace kelto
