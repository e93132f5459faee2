// Loading the desktop backend: the module beside the program (or at the absolute path the
// host gives) is opened only when the qt backend is chosen, and only if it speaks our
// interface number.
#include <memory>
#include <string>

#include "platform/os/os.h"
#include "platform/ui/backends.h"
#include "platform/ui/module_abi.h"

#ifndef KX_MODULE_FROM_BIN
#define KX_MODULE_FROM_BIN "../lib/kardonex"
#endif

namespace kx::ui {
std::unique_ptr<Backend> loadQtModule(const BackendSetting& s, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  std::string module = s.qtModule;
  if (!module.empty()) {
    if (module[0] != '/') return fail("the qt module must be given as an absolute path: " + module);
  } else {
    // The program's folder from the kernel: never the current folder, which anyone who
    // starts the program chooses.
    const std::string folder = os::programFolder();
    if (folder.empty()) return fail("the program's own folder is not known");
    // Installed, the module lies in the library folder; in the build tree, beside the program.
    module = folder + "/" KX_MODULE_FROM_BIN "/kardonex_qt.so";
    if (!os::exists(module)) module = folder + "/kardonex_qt.so";
  }
  // The module stays loaded for the rest of the process: the backend's code lives there.
  std::string cause;
  os::Library handle = os::Library::open(module, &cause);
  if (!handle) return fail("the module cannot be loaded: " + cause);
  auto entry = reinterpret_cast<kx_ui_module_entry>(handle.symbol(KX_UI_MODULE_ENTRY));
  handle.keep();
  const kx_ui_module* m = entry ? entry() : nullptr;
  if (!m) return fail(module + " is not a kardonex backend module (no " KX_UI_MODULE_ENTRY ")");
  if (m->abi != KX_UI_MODULE_ABI || !m->make)
    return fail(module + " was built for interface " + std::to_string(m->abi) +
                ", this program speaks " + std::to_string(KX_UI_MODULE_ABI));
  kx_ui_module_options o{s.snapshotDir.c_str(), s.playFile.c_str()};
  char reason[512] = "";
  Backend* b = m->make(&o, reason, sizeof reason);
  if (!b) return fail(std::string("it cannot start: ") + reason);
  return std::unique_ptr<Backend>(b);
}

}  // namespace kx::ui
