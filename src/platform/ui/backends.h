// The backends a host program can show the dialog pack with, as one table: each one's
// name, whether it can be used here (and why not), and how it is made.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

struct kx_ui_module;

namespace kx::ui {

// What the host gives the choice.
struct BackendSetting {
  std::string wanted;  // a backend's name; "" for the first of the table that can be used
  // The script backend: its answers and its transcript (both outlive the backend); null
  // for standard input and output, set up when first used. An answers file named by the
  // user means a script run: no other backend is tried for it.
  std::istream* answers = nullptr;
  std::ostream* transcript = nullptr;
  bool answersGiven = false;
  // The terminal backend's module: its absolute path, "" for the one beside the program.
  std::string ttyModule;
  // The desktop backend: its module's absolute path ("" for the one beside the program),
  // a folder for a PNG of every window shown, and answers it plays as clicks and keys.
  std::string qtModule;
  std::string snapshotDir;
  std::string playFile;
};

// Why a backend cannot be used here. `quiet` when what it draws on is simply not there
// (no terminal, no display): nobody expected it then, so the host need not say so.
struct NotUsable {
  std::string why;
  bool quiet = false;
};

struct BackendEntry {
  const char* name;
  const char* summary;  // one line, for the help text
  // True when it can be used; otherwise the reason. `asked` is true when the user named it.
  bool (*usable)(const BackendSetting& s, bool asked, NotUsable* no);
  // The backend, or null with the reason (a module that does not load, a display refused).
  std::unique_ptr<Backend> (*make)(const BackendSetting& s, std::string* why);
};

// In the order the automatic choice tries them: tty, qt, script.
const std::vector<BackendEntry>& backendTable();
std::vector<std::string> backendNames();
const BackendEntry* findBackend(const std::string& name);
// "tty, qt or script", for messages.
std::string backendList(const std::string& lastJoin = " or ");

struct BackendChoice {
  std::unique_ptr<Backend> backend;  // null when none could be made
  std::string name;
  struct Skip {
    std::string name, why;
    bool quiet = false;  // see NotUsable
  };
  std::vector<Skip> skipped;  // each backend passed over, in the table's order
  std::string error;          // when `backend` is null
  bool unknown = false;       // the wanted name is none of the table's
};

// The wanted backend, or the first of the table that can be used and made.
BackendChoice chooseBackend(const BackendSetting& s);

// Loading a backend module (qt_module.cpp): the one given by its absolute path, else the
// file of that name beside the program; its entry point must speak this program's
// interface number. Null with the reason when it cannot be used; each opens once.
const kx_ui_module* openModule(const std::string& file, const std::string& given, std::string* why);
// The module's backend, or null with the reason.
std::unique_ptr<Backend> makeFromModule(const kx_ui_module* m, const BackendSetting& s,
                                        std::string* why);
// The desktop module's backend.
std::unique_ptr<Backend> loadQtModule(const BackendSetting& s, std::string* why);

}  // namespace kx::ui
