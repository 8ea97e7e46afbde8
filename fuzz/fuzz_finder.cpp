// The finder's outside input: a request subject (split into terms and
// searched for) and the texts of result nodes (composed into a reply).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/file_posix.h"
#include "compose/message.h"
#include "compose/netmail_replies.h"
#include "config/config.h"
#include "filebase/filesize_cache.h"
#include "finder/search.h"

namespace {

// The search's progress lines and its log line go nowhere.
class NullReporter : public kelto::Reporter {
 public:
  void Console(kelto::LineKind, std::string_view) override {}
  void Log(char, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  const std::string request(reinterpret_cast<const char*>(data), size);

  size_t pos = 0;
  std::string term;
  int terms = 0;
  while (NextQueryTerm(request, pos, term) && ++terms < 100000) {
    if (term.size() > kMaxTermLength || pos > request.size()) __builtin_trap();
  }

  pos = 0;
  terms = 0;
  while (NextQueryTerm(request, pos, term, true) && ++terms < 100000) {
    if (term.size() > kMaxTermLength || pos > request.size()) __builtin_trap();
  }

  Config config;
  config.minwild = 0;
  config.minsubs = 0;
  NullReporter reporter;
  PosixFileSystem posix;
  SearchResult found = SearchFiles(posix, request, FindArea{}, config, FileAreas{}, reporter);
  if (!found.areas.empty()) __builtin_trap();
  // Accented words, the request read in each character set.
  config.searchaccents = true;
  FileSizeCache sizes(posix);
  const FindArea findArea;
  const FileAreas fileAreas;
  RequestSearches searches(findArea, config, fileAreas, sizes);
  for (std::string_view chrs : {"UTF-8", "LATIN-1", ""}) {
    const size_t n = searches.Add(request, chrs);
    searches.Run();
    if (!searches.Take(n, reporter).areas.empty()) __builtin_trap();
  }

  // Node texts of any bytes and any length: cut to their columns.
  auto bytes = [&](size_t n, size_t step, char fill) {
    std::string s(n, fill);
    for (size_t i = 0; size && i < n; ++i) s[i] = static_cast<char>(data[(i * step) % size]);
    return s;
  };
  ReplyText reply;
  reply.query = request;
  reply.files = 1;
  reply.areas.push_back(MakeResultArea(bytes(20, 1, 'a'), bytes(300, 7, 'b')));
  reply.areas[0].files.push_back(
      MakeResultFile(bytes(20, 3, 'c'), bytes(300, 5, ' '), static_cast<int64_t>(static_cast<uint32_t>(size * 2654435761u))));
  reply.origin.origin = bytes(49, 11, 'o');
  const ResultArea& area = reply.areas[0];
  if (area.name.size() > kResultAreaNameWidth || area.description.size() > kResultDescriptionWidth ||
      area.files[0].name.size() > kResultFileNameWidth) {
    __builtin_trap();
  }
  for (const std::string& part : ComposeReply(reply)) {
    if (part.size() >= kMessageTextLimit) __builtin_trap();
  }
  // Under FILEFIND echoes' rules: parts of at most 8 KiB, the note, and the
  // netmail replies (a subject as a command, why nothing was found).
  for (const std::string& part : ComposeReply(reply, Charset::kCp437, kFileFindLayout)) {
    if (part.size() > kFileFindLayout.part) __builtin_trap();
  }
  if (ComposeTooManyNote(reply, true, "2:280/100").size() >= kMessageTextLimit) __builtin_trap();
  (void)NetmailCommandOf(request);
  HeaderLines lines = NothingFoundLines(request, NothingFound::kTooShort, 3);
  lines.push_back(bytes(size, 1, 'x'));
  for (const std::string& part : ComposeTextReply(lines, reply.origin, Charset::kUtf8, kFileFindLayout)) {
    if (part.size() > kFileFindLayout.part) __builtin_trap();
  }
  return 0;
}
