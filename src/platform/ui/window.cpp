// The dialog window with push buttons and a grid: its events and their targets, its
// written form for the transcripts, and the system's file-open dialog.
#include "platform/ui/window.h"

#include <cctype>

#include "platform/ui/transcript.h"
#include "platform/ui/ui.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// Marks and outer blanks do not count, but upper and lower case do. Two blank captions never
// match, so a button without a caption cannot be reached by an event.
bool sameCaption(const std::string& a, const std::string& b) {
  std::string x = txt::alltrim(withoutMarks(a)), y = txt::alltrim(withoutMarks(b));
  return !x.empty() && x == y;
}

// Line ends become blanks, which keeps a caption or cell with several lines from breaking its line
// of the listing.
std::string quoted(const std::string& s) {
  std::string t = s;
  for (char& c : t)
    if (c == '\r' || c == '\n') c = ' ';
  return literal(Value(t));
}

}  // namespace

// Head of the list of living backends; each one links itself in when built and out when destroyed.
WindowBackend* WindowBackend::first_ = nullptr;

WindowBackend::WindowBackend() : next_(first_) { first_ = this; }

WindowBackend::~WindowBackend() {
  // Walking by the address of each link lets the first entry be removed just like a later one,
  // without a special case.
  for (WindowBackend** p = &first_; *p; p = &(*p)->next_)
    if (*p == this) {
      *p = next_;
      break;
    }
}

// Every living backend is told, not only the current one: one set aside by swapBackend may still
// remember the window's address.
void WindowBackend::windowGone(const Window& w) {
  for (WindowBackend* b = first_; b; b = b->next_) b->gone(w);
}

Event Event::ofKey(long code) {
  Event e;
  e.kind = Key;
  e.key = code;
  return e;
}

Event Event::ofMark(size_t r) {
  Event e;
  e.kind = Mark;
  e.row = r;
  return e;
}

Event Event::ofSelect(size_t r) {
  Event e;
  e.kind = Select;
  e.row = r;
  return e;
}

Event Event::ofMenu(size_t r, std::string item) {
  Event e;
  e.kind = Menu;
  e.row = r;
  e.caption = std::move(item);
  return e;
}

Event Event::ofActivate(std::string c) {
  Event e;
  e.kind = Activate;
  e.caption = std::move(c);
  return e;
}

Event Event::ofClose() {
  Event e;
  e.kind = Close;
  return e;
}

Event Event::ofResize(Extent s) {
  Event e;
  e.kind = Resize;
  e.size = s;
  return e;
}

// Tries the named keys, then Alt with a digit, then a single byte; 0 means no code. Names ignore
// case, but a single character keeps it: "a" gives 97 and "A" gives 65.
long keyCode(const std::string& name) {
  static const std::pair<const char*, long> kNames[] = {
      {"Enter", key::Enter}, {"Return", key::Enter}, {"Esc", key::Esc},   {"Escape", key::Esc},
      {"Up", key::Up},       {"Down", key::Down},    {"Left", key::Left}, {"Right", key::Right},
      {"Home", key::Home},   {"End", key::End},      {"PgUp", key::PgUp}, {"PgDn", key::PgDn},
  };
  for (const auto& [n, code] : kNames)
    if (txt::upper(name) == txt::upper(n)) return code;
  std::string u = txt::upper(name);
  // Exactly four characters and one digit: "Alt+3" gives 0x50033, while "Alt+12" falls through to
  // 0.
  if (u.size() == 5 && u.compare(0, 4, "ALT+") == 0 &&
      std::isdigit(static_cast<unsigned char>(u[4])))
    return 0x50030 + (u[4] - '0');
  // The cast keeps bytes above 127 from turning into negative codes.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  return 0;
}

Window::~Window() {
  // The grid is shared and may outlive the window, so its pointer back must not stay.
  if (grid) grid->setParent(nullptr);
  if (!destroyed_) WindowBackend::windowGone(*this);
}

void Window::addGrid(std::shared_ptr<Grid> g) {
  // The old grid is released from this window before the new one is tied to it; in this order,
  // adding the same grid again also ends with the right parent.
  if (grid) grid->setParent(nullptr);
  grid = std::move(g);
  if (grid) grid->setParent(this);
  changed();
}

// The first match wins. The pointer is good only until the list of buttons changes.
PushButton* Window::find(const std::string& caption) {
  for (auto& b : buttons)
    if (sameCaption(b.caption, caption)) return &b;
  return nullptr;
}

void Window::show() {
  if (destroyed_) return;
  visible_ = true;
  changed();
}

void Window::hide() { visible_ = false; }

void Window::setTitle(const std::string& t) {
  if (t == title) return;
  title = t;
  changed();
}

void Window::resize(Extent newSize) {
  Extent old = size;
  // Set before the handler runs, so onResize finds the new size in the window and gets the old one
  // as an argument.
  size = newSize;
  if (onResize) onResize(*this, old, newSize);
  changed();
}

void Window::focusGrid(bool on) {
  // Without a grid the flag stays false whatever is asked.
  gridFocus_ = on && grid != nullptr;
  changed();
}

bool Window::takeChanged() {
  bool c = changed_;
  changed_ = false;
  return c;
}

