// keltool msg: list, show and post messages of a Squish or *.MSG area, for
// looking at what Kelto wrote and for posting requests in tests and demos.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/dosdate.h"
#include "common/file.h"
#include "common/text.h"
#include "keltool/commands.h"
#include "msgbase/message_area.h"

namespace keltool {
namespace {

using kelto::MessageArea;
using kelto::MessageHeader;

void Usage() {
  fputs(
      "usage: keltool msg list [--netmail] squish|msg PATH\n"
      "       keltool msg show [--netmail] squish|msg PATH NUMBER\n"
      "       keltool msg post [--netmail] squish|msg PATH --from NAME --to NAME\n"
      "                 --subject TEXT [--attr HEX] [--orig Z:N/N.P] [--dest Z:N/N.P]\n"
      "                 [--date \"YYYY-MM-DD HH:MM:SS\"] [--text FILE|-]\n"
      "NUMBER is the message's id, the second number of its list line: the N\n"
      "of N.MSG, the Squish UMSGID. Without --netmail the area is an echo area.\n"
      "post creates a missing area.\n",
      stderr);
}

// A wrong command line: what was wrong, then the usage; status 2.
int UsageError(const std::string& what) {
  fprintf(stderr, "keltool: msg: %s\n", what.c_str());
  Usage();
  return 2;
}

// Filled by ParseTarget from the command line; List, Show and Post pass it to OpenTarget.
struct Target {
  kelto::AreaType type;
  std::string path;
};

// "[--netmail] squish|msg PATH" from args[pos...]; what is wrong with it,
// empty when nothing is.
std::string ParseTarget(const std::vector<std::string>& args, size_t* pos, Target* t) {
  bool netmail = false;
  if (*pos < args.size() && args[*pos] == "--netmail") {
    netmail = true;
    ++*pos;
  }
  if (*pos >= args.size()) return "no area type given (squish or msg)";
  const std::string& kind = args[*pos];
  if (kind == "squish") {
    t->type.format = kelto::AreaFormat::kSquish;
  } else if (kind == "msg") {
    t->type.format = kelto::AreaFormat::kMsg;
  } else {
    return "unknown area type '" + kind + "' (squish or msg)";
  }
  if (*pos + 1 >= args.size()) return "no area path given";
  t->type.echo = !netmail;
  t->path = args[*pos + 1];
  *pos += 2;
  return {};
}

// The hex value comes first, then a name for each set bit, lowest bit first: 0x0101 gives "0101
// Pvt Loc". Bits above the table's last name show in the hex value alone.
std::string AttrText(uint32_t attr) {
  static const char* const kNames[] = {"Pvt", "Cra", "Rcv", "Snt", "Att", "Trs",
                                       "Orp", "K/s", "Loc", "Hld", "Dir", "Frq",
                                       "Rrq", "Cpt", "Arq", "Urq", "Scn", "Uid"};
  char hex[16];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(attr));
  std::string out = hex;
  for (unsigned i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (attr & (1u << i)) {
      out += ' ';
      out += kNames[i];
    }
  }
  return out;
}

// Each number as its 16-bit pattern, as stored.
std::string AddressText(const kelto::NetAddress& a) {
  // Going through uint16_t keeps a negative field short: -1 prints as 65535, not 4294967295. Four
  // such fields and their separators take 23 characters, which fit the buffer.
  auto u = [](int16_t v) { return static_cast<unsigned>(static_cast<uint16_t>(v)); };
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u:%u/%u.%u", u(a.zone), u(a.net), u(a.node), u(a.point));
  return buf;
}

// CP437 bytes as readable UTF-8 on one line; control characters, CR and LF
// among them, as ^A, ^B, ..., so that nothing a message holds splits or
// overwrites an output line.
std::string Visible(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32) {
      out += '^';
      out += static_cast<char>('@' + u);
    } else {
      // CP437 has one byte per character, so converting byte by byte splits nothing.
      out += kelto::Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

// Reports a failure itself and returns null, so callers just return status 1.
std::unique_ptr<MessageArea> OpenTarget(kelto::FileSystem& fs, const Target& t,
                                        kelto::OpenMode mode) {
  kelto::OpenedArea opened = kelto::OpenMessageArea(fs, t.path, t.type, mode);
  if (!opened.area) fprintf(stderr, "keltool: msg: cannot open area %s\n", t.path.c_str());
  // The area is a member of a local, which a return doesn't move by itself; the unique_ptr needs
  // the explicit move.
  return std::move(opened.area);
}

// Prints one line per message, with its current number and its id. An unreadable message gets a
// short line and makes the final status 1, but the listing goes on.
int List(kelto::FileSystem& fs, const Target& t) {
  std::unique_ptr<MessageArea> a = OpenTarget(fs, t, kelto::OpenMode::kExisting);
  if (!a) return 1;
  std::optional<uint32_t> high = a->HighMessage();
  // Without a high message number nothing is listed and the status is 1, unlike an empty area,
  // which lists nothing and returns 0.
  int status = high ? 0 : 1;
  for (uint32_t n = 1; high && n <= *high; ++n) {
    uint32_t id = a->NumberToId(n);
    kelto::MsgResult<kelto::StoredHeader> r = a->ReadHeader(n);
    if (!r.ok()) {
      printf("%u %u | (unreadable)\n", n, id);
      status = 1;
      continue;
    }
    const MessageHeader& h = r.value.header;
    printf("%u %u | %s | %s | %s | %s | %s\n", n, id, Visible(h.from).c_str(),
           Visible(h.to).c_str(), Visible(h.subject).c_str(), AttrText(h.attr).c_str(),
           Visible(h.ftsDate).c_str());
  }
  return status;
}

// Takes both the position in the area and the id, since the two can differ. Strings from the
// message pass through Visible, so its bytes can't add or overwrite output lines.
void PrintMessage(unsigned long number, uint32_t id, const kelto::StoredMessage& m) {
  const MessageHeader& h = m.header;
  printf("Message %lu (id %u)\n", number, id);
  printf("From:    %s (%s)\n", Visible(h.from).c_str(), AddressText(h.orig).c_str());
  printf("To:      %s (%s)\n", Visible(h.to).c_str(), AddressText(h.dest).c_str());
  printf("Subject: %s\n", Visible(h.subject).c_str());
  printf("Date:    %s\n", Visible(h.ftsDate).c_str());
  printf("Attr:    %s\n", AttrText(h.attr).c_str());
  // One control item per line, then the text with CR line ends as lines.
  const std::string& ctrl = m.control;
  size_t pos = 0;
  while (pos < ctrl.size()) {
    // The search starts one past pos because the \x01 at pos begins the current item.
    // "\x01one\x01two" prints as "^Aone" and "^Atwo"; the last item runs to the end of the string.
    size_t next = ctrl.find('\x01', pos + 1);
    if (next == std::string::npos) next = ctrl.size();
    printf("%s\n", Visible(std::string_view(ctrl).substr(pos, next - pos)).c_str());
    pos = next;
  }
  printf("\n");
  // The text's lines end in CR (or CR LF); each is shown as a line of its
  // own, and any other line feed stays visible as ^J.
  std::string_view text = m.text;
  // "a\rb\r\nc" prints three lines, a, b and c. A final CR ends its line without adding an empty
  // one, and text without a CR is printed whole.
  while (!text.empty()) {
    size_t cr = text.find('\r');
    printf("%s\n", Visible(text.substr(0, cr)).c_str());
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
}

// The message whose id (the second number of its list line) is given.
int Show(kelto::FileSystem& fs, const Target& t, const std::string& numberText) {
  char* end = nullptr;
  unsigned long id = std::strtoul(numberText.c_str(), &end, 10);
  // strtoul by itself would take leading blanks or a sign, so the first character must be a digit;
  // *end catches a tail, as in "12x". The upper bound matters where long has 64 bits: 4294967296
  // would become 0 in the cast below.
  if (numberText.empty() || !kelto::IsAsciiDigit(static_cast<unsigned char>(numberText[0])) || *end != '\0' ||
      id == 0 || id > 0xFFFFFFFFul) {
    return UsageError("'" + numberText + "' is no message number");
  }
  std::unique_ptr<MessageArea> a = OpenTarget(fs, t, kelto::OpenMode::kExisting);
  if (!a) return 1;
  // The area reads by position, so the id is first turned into one; 0 means that no message has
  // exactly this id.
  uint32_t n = a->IdToNumber(static_cast<uint32_t>(id), kelto::IdMatch::kExact);
  if (n == 0) {
    fprintf(stderr, "keltool: msg: area %s has no message %lu\n", t.path.c_str(), id);
    return 1;
  }
  kelto::MsgResult<kelto::StoredMessage> r = a->ReadMessage(n);
  if (!r.ok()) {
    fprintf(stderr, "keltool: msg: cannot read message %lu\n", id);
    return 1;
  }
  PrintMessage(n, static_cast<uint32_t>(id), r.value);
  return 0;
}

bool ParseAddress(const std::string& s, kelto::NetAddress* a) {
  unsigned z, n, f, p = 0;
  char tail;
  // Three values mean an address without a point, which leaves p at 0; four include the point. The
  // %c turns the count into 5 when something follows the point, and that is refused.
  int got = std::sscanf(s.c_str(), "%u:%u/%u.%u%c", &z, &n, &f, &p, &tail);
  if (got != 3 && got != 4) return false;
  if (z > 0xFFFF || n > 0xFFFF || f > 0xFFFF || p > 0xFFFF) return false;
  // Keeps the 16-bit pattern: 65535 is stored as -1, and AddressText prints it as 65535 again.
  auto s16 = [](unsigned v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
  *a = {s16(z), s16(n), s16(f), s16(p)};
  return true;
}

// The date packs the year since 1980 into seven bits, hence the range up to 2107. Seconds are
// halved, so odd ones round down: 2024-03-15 13:45:31 gives 0x586F and 0x6DAF, which read back as
// 13:45:30. The %c makes the count 7, and so the date bad, when something follows the seconds.
bool ParseDate(const std::string& s, kelto::DosStamp* d) {
  int y, mo, da, h, mi, se;
  char tail;
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &da, &h, &mi, &se, &tail) != 6 ||
      y < 1980 || y > 2107 || mo < 1 || mo > 12 || da < 1 || da > 31 || h < 0 || h > 23 ||
      mi < 0 || mi > 59 || se < 0 || se > 59) {
    return false;
  }
  d->date = static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | da);
  d->time = static_cast<uint16_t>((h << 11) | (mi << 5) | (se / 2));
  return true;
}

// The name "-" means standard input, which is left open at the end. A read error returns false
// even if part of the text was already appended.
bool ReadText(const std::string& name, std::string* out) {
  FILE* f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

// What `msg post` was asked to write.
struct PostRequest {
  // Post puts the default attributes here before the options are applied. An empty textFile means
  // that no text was asked for, and the message gets an empty body.
  MessageHeader header;
  std::string textFile;
};

// One "--option value" pair into the request; false when it is unknown or
// its value is bad.
bool ApplyPostOption(const std::string& opt, const std::string& val, PostRequest* p,
                     unsigned* given) {
  // Sets one bit in *given for each required option: 1 for --from, 2 for --to, 4 for --subject.
  // Repeating an option overwrites the field and sets the same bit again, so the total stays
  // right.
  MessageHeader& h = p->header;
  if (opt == "--from" || opt == "--to" || opt == "--subject") {
    std::string& field = opt == "--from" ? h.from : opt == "--to" ? h.to : h.subject;
    field = kelto::Utf8ToCp437(val);
    *given |= opt == "--from" ? 1u : opt == "--to" ? 2u : 4u;
    return true;
  }
  if (opt == "--attr") {
    char* end = nullptr;
    unsigned long v = std::strtoul(val.c_str(), &end, 16);
    // Replaces the defaults from Post rather than adding to them: "--attr 0" clears the local and
    // private bits too. The value is stored before it is checked, which does no harm because a
    // false return ends the command.
    h.attr = static_cast<uint32_t>(v);
    return !val.empty() && *end == '\0' && v <= 0xFFFFFFFFul;
  }
  if (opt == "--orig") return ParseAddress(val, &h.orig);
  if (opt == "--dest") return ParseAddress(val, &h.dest);
  if (opt == "--date") return ParseDate(val, &h.written);
  if (opt == "--text") {
    p->textFile = val;
    return true;
  }
  return false;
}

// The options after the target; 0, or the exit status of a bad command line.
int ParsePostOptions(const std::vector<std::string>& args, size_t pos, PostRequest* p) {
  unsigned given = 0;
  for (; pos < args.size(); pos += 2) {
    if (pos + 1 >= args.size()) return UsageError("option " + args[pos] + " needs a value");
    if (!ApplyPostOption(args[pos], args[pos + 1], p, &given)) {
      return UsageError("bad option " + args[pos] + " " + args[pos + 1]);
    }
  }
  // 7 is 1 + 2 + 4, so all three required options were seen.
  if (given != 7) return UsageError("post needs --from, --to and --subject");
  return 0;
}

// The text file as message text: bare CR line ends, CP437.
std::string MessageText(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Drops the CR of a CR LF pair, whose LF then becomes the CR: "a\r\nb\n" turns into "a\rb\r".
    // A lone CR is kept. This can run before the conversion because CR and LF bytes never occur
    // inside a multibyte UTF-8 character.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i] == '\n' ? '\r' : raw[i];
  }
  return kelto::Utf8ToCp437(text);
}

// Options and text are dealt with before the area is opened, because kCreate makes a missing area:
// a mistyped option or an unreadable text file must not leave a new, empty one behind.
int Post(kelto::FileSystem& fs, const Target& t, const std::vector<std::string>& args,
         size_t pos) {
  PostRequest p;
  p.header.attr = t.type.echo ? kelto::kAttrLocal : kelto::kAttrLocal | kelto::kAttrPrivate;
  if (int status = ParsePostOptions(args, pos, &p); status != 0) return status;
  // Date 0 means that no --date was given; ParseDate can't produce it, since month and day are at
  // least 1.
  if (p.header.written.date == 0) p.header.written = kelto::TimeToDos(kelto::Now());
  std::string raw;
  if (!p.textFile.empty() && !ReadText(p.textFile, &raw)) {
    fprintf(stderr, "keltool: msg: cannot read %s\n", p.textFile.c_str());
    return 1;
  }
  std::unique_ptr<MessageArea> a = OpenTarget(fs, t, kelto::OpenMode::kCreate);
  if (!a) return 1;
  kelto::MsgResult<uint32_t> written = a->Append(p.header, {}, MessageText(raw));
  if (!written) {
    fprintf(stderr, "keltool: msg: cannot write a message into %s\n", t.path.c_str());
    return 1;
  }
  // The id, which msg show takes (the N of N.MSG, the Squish UMSGID).
  std::optional<uint32_t> number = written.value != 0 ? std::optional<uint32_t>(written.value) : a->HighMessage();
  // When Append gives no number (0), the highest message stands in for it. If no id is found
  // either, the message has still been written, so the status stays 0 and just the id is left out.
  const uint32_t id = number ? a->NumberToId(*number) : 0;
  if (id == 0) {
    printf("posted a message\n");
  } else {
    printf("posted message %lu\n", static_cast<unsigned long>(id));
  }
  return 0;
}

}  // namespace

// Checks the command line before an area is opened, so usage errors return 2 and failures on the
// area or text file return 1. Post parses its own options from pos on; list and show take a fixed
// number of arguments.
int CmdMsg(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) return UsageError("no subcommand given (list, show or post)");
  const std::string& sub = args[0];
  if (sub != "list" && sub != "show" && sub != "post") return UsageError("unknown subcommand '" + sub + "'");
  size_t pos = 1;
  Target t;
  if (std::string wrong = ParseTarget(args, &pos, &t); !wrong.empty()) return UsageError(wrong);
  kelto::PosixFileSystem fs;
  if (sub == "post") return Post(fs, t, args, pos);
  // Must come before the code below, which reads args[pos] as the message number.
  if (sub == "show" && pos == args.size()) return UsageError("show needs a message number");
  const size_t wanted = sub == "list" ? pos : pos + 1;
  if (args.size() > wanted) return UsageError("unexpected argument '" + args[wanted] + "'");
  return sub == "list" ? List(fs, t) : Show(fs, t, args[pos]);
}

}  // namespace keltool
