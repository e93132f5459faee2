// Loading the desktop backend: the module installed with the program (or at the absolute
// path the host gives) is opened only when the host chooses it.
#include <dlfcn.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>

#include "frame/setup.h"
#include "platform/ui/ui.h"

#ifndef KX_MODULE_FROM_BIN
#define KX_MODULE_FROM_BIN "../lib/kardonex"
#endif

namespace kx {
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

}  // namespace

bool loadQtBackend(const std::string& snapshotDir, const std::string& modulePath,
                   std::string* why) {
  std::string module = modulePath;
  if (!module.empty()) {
    if (module[0] != '/') {
      if (why) *why = "KARDONEX_QT_MODULE must be an absolute path: " + module;
      return false;
    }
  } else {
    const std::string folder = programFolder();
    if (folder.empty()) {
      if (why) *why = "the program's own folder is not known";
      return false;
    }
    // Installed, the module lies in the library folder; in the build tree, beside the program.
    module = folder + "/" KX_MODULE_FROM_BIN "/kardonex_qt.so";
    struct stat st {};
    if (stat(module.c_str(), &st) != 0) module = folder + "/kardonex_qt.so";
  }
  // The module stays loaded for the rest of the process: the backend's code lives there.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    if (why) *why = "the qt backend cannot be loaded: " + std::string(e ? e : module);
    return false;
  }
  using Entry = ui::Backend* (*)(const char*, char*, size_t);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "kardonex_qt_backend"));
  if (!entry) {
    if (why) *why = module + " is not the qt backend (no kardonex_qt_backend)";
    return false;
  }
  char reason[512] = "";
  ui::Backend* b = entry(snapshotDir.c_str(), reason, sizeof reason);
  if (!b) {
    if (why) *why = std::string("the qt backend cannot start: ") + reason;
    return false;
  }
  ui::useBackend(std::unique_ptr<ui::Backend>(b));
  return true;
}

}  // namespace kx
