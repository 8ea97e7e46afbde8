// keltool msg: list, show and post messages of a Squish or *.MSG area, for
// looking at what Kelto wrote and for posting requests in tests and demos.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/dosdate.h"
#include "common/text.h"
#include "keltool/commands.h"
#include "msgbase/msgapi.h"

namespace keltool {
namespace {

using kelto::MsgHeader;

void Usage() {
  fputs(
      "usage: keltool msg list [--netmail] squish|msg PATH\n"
      "       keltool msg show [--netmail] squish|msg PATH NUMBER\n"
      "       keltool msg post [--netmail] squish|msg PATH --from NAME --to NAME\n"
      "                 --subject TEXT [--attr HEX] [--orig Z:N/N.P] [--dest Z:N/N.P]\n"
      "                 [--date \"YYYY-MM-DD HH:MM:SS\"] [--text FILE|-]\n"
      "Without --netmail the area is an echo area. post creates a missing area.\n",
      stderr);
}

struct Target {
  int type = 0;
  std::string path;
};

// "[--netmail] squish|msg PATH" from args[pos...].
bool ParseTarget(const std::vector<std::string>& args, size_t* pos, Target* t) {
  bool netmail = false;
  if (*pos < args.size() && args[*pos] == "--netmail") {
    netmail = true;
    ++*pos;
  }
  if (*pos + 2 > args.size()) return false;
  const std::string& kind = args[*pos];
  if (kind == "squish") {
    t->type = kelto::kMsgTypeSquish;
  } else if (kind == "msg") {
    t->type = kelto::kMsgTypeSdm;
  } else {
    return false;
  }
  if (!netmail) t->type |= kelto::kMsgTypeEcho;
  t->path = args[*pos + 1];
  *pos += 2;
  return true;
}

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

std::string AddressText(const kelto::MsgAddress& a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
  return buf;
}

// CP437 bytes as readable UTF-8; control characters as ^A, ^B, ...
std::string Visible(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 && c != '\n') {
      out += '^';
      out += static_cast<char>('@' + u);
    } else {
      out += kelto::Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string Field(const char* f, size_t size) { return Visible(kelto::FieldText(f, size)); }

kelto::AreaHandle* OpenTarget(const Target& t, int mode) {
  kelto::LibrarySetup setup{0, 0, 0};
  kelto::MsgInitLibrary(&setup);
  kelto::AreaHandle* a = kelto::MsgOpenArea(t.path.c_str(), mode, t.type);
  if (!a) fprintf(stderr, "keltool: msg: cannot open area %s\n", t.path.c_str());
  return a;
}

int List(const Target& t) {
  kelto::AreaHandle* a = OpenTarget(t, kelto::kOpenExisting);
  if (!a) return 1;
  int32_t high = kelto::MsgGetHighMsg(a);
  int status = high < 0 ? 1 : 0;
  for (int32_t n = 1; n <= high; ++n) {
    uint32_t id = kelto::MsgNumberToId(a, static_cast<uint32_t>(n));
    kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgRead, static_cast<uint32_t>(n));
    MsgHeader h{};
    if (!m || kelto::MsgReadMsg(m, &h, 0, 0, nullptr, 0, nullptr) < 0) {
      printf("%d %u | (unreadable)\n", n, id);
      status = 1;
    } else {
      printf("%d %u | %s | %s | %s | %s | %s\n", n, id, Field(h.from, sizeof h.from).c_str(),
             Field(h.to, sizeof h.to).c_str(), Field(h.subject, sizeof h.subject).c_str(),
             AttrText(h.attr).c_str(), Field(h.ftsDate, sizeof h.ftsDate).c_str());
    }
    if (m) kelto::MsgCloseMsg(m);
  }
  kelto::MsgCloseArea(a);
  return status;
}

int Show(const Target& t, const std::string& numberText) {
  char* end = nullptr;
  unsigned long number = std::strtoul(numberText.c_str(), &end, 10);
  if (numberText.empty() || *end != '\0' || number == 0 || number > 0xFFFFFFFFul) {
    Usage();
    return 2;
  }
  kelto::AreaHandle* a = OpenTarget(t, kelto::kOpenExisting);
  if (!a) return 1;
  kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgRead, static_cast<uint32_t>(number));
  int32_t tl = m ? kelto::MsgGetTextLen(m) : -1, cl = m ? kelto::MsgGetCtrlLen(m) : -1;
  MsgHeader h{};
  std::string text(tl < 0 ? 1 : static_cast<size_t>(tl) + 1, '\0');
  std::string ctrl(cl < 0 ? 1 : static_cast<size_t>(cl) + 1, '\0');
  if (tl < 0 || cl < 0 ||
      kelto::MsgReadMsg(m, &h, 0, static_cast<uint32_t>(text.size()), text.data(),
                        static_cast<uint32_t>(ctrl.size()), ctrl.data()) < 0) {
    fprintf(stderr, "keltool: msg: cannot read message %lu\n", number);
    if (m) kelto::MsgCloseMsg(m);
    kelto::MsgCloseArea(a);
    return 1;
  }
  text.resize(static_cast<size_t>(tl));
  ctrl.resize(static_cast<size_t>(cl));
  printf("Message %lu (id %u)\n", number, kelto::MsgNumberToId(a, static_cast<uint32_t>(number)));
  printf("From:    %s (%s)\n", Field(h.from, sizeof h.from).c_str(), AddressText(h.orig).c_str());
  printf("To:      %s (%s)\n", Field(h.to, sizeof h.to).c_str(), AddressText(h.dest).c_str());
  printf("Subject: %s\n", Field(h.subject, sizeof h.subject).c_str());
  printf("Date:    %s\n", Field(h.ftsDate, sizeof h.ftsDate).c_str());
  printf("Attr:    %s\n", AttrText(h.attr).c_str());
  // One control item per line, then the text with CR line ends as lines.
  size_t pos = 0;
  while (pos < ctrl.size()) {
    size_t next = ctrl.find('\x01', pos + 1);
    if (next == std::string::npos) next = ctrl.size();
    printf("%s\n", Visible(std::string_view(ctrl).substr(pos, next - pos)).c_str());
    pos = next;
  }
  printf("\n");
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  std::string shown = Visible(text);
  printf("%s", shown.c_str());
  if (!shown.empty() && shown.back() != '\n') printf("\n");
  kelto::MsgCloseMsg(m);
  kelto::MsgCloseArea(a);
  return 0;
}

bool ParseAddress(const std::string& s, kelto::MsgAddress* a) {
  unsigned z, n, f, p = 0;
  char tail;
  int got = std::sscanf(s.c_str(), "%u:%u/%u.%u%c", &z, &n, &f, &p, &tail);
  if (got != 3 && got != 4) return false;
  if (z > 0xFFFF || n > 0xFFFF || f > 0xFFFF || p > 0xFFFF) return false;
  *a = {static_cast<uint16_t>(z), static_cast<uint16_t>(n), static_cast<uint16_t>(f),
        static_cast<uint16_t>(p)};
  return true;
}

bool ParseDate(const std::string& s, kelto::MsgDate* d) {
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

int Post(const Target& t, const std::vector<std::string>& args, size_t pos) {
  bool netmail = (t.type & kelto::kMsgTypeEcho) == 0;
  MsgHeader h{};
  h.attr = netmail ? kelto::kAttrLocal | kelto::kAttrPrivate : kelto::kAttrLocal;
  bool haveFrom = false, haveTo = false, haveSubject = false;
  std::string textFile;
  for (; pos < args.size(); pos += 2) {
    const std::string& opt = args[pos];
    if (pos + 1 >= args.size()) {
      Usage();
      return 2;
    }
    const std::string& val = args[pos + 1];
    bool ok = true;
    if (opt == "--from") {
      kelto::CopyField(h.from, sizeof h.from, kelto::Utf8ToCp437(val));
      haveFrom = true;
    } else if (opt == "--to") {
      kelto::CopyField(h.to, sizeof h.to, kelto::Utf8ToCp437(val));
      haveTo = true;
    } else if (opt == "--subject") {
      kelto::CopyField(h.subject, sizeof h.subject, kelto::Utf8ToCp437(val));
      haveSubject = true;
    } else if (opt == "--attr") {
      char* end = nullptr;
      unsigned long v = std::strtoul(val.c_str(), &end, 16);
      ok = !val.empty() && *end == '\0' && v <= 0xFFFFFFFFul;
      h.attr = static_cast<uint32_t>(v);
    } else if (opt == "--orig") {
      ok = ParseAddress(val, &h.orig);
    } else if (opt == "--dest") {
      ok = ParseAddress(val, &h.dest);
    } else if (opt == "--date") {
      ok = ParseDate(val, &h.dateWritten);
    } else if (opt == "--text") {
      textFile = val;
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "keltool: msg: bad option %s %s\n", opt.c_str(), val.c_str());
      return 2;
    }
  }
  if (!haveFrom || !haveTo || !haveSubject) {
    Usage();
    return 2;
  }
  if (h.dateWritten.date == 0) {
    kelto::DosStamp now = kelto::TimeToDos(kelto::Now());
    h.dateWritten = {now.date, now.time};
  }
  std::string raw;
  if (!textFile.empty() && !ReadText(textFile, &raw)) {
    fprintf(stderr, "keltool: msg: cannot read %s\n", textFile.c_str());
    return 1;
  }
  // Message lines end in a bare CR.
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i] == '\n' ? '\r' : raw[i];
  }
  text = kelto::Utf8ToCp437(text);
  kelto::AreaHandle* a = OpenTarget(t, kelto::kOpenCreate);
  if (!a) return 1;
  kelto::MsgHandle* m = kelto::MsgOpenMsg(a, kelto::kMsgCreate, 0);
  int w = m ? kelto::MsgWriteMsg(m, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                                 static_cast<uint32_t>(text.size()), 0, nullptr)
            : -1;
  int32_t high = kelto::MsgGetHighMsg(a);
  if (m) kelto::MsgCloseMsg(m);
  kelto::MsgCloseArea(a);
  if (w != 0) {
    fprintf(stderr, "keltool: msg: cannot write a message into %s\n", t.path.c_str());
    return 1;
  }
  printf("posted message %d\n", high);
  return 0;
}

}  // namespace

int CmdMsg(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) {
    Usage();
    return 2;
  }
  size_t pos = 1;
  Target t;
  if (!ParseTarget(args, &pos, &t)) {
    Usage();
    return 2;
  }
  if (args[0] == "list" && pos == args.size()) return List(t);
  if (args[0] == "show" && pos + 1 == args.size()) return Show(t, args[pos]);
  if (args[0] == "post") return Post(t, args, pos);
  Usage();
  return 2;
}

}  // namespace keltool
