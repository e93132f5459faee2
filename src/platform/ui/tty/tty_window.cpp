// A window of the toolkit on the full screen: its buttons and grid, its pop-up menu, and
// keys and clicks turned into the window's events.
#include "platform/ui/tty/tty_ui.h"

namespace kx::ui::tty {

// Focus stops as numbers: 0 is the grid and i + 1 is button i, the numbering that view_.focus and
// the WinButton hot areas share. A grid and two tab-stop buttons give 0, 1, 2. A button without
// tabStop stays out of the ring.
std::vector<size_t> TtyUi::stops(const Window& w) const {
  std::vector<size_t> out;
  if (w.grid) out.push_back(0);
  for (size_t i = 0; i < w.buttons.size(); ++i)
    if (w.buttons[i].tabStop) out.push_back(i + 1);
  return out;
}

// A dialog's or window's frame around its inner cells, cleared, with its title in the top
// line; the window on top is drawn bold, those below it dim.
void TtyUi::drawFrame(const Cells& in, const std::string& caption, bool top) {
  // The frame lies one cell outside the inner cells on each side: an inner area 40 wide at column
  // 5 gets a frame 42 wide at column 4.
  Cells outer{in.row - 1, in.col - 1, in.width + 2, in.height + 2};
  const Style style{.bold = top, .dim = !top};
  term().fill(outer, Style{});
  term().frame(outer, style);
  std::string title = txt::alltrim(caption);
  if (!title.empty())
    term().put(outer.row, outer.col + 2, " " + fit(title, outer.width - 6) + " ", style);
}

// Besides drawing, this leaves view_.inner for windowKey, which places the pop-up menu by it, and
// registers the button areas that windowClick looks up.
void TtyUi::drawWindow(Window& w, bool top) {
  Cells size = windowCells(w);
  Placement p = place(term().rows(), term().cols(), size.width, size.height);
  view_.inner = p.inner;
  const Cells& in = p.inner;
  drawFrame(in, w.title, top);
  if (w.grid) {
    Grid& g = *w.grid;
    // Row and column count from the inner area's corner while the grid is clipped to it; the
    // corner's own screen position is added only afterwards, or the limits would compare unlike
    // numbers.
    Cells at = fromBottomLeft(g.at.x, g.at.y, g.size.width, g.size.height, w.size.height);
    at.row = std::max(at.row, 0);
    at.width = std::min(at.width, in.width - at.col);
    at.height = std::min(at.height, in.height - at.row);
    at.row += in.row;
    at.col += in.col;
    if (at.width > 0 && at.height > 0) drawGrid(g, at, view_.focus == 0, top);
  }
  // Buttons keep their places, but each is at least as wide as its caption; one that
  // would then run into the one before it moves right.
  int minCol = 0;
  for (size_t i = 0; i < w.buttons.size(); ++i) {
    const PushButton& b = w.buttons[i];
    Cells at = fromBottomLeft(b.at.x, b.at.y, b.size.width, b.size.height, w.size.height);
    std::string caption = txt::alltrim(withoutMarks(b.caption));
    at.width = std::max(at.width, textWidth(caption) + 4);
    at.col = std::max(at.col, minCol);
    at.row = std::clamp(at.row, 0, in.height - 1);
    at.height = std::min(at.height, in.height - at.row);
    at.width = std::min(at.width, in.width - at.col);
    // One blank column stays between neighbours: a button 10 wide at column 0 sets minCol to 11,
    // so a next one placed at 8 is drawn at 11.
    minCol = at.col + at.width + 1;
    // A button pushed past the right edge has no width left and is neither drawn nor made
    // clickable.
    if (at.width <= 0) continue;
    at.row += in.row;
    at.col += in.col;
    const bool focused = view_.focus == i + 1;
    Style s{.bold = focused, .reverse = focused && top, .dim = !top};
    if (s.reverse) term().fill(at, s);
    // The caption goes in the middle row, the upper one of an even height: 3 rows and 4 rows both
    // give the second.
    const int row = at.row + (at.height - 1) / 2;
    term().put(row, at.col, focused ? ">" : "[", s);
    term().put(row, at.col + at.width - 1, focused ? "<" : "]", s);
    term().put(row, at.col + 1, centre(caption, at.width - 2), s, at.width - 2);
    if (top) hot(Hot::WinButton, at, nullptr, i + 1);
  }
}

void TtyUi::drawMenu(MenuView& m) {
  int width = 0;
  for (const auto& i : m.items) width = std::max(width, textWidth(parseCaption(i).text));
  // Two cells for the frame and one blank on either side of the text.
  width += 4;
  const int height = static_cast<int>(m.items.size()) + 2;
  // The last screen line stays free: 24 rows and a menu 7 high allow row 16 at most. The inner max
  // keeps the upper bound from falling below 0 when the menu is taller than the screen, as
  // std::clamp requires.
  int row = std::clamp(m.row, 0, std::max(0, term().rows() - 1 - height));
  int col = std::clamp(m.col, 0, std::max(0, term().cols() - width));
  Cells outer{row, col, width, height};
  term().fill(outer, Style{});
  term().frame(outer, Style{.bold = true});
  for (size_t i = 0; i < m.items.size(); ++i) {
    Caption cap = parseCaption(m.items[i]);
    const bool focused = i == m.focus;
    Style s{.reverse = focused};
    const int r = row + 1 + static_cast<int>(i);
    term().put(r, col + 1, fitPad(" " + cap.text, width - 2), s, width - 2);
    std::u32string t = decode(cap.text);
    if (cap.mark >= 0 && static_cast<size_t>(cap.mark) < t.size()) {
      Style u = s;
      u.underline = true;
      // The column comes from the display width of the text before the marked character, not from
      // its count of characters; the 2 is the frame and the leading blank.
      term().put(r, col + 2 + textWidth(encode(std::u32string_view(t).substr(0, cap.mark))),
                 encode(t[cap.mark]), u);
    }
    hot(Hot::MenuItem, {r, col + 1, width - 2, 1}, nullptr, i);
  }
}

// Offers the items of all the grid's menus as one list and runs its own input loop until one is
// chosen. The caption is returned with its marks; nullopt means that the menu was closed or had no
// items.
std::optional<std::string> TtyUi::popup(Window& w, int row, int col) {
  MenuView m;
  if (w.grid)
    for (const auto& menu : w.grid->menus)
      if (menu)
        for (const auto& item : menu->items) m.items.push_back(item.caption);
  if (m.items.empty()) return std::nullopt;
  m.row = row;
  m.col = col;
  menu_ = &m;
  // menu_ points at the local m, so it must be cleared on every way out, an exception from draw or
  // read included.
  struct Close {
    TtyUi& ui;
    ~Close() { ui.menu_ = nullptr; }
  } close{*this};
  for (;;) {
    draw();
    Input in = term().read();
    if (in.kind == Input::Resize || tooSmall_) continue;
    if (in.kind == Input::Mouse) {
      for (const Hot& h : hots_)
        if (h.kind == Hot::MenuItem && h.at.contains(in.click.row, in.click.col))
          return m.items[h.index];
      return std::nullopt;  // a click beside the menu closes it
    }
    const KeyPress& k = in.key;
    switch (k.key) {
      case Key::Up:
        // The size is added before 1 is taken off because the index is unsigned: from 0 of 3
        // items, (0 + 3 - 1) % 3 gives 2.
        m.focus = (m.focus + m.items.size() - 1) % m.items.size();
        break;
      case Key::Down:
      case Key::Tab:
        m.focus = (m.focus + 1) % m.items.size();
        break;
      case Key::Enter:
        return m.items[m.focus];
      case Key::Esc:
        return std::nullopt;
      case Key::Char:
        for (const auto& item : m.items)
          if (isAccelerator(parseCaption(item), k.ch)) return item;
        break;
      default:
        break;
    }
  }
}

// Returns nullopt when the key was used up here or means nothing, and nextEvent then reads on. Tab
// is taken before the grid can get it.
std::optional<Event> TtyUi::windowKey(Window& w, const KeyPress& k) {
  std::vector<size_t> ring = stops(w);
  if ((k.key == Key::Tab || k.key == Key::BackTab) && !ring.empty()) {
    size_t at = 0;
    for (size_t i = 0; i < ring.size(); ++i)
      if (ring[i] == view_.focus) at = i;
    // With the ring 0, 1, 3 and the focus on 3, Tab wraps to 0 and BackTab goes to 1. A focus that
    // is not in the ring counts as the first stop.
    at = k.key == Key::Tab ? (at + 1) % ring.size() : (at + ring.size() - 1) % ring.size();
    view_.focus = ring[at];
    // The window's own flag must follow the focus, since Window::fits refuses key events while the
    // grid does not have it.
    w.focusGrid(view_.focus == 0);
    return std::nullopt;
  }
  if (view_.focus > 0) {
    const size_t b = view_.focus - 1;
    // The focus is kept between calls for the same window, and the buttons may have become fewer
    // since.
    if (b >= w.buttons.size()) return std::nullopt;
    if (k.key == Key::Enter || (k.key == Key::Char && k.ch == ' ' && !k.alt))
      return Event::ofActivate(w.buttons[b].caption);
    if (k.key == Key::Esc) return Event::ofClose();
    if ((k.key == Key::Left || k.key == Key::Right) && ring.size() > 1)
      return windowKey(w, KeyPress{k.key == Key::Left ? Key::BackTab : Key::Tab});
    return std::nullopt;
  }
  if (k.key == Key::F && k.fn == 10 && w.grid && w.grid->row() >= 1) {
    // The keyboard's way to the pop-up menu of the cursor row.
    int row = view_.inner.row + 1 +
              static_cast<int>(w.grid->row() - std::min(w.grid->row(), view_.firstRow));
    if (auto item = popup(w, row + 1, view_.inner.col + 4))
      return Event::ofMenu(w.grid->row(), *item);
    return std::nullopt;
  }
  const long code = keyCode(keyName(k));
  if (code == 0) return std::nullopt;
  return Event::ofKey(code);
}

std::optional<Event> TtyUi::windowClick(Window& w, const Click& c) {
  const Hot* h = nullptr;
  // Searched from the back, so that where areas overlap the one registered last gets the click.
  for (auto it = hots_.rbegin(); it != hots_.rend(); ++it)
    if (it->at.contains(c.row, c.col)) {
      h = &*it;
      break;
    }
  // The wheel acts wherever the pointer is and becomes one Up or Down key. The grid takes the
  // focus first, as the window would otherwise refuse the key.
  if (c.kind == Click::WheelUp || c.kind == Click::WheelDown) {
    if (!w.grid) return std::nullopt;
    if (view_.focus != 0) {
      view_.focus = 0;
      w.focusGrid(true);
    }
    return Event::ofKey(c.kind == Click::WheelUp ? key::Up : key::Down);
  }
  if (!h) return std::nullopt;
  if (h->kind == Hot::WinButton) {
    if (c.kind != Click::Left && c.kind != Click::Double) return std::nullopt;
    return Event::ofActivate(w.buttons[h->index - 1].caption);
  }
  if (h->kind == Hot::GridRow) {
    view_.focus = 0;
    w.focusGrid(true);
    const size_t row = h->index;
    if (c.kind == Click::Right) {
      if (auto item = popup(w, c.row + 1, c.col)) return Event::ofMenu(row, *item);
      return std::nullopt;
    }
    return c.kind == Click::Double ? Event::ofSelect(row) : Event::ofMark(row);
  }
  return std::nullopt;
}

Event TtyUi::nextEvent(Window& w) {
  Screen::Use use(term());
  // Another window starts with a fresh view; for the same one the focus carries over, unless the
  // window says that the grid has it.
  if (view_.window != &w) {
    view_ = WindowView{};
    view_.window = &w;
    std::vector<size_t> ring = stops(w);
    view_.focus = w.gridHasFocus() || ring.empty() ? 0 : ring.front();
  } else if (w.gridHasFocus()) {
    view_.focus = 0;
  }
  window_ = &w;
  struct Leave {
    TtyUi& ui;
    ~Leave() { ui.window_ = nullptr; }
  } leave{*this};
  w.takeChanged();
  for (;;) {
    draw();
    Input in = term().read();
    if (in.kind == Input::Resize || tooSmall_) continue;
    std::optional<Event> e =
        in.kind == Input::Mouse ? windowClick(w, in.click) : windowKey(w, in.key);
    // An event the window would not accept, such as a mark on a row past the last, is dropped here
    // and the wait goes on.
    if (e && w.fits(*e)) return *e;
  }
}

}  // namespace kx::ui::tty
