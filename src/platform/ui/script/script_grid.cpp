// The script backend's windows: the window is listed whenever it changed, and each
// answer becomes the next event of the window's own loop.
#include <cmath>

#include "platform/ui/script/script.h"
#include "platform/ui/window.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// The event an answer asks for; None when the answer is no event of a window.
Event eventOf(const Answer& a, const Window& w) {
  switch (a.kind) {
    case Answer::Row:
      if (a.number >= 1 && a.number == std::floor(a.number))
        return Event::ofMark(static_cast<size_t>(a.number));
      break;
    case Answer::Key:
      return Event::ofKey(keyCode(a.arg));
    case Answer::Press:
      return Event::ofActivate(a.arg);
    case Answer::Close:
      return Event::ofClose();
    case Answer::Other:
      // `menu ITEM`: the right button on the cursor row, then that item of the pop-up.
      if (txt::lower(txt::left(a.raw, 5)) == "menu " && w.grid)
        return Event::ofMenu(w.grid->row(), txt::alltrim(txt::substr(a.raw, 6)));
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

Event ScriptUi::nextEvent(Window& w) {
  if (w.takeChanged() && w.visible()) write(windowListing(w));
  while (auto a = next()) {
    Event e = eventOf(*a, w);
    if (e.kind != Event::None && w.fits(e)) {
      line("> " + a->raw);
      return e;
    }
    notUnderstood(*a);
  }
  noAnswer();
  w.setExhausted();
  return Event::ofClose();
}

}  // namespace kx::ui
