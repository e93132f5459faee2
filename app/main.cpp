// The host program kardonex: plays the host's part around the library, evaluates
// expressions, runs the administration window, lists the procedure table.
#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "frame/expr.h"
#include "frame/options.h"
#include "frame/setup.h"
#include "frame/table.h"
#include "operability/journal.h"
#include "operability/operability.h"
#include "platform/fs/fs.h"
#include "platform/host/admin_code.h"
#include "platform/host/host.h"
#include "platform/os/os.h"
#include "platform/ui/backends.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace {

int outputError = 0;  // errno of the first result line that could not be written

// The standard streams, made on first use (a start that writes nothing through them
// never builds the C++ locale).
std::ostream& stdOut() { return kx::os::standardOutput(); }
std::ostream& stdErr() { return kx::os::standardError(); }

// The backends the host can choose, from the table, in the order it tries them.
std::string backendList(const char* sep) {
  std::string out;
  for (const auto& b : kx::ui::backendNames()) out += (out.empty() ? "" : sep) + b;
  return out;
}

std::string backendLines() {
  std::string out;
  for (const auto& b : kx::ui::backendTable())
    out += "  " + std::string(b.name) + std::string(8 - std::string(b.name).size(), ' ') +
           b.summary + "\n";
  return out;
}

// "--root DIR", "-h, --help", "--ui tty|qt|script": an option as the usage text names it.
std::string optionShown(const kx::OptionSpec& o) {
  std::string out = o.shortName ? std::string("-") + o.shortName + ", --" : "--";
  out += o.name;
  if (o.value == kx::OptionValue::Backend)
    out += " " + backendList("|");
  else if (*o.metavar)
    out += std::string(" ") + o.metavar;
  return out;
}

// Text in columns: the first padded to `width`, the help's further lines under it.
std::string column(std::string left, size_t width, const std::string& help) {
  if (left.size() < width) left += std::string(width - left.size(), ' ');
  std::string out;
  size_t from = 0;
  for (size_t nl; (nl = help.find('\n', from)) != std::string::npos; from = nl + 1)
    out += (out.empty() ? left : std::string(width, ' ')) + help.substr(from, nl - from) + "\n";
  return out + (out.empty() ? left : std::string(width, ' ')) + help.substr(from) + "\n";
}

std::string usageText() {
  std::string options, variables;
  for (const auto& o : kx::optionTable()) {
    if (o.use & kx::kCommandLine) {
      std::string shown = optionShown(o);
      shown += std::string(shown.size() < 20 ? 20 - shown.size() : 1, ' ');
      options += column("  " + shown + o.variable, 45, o.help);
    } else if (*o.variable) {
      variables += column("  " + std::string(o.variable), 23, o.help);
    }
  }
  return "usage: kardonex [OPTIONS] COMMAND [ARGS]   (options may also follow the command;\n"
         "       -- ends the options)\n"
         "\n"
         "commands:\n"
         "  admin              the host's start, the main administration window, the stop\n"
         "  eval EXPR...       evaluate each expression, in order, in one process\n"
         "  procedures         the procedure table: name and parameter count\n"
         "  set-admin-code     read a new administrator code (twice) from standard input\n"
         "  status [--json]    what the next start would decide; writes nothing (exit 0 it\n"
         "                     goes through, 1 it would change something, 3 it would stop)\n"
         "  doctor [--repair [--yes]]\n"
         "                     the same checks, what to do for each, the library's repairs\n"
         "  log [-n N] [--json]\n"
         "                     the journal of decisions (kardonex.log in the user's folder)\n"
         "  users [--json]     who works where: the user folders here and on the server\n"
         "\n"
         "options (each with a variable may also be given by it):\n" +
         options +
         "\n"
         "more environment variables:\n" +
         variables +
         "  XDG_DATA_HOME, HOME  where the default machine root lies; HOME is also the ~\n"
         "                       of a credentials path in ROOT/servers.ini\n"
         "  USER                 the login name when the account has none\n"
         "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM   the desktop the qt backend uses\n"
         "  TERM                 the terminal the tty backend draws on\n"
         "  LD_LIBRARY_PATH      absolute folders searched for the server client library\n"
         "\n"
         "backends, tried in this order when --ui is not given:\n" +
         backendLines() +
         "exit status: 0 done, 1 a failure, 2 a usage error, 3 the program ended\n";
}

