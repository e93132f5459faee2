// The entry point of a backend module (desktop or terminal), shared by the program that loads it
// and the module. C++ classes cross this boundary, so the interface number is not kept by hand: the
// build makes it from the headers of runtime/ and platform/ui/ (kx_ui_abi.h), and any change to
// them gives a new one.
#pragma once

#include <cstddef>

namespace kx::ui {
class Backend;
}

extern "C" {

#include "kx_ui_abi.h"  // KX_UI_MODULE_ABI
#define KX_UI_MODULE_ENTRY "kardonex_ui_module"

struct kx_ui_module_options {
  const char* snapshot_dir;  // may be null or empty
  const char* play_file;     // answers played as clicks and keys; may be null or empty
};

struct kx_ui_module {
  unsigned abi;      // KX_UI_MODULE_ABI of the headers the module was built with
  const char* name;  // the backend's name in the table
  // A new backend, or null with the reason in `why`.
  kx::ui::Backend* (*make)(const kx_ui_module_options* options, char* why, size_t why_size);
  // Whether the backend can be used here (non-zero), else zero with the reason in `why`;
  // null when `make` alone decides.
  int (*usable)(char* why, size_t why_size);
};

typedef const kx_ui_module* (*kx_ui_module_entry)(void);
}
