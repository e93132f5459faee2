// The host program kardonex: plays the host's part around the library, evaluates
// expressions, lists the procedure table.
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
#include "runtime/text.h"
#include "runtime/vars.h"

namespace {

const char* kUsage =
    "usage: kardonex [OPTIONS] eval EXPR...   evaluate each expression, in order, in one process\n"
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
    "  --ui script         KARDONEX_UI            the backend\n"
    "  --answers FILE      KARDONEX_ANSWERS       answers for the script backend (standard input)\n"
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

int run(int argc, char** argv) {
  kx::HostOptions options;
  std::string ui = env("KARDONEX_UI");
  std::string answers = env("KARDONEX_ANSWERS");
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> rest;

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
    size_t eq = a.find('=');
    bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    static const std::vector<std::string> kWithValue = {"--root", "--base", "--exe-folder", "--user",
                                                        "--computer", "--data-folder", "--marker", "--ui",
                                                        "--answers", "--set"};
    bool known = false;
    for (const auto& k : kWithValue) known = known || k == name;
    if (!known) return usage("unknown option " + name);
    if (!inlineValue) {
      if (i + 1 >= argc) return usage("option " + name + " needs a value");
      value = argv[++i];
    }
    if (name == "--root") options.root = value;
    else if (name == "--base") options.base = value;
    else if (name == "--exe-folder") options.exeFolder = value;
    else if (name == "--user") {
      // An empty name here is a name given, not the login name by default.
      std::string bad;
      if (!kx::host::checkUserName(value, &bad)) return usage(bad);
      options.user = value;
    }
    else if (name == "--computer") options.computer = value;
    else if (name == "--data-folder") options.dataFolder = value;
    else if (name == "--marker") options.marker = value;
    else if (name == "--ui") ui = value;
    else if (name == "--answers") answers = value;
    else if (name == "--set") {
      size_t e = value.find('=');
      if (e == std::string::npos || e == 0) return usage("--set needs NAME=EXPR");
      sets.emplace_back(value.substr(0, e), value.substr(e + 1));
    }
  }

  if (rest.empty()) return usage("a command is needed: eval or procedures");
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
  if (command != "eval") return usage("unknown command " + command);

  if (!ui.empty() && ui != "script")
    return usage("the " + ui + " backend is not part of this build; use --ui script");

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

  std::ifstream answerFile;
  if (!answers.empty()) {
    answerFile.open(answers);
    if (!answerFile) return usage("the answers file " + answers + " cannot be read");
    kx::useScriptBackend(answerFile, std::cout);
  } else {
    kx::useScriptBackend(std::cin, std::cout);
  }

  kx::declareHostPublics();
  for (const auto& [n, e] : sets) {
    kx::EvalResult r = kx::evaluate(e);
    if (r.status != kx::EvalStatus::Ok) {
      std::cout << "(program ended: " << r.message << ")\n";
      return static_cast<int>(r.status);
    }
    kx::rt::declarePublic(n, r.value);
  }

  for (size_t i = 1; i < rest.size(); ++i) {
    kx::EvalResult r = kx::evaluate(rest[i]);
    switch (r.status) {
      case kx::EvalStatus::Ok:
        std::cout << "=> " << kx::literal(r.value) << std::endl;
        break;
      case kx::EvalStatus::Ended:
        std::cout << "(program ended" << (r.message.empty() ? "" : ": " + r.message) << ")" << std::endl;
        return 3;
      case kx::EvalStatus::Usage:
        return usage(r.message);
      case kx::EvalStatus::Other:
        std::cerr << "kardonex: " << r.message << "\n";
        return 1;
    }
  }
  return 0;
}
