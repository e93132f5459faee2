// The host program kardonex: plays the host's part around the library, evaluates
// expressions, runs the administration window, lists the procedure table.
#include <fcntl.h>
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "frame/expr.h"
#include "frame/setup.h"
#include "frame/table.h"
#include "platform/fs/fs.h"
#include "platform/host/admin_code.h"
#include "platform/host/host.h"
#include "platform/ui/backends.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace {

int outputError = 0;  // errno of the first result line that could not be written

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

std::string usageText() {
  return "usage: kardonex [OPTIONS] COMMAND [ARGS]   (options may also follow the command;\n"
         "       -- ends the options)\n"
         "\n"
         "commands:\n"
         "  admin              the host's start, the main administration window, the stop\n"
         "  eval EXPR...       evaluate each expression, in order, in one process\n"
         "  procedures         the procedure table: name and parameter count\n"
         "  set-admin-code     read a new administrator code (twice) from standard input\n"
         "\n"
         "options (each but --set, --help and --version also an environment variable):\n"
         "  --root DIR          KARDONEX_ROOT          the machine root (drives/, unc/)\n"
         "                                             ($XDG_DATA_HOME/kardonex)\n"
         "  --base PATH         KARDONEX_BASE          the base folder, Windows form "
         "(C:\\KARDONEX)\n"
         "  --exe-folder PATH   KARDONEX_EXE_FOLDER    the running program's folder (the base "
         "folder)\n"
         "  --user NAME         KARDONEX_USER          the Windows user name (the login name)\n"
         "  --computer NAME     KARDONEX_COMPUTERNAME  this computer's name (the host name)\n"
         "  --data-folder PATH  KARDONEX_DATA_FOLDER   what GDE_SAM returns\n"
         "  --marker TEXT       KARDONEX_MARKER        web and e-mail in the server's marker file\n"
         "  --ui " +
         backendList("|") + std::string(15 - backendList("|").size(), ' ') +
         "KARDONEX_UI            the backend (tty on a terminal, qt on a display\n"
         "                                             without one, else script)\n"
         "  --answers FILE      KARDONEX_ANSWERS       answers for the script backend (standard "
         "input)\n"
         "  --snapshot DIR      KARDONEX_SNAPSHOT      the qt backend saves a PNG of every window "
         "there\n"
         "  --set NAME=EXPR                            declare a host public variable first\n"
         "  -h, --help                                 this text\n"
         "  -V, --version                              the program's version\n"
         "\n"
         "more environment variables:\n"
         "  KARDONEX_RESOURCES   the folder of the window's bitmaps (share/kardonex as installed)\n"
         "  KARDONEX_QT_MODULE   the absolute path of the qt backend's module (as installed)\n"
         "  KARDONEX_QT_ANSWERS  answers that the qt backend plays as clicks and keys\n"
         "  KARDONEX_ADS_CLIENT  the absolute path of the server client library to load\n"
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
  std::cerr << "kardonex: " << why << "\n"
            << "(kardonex --help shows the usage)\n";
  return 2;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One line of standard input; on a terminal the prompt goes to standard error and
// nothing typed is echoed.
bool readSecretLine(const char* prompt, std::string& line) {
  const bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool got = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return got;
}

int setAdminCode(kx::HostOptions& options) {
  // Only the machine root matters here: the code belongs to the machine, not to a user.
  std::string why;
  kx::optionsFromEnvironment(options);
  kx::fs::setRoot(options.root.empty() ? kx::fs::defaultRoot() : options.root);
  if (!kx::fs::ensureRoot(&why)) {
    std::cerr << "kardonex: the machine root " << kx::fs::root() << " cannot be made: " << why
              << "\n";
    return 1;
  }
  std::string code, again;
  bool read = readSecretLine("New administrator code: ", code) &&
              readSecretLine("The same code again: ", again);
  bool same = read && code == again;
  std::fill(again.begin(), again.end(), '\0');
  if (!read || code.empty() || !same) {
    std::fill(code.begin(), code.end(), '\0');
    std::cerr << "kardonex: "
              << (!read          ? "the code is needed twice, one a line"
                  : code.empty() ? "the administrator code cannot be empty"
                                 : "the two codes differ")
              << "; nothing was changed\n";
    return 1;
  }
  bool ok = kx::host::setAdminCode(code, &why);
  std::fill(code.begin(), code.end(), '\0');
  if (!ok) {
    std::cerr << "kardonex: " << why << "\n";
    return 1;
  }
  std::cerr << "kardonex: the administrator code is set\n";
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
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outClosed = true;
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return 1;
  }
  int status = run(argc, argv);
  kx::ads::disconnectAll();
  // What could not be written is a failure, not a success (a full disk, a closed pipe).
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;  // tries again what an earlier write lost
  const int cause = outputError ? outputError : errno;
  const bool failed = outClosed || !std::cout || !flushed || std::ferror(stdout);
  if (failed) {
    std::cerr << "kardonex: standard output cannot be written: "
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
      std::cout << "(program ended" << (r.message.empty() ? "" : ": " + r.message) << ")"
                << std::endl;
      return 3;
    case kx::EvalStatus::Usage:
      return usage(r.message);
    case kx::EvalStatus::Other:
      std::cerr << "kardonex: " << r.message << "\n";
      return 1;
  }
  return 1;
}

