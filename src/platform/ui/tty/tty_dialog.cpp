// A running dialog on the full screen: its controls at their cells, and keys, typing and
// clicks turned into what the dialog model takes.
#include <cmath>

#include "platform/ui/tty/tty_ui.h"

namespace kx::ui::tty {
namespace {

// Buttons stacked in one column a little more than a row apart stand row after row on
// the screen: rounded each on its own, some would have a blank line between them and
// some not, and a group would look split. A run keeps the middle of where it stands.
std::map<const Control*, int> stackedRows(const Dialog& d) {
  std::map<std::pair<double, double>, std::vector<const Control*>> columns;
  for (size_t i = 0; i < d.count(); ++i) {
    const Control& c = d.control(i);
    if (c.kind != ControlKind::Button || c.at.unit != Unit::Cells || c.at.height > 1.5) continue;
    columns[{c.at.col, c.at.width}].push_back(&c);
  }
  std::map<const Control*, int> rows;
  for (auto& [where, stack] : columns) {
    std::stable_sort(stack.begin(), stack.end(),
                     [](const Control* a, const Control* b) { return a->at.row < b->at.row; });
    for (size_t first = 0; first < stack.size();) {
      const double step =
          first + 1 < stack.size() ? stack[first + 1]->at.row - stack[first]->at.row : 0;
      size_t end = first + 1;
      // The first pair sets the step, and the run goes on while the next gaps match it within
      // 0.01. A step below 1 or from 2 up leaves a run of one, which gets no entry, so drawControl
      // keeps the row toCells gave it.
      if (step >= 1 && step < 2)
        while (end < stack.size() &&
               std::abs(stack[end]->at.row - stack[end - 1]->at.row - step) < 0.01)
          ++end;
      const int n = static_cast<int>(end - first);
      if (n > 1) {
        // Closing the gaps shortens the run by (n - 1) * (step - 1), and half of that goes above
        // it. Buttons at 2, 3.5, 5 and 6.5 have a step of 1.5, so start is 2 + 3 * 0.5 / 2 = 2.75
        // and they land on rows 3, 4, 5 and 6.
        const double start = stack[first]->at.row + (n - 1) * (step - 1) / 2;
        for (int k = 0; k < n; ++k)
          rows[stack[first + static_cast<size_t>(k)]] = static_cast<int>(std::lround(start)) + k;
      }
      first = end;
    }
  }
  return rows;
}

}  // namespace

void TtyUi::drawLayer(Layer& layer, bool top) {
  Dialog& d = *layer.dialog;
  Cells size = dialogCells(d);
  // The slack, the placement and the stacked rows are worked out afresh at each drawing and kept
  // in the layer, where drawControl and drawEntry read them, so they must be set before the first
  // control is drawn.
  layer.slack = size.width - toCells(d.size).width;
  layer.placed = place(term().rows(), term().cols(), size.width, size.height);
  layer.rows = stackedRows(d);
  const Cells& in = layer.placed.inner;
  drawFrame(in, d.title, top);
  // A later control covers an earlier one. Click areas are recorded in this same order, which
  // dialogClick relies on when it searches from the end.
  for (size_t i = 0; i < d.count(); ++i) drawControl(layer, d.control(i), in, top);
}

void TtyUi::drawControl(Layer& layer, Control& c, const Cells& in, bool top) {
  if (c.kind == ControlKind::HiddenKey) return;
  Cells at = toCells(c.at);
  if (auto row = layer.rows.find(&c); row != layer.rows.end()) at.row = row->second;
  // The test uses the width before widening: with an inner width of 64 and a slack of 4, a control
  // whose right edge is at 60 or beyond gets four more cells. The clipping below trims what then
  // passes the frame.
  if (at.col + at.width >= in.width - layer.slack) at.width += layer.slack;
  if (at.row >= in.height || at.col >= in.width || at.row < 0) return;
  at.row += in.row;
  at.col += in.col;
  at.width = std::min(at.width, in.col + in.width - at.col);
  at.height = std::min(at.height, in.row + in.height - at.row);
  if (at.width <= 0 || at.height <= 0) return;
  Dialog& d = *layer.dialog;
  const bool focused = d.focused() == &c;
  Style base{.bold = boldFont(c.font), .dim = !top || !c.enabled};
  base = colours(base, c.fg, c.bg);

  switch (c.kind) {
    case ControlKind::Frame: {
      term().frame(at, Style{.dim = true});
      std::string cap = txt::alltrim(withoutMarks(c.shown()));
      if (!cap.empty()) term().put(at.row, at.col + 1, " " + cap + " ", base, at.width - 2);
      break;
    }
    case ControlKind::Box:
      break;
    case ControlKind::Picture: {
      std::string name = txt::alltrim(c.shown());
      if (name.empty()) break;
      term().put(at.row + (at.height - 1) / 2, at.col, centre("[" + name + "]", at.width),
                 Style{.dim = true}, at.width);
      break;
    }
    case ControlKind::Display: {
      if (base.bg >= 0) term().fill(at, base);
      const std::string whole = txt::trim(c.shown());
      const std::string shown = fitKeepingEnd(whole, at.width, c.keepEnd);
      term().put(at.row, at.col, shown, base, at.width);
      // The terminal has no tooltips: a click on the line shows it whole below.
      if (top && shown != whole) hot(Hot::Display, at, &c);
      break;
    }
    case ControlKind::MessageLine: {
      Style s = base;
      if (s.bg < 0) s.underline = true;
      term().put(at.row, at.col, fitPad(" " + oneLine(c.caption()), at.width), s, at.width);
      break;
    }
    case ControlKind::Button:
      drawButton(c, at, focused, top);
      if (top && c.enabled) hot(Hot::Button, at, &c);
      break;
    case ControlKind::Entry:
      drawEntry(layer, c, at, focused, top);
      if (top && c.enabled) hot(Hot::Entry, at, &c);
      break;
    case ControlKind::Browse:
      drawBrowse(layer, c, at, focused, top);
      break;
    case ControlKind::ToolBar:
      drawToolBar(c, at, top);
      break;
    case ControlKind::HiddenKey:
      break;
  }
}

void TtyUi::drawButton(Control& c, const Cells& at, bool focused, bool top) {
  Style s{.bold = boldFont(c.font), .reverse = focused && top, .dim = !top || !c.enabled};
  s = colours(s, c.fg, c.bg);
  if (s.bg >= 0 || s.reverse) term().fill(at, s);
  Caption cap = parseCaption(c.shown());
  // Outer blanks of a caption only pad it on the toolkit's buttons.
  std::u32string text = decode(cap.text);
  size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  size_t tail = text.size();
  while (tail > lead && text[tail - 1] == ' ') --tail;
  std::u32string shown = text.substr(lead, tail - lead);
  // The mark counts letters of the whole caption, so the blanks cut from the front are taken off:
  // a mark at 3 behind two blanks becomes 1. A negative result underlines nothing.
  int mark = cap.mark >= 0 ? cap.mark - static_cast<int>(lead) : -1;

  const int row = at.row + (at.height - 1) / 2;
  // The edges give way to a caption that would not fit between them.
  const bool edges = at.width >= 4 && textWidth(encode(shown)) <= at.width - 2;
  const int room = edges ? at.width - 2 : at.width;
  std::string label = fit(encode(shown), room);
  const int start = at.col + (edges ? 1 : 0) + std::max(0, (room - textWidth(label)) / 2);
  if (edges) {
    term().put(row, at.col, focused ? ">" : "[", s);
    term().put(row, at.col + at.width - 1, focused ? "<" : "]", s);
  }
  term().put(row, start, label, s, room);
  std::u32string fitted = decode(label);
  // The label may have been shortened, so the mark is checked against what is really shown. Its
  // cell comes from the width of the text before it, not from the letter count, and it goes over
  // the label already drawn.
  if (mark >= 0 && static_cast<size_t>(mark) < fitted.size()) {
    Style u = s;
    u.underline = true;
    int col = start + textWidth(encode(std::u32string_view(fitted).substr(0, mark)));
    term().put(row, col, encode(fitted[mark]), u);
  }
}

void TtyUi::drawEntry(Layer& layer, Control& c, const Cells& at, bool focused, bool top) {
  const int width = c.width > 0 ? std::min(c.width, at.width) : at.width;
  Style s{.bold = boldFont(c.font),
          .reverse = focused && top,
          .underline = !(focused && top),
          .dim = !top || !c.enabled};
  s = colours(s, c.fg, c.bg);
  std::string text;
  bool moreLeft = false, moreRight = false;
  if (focused && top) {
    // The entry with the focus keeps its editor in the layer, so its state lasts from one drawing
    // to the next; sync first takes over a text changed from outside the editor.
    EditState& st = layer.edits[&c];
    sync(st, c);
    LineEdit::View v = st.edit.view(width, c.hidden);
    text = v.text;
    moreLeft = v.moreLeft;
    moreRight = v.moreRight;
    term().showCursor(at.row, at.col + v.cursorCol);
  } else {
    // Without the focus there is no cursor to keep, so a throwaway editor shapes the text.
    LineEdit e;
    e.load(c.pad ? txt::trim(c.shown()) : c.shown(), false);
    LineEdit::View v = e.view(width, c.hidden);
    text = v.text;
    moreRight = v.moreRight;
  }
  term().put(at.row, at.col, fitPad(text, width), s, width);
  // The cells beside the field say that the text goes on past its edges.
  const Cells& in = layer.placed.inner;
  Style mark{.bold = true, .dim = !top};
  if (moreLeft && at.col - 1 >= in.col) term().put(at.row, at.col - 1, "<", mark);
  if (moreRight && at.col + width < in.col + in.width)
    term().put(at.row, at.col + width, ">", mark);
}

void TtyUi::refreshed(Dialog& d) {
  for (const auto& l : layers_)
    if (l->dialog == &d) {
      draw();
      return;
    }
}

void TtyUi::run(Dialog& d) {
  Screen::Use use(term());
  layers_.push_back(std::make_unique<Layer>());
  // An action may run another dialog and grow layers_. The layers are held by unique_ptr, so this
  // pointer stays good when the vector moves its elements.
  Layer* layer = layers_.back().get();
  layer->dialog = &d;
  struct Pop {
    TtyUi& ui;
    Layer* layer;
    ~Pop() {
      auto& v = ui.layers_;
      // The layer is found by identity and removed also when an exception leaves the loop. The
      // redraw is left out while one is on its way; otherwise it still has the screen held, as use
      // is destroyed after pop.
      v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& l) { return l.get() == layer; }),
              v.end());
      if (ui.term().active() && std::uncaught_exceptions() == 0) ui.draw();
    }
  } pop{*this, layer};

  while (!d.ended()) {
    // Drawing comes before reading: it fills hots_, which dialogClick searches, and sets
    // tooSmall_, which decides whether the input counts.
    draw();
    Input in = term().read();
    if (in.kind == Input::Resize || tooSmall_) continue;  // nothing is acted on unseen
    hint_.clear();
    if (in.kind == Input::Mouse)
      dialogClick(*layer, in.click);
    else
      dialogKey(*layer, in.key);
  }
}