// The one test of whether an event has a target now. A backend can use it before returning an
// event, and handle repeats it because the window may have changed in between.
bool Window::fits(const Event& e) const {
  if (destroyed_) return false;
  // Rows count from 1: with 4 rows, 0 and 5 are both refused.
  auto isRow = [&] { return grid && e.row >= 1 && e.row <= grid->rowCount(); };
  switch (e.kind) {
    case Event::Key:
      return e.key != 0 && grid && gridFocus_;
    case Event::Mark:
    case Event::Select:
      return isRow();
    case Event::Menu:
      if (!isRow()) return false;
      for (const auto& m : grid->menus)
        if (m && m->find(e.caption)) return true;
      return false;
    case Event::Activate:
      for (const auto& b : buttons)
        if (sameCaption(b.caption, e.caption)) return true;
      return false;
    case Event::Close:
    case Event::Resize:
      return true;
    default:
      return false;
  }
}

void Window::handle(Event& e) {
  if (!fits(e)) return;
  // The handlers may replace the grid or the buttons: hold on to what this event targets.
  std::shared_ptr<Grid> g = grid;
  switch (e.kind) {
    case Event::Key:
      e.target = g.get();
      g->handleKey(e.key);
      break;
    case Event::Mark:
      e.target = g.get();
      g->mark(e.row);
      break;
    case Event::Select:
      e.target = g.get();
      g->select(e.row);
      break;
    case Event::Menu: {
      e.target = g.get();
      // A pop-up that the right button does not open has nothing to choose from.
      g->rightClick(e.row, Point{0, static_cast<double>(e.row)});
      // A copy, since a chosen item's handler may change the grid's menus while the loop runs.
      auto menus = g->menus;
      for (const auto& m : menus)
        if (m && m->isOpen()) m->choose(e.caption);
      break;
    }
    case Event::Activate: {
      e.target = this;
      if (PushButton* b = find(e.caption); b && b->activate) {
        // Copied before the call: the handler may clear the buttons, which would destroy the
        // function while it is running.
        auto act = b->activate;
        act();
      }
      break;
    }
    case Event::Close:
      e.target = this;
      // A handler replaces the default, so the window stays visible unless the handler hides or
      // destroys it. The copy is there because destroy empties onClose.
      if (onClose) {
        auto close = onClose;
        close(*this);
      } else {
        hide();
      }
      break;
    case Event::Resize:
      e.target = this;
      resize(e.size);
      break;
    default:
      break;
  }
}

void Window::destroy() {
  // Set first, so that anything called while the grid is released finds a window that takes no
  // events and cannot be shown again. It also keeps the destructor from announcing the window's
  // end a second time.
  destroyed_ = true;
  visible_ = false;
  gridFocus_ = false;
  if (grid) {
    grid->release();
    grid.reset();
  }
  buttons.clear();
  onClose = nullptr;
  onResize = nullptr;
  WindowBackend::windowGone(*this);
}

Event nextEvent(Window& w) {
  // Only a window backend can wait for events. With any other, the window is marked exhausted and
  // gets a close event, so a caller's event loop can end.
  if (auto* b = dynamic_cast<WindowBackend*>(&backend())) return b->nextEvent(w);
  w.setExhausted();
  return Event::ofClose();
}

std::vector<std::string> windowListing(Window& w) {
  std::vector<std::string> out{header("DIALOG", w.title, {})};
  for (const auto& b : w.buttons) out.push_back("  button " + quoted(b.caption));
  if (!w.grid) return out;
  Grid& g = *w.grid;
  std::string line = w.gridHasFocus() ? "* grid " : "  grid ";
  line += std::to_string(g.rowCount()) + " rows, row " + std::to_string(g.row()) + ", column " +
          std::to_string(g.column());
  // Highlighted columns count from 1, the vector from 0: column 2 is g.columns[1].
  for (size_t h : g.highlighted()) line += ", highlight " + quoted(g.columns[h - 1].heading);
  out.push_back(line);
  std::string headings = "    headings";
  for (const auto& c : g.columns) headings += " " + quoted(c.heading);
  out.push_back(headings);
  const size_t cursor = g.row();
  size_t r = 0;
  for (const auto& cells : g.rows()) {
    // Counted from 1 to match the cursor; a cursor row of 0 marks no line.
    ++r;
    std::string l = (r == cursor ? "  > " : "    ") + std::to_string(r);
    for (const auto& c : cells) l += " " + quoted(c);
    out.push_back(l);
  }
  return out;
}

std::optional<std::string> fileDialog(const FileDialogRequest& fd) {
  // The dialog itself never moves the current folder; it is put back all the same, so a
  // backend that walks folders leaves none behind when so asked.
  rt::Settings keep = rt::settings();
  Request r;
  r.ask = Ask::Input;
  r.op = "FILEDIALOG";
  r.title = fd.title;
  r.text = fd.start;
  r.sep = LineSep::LineEnd;
  r.initial = fd.start;
  if (fd.readOnly) r.extras.push_back(Value("read-only"));
  Reply reply = backend().ask(r);
  if (fd.restoreDir) {
    rt::settings().currentDrive = keep.currentDrive;
    rt::settings().currentFolder = keep.currentFolder;
  }
  // Unlike input(), no answer does not fall back to the starting text: it counts as nothing
  // chosen, as does an empty reply.
  if (!reply.answered || reply.cancelled || reply.text.empty()) return std::nullopt;
  return reply.text;
}

}  // namespace kx::ui