// The host's day: its start (prepare the database, open the server session on the server
// root, check the server's tree), the administration window, and its stop, which closes
// the session also when the window's closing has ended the program.
int admin() {
  int status = 0;
  for (const char* step : {"__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())",
                           "PROVERI_PRISTUP_SERVERU()", "FI_SERVER_DBADRESA_MENI()"}) {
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

int run(int argc, char** argv) {
  kx::HostOptions options;
  std::string ui = env("KARDONEX_UI");
  std::string answers = env("KARDONEX_ANSWERS");
  std::string snapshot = env("KARDONEX_SNAPSHOT");
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> rest;

  // The options as getopt_long takes them: --name VALUE or --name=VALUE, a unique
  // abbreviation of the name, options before and after the command, "--" ending them.
  enum { kSet = 256, kHelp = 'h', kVersion = 'V' };
  struct ValueOption {
    const char* name;
    std::string* field;
  };
  const ValueOption kOptions[] = {
      {"root", &options.root},
      {"base", &options.base},
      {"exe-folder", &options.exeFolder},
      {"user", &options.user},
      {"computer", &options.computer},
      {"data-folder", &options.dataFolder},
      {"marker", &options.marker},
      {"ui", &ui},
      {"answers", &answers},
      {"snapshot", &snapshot},
  };
  constexpr int kValueCount = sizeof kOptions / sizeof kOptions[0];
  std::vector<option> longOptions;
  for (int k = 0; k < kValueCount; ++k)
    longOptions.push_back({kOptions[k].name, required_argument, nullptr, 512 + k});
  longOptions.push_back({"set", required_argument, nullptr, kSet});
  longOptions.push_back({"help", no_argument, nullptr, kHelp});
  longOptions.push_back({"version", no_argument, nullptr, kVersion});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // the messages below say it in the program's own words
  optind = 1;
  while (optind < argc) {
    if (!rest.empty() && looksNumeric(argv[optind])) {
      rest.push_back(argv[optind++]);
      continue;
    }
    const int before = optind;
    const int c = getopt_long(argc, argv, "+:hV", longOptions.data(), nullptr);
    if (c == -1) {
      if (optind > before && std::string(argv[optind - 1]) == "--") {
        for (; optind < argc; ++optind) rest.push_back(argv[optind]);
        break;
      }
      if (optind < argc) rest.push_back(argv[optind++]);  // the command or one of its arguments
      continue;
    }
    const std::string given = argv[optind - 1];
    const std::string shown = given.substr(0, given.find('='));
    switch (c) {
      case kHelp:
        std::cout << usageText();
        return 0;
      case kVersion:
        std::cout << "kardonex " KX_VERSION "\n";
        return 0;
      case ':':
        return usage("option " + shown + " needs a value");
      case '?':
        if (given.rfind("--", 0) != 0)
          return usage(std::string("unknown option -") + static_cast<char>(optopt));
        if (optopt) return usage("option " + shown + " takes no value");
        {
          // getopt_long takes a unique abbreviation; one that fits several names is ambiguous.
          int fits = 0;
          for (size_t k = 0; longOptions[k].name; ++k)
            fits +=
                shown.size() > 2 && std::string(longOptions[k].name).rfind(shown.substr(2), 0) == 0;
          return usage((fits > 1 ? "ambiguous option " : "unknown option ") + shown);
        }
      case kSet: {
        const std::string value = optarg;
        const size_t e = value.find('=');
        if (e == std::string::npos || e == 0) return usage("--set needs NAME=EXPR");
        const std::string name = value.substr(0, e);
        if (!nameable(name))
          return usage("--set " + name +
                       ": not a name an expression can name "
                       "(a letter or _, then letters, digits and _)");
        sets.emplace_back(name, value.substr(e + 1));
        break;
      }
      default: {
        const ValueOption& o = kOptions[c - 512];
        const std::string value = optarg;
        // An empty user name is a name given, and refused as the user's folder name.
        std::string bad;
        if (std::string(o.name) == "user") {
          if (!kx::host::checkUserName(value, &bad)) return usage(bad + " " + kx::userNameHint());
        } else if (value.empty()) {
          return usage(std::string("option --") + o.name + " needs a value that is not empty");
        }
        *o.field = value;
      }
    }
  }

  if (rest.empty()) return usage("a command is needed: admin, eval or procedures");
  const std::string command = rest[0];

  if (command == "procedures") {
    if (rest.size() > 1) return usage("procedures takes no arguments");
    for (const auto& p : kx::procedures()) std::cout << p.name << ' ' << p.params << '\n';
    return 0;
  }
  if (command == "set-admin-code") {
    if (rest.size() > 1) return usage("set-admin-code takes no arguments");
    return setAdminCode(options);
  }
  if (command != "eval" && command != "admin") return usage("unknown command " + command);
  if (command == "admin" && rest.size() > 1) return usage("admin takes no arguments");

  if (!ui.empty() && !kx::ui::findBackend(ui))
    return usage("there is no backend " + ui + "; the backends are " + kx::ui::backendList());
  if (ui == "tty" && !answers.empty()) return usage("--answers is for the script backend");

  std::string why;
  for (size_t i = 1; i < rest.size(); ++i)
    if (!kx::parses(rest[i], &why)) return usage("bad expression " + startOf(rest[i]) + ": " + why);
  for (const auto& [n, e] : sets)
    if (!kx::parses(e, &why)) return usage("bad expression in --set " + n + ": " + why);

  kx::optionsFromEnvironment(options);
  if (int status = kx::applyOptions(options, &why); status != 0) {
    std::cerr << "kardonex: " << why << "\n";
    return status;
  }

  // The backend: the one asked for, else the first of the table that can be used here.
  std::ifstream answerFile;
  if (!answers.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(answers, ec))
      return usage("the answers file " + answers + " cannot be read: it is a folder");
    answerFile.open(answers);
    if (!answerFile) return usage("the answers file " + answers + " cannot be read");
  }
  kx::ui::BackendSetting setting;
  setting.wanted = ui;
  setting.answers = answers.empty() ? static_cast<std::istream*>(&std::cin) : &answerFile;
  setting.transcript = &std::cout;
  setting.answersGiven = !answers.empty();
  setting.qtModule = options.qtModule;
  setting.snapshotDir = snapshot;
  setting.playFile = options.qtAnswers;
  kx::ui::BackendChoice chosen = kx::ui::chooseBackend(setting);
  for (const auto& skip : chosen.skipped)
    if (!skip.quiet)
      std::cerr << "kardonex: skipped the " << skip.name << " backend: " << skip.why << "\n";
  if (!chosen.backend) {
    std::cerr << "kardonex: " << chosen.error << "\n";
    return ui == "tty" ? 2 : 1;
  }
  kx::ui::useBackend(std::move(chosen.backend));

  kx::declareHostPublics();
  for (const auto& [n, e] : sets) {
    kx::EvalResult r = kx::evaluate(e);
    if (int status = report(r); status != 0) return status;
    kx::rt::declarePublic(n, r.value);
  }

  if (command == "admin") return admin();
  for (size_t i = 1; i < rest.size(); ++i) {
    kx::EvalResult r = kx::evaluate(rest[i]);
    if (int status = report(r); status != 0) return status;
    std::cout << "=> ";
    kx::literal(std::cout, r.value);  // as it is formed: a large result is never held twice
    std::cout << std::endl;
    if (!std::cout && !outputError) outputError = errno;  // the cause, while it is known
  }
  return 0;
}