void TtyUi::sync(EditState& s, const Control& c) {
  // The text is loaded again only when the control shows something other than at the last match.
  // After typing, commit notes what the control then shows, so the next drawing does not load over
  // the editing under way.
  if (s.loaded && s.synced == c.shown()) return;
  s.edit.setLimit(c.scroll > 0 ? static_cast<size_t>(c.scroll) : 0);
  s.edit.load(c.pad ? txt::trim(c.shown()) : c.shown(), !c.readOnly);
  s.synced = c.shown();
  s.loaded = true;
}

bool TtyUi::editKey(Layer& layer, Control& c, const KeyPress& k) {
  if (k.alt) return false;
  EditState& s = layer.edits[&c];
  sync(s, c);
  auto commit = [&] {
    layer.dialog->type(s.edit.text());
    s.synced = c.shown();
  };
  switch (k.key) {
    case Key::Char:
      // Returning false hands the letter back to dialogKey, which can then try it as an
      // accelerator.
      if (c.readOnly) return false;
      if (s.edit.insert(k.ch))
        commit();
      else
        term().ring();
      return true;
    case Key::Backspace:
    case Key::Delete:
      if (c.readOnly) {
        term().ring();
        return true;
      }
      if (k.key == Key::Backspace ? s.edit.backspace() : s.edit.erase()) commit();
      return true;
    case Key::Left:
      s.edit.left();
      return true;
    case Key::Right:
      s.edit.right();
      return true;
    case Key::Home:
      s.edit.home();
      return true;
    case Key::End:
      s.edit.end();
      return true;
    default:
      return false;
  }
}

