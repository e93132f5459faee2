// The entry point of a backend module (desktop or terminal), shared by the program that
// loads it and the module. C++ classes cross this boundary, so the number changes whenever
// ui.h, dialog.h, window.h or grid.h change in a way that moves a member or a virtual
// function.
#pragma once

#include <cstddef>

namespace kx::ui {
class Backend;
}

extern "C" {

#define KX_UI_MODULE_ABI 3u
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
