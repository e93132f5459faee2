// A backend module that is not the desktop one, for the loader's tests: built once with
// another interface number, once with ours but refusing to start, and once calling a
// name that no library has.
#include <cstring>

#include "platform/ui/module_abi.h"

#ifdef KX_FAKE_UNBOUND
extern "C" const char* kx_fake_nowhere(void);
#endif

namespace {

kx::ui::Backend* refuse(const kx_ui_module_options*, char* why, size_t size) {
#ifdef KX_FAKE_UNBOUND
  std::strncpy(why, kx_fake_nowhere(), size - 1);
#else
  std::strncpy(why, "refused by the fake module", size - 1);
#endif
  why[size - 1] = '\0';
  return nullptr;
}

const kx_ui_module kModule = {KX_FAKE_ABI, "qt", refuse, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kx_ui_module* kardonex_ui_module(void) {
  return &kModule;
}