void TtyUi::activate(Dialog& d, Control& c) {
  if (!c.enabled) return;
  d.setFocus(c);
  if (d.ended()) return;
  // When the focus has arrived, the control is pressed as by Enter; when it has not, the press
  // goes by the caption instead.
  if (d.focused() == &c) {
    if (auto act = d.keying("Enter")) act();
  } else if (auto act = d.pressing(c.shown())) {
    act();
  }
}

std::function<void()> TtyUi::accelerator(Dialog& d, char32_t ch) {
  for (size_t i = 0; i < d.count(); ++i) {
    Control& c = d.control(i);
    if (!c.enabled) continue;
    if (c.kind == ControlKind::Button && isAccelerator(parseCaption(c.shown()), ch))
      return [this, &d, &c] { activate(d, c); };
    if (c.kind == ControlKind::ToolBar)
      for (const auto& t : c.tools)
        if (t.action && isAccelerator(parseCaption(t.caption), ch)) {
          // The tool's action is copied into the result, so that it does not hang on the entry in
          // c.tools.
          Action a = t.action;
          return [&d, a] { a(d); };
        }
  }
  return {};
}

void TtyUi::dialogKey(Layer& layer, const KeyPress& k) {
  Dialog& d = *layer.dialog;
  Control* f = d.focused();
  // The order decides which meaning of a key wins: the entry's editor, the keys the dialog answers
  // to, accelerators, column moves in a browse, and last the walk between controls.
  if (f && f->kind == ControlKind::Entry && editKey(layer, *f, k)) return;
  if (auto act = d.keying(keyName(k))) {
    act();
    return;
  }
  const bool editing = f && f->kind == ControlKind::Entry && !f->readOnly;
  // In an entry that can be edited a plain letter is text, so an accelerator needs Alt there;
  // elsewhere the letter alone is enough.
  if (k.key == Key::Char && (k.alt || !editing)) {
    if (auto act = accelerator(d, k.ch)) {
      act();
      return;
    }
  }
  // The column counts from 1 and stops at both ends. The key is used up even there, so Left on the
  // first column does not move the focus to another control.
  if (f && f->kind == ControlKind::Browse && (k.key == Key::Left || k.key == Key::Right)) {
    if (k.key == Key::Left && f->column > 1) --f->column;
    if (k.key == Key::Right && f->column < f->columns.size()) ++f->column;
    return;
  }
  switch (k.key) {
    case Key::Up:
    case Key::Left:
      d.key("Shift+Tab");
      break;
    case Key::Down:
    case Key::Right:
      d.key("Tab");
      break;
    case Key::Esc:
      // A window that names no Esc still closes with it, as with its close control.
      d.close();
      break;
    default:
      break;
  }
}

