// The test backend's windows: the window is written to the transcript whenever it
// changed, and the test's function gives each next event.
#include "platform/ui/test/test_ui.h"
#include "platform/ui/window.h"

namespace kx::ui {

Event TestUi::nextEvent(Window& w) {
  if (w.takeChanged() && w.visible())
    for (auto& l : windowListing(w)) transcript.push_back(std::move(l));
  Event e;
  if (onWindow) {
    auto hook = onWindow;  // the hook may replace itself
    e = hook(w);
  }
  if (e.kind != Event::None && w.fits(e)) return e;
  w.setExhausted();
  return Event::ofClose();
}

}  // namespace kx::ui
