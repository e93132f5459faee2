// The table of backends and the choice among them: the full-screen terminal and the desktop
// (each a module loaded when chosen), and the script that serves everywhere.
#include "platform/ui/backends.h"

#include <cstdlib>
#include <istream>
#include <ostream>

#include "platform/os/os.h"
#include "platform/ui/module_abi.h"
#include "platform/ui/script/script.h"

namespace kx::ui {
namespace {

constexpr const char* kTtyModule = "kardonex_tty.so";

bool no(NotUsable* out, std::string why, bool quiet) {
  if (out) *out = {std::move(why), quiet};
  return false;
}

bool onTerminal() { return os::onTerminal(); }

bool ttyUsable(const BackendSetting& s, bool asked, NotUsable* out) {
  if (s.answersGiven)
    return no(out, "answers are given, and they are for the script backend", !asked);
  // Asked for by name, it may draw on the process's terminal even when the standard
  // streams go elsewhere; chosen by itself, only when both are the terminal.
  if (!asked && !onTerminal())
    return no(out, "standard input and output are not both a terminal", true);
  // ncurses comes with the module, so only a run that may draw on a terminal loads it.
  std::string why;
  const kx_ui_module* m = openModule(kTtyModule, s.ttyModule, &why);
  if (!m) return no(out, why, false);
  char reason[512] = "";
  if (m->usable && !m->usable(reason, sizeof reason)) return no(out, reason, false);
  return true;
}

std::unique_ptr<Backend> ttyMake(const BackendSetting& s, std::string* why) {
  return makeFromModule(openModule(kTtyModule, s.ttyModule, why), s, why);
}

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

bool qtUsable(const BackendSetting& s, bool asked, NotUsable* out) {
  if (asked) return true;  // the module itself says why it cannot start
  if (s.answersGiven)
    return no(out, "answers are given, and they are for the script backend", true);
  // Started from a terminal, the user is at the terminal: the desktop only when asked for.
  if (os::isTerminal(0) || os::isTerminal(1))
    return no(out, "started from a terminal (ask for it with --ui qt)", true);
  if (!hasDisplay()) return no(out, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set", true);
  return true;
}

bool scriptUsable(const BackendSetting&, bool, NotUsable*) { return true; }

std::unique_ptr<Backend> scriptMake(const BackendSetting& s, std::string*) {
  return std::make_unique<ScriptUi>(s.answers, s.transcript);
}

}  // namespace

const std::vector<BackendEntry>& backendTable() {
  static const std::vector<BackendEntry> kTable = {
      {"tty", "full-screen terminal: every dialog at its cells, driven by keys and mouse",
       ttyUsable, ttyMake},
      {"qt", "desktop windows (Qt 6 Widgets), a module loaded only when chosen", qtUsable,
       loadQtModule},
      {"script", "a transcript on standard output, answers from a file or standard input",
       scriptUsable, scriptMake},
  };
  return kTable;
}

std::vector<std::string> backendNames() {
  std::vector<std::string> out;
  for (const auto& b : backendTable()) out.push_back(b.name);
  return out;
}

const BackendEntry* findBackend(const std::string& name) {
  for (const auto& b : backendTable())
    if (name == b.name) return &b;
  return nullptr;
}

std::string backendList(const std::string& lastJoin) {
  const auto names = backendNames();
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? lastJoin : ", ";
    out += names[i];
  }
  return out;
}

BackendChoice chooseBackend(const BackendSetting& s) {
  BackendChoice c;
  if (!s.wanted.empty()) {
    const BackendEntry* b = findBackend(s.wanted);
    if (!b) {
      c.unknown = true;
      c.error = "there is no backend " + s.wanted + "; the backends are " + backendList();
      return c;
    }
    NotUsable why;
    if (!b->usable(s, true, &why)) {
      c.error = "the " + s.wanted + " backend cannot be used here: " + why.why;
      return c;
    }
    std::string reason;
    c.backend = b->make(s, &reason);
    if (!c.backend) c.error = "the " + s.wanted + " backend cannot be used here: " + reason;
    c.name = s.wanted;
    return c;
  }
  for (const auto& b : backendTable()) {
    NotUsable why;
    if (b.usable(s, false, &why)) {
      std::string reason;
      if ((c.backend = b.make(s, &reason))) {
        c.name = b.name;
        return c;
      }
      why = {reason, false};
    }
    c.skipped.push_back({b.name, why.why, why.quiet});
  }
  c.error = "no backend can be used here";
  return c;
}

}  // namespace kx::ui
