// Loading a backend module: the desktop or the terminal backend lies in a module beside the
// program (or at the absolute path the host gives), opened only when that backend is chosen,
// and only if it speaks our interface number.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/backends.h"
#include "platform/ui/module_abi.h"

#ifndef KX_MODULE_FROM_BIN
#define KX_MODULE_FROM_BIN "../lib/kardonex"
#endif

namespace kx::ui {
namespace {

// The folder of the running program, from the kernel: never the current folder, which
// anyone who starts the program chooses.
std::string programFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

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
    const std::string folder = programFolder();
    if (folder.empty()) return fail(why, "the program's own folder is not known");
    // Installed, the module lies in the library folder; in the build tree, beside the program.
    module = folder + "/" KX_MODULE_FROM_BIN "/" + file;
    struct stat st {};
    if (stat(module.c_str(), &st) != 0) module = folder + "/" + file;
  }
  // Asked for once to say whether it can be used and once to make it: opened once.
  static std::map<std::string, const kx_ui_module*> opened;
  if (auto it = opened.find(module); it != opened.end()) return it->second;
  // The module stays loaded for the rest of the process: the backend's code lives there.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    return fail(why, "the module cannot be loaded: " + std::string(e ? e : module));
  }
  auto entry = reinterpret_cast<kx_ui_module_entry>(dlsym(handle, KX_UI_MODULE_ENTRY));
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
