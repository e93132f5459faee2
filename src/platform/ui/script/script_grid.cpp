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
  Event e;
  switch (a.kind) {
    case Answer::Row:
      if (a.number >= 1 && a.number == std::floor(a.number)) {
        e.kind = Event::Mark;
        e.row = static_cast<size_t>(a.number);
      }
      break;
    case Answer::Key:
      e.kind = Event::Key;
      e.key = keyCode(a.arg);
      break;
    case Answer::Press:
      e.kind = Event::Activate;
      e.caption = a.arg;
      break;
    case Answer::Close:
      e.kind = Event::Close;
      break;
    case Answer::Other:
      // `menu ITEM`: the right button on the cursor row, then that item of the pop-up.
      if (txt::lower(txt::left(a.raw, 5)) == "menu " && w.grid) {
        e.kind = Event::Menu;
        e.caption = txt::alltrim(txt::substr(a.raw, 6));
        e.row = w.grid->row();
      }
      break;
    default:
      break;
  }
  return e;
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
  Event close;
  close.kind = Event::Close;
  return close;
}

}  // namespace kx::ui