void TtyUi::dialogClick(Layer& layer, const Click& click) {
  Dialog& d = *layer.dialog;
  const Hot* h = nullptr;
  for (auto it = hots_.rbegin(); it != hots_.rend(); ++it)
    if (it->at.contains(click.row, click.col)) {
      h = &*it;
      break;
    }
  if (!h) return;
  Hot target = *h;  // the list is rebuilt by any drawing the action causes
  Control* c = target.control;
  switch (target.kind) {
    case Hot::Button:
      if (click.kind == Click::Left || click.kind == Click::Double) activate(d, *c);
      break;
    case Hot::Entry:
      if (c->focusable()) d.setFocus(*c);
      break;
    case Hot::BrowseHead:
      if (c->focusable()) d.setFocus(*c);
      c->column = target.index;
      break;
    case Hot::BrowseRow:
      if (click.kind == Click::WheelUp || click.kind == Click::WheelDown) {
        size_t n = rowCount(*c);
        if (n == 0) break;
        // Signed, so that wheel up from row 2 gives -1 and is brought back to 1 instead of
        // wrapping round to a huge row; wheel down from row 9 of 10 gives 12, then 10.
        long r = static_cast<long>(c->row) + (click.kind == Click::WheelUp ? -3 : 3);
        setRow(*c, static_cast<size_t>(std::clamp<long>(r, 1, static_cast<long>(n))));
        d.refresh();
      } else if (click.kind == Click::Double) {
        selectRow(d, *c, target.index);
      } else {
        if (c->focusable()) d.setFocus(*c);
        setRow(*c, target.index);
        d.refresh();
      }
      break;
    case Hot::Display:
      hint_ = txt::trim(c->shown());
      break;
    case Hot::Tool:
      if (click.kind == Click::Left || click.kind == Click::Double) {
        if (target.index < c->tools.size() && c->tools[target.index].action) {
          // A copy, since the action may change the tools while it runs.
          Action a = c->tools[target.index].action;
          a(d);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace kx::ui::tty
