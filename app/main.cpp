// The host program kardonex: plays the host's part around the library, evaluates
// expressions, runs the administration window, lists the procedure table.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "frame/expr.h"
#include "frame/procedure.h"
#include "frame/setup.h"
#include "platform/fs/fs.h"
#include "platform/host/admin_code.h"
#include "platform/host/host.h"
#include "platform/ui/backends.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace {

const char* kUsage =
    "usage: kardonex [OPTIONS] admin          the host's start, the administration window, the stop\n"
    "       kardonex [OPTIONS] eval EXPR...   evaluate each expression, in order, in one process\n"
    "       kardonex procedures               the procedure table: name and parameter count\n"
    "       kardonex set-admin-code           read a new administrator code (twice) from standard input\n"
    "\n"
    "options (each also an environment variable):\n"
    "  --root DIR          KARDONEX_ROOT          the machine root (drives/, unc/)\n"
    "  --base PATH         KARDONEX_BASE          the base folder, Windows form (C:\\KARDONEX)\n"
    "  --exe-folder PATH   KARDONEX_EXE_FOLDER    the running program's folder (the base folder)\n"
    "  --user NAME         KARDONEX_USER          the Windows user name (the login name)\n"
    "  --computer NAME     KARDONEX_COMPUTERNAME  this computer's name (the host name)\n"
    "  --data-folder PATH  KARDONEX_DATA_FOLDER   what GDE_SAM returns\n"
    "  --marker TEXT       KARDONEX_MARKER        web and e-mail in the server's marker file\n"
    "  --ui tty|qt|script  KARDONEX_UI            the backend (the first that can be used here)\n"
    "  --answers FILE      KARDONEX_ANSWERS       answers for the script backend (standard input)\n"
    "  --snapshot DIR      KARDONEX_SNAPSHOT      the qt backend saves a PNG of every window there\n"
    "  --set NAME=EXPR                            declare a host public variable first\n";

int usage(const std::string& why) {
  std::cerr << "kardonex: " << why << "\n" << "(kardonex --help shows the usage)\n";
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
  int status = run(argc, argv);
  kx::ads::disconnectAll();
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

}  // namespace

int run(int argc, char** argv) {
  kx::HostOptions options;
  std::string ui = env("KARDONEX_UI");
  std::string answers = env("KARDONEX_ANSWERS");
  std::string snapshot = env("KARDONEX_SNAPSHOT");
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> rest;

  struct ValueOption {
    const char* name;
    std::string* field;
  };
  const ValueOption kOptions[] = {
      {"--root", &options.root},         {"--base", &options.base},
      {"--exe-folder", &options.exeFolder}, {"--user", &options.user},
      {"--computer", &options.computer}, {"--data-folder", &options.dataFolder},
      {"--marker", &options.marker},     {"--ui", &ui},
      {"--answers", &answers},           {"--snapshot", &snapshot},
  };

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!rest.empty() || a.rfind("--", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    std::string name = a, value;
    const size_t eq = a.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const ValueOption* option = nullptr;
    for (const auto& o : kOptions)
      if (name == o.name) option = &o;
    if (!option && name != "--set") return usage("unknown option " + name);
    if (!inlineValue) {
      if (i + 1 >= argc) return usage("option " + name + " needs a value");
      value = argv[++i];
    }
    if (name == "--set") {
      const size_t e = value.find('=');
      if (e == std::string::npos || e == 0) return usage("--set needs NAME=EXPR");
      sets.emplace_back(value.substr(0, e), value.substr(e + 1));
      continue;
    }
    // An empty user name here is a name given, not the login name by default.
    std::string bad;
    if (name == "--user" && !kx::host::checkUserName(value, &bad)) return usage(bad);
    *option->field = value;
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
    if (!kx::parses(rest[i], &why)) return usage("bad expression " + rest[i] + ": " + why);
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
    answerFile.open(answers);
    if (!answerFile) return usage("the answers file " + answers + " cannot be read");
  }
  kx::ui::BackendSetting setting;
  setting.wanted = ui;
  setting.answers = answers.empty() ? static_cast<std::istream*>(&std::cin) : &answerFile;
  setting.transcript = &std::cout;
  setting.answersGiven = !answers.empty();
  setting.qtModule = env("KARDONEX_QT_MODULE");
  setting.snapshotDir = snapshot;
  setting.playFile = env("KARDONEX_QT_ANSWERS");
  kx::ui::BackendChoice chosen = kx::ui::chooseBackend(setting);
  for (const auto& skip : chosen.skipped)
    if (!skip.quiet) std::cerr << "kardonex: skipped the " << skip.name << " backend: " << skip.why << "\n";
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
    std::cout << "=> " << kx::literal(r.value) << std::endl;
  }
  return 0;
}
