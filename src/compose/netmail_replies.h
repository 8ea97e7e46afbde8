// The texts of the replies that only netmail requests get: the answers to
// the netmail commands (%HELP, %ABOUT or %MAGIC, %NEWFILES or %NEW) and the
// reply that says why a request found nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "compose/message.h"
#include "config/config.h"

namespace kelto {

enum class NetmailCommand { kNone, kHelp, kAbout, kNewFiles };

// The command a netmail's subject gives by its first word, in any case.
NetmailCommand NetmailCommandOf(std::string_view subject);

// Why a request found nothing.
enum class NothingFound { kNoWords, kAllStopWords, kTooShort, kNoMatch };

// A text file given back by netmail (the help file, NEWFILES.LST): its
// lines in CP437, each ending in "\r". `cut` when the file held more than
// was taken.
struct TextLines {
  HeaderLines lines;
  bool unreadable = false;
  bool cut = false;
  Status failure = Status::Ok();
};
// Reads at most `limit` bytes of the file at path (a DOS path), as the
// header file is read (DOS text, `filesbbscharset` when `utf8`).
TextLines ReadTextLines(FileSystem& fs, const std::string& path, size_t limit, bool utf8);

// The most of NEWFILES.LST a %NEWFILES reply carries.
constexpr size_t kMaxNewFilesText = 256 * 1024;

// The name of the listing of new files the /ALL mode writes.
constexpr const char* kNewFilesListing = "NEWFILES.LST";

// The reply to %HELP: the help file's lines (the built-in help when there
// is none), then the ABOUT (the header file).
HeaderLines HelpLines(const TextLines& help, const HeaderLines& about);
// The reply to %ABOUT and %MAGIC: the header file whole.
HeaderLines AboutLines(const HeaderLines& about);
// The reply to %NEWFILES and %NEW: the listing's lines.
HeaderLines NewFilesLines(const TextLines& list);
// The reply to a request that found nothing: what it asked and why.
// `least` is the least length of a search word.
HeaderLines NothingFoundLines(std::string_view query, NothingFound why, int least);

// A reply of text lines in as many parts as it needs, with the closing and
// the origin lines.
std::vector<std::string> ComposeTextReply(const HeaderLines& lines, const OriginLine& origin, Charset charset,
                                          const ReplyLayout& layout);

}  // namespace kelto
