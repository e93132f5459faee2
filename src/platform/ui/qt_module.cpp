// Loading a backend module: the desktop or the terminal backend lies in a module beside the
// program (or at the absolute path the host gives), opened only when that backend is chosen,
// and only if it speaks our interface number.
#include <map>
#include <memory>
#include <string>

#include "platform/os/os.h"
#include "platform/ui/backends.h"
#include "platform/ui/module_abi.h"

#ifndef KX_MODULE_FROM_BIN
#define KX_MODULE_FROM_BIN "../lib/kardonex"
#endif

namespace kx::ui {
namespace {

std::nullptr_t fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return nullptr;
}

}  // namespace

const kx_ui_module* openModule(const std::string& file, const std::string& given,
                               std::string* why) {
  std::string module = given;
  if (!module.empty()) {
    if (module[0] != '/')
      return fail(why, "the module must be given as an absolute path: " + module);
  } else {
    // The program's folder from the kernel: never the current folder, which anyone who
    // starts the program chooses.
    const std::string folder = os::programFolder();
    if (folder.empty()) return fail(why, "the program's own folder is not known");
    // Installed, the module lies in the library folder; in the build tree, beside the program.
    module = folder + "/" KX_MODULE_FROM_BIN "/" + file;
    if (!os::exists(module)) module = folder + "/" + file;
  }
  // Asked for once to say whether it can be used and once to make it: opened once.
  static std::map<std::string, const kx_ui_module*> opened;
  if (auto it = opened.find(module); it != opened.end()) return it->second;
  // The module stays loaded for the rest of the process: the backend's code lives there.
  // Its toolkit's libraries bind their calls as they are made, as in any program of that
  // toolkit, rather than thousands at once that the run never makes; the module itself is
  // linked to bind at load, so that one built against other libraries is refused here.
  // They look for names among themselves first: the program's libraries hold none of theirs.
  std::string cause;
  os::Library handle =
      os::Library::open(module, &cause, os::Library::Bind::Lazy, os::Library::Lookup::OwnFirst);
  if (!handle) return fail(why, "the module cannot be loaded: " + cause);
  auto entry = reinterpret_cast<kx_ui_module_entry>(handle.symbol(KX_UI_MODULE_ENTRY));
  handle.keep();
  const kx_ui_module* m = entry ? entry() : nullptr;
  if (!m)
    return fail(why, module + " is not a kardonex backend module (no " KX_UI_MODULE_ENTRY ")");
  if (m->abi != KX_UI_MODULE_ABI || !m->make)
    return fail(why, module + " was built for interface " + std::to_string(m->abi) +
                         ", this program speaks " + std::to_string(KX_UI_MODULE_ABI));
  opened[module] = m;
  return m;
}

std::unique_ptr<Backend> makeFromModule(const kx_ui_module* m, const BackendSetting& s,
                                        std::string* why) {
  if (!m) return nullptr;
  kx_ui_module_options o{s.snapshotDir.c_str(), s.playFile.c_str()};
  char reason[512] = "";
  Backend* b = m->make(&o, reason, sizeof reason);
  if (!b) return fail(why, std::string("it cannot start: ") + reason);
  return std::unique_ptr<Backend>(b);
}

std::unique_ptr<Backend> loadQtModule(const BackendSetting& s, std::string* why) {
  return makeFromModule(openModule("kardonex_qt.so", s.qtModule, why), s, why);
}

}  // namespace kx::ui
