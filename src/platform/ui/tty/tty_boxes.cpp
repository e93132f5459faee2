// The boxes of the message part on the full screen: text that scrolls, buttons, an entry
// line, and their keys.
#include "platform/ui/tty/tty_ui.h"

namespace kx::ui::tty {

// Lays out and draws a message box, then turns keys and mouse input into the reply that closes it.
// The loop in runBox draws, reads one input, and passes keys to boxKey, which either changes the
// BoxView or ends the box through pick or dismiss. Drawing comes first in each round because it
// stores the wrapped line count, the visible line count and the clickable areas that input
// handling then relies on. Scroll position, focus and the edited text live in the BoxView, so they
// survive each redraw.
void TtyUi::drawBox(BoxView& b, bool top) {
  const int rows = term().rows(), cols = term().cols();
  const int maxInner = std::max(10, cols - 6);
  // The text as it will be shown: every line wrapped to what the screen allows.
  int want = textWidth(b.title) + 4;
  for (const auto& l : b.text) want = std::max(want, textWidth(l));
  int buttonsWidth = 0;
  for (const auto& cap : b.buttons) buttonsWidth += textWidth(withoutMarks(cap)) + 6;
  want = std::max(want, buttonsWidth);
  if (b.field) want = std::max(want, 40);
  // The screen limit wins over the minimum of 20. On 80 columns the text gets at most 74, and the
  // frame and padding add 4.
  const int innerWidth = std::min(std::max(want, 20), maxInner);
  std::vector<std::string> lines;
  for (const auto& l : b.text)
    for (auto& w : wrap(l, innerWidth)) lines.push_back(std::move(w));
  b.lineCount = lines.size();

  const int extra = (b.field ? 2 : 0) + (b.buttons.empty() ? 0 : 2);
  // With 24 rows and buttons but no field, extra is 2, so 17 lines fit and the box is 21 rows
  // high.
  const int maxLines = std::max(1, rows - 3 - 2 - extra);
  const int shown = std::min(static_cast<int>(lines.size()), maxLines);
  b.shownLines = shown;
  // A resize can rewrap the text into fewer lines, so the scroll position is pulled back to the
  // last full page: 30 lines with 17 shown allow a top of at most 13.
  if (b.top + static_cast<size_t>(shown) > lines.size())
    b.top = lines.size() > static_cast<size_t>(shown) ? lines.size() - shown : 0;

  const int height = shown + 2 + extra;
  const int width = innerWidth + 4;
  Cells win = currentWindow();
  int row = win.row + (win.height - height) / 2;
  int col = win.col + (win.width - width) / 2;
  // The upper bound leaves the last screen row uncovered whenever the height permits.
  row = std::clamp(row, 0, std::max(0, rows - 1 - height));
  col = std::clamp(col, 0, std::max(0, cols - width));
  Cells outer{row, col, width, height};

  Style frameStyle{.bold = top};
  term().fill(outer, Style{});
  term().frame(outer, frameStyle);
  std::string title = txt::alltrim(b.title);
  if (!title.empty())
    term().put(row, col + 2, " " + fit(title, width - 6) + " ", Style{.bold = true}, width - 4);
  for (int i = 0; i < shown; ++i)
    term().put(row + 1 + i, col + 2, lines[b.top + static_cast<size_t>(i)], Style{}, innerWidth);
  if (lines.size() > static_cast<size_t>(shown)) {
    Style arrow{.bold = true};
    if (b.top > 0) term().put(row + 1, col + width - 1, "↑", arrow);
    if (b.top + static_cast<size_t>(shown) < lines.size())
      term().put(row + shown, col + width - 1, "↓", arrow);
    std::string where = " " + std::to_string(b.top + 1) + "-" +
                        std::to_string(b.top + static_cast<size_t>(shown)) + "/" +
                        std::to_string(lines.size()) + " ";
    term().put(row + height - 1, col + width - 2 - textWidth(where), where, Style{});
  }
  if (top) hot(Hot::BoxText, outer);

  if (b.field) {
    // One blank row separates the text from the field; with buttons, another separates the field
    // from them.
    const int frow = row + shown + 2;
    LineEdit::View v = b.edit.view(innerWidth, b.hidden);
    term().put(frow, col + 2, fitPad(v.text, innerWidth), Style{.reverse = true}, innerWidth);
    if (v.moreLeft) term().put(frow, col + 1, "<", Style{.bold = true});
    if (v.moreRight) term().put(frow, col + 2 + innerWidth, ">", Style{.bold = true});
    if (top) term().showCursor(frow, col + 2 + v.cursorCol);
  }
  if (!b.buttons.empty()) {
    const int brow = row + height - 2;
    int total = 0;
    // Each button takes its caption plus 4 columns of brackets and a gap of 2; the last gap is
    // taken off below. Captions of 3 and 2 columns give 15.
    for (const auto& cap : b.buttons) total += textWidth(parseCaption(cap).text) + 4 + 2;
    total -= 2;
    int x = col + std::max(2, (width - total) / 2);
    for (size_t i = 0; i < b.buttons.size(); ++i) {
      Caption cap = parseCaption(b.buttons[i]);
      const bool focused = i == b.focus;
      // Both forms are equally wide, so moving the focus does not shift the buttons.
      std::string label = (focused ? "> " : "[ ") + cap.text + (focused ? " <" : " ]");
      Style s{.bold = focused, .reverse = focused && top};
      int w = textWidth(label);
      term().put(brow, x, label, s, col + width - 1 - x);
      if (cap.mark >= 0) {
        std::u32string t = decode(cap.text);
        if (static_cast<size_t>(cap.mark) < t.size()) {
          Style u = s;
          u.underline = true;
          // The mark counts characters, not columns, so the width of the text before it is
          // measured; the 2 skips the opening bracket.
          term().put(brow, x + 2 + textWidth(encode(std::u32string_view(t).substr(0, cap.mark))),
                     encode(t[cap.mark]), u);
        }
      }
      if (top) hot(Hot::BoxButton, {brow, x, w, 1}, nullptr, i);
      x += w + 2;
    }
  }
}

// The reply for Esc: a question counts it as No, while choices and entries report a cancel.
Reply TtyUi::dismiss(BoxView& b) {
  switch (b.ask) {
    case Ask::Question:
      return Reply::No();
    case Ask::Choice:
    case Ask::Input:
    case Ask::Number:
      return Reply::Cancel();
    default:
      return {};
  }
}

// Button 0 is the accepting one for questions and entries; choices return the button number
// counted from 1.
Reply TtyUi::pick(BoxView& b, size_t button) {
  switch (b.ask) {
    case Ask::Question:
      return button == 0 ? Reply::Yes() : Reply::No();
    case Ask::Choice:
      return Reply::Button(static_cast<int>(button) + 1);
    case Ask::Input:
      return button == 0 ? Reply::Text(b.edit.text()) : Reply::Cancel();
    case Ask::Number:
      return button == 0 ? Reply::Number(txt::val(b.edit.text())) : Reply::Cancel();
    default:
      return {};  // nothing to choose: the box only closes
  }
}

// An empty result keeps the box open. A field takes typing, Left, Right, Home and End for itself,
// so accelerators and the space bar reach the buttons only with Alt, while Tab, Up and Down still
// work as usual.
std::optional<Reply> TtyUi::boxKey(BoxView& b, const KeyPress& k) {
  const size_t n = b.buttons.size();
  auto scroll = [&](long by) {
    // Signed arithmetic lets a step above the first line go negative and be clamped to 0 instead
    // of wrapping round.
    long top = static_cast<long>(b.top) + by;
    long last = static_cast<long>(b.lineCount) - b.shownLines;
    b.top = static_cast<size_t>(std::clamp<long>(top, 0, std::max<long>(0, last)));
  };
  if (b.field && !k.alt) {
    switch (k.key) {
      case Key::Char:
        if (b.digits && (k.ch < '0' || k.ch > '9'))
          term().ring();
        else if (!b.edit.insert(k.ch))
          term().ring();
        return std::nullopt;
      case Key::Backspace:
        b.edit.backspace();
        return std::nullopt;
      case Key::Delete:
        b.edit.erase();
        return std::nullopt;
      case Key::Left:
        b.edit.left();
        return std::nullopt;
      case Key::Right:
        b.edit.right();
        return std::nullopt;
      case Key::Home:
        b.edit.home();
        return std::nullopt;
      case Key::End:
        b.edit.end();
        return std::nullopt;
      default:
        break;
    }
  }
  switch (k.key) {
    case Key::Enter:
      return pick(b, b.focus);
    case Key::Esc:
      return dismiss(b);
    case Key::Tab:
    case Key::Right:
      if (n > 0) b.focus = (b.focus + 1) % n;
      return std::nullopt;
    case Key::BackTab:
    case Key::Left:
      // Adding n first keeps the unsigned index from going below zero: from 0 with 3 buttons, (0 +
      // 3 - 1) % 3 is 2.
      if (n > 0) b.focus = (b.focus + n - 1) % n;
      return std::nullopt;
    case Key::Up:
      scroll(-1);
      return std::nullopt;
    case Key::Down:
      scroll(1);
      return std::nullopt;
    case Key::PgUp:
      // A page step keeps one line of the previous page in view, and moves by at least one line.
      scroll(-std::max(1, b.shownLines - 1));
      return std::nullopt;
    case Key::PgDn:
      scroll(std::max(1, b.shownLines - 1));
      return std::nullopt;
    case Key::Home:
      b.top = 0;
      return std::nullopt;
    case Key::End:
      // Overshoots on purpose; the clamp in scroll stops at the last page.
      scroll(static_cast<long>(b.lineCount));
      return std::nullopt;
    case Key::Char: {
      if (b.ask == Ask::Question) {
        std::string c = txt::upper(encode(k.ch));
        // These letters answer before the accelerators are tried, whatever the captions say.
        if (c == "D" || c == "Y") return Reply::Yes();
        if (c == "N") return Reply::No();
      }
      if (b.ask == Ask::Choice && k.ch >= '1' && k.ch <= '9' &&
          static_cast<size_t>(k.ch - '0') <= n)
        return pick(b, static_cast<size_t>(k.ch - '1'));
      if (k.ch == ' ' && n > 0) return pick(b, b.focus);
      for (size_t i = 0; i < n; ++i)
        if (isAccelerator(parseCaption(b.buttons[i]), k.ch)) return pick(b, i);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

Reply TtyUi::runBox(BoxView& b) {
  Screen::Use use(term());
  // Boxes can nest: the one below is remembered here and becomes current again on every way out.
  BoxView* below = box_;
  box_ = &b;
  struct Restore {
    TtyUi& ui;
    BoxView* below;
    ~Restore() {
      ui.box_ = below;
      // Declared after use, this guard is destroyed before it, so the redraw without the box still
      // runs while use is alive. It is skipped while an exception is unwinding.
      if (ui.term().active() && std::uncaught_exceptions() == 0) ui.draw();
    }
  } restore{*this, below};
  for (;;) {
    draw();
    Input in = term().read();
    // A resize only needs the redraw at the top of the loop; while tooSmall_ is set, keys and
    // clicks are dropped, so they cannot answer the box.
    if (in.kind == Input::Resize || tooSmall_) continue;
    if (in.kind == Input::Mouse) {
      const Click& c = in.click;
      if (c.kind == Click::WheelUp || c.kind == Click::WheelDown) {
        KeyPress k;
        k.key = c.kind == Click::WheelUp ? Key::Up : Key::Down;
        // Up and Down only scroll and never yield a reply, even with a field, so the result can be
        // ignored.
        boxKey(b, k);
        continue;
      }
      // Only the top box registers its buttons while drawing, so a click cannot press one in a box
      // beneath.
      for (const Hot& h : hots_)
        if (h.kind == Hot::BoxButton && h.at.contains(c.row, c.col)) return pick(b, h.index);
      continue;
    }
    if (auto r = boxKey(b, in.key)) return *r;
  }
}

}  // namespace kx::ui::tty
