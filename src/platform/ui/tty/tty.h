// The full-screen terminal backend: every dialog with its controls at their cells, and
// every box, question, entry, viewer and notice of the dialog pack, driven by keys and mouse.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ui.h"

namespace kx::ui::tty {

// Whether this process can show a full screen (a terminal, and a type that places the
// cursor); otherwise why not.
bool usable(std::string* why);

class Screen;

// The backend; it takes the terminal when it first shows something.
std::unique_ptr<Backend> makeBackend();
// The same on another screen (one in memory, for tests); the screen outlives the backend.
std::unique_ptr<Backend> makeBackend(Screen& screen);

}  // namespace kx::ui::tty
