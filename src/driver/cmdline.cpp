/*
 * Turns the argument vector into one CommandLine and prints nothing itself. ParseCommandLine walks
 * the arguments once: options go to TakeOption, other words are collected for ModeOf, and the
 * combinations of options are checked last. The action field steers the walk: it stays kRun while
 * reading may go on, and help, version or a fault changes it and ends the reading.
 */
#include "driver/cmdline.h"

#include <charconv>
#include <string_view>

#include "common/text.h"
#include "common/version.h"

namespace kelto {
namespace {

using Action = CommandLine::Action;

bool IsHelp(std::string_view a) { return a == "-h" || a == "--help" || a == "-?" || a == "/?"; }
// Case counts here: "-V" is the version, while "-v" ends as an unknown option.
bool IsVersion(std::string_view a) { return a == "-V" || a == "--version"; }

CommandLine Fail(CommandLine cl, std::string error) {
  cl.action = Action::kUsageError;
  cl.error = std::move(error);
  return cl;
}

// "--name VALUE" or "--name=VALUE": the value, taken from the next argument
// in the first form (i is moved past it). Nothing when it is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view name) {
  // Relies on IsOption having matched name first. For "--dir=/bbs" a[5] is '=', so the value is
  // "/bbs"; "--dir=" gives an empty string, not nothing, and the caller has to test for both.
  std::string_view a = args[i];
  if (a.size() > name.size() && a[name.size()] == '=') return std::string(a.substr(name.size() + 1));
  if (i + 1 >= args.size()) return std::nullopt;
  // The next argument is taken as it stands, even with a leading dash, so "--wait -5" reaches
  // ParseSeconds and is refused there.
  return args[++i];
}

// True for "--name" and "--name=...".
bool IsOption(std::string_view a, std::string_view name) {
  // The size test comes before the index, which keeps a[name.size()] in range. "--directory" is
  // not "--dir", since its a[5] is 'e'.
  return a.substr(0, name.size()) == name && (a.size() == name.size() || a[name.size()] == '=');
}

// Writes *out only on success, so a refused value leaves the default in place. The end test
// refuses "30s", ec an overflowing number, and v < 0 a negative one; 0 is accepted.
bool ParseSeconds(std::string_view s, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return false;
  *out = v;
  return true;
}

// One option at args[i]; false (with cl.action set) when the reading ends.
bool TakeOption(const std::vector<std::string>& args, size_t& i, CommandLine& cl) {
  const std::string& a = args[i];
  if (IsHelp(a)) {
    cl.action = Action::kHelp;
  } else if (IsVersion(a)) {
    cl.action = Action::kVersion;
  } else if (a == "--quiet") {
    cl.quiet = true;
  } else if (a == "--check") {
    cl.check = true;
  } else if (a == "--dry-run") {
    cl.dryRun = true;
  } else if (a == "--verbose") {
    cl.verbose = true;
  } else if (a == "--utf8") {
    cl.utf8 = true;
  } else if (a == "--clear-busy") {
    cl.clearBusy = true;
  } else if (IsOption(a, "--dir")) {
    cl.dir = OptionValue(args, i, "--dir");
    if (!cl.dir || cl.dir->empty()) cl = Fail(cl, "option '--dir' needs a directory");
  } else if (IsOption(a, "--wait")) {
    std::optional<std::string> v = OptionValue(args, i, "--wait");
    if (!v || !ParseSeconds(*v, &cl.waitSeconds)) {
      cl = Fail(cl, "option '--wait' needs a number of seconds, not '" + v.value_or("") + "'");
    }
  } else {
    cl = Fail(cl, "unknown option '" + a + "'");
  }
  return cl.action == Action::kRun;
}

// A mode word counts only when it stands alone, in either case. "/NFA /ALL" therefore gives the
// file finder with both words in *stray, while no word at all leaves *stray empty.
RunMode ModeOf(const std::vector<std::string>& words, std::string* stray) {
  if (words.size() == 1) {
    if (EqualNoCase(words[0], "/NFA")) return RunMode::kNewFilesAnnouncement;
    if (EqualNoCase(words[0], "/ALL")) return RunMode::kFileListGenerator;
  }
  for (const std::string& w : words) *stray += (stray->empty() ? "" : " ") + w;
  return RunMode::kFileFinder;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "/?" needs its own test because it has no dash and would pass for a mode word; unlike "-h"
    // it also works after one.
    if (a == "/?" || (!a.empty() && a[0] == '-' && words.empty())) {
      // TakeOption may move i onto an option's value; the loop's own ++i then steps past it.
      if (!TakeOption(args, i, cl)) return cl;
    } else if (!a.empty() && a[0] == '-') {
      return Fail(cl, "option '" + a + "' stands after the mode word; options go first");
    } else {
      words.push_back(a);
    }
  }
  cl.mode = ModeOf(words, &cl.strayWords);
  // Checked only after the last argument, so the order of the options does not matter, and a help
  // or version option has already returned before any clash is reported.
  if (cl.check && cl.dryRun) return Fail(cl, "options '--check' and '--dry-run' do not go together");
  if (cl.verbose && !cl.dryRun) return Fail(cl, "option '--verbose' goes with '--dry-run' only");
  if (cl.clearBusy && (cl.check || cl.dryRun)) {
    return Fail(cl, "option '--clear-busy' goes with neither '--check' nor '--dry-run'");
  }
  return cl;
}

// The default wait and the exit statuses are written out in the text: change them together with
// the constants in cmdline.h.
std::string UsageText() {
  return "Usage: kelto [OPTION]... [/NFA | /ALL]\n"
         "Answers file requests in the find areas (no mode word), announces new\n"
         "files (/NFA) or writes ALLFILES.LST and NEWFILES.LST (/ALL), as Kelto.Ctl\n"
         "in the run directory says.\n"
         "\n"
         "  -h, --help, -?, /?  show this text and end\n"
         "  -V, --version       show the version and end\n"
         "  --quiet             show only warnings and errors on the console\n"
         "  --dir DIRECTORY     run in DIRECTORY instead of the current one\n"
         "  --wait SECONDS      wait this long for another run in the same directory,\n"
         "                      a busy file or another run in a message area to end\n"
         "                      (default 300)\n"
         "  --check             check Kelto.Ctl and the area setup; write nothing\n"
         "  --dry-run           show what the run would post or list; write nothing\n"
         "  --verbose           with --dry-run: show the whole text of every message\n"
         "  --utf8              write the console in UTF-8, also into a pipe or file\n"
         "  --clear-busy        remove the busy files a killed Kelto run left, and end\n"
         "\n"
         "Exit status: 0 done, 1 an error, 2 a wrong command line, 3 another run\n"
         "held the directory or a message area, or a busy file stayed, longer than\n"
         "--wait, 255 KELTO.LOG could not be closed.\n";
}

// The date and time are those of compiling this source file, so a build that does not recompile it
// keeps the old ones.
std::string VersionText() {
  return std::string("Kelto ") + kVersion + "\nBuilt " + __DATE__ + " " + __TIME__ + "\n";
}

}  // namespace kelto