// An expression as a message quotes it: a long one only by its start.
std::string startOf(const std::string& expr) {
  constexpr size_t kShown = 60;
  if (expr.size() <= kShown) return expr;
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(expr[cut]) & 0xC0) == 0x80) --cut;
  return expr.substr(0, cut) + "…";
}

int usage(const std::string& why) {
  stdErr() << "kardonex: " << why << "\n"
           << "(kardonex --help shows the usage)\n";
  return 2;
}

int setAdminCode(kx::HostOptions& options) {
  // Only the machine root matters here: the code belongs to the machine, not to a user.
  std::string why;
  kx::optionsFromEnvironment(options);
  if (kx::checkGivenRoot(options.root, &why) != 0) return usage(why);
  kx::fs::setRoot(options.root.empty() ? kx::fs::defaultRoot() : options.root);
  if (!kx::fs::ensureRoot(&why)) {
    stdErr() << "kardonex: the machine root " << kx::fs::root() << " cannot be made: " << why
             << "\n";
    return 1;
  }
  std::string code, again;
  bool read = kx::os::readSecretLine("New administrator code: ", code) &&
              kx::os::readSecretLine("The same code again: ", again);
  bool same = read && code == again;
  std::fill(again.begin(), again.end(), '\0');
  if (!read || code.empty() || !same) {
    std::fill(code.begin(), code.end(), '\0');
    stdErr() << "kardonex: "
             << (!read          ? "the code is needed twice, one a line"
                 : code.empty() ? "the administrator code cannot be empty"
                                : "the two codes differ")
             << "; nothing was changed\n";
    return 1;
  }
  bool ok = kx::host::setAdminCode(code, &why);
  std::fill(code.begin(), code.end(), '\0');
  if (!ok) {
    stdErr() << "kardonex: " << why << "\n";
    return 1;
  }
  stdErr() << "kardonex: the administrator code is set\n";
  return 0;
}

}  // namespace

int run(int argc, char** argv);

// The host's stop: whatever way the program leaves, no server session stays connected.
int main(int argc, char** argv) {
  // A closed standard stream would be taken by the next file opened (a table, say) and
  // the transcript written into it: each is held by /dev/null instead, and a closed
  // standard output is remembered as output that could not be written.
  bool outClosed = false;
  if (!kx::os::holdStandardDescriptors(&outClosed)) return 1;
  int status = run(argc, argv);
  kx::ads::disconnectAll();
  // What could not be written is a failure, not a success (a full disk, a closed pipe).
  errno = 0;
  const bool streams = kx::os::standardStreamsUsed();
  if (streams) stdOut().flush();
  const bool flushed = std::fflush(stdout) == 0;  // tries again what an earlier write lost
  const int cause = outputError ? outputError : errno;
  const bool failed = outClosed || (streams && !stdOut()) || !flushed || std::ferror(stdout);
  if (failed) {
    stdErr() << "kardonex: standard output cannot be written: "
             << (outClosed ? "it is closed"
                 : cause   ? std::strerror(cause)
                           : "write error")
             << "\n";
    if (status != 2) status = 1;
  }
  return status;
}

