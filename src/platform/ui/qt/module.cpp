// The entry point by which the host program installs the desktop backend once it has
// loaded this module; the library itself never links Qt.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/ui/module_abi.h"
#include "platform/ui/qt/qt_ui.h"

namespace {

void copyWhy(const std::string& text, char* why, size_t size) {
  if (!why || size == 0) return;
  std::strncpy(why, text.c_str(), size - 1);
  why[size - 1] = '\0';
}

bool hasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0)
    return true;  // offscreen, vnc, linuxfb, ...: no display server needed
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

kx::ui::Backend* make(const kx_ui_module_options* options, char* why, size_t why_size) {
  // Qt ends the process when it finds no display; the host gets a reason instead.
  if (!hasDisplay()) {
    copyWhy("no display: neither DISPLAY nor WAYLAND_DISPLAY is set", why, why_size);
    return nullptr;
  }
  try {
    kx::ui::qt::Options o;
    if (options && options->snapshot_dir) o.snapshotDir = options->snapshot_dir;
    if (options && options->play_file) o.playFile = options->play_file;
    return new kx::ui::qt::QtUi(o);
  } catch (const std::exception& e) {
    copyWhy(e.what(), why, why_size);
    return nullptr;
  }
}

const kx_ui_module kModule = {KX_UI_MODULE_ABI, "qt", make, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kx_ui_module* kardonex_ui_module(void) {
  return &kModule;
}
