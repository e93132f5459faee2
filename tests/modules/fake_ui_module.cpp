// A backend module that is not the desktop one, for the loader's tests: built once with
// another interface number, and once with ours but refusing to start.
#include <cstring>

#include "platform/ui/module_abi.h"

namespace {

kx::ui::Backend* refuse(const kx_ui_module_options*, char* why, size_t size) {
  std::strncpy(why, "refused by the fake module", size - 1);
  why[size - 1] = '\0';
  return nullptr;
}

const kx_ui_module kModule = {KX_FAKE_ABI, "qt", refuse, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kx_ui_module* kardonex_ui_module(void) {
  return &kModule;
}