namespace {

// Prints the result of an evaluation as the transcript shows it; 0 when it went on.
int report(const kx::EvalResult& r) {
  switch (r.status) {
    case kx::EvalStatus::Ok:
      return 0;
    case kx::EvalStatus::Ended:
      stdOut() << "(program ended" << (r.message.empty() ? "" : ": " + r.message) << ")"
               << std::endl;
      return 3;
    case kx::EvalStatus::Usage:
      return usage(r.message);
    case kx::EvalStatus::Other:
      stdErr() << "kardonex: " << r.message << "\n";
      return 1;
  }
  return 1;
}

// The host's day: its start (a table of an older version upgraded before anything reads
// it, once it is known to open; prepare the database, open the server session on the
// server root, check the server's tree), the administration window, and its stop, which
// closes the session also when the window's closing has ended the program.
int admin() {
  int status = 0;
  for (const char* step : {"__P_SERVER()", "__CREATE_SERVER_IZMENI()", "__DB_PUT()",
                           "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()",
                           "FI_SERVER_DBADRESA_MENI()"}) {
    status = report(kx::evaluate(step));
    if (status != 0) break;
  }
  if (kx::rt::exists("oSession") && kx::rt::exists("Server_DRIVE"))
    kx::evaluate("ADS__CLOSE_KARDONEX(Server_DRIVE, oSession)");
  return status;
}

// A name an expression can name: a letter or "_", then letters, digits and "_"; not NIL.
bool nameable(const std::string& n) {
  if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
  for (unsigned char c : n)
    if (!std::isalnum(c) && c != '_') return false;
  return kx::txt::upper(n) != "NIL";
}

// "-12.5" after the command is an expression, not a cluster of short options.
bool looksNumeric(const char* a) {
  return a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

}  // namespace

namespace {

// What the command line asks for: the options, the host publics to declare, and the
// command with its arguments.
struct Invocation {
  kx::HostOptions options;
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> rest;   // the command, then its arguments
  std::vector<std::string> flags;  // the command's own: json, repair, yes
  std::string lines;               // log -n N
  bool verbose = false;
};

bool hasFlag(const Invocation& inv, const char* name) {
  for (const auto& f : inv.flags)
    if (f == name) return true;
  return false;
}

// One value option of the table, checked as the command line gives it.
int takeValue(const kx::OptionSpec& o, const std::string& value, Invocation& inv) {
  if (o.field == nullptr) {  // --set NAME=EXPR
    const size_t e = value.find('=');
    if (e == std::string::npos || e == 0) return usage("--set needs NAME=EXPR");
    const std::string name = value.substr(0, e);
    if (!nameable(name))
      return usage("--set " + name +
                   ": not a name an expression can name "
                   "(a letter or _, then letters, digits and _)");
    inv.sets.emplace_back(name, value.substr(e + 1));
    return 0;
  }
  // An empty user name is a name given, and refused as the user's folder name.
  std::string bad;
  if (o.field == &kx::HostOptions::user) {
    if (!kx::host::checkUserName(value, &bad)) return usage(bad + " " + kx::userNameHint());
  } else if (value.empty()) {
    return usage(std::string("option --") + o.name + " needs a value that is not empty");
  }
  inv.options.*o.field = value;
  return 0;
}

// The options as getopt_long takes them: --name VALUE or --name=VALUE, a unique
// abbreviation of the name, options before and after the command, "--" ending them.
// Returns -1 to go on, else the status to end with (help, version, a usage error).
int parseArguments(int argc, char** argv, Invocation& inv) {
  std::vector<const kx::OptionSpec*> specs;
  std::vector<option> longOptions;
  std::string shortOptions = "+:";
  for (const auto& o : kx::optionTable()) {
    if (!(o.use & kx::kCommandLine)) continue;
    const int id = o.shortName ? o.shortName : 512 + static_cast<int>(specs.size());
    longOptions.push_back(
        {o.name, o.value == kx::OptionValue::None ? no_argument : required_argument, nullptr, id});
    if (o.shortName)
      shortOptions += std::string(1, o.shortName) + (o.value == kx::OptionValue::None ? "" : ":");
    specs.push_back(&o);
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // the messages below say it in the program's own words
  optind = 1;
  while (optind < argc) {
    if (!inv.rest.empty() && looksNumeric(argv[optind])) {
      inv.rest.push_back(argv[optind++]);
      continue;
    }
    const int before = optind;
    const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) {
      if (optind > before && std::string(argv[optind - 1]) == "--") {
        for (; optind < argc; ++optind) inv.rest.push_back(argv[optind]);
        break;
      }
      if (optind < argc) inv.rest.push_back(argv[optind++]);  // the command or an argument
      continue;
    }
    const std::string given = argv[optind - 1];
    const std::string shown = given.substr(0, given.find('='));
    switch (c) {
      case 'h':
        stdOut() << usageText();
        return 0;
      case 'V':
        stdOut() << "kardonex " KX_VERSION "\n";
        return 0;
      case 'v':
        inv.verbose = true;
        break;
      case 'n':
        inv.lines = optarg;
        break;
      case ':':
        return usage("option " + shown + " needs a value");
      case '?': {
        if (given.rfind("--", 0) != 0)
          return usage(std::string("unknown option -") + static_cast<char>(optopt));
        if (optopt) return usage("option " + shown + " takes no value");
        // getopt_long takes a unique abbreviation; one that fits several names is ambiguous.
        int fits = 0;
        for (size_t k = 0; longOptions[k].name; ++k)
          fits +=
              shown.size() > 2 && std::string(longOptions[k].name).rfind(shown.substr(2), 0) == 0;
        return usage((fits > 1 ? "ambiguous option " : "unknown option ") + shown);
      }
      default:
        if (specs[c - 512]->value == kx::OptionValue::None) {
          inv.flags.push_back(specs[c - 512]->name);
          break;
        }
        if (int status = takeValue(*specs[c - 512], optarg, inv); status != 0) return status;
    }
  }
  return -1;
}

// The command and what it is given, checked before anything runs; -1 when they can run.
int checkInvocation(const Invocation& inv) {
  const auto& rest = inv.rest;
  if (rest.empty()) return usage("a command is needed: admin, eval or procedures");
  const std::string& command = rest[0];
  const bool known = command == "procedures" || command == "set-admin-code" || command == "eval" ||
                     command == "admin" || command == "status" || command == "doctor" ||
                     command == "log" || command == "users";
  if (!known) return usage("unknown command " + command);
  if (command != "eval" && rest.size() > 1) return usage(command + " takes no arguments");
  // The commands' own options go with their commands only.
  for (const auto& f : inv.flags) {
    const bool fits = f == "json" ? command == "status" || command == "log" || command == "users"
                      : f == "repair" ? command == "doctor"
                                      : command == "doctor" && hasFlag(inv, "repair");
    if (!fits)
      return usage("--" + f +
                   (f == "yes" ? " goes with doctor --repair" : " is not an option of " + command));
  }
  if (!inv.lines.empty()) {
    if (command != "log") return usage("-n is an option of log");
    const auto& n = inv.lines;
    if (n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9)
      return usage("-n needs a whole number, not " + n);
  }
  if (command != "eval" && command != "admin") return -1;

  const auto& o = inv.options;
  if (!o.ui.empty() && !kx::ui::findBackend(o.ui))
    return usage("there is no backend " + o.ui + "; the backends are " + kx::ui::backendList());
  if (o.ui == "tty" && !o.answers.empty()) return usage("--answers is for the script backend");
  std::string why;
  for (size_t i = 1; i < rest.size(); ++i)
    if (!kx::parses(rest[i], &why)) return usage("bad expression " + startOf(rest[i]) + ": " + why);
  for (const auto& [n, e] : inv.sets)
    if (!kx::parses(e, &why)) return usage("bad expression in --set " + n + ": " + why);
  return -1;
}

// The backend: the one asked for, else the first of the table that can be used here.
// 0 when one is in use; a backend that cannot be used is a failure like any other.
int startBackend(const kx::HostOptions& o, std::unique_ptr<std::istream>& answerFile) {
  if (!o.answers.empty()) {
    std::string why;
    answerFile = kx::os::openInput(o.answers, &why);
    if (!answerFile) return usage("the answers file " + o.answers + " cannot be read: " + why);
  }
  kx::ui::BackendSetting setting;
  setting.wanted = o.ui;
  setting.answers = answerFile.get();  // null: standard input and output, set up when used
  setting.answersGiven = !o.answers.empty();
  setting.qtModule = o.qtModule;
  setting.snapshotDir = o.snapshot;
  setting.playFile = o.qtAnswers;
  kx::ui::BackendChoice chosen = kx::ui::chooseBackend(setting);
  for (const auto& skip : chosen.skipped)
    if (!skip.quiet)
      stdErr() << "kardonex: skipped the " << skip.name << " backend: " << skip.why << "\n";
  if (!chosen.backend) {
    stdErr() << "kardonex: " << chosen.error << "\n";
    return 1;
  }
  kx::ui::useBackend(std::move(chosen.backend));
  return 0;
}

// eval: each expression in turn, its result printed; the first that does not end well
// ends the run with its status.
int evalAll(const std::vector<std::string>& expressions) {
  for (const auto& e : expressions) {
    kx::EvalResult r = kx::evaluate(e);
    if (int status = report(r); status != 0) return status;
    const kx::Value& v = r.value;
    if (v.isNil() || v.isLog() || v.isNum() || v.isDate()) {
      // A few characters: through stdio, in order with what the streams wrote before.
      const std::string line = "=> " + kx::literal(v) + "\n";
      if ((std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
           std::fflush(stdout) != 0) &&
          !outputError)
        outputError = errno;
      continue;
    }
    stdOut() << "=> ";
    kx::literal(stdOut(), v);  // as it is formed: a large result is never held twice
    stdOut() << std::endl;
    if (!stdOut() && !outputError) outputError = errno;  // the cause, while it is known
  }
  return 0;
}

// status, doctor, log and users: reports in the suite's language, JSON where asked for.
// status and log take the machine as it is and make nothing, not even the machine root.
int operate(const std::string& command, const Invocation& inv) {
  const bool repair = command == "doctor" && hasFlag(inv, "repair");
  std::string why;
  if (int status = kx::applyOptions(inv.options, &why, /*make=*/repair); status != 0) {
    stdErr() << "kardonex: " << why << "\n";
    return status;
  }
  kx::declareHostPublics();
  const bool json = hasFlag(inv, "json");
  int exit = 0;
  if (command == "status") {
    stdOut() << (json ? kx::operability::statusJson(&exit) : kx::operability::statusText(&exit));
    return exit;
  }
  if (command == "doctor") return kx::operability::doctor(repair, hasFlag(inv, "yes"), stdOut());
  if (command == "log")
    return kx::operability::log(inv.lines.empty() ? 20 : std::stoul(inv.lines), json, stdOut());
  return kx::operability::users(json, stdOut());
}

}  // namespace

int run(int argc, char** argv) {
  Invocation inv;
  if (int status = parseArguments(argc, argv, inv); status >= 0) return status;
  kx::optionsFromEnvironment(inv.options);
  if (int status = checkInvocation(inv); status >= 0) return status;
  const std::string& command = inv.rest[0];
  if (command == "procedures") {
    for (const auto& p : kx::procedures()) stdOut() << p.name << ' ' << p.params << '\n';
    return 0;
  }
  if (command == "set-admin-code") return setAdminCode(inv.options);
  kx::journal::setVerbose(inv.verbose);
  if (command == "status" || command == "doctor" || command == "log" || command == "users")
    return operate(command, inv);

  std::string why;
  if (int status = kx::applyOptions(inv.options, &why); status != 0) {
    if (status == 2) return usage(why);
    stdErr() << "kardonex: " << why << "\n";
    return status;
  }
  std::unique_ptr<std::istream> answerFile;
  if (int status = startBackend(inv.options, answerFile); status != 0) return status;

  kx::declareHostPublics();
  for (const auto& [n, e] : inv.sets) {
    kx::EvalResult r = kx::evaluate(e);
    if (int status = report(r); status != 0) return status;
    kx::rt::declarePublic(n, r.value);
  }
  if (command == "admin") return admin();
  return evalAll({inv.rest.begin() + 1, inv.rest.end()});
}
