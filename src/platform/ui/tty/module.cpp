// The entry point by which the host program installs the full-screen terminal backend once
// it has loaded this module: ncurses comes with it, not with every start.
#include <cstring>
#include <exception>
#include <string>

#include "platform/ui/module_abi.h"
#include "platform/ui/tty/tty.h"

namespace {

void copyWhy(const std::string& text, char* why, size_t size) {
  if (!why || size == 0) return;
  std::strncpy(why, text.c_str(), size - 1);
  why[size - 1] = '\0';
}

int usable(char* why, size_t why_size) {
  std::string reason;
  if (kx::ui::tty::usable(&reason)) return 1;
  copyWhy(reason, why, why_size);
  return 0;
}

kx::ui::Backend* make(const kx_ui_module_options*, char* why, size_t why_size) {
  try {
    return kx::ui::tty::makeBackend().release();
  } catch (const std::exception& e) {
    copyWhy(e.what(), why, why_size);
    return nullptr;
  }
}

const kx_ui_module kModule = {KX_UI_MODULE_ABI, "tty", make, usable};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kx_ui_module* kardonex_ui_module(void) {
  return &kModule;
}
