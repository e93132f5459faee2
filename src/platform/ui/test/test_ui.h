// The test backend: records every request, answers from a queue, and hands each
// dialog that runs to a function of the test, which reads its controls and fires them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"

namespace kx::ui {

class TestUi : public Backend, public WindowBackend {
 public:
  // Every request in order; a dialog appears as a request with op "DIALOG" and its title.
  std::vector<Request> requests;
  // What the script backend would have written, answers left out.
  std::vector<std::string> transcript;
  // Taken in order by questions, choices, inputs and number entries; when none is
  // left the layer's defaults apply (no, the first button, the entry as it is).
  std::deque<Reply> replies;
  // Called with the live dialog each time one runs. A dialog still open when it
  // returns is closed as by its close control; without it every dialog is closed so.
  std::function<void(Dialog&)> onDialog;
  int refreshes = 0;
  // Called each time a window waits for its next event (test_grid.cpp); an event that
  // is None or does not fit the window, or no function, closes the window as the
  // user's last act.
  std::function<Event(Window&)> onWindow;

  std::vector<std::string> ops() const;              // the op of every request, in order
  const Request* last(const std::string& op) const;  // the latest request of that op

  Reply ask(const Request& request) override;
  void run(Dialog& dialog) override;
  void refreshed(Dialog& dialog) override;
  Event nextEvent(Window& window) override;
};

}  // namespace kx::ui
