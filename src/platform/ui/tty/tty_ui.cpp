// The full-screen terminal backend: dialogs and windows drawn one over another, boxes over
// the current window, the status line, and the requests of the message part.
#include "platform/ui/tty/tty_ui.h"

namespace kx::ui::tty {

bool boldFont(const std::string& font) {
  return txt::upper(font).find("BOLD") != std::string::npos;
}

// A colour of a control as a terminal colour. Black or white text on the terminal's own
// background might be the background itself, so such a foreground counts only on a
// background of the control's own.
Style colours(Style s, Colour fg, Colour bg) {
  s.bg = nearestColour(bg);
  s.fg = nearestColour(fg);
  if (s.fg == 8) {
    s.fg = -1;
    s.dim = true;
  }
  if (s.bg == 8) s.bg = 7;
  if (s.bg < 0 && (s.fg == 0 || s.fg == 7)) s.fg = -1;
  return s;
}

Cells windowCells(const Window& w) {
  Rect r;
  r.unit = Unit::Pixels;
  r.width = w.size.width;
  r.height = w.size.height;
  return toCells(r);
}

// A tooltip breaks into lines at ";"; the status line shows them as one.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const auto& part : splitLines(text, LineSep::Semicolon)) {
    std::string p = txt::alltrim(part);
    if (p.empty()) continue;
    out += (out.empty() ? "" : " ") + p;
  }
  return out;
}

// A cell is a letter here, where a desktop font is narrower: a line that needs more cells
// than its control has, on a control that reaches the dialog's right edge, widens the
// dialog and what reaches that edge by what it lacks, so that no letter is lost. A
// button keeps its edges beside its caption; a message line has room for every status
// it may show, with the blank it begins with.
int captionSlack(const Dialog& d) {
  const Cells size = toCells(d.size);
  int statuses = 0;
  for (size_t i = 0; i < d.count(); ++i) {
    const Control& c = d.control(i);
    statuses = std::max(statuses, textWidth(oneLine(c.status)));
    for (const auto& col : c.columns) statuses = std::max(statuses, textWidth(oneLine(col.status)));
  }
  int slack = 0;
  for (size_t i = 0; i < d.count(); ++i) {
    const Control& c = d.control(i);
    const Cells at = toCells(c.at);
    if (at.col + at.width < size.width) continue;
    int need = 0;
    if (c.kind == ControlKind::Button)
      need = textWidth(txt::alltrim(withoutMarks(c.shown()))) + 2;
    else if (c.kind == ControlKind::MessageLine)
      need = 1 + std::max(statuses, textWidth(oneLine(c.shown())));
    slack = std::max(slack, need - at.width);
  }
  return slack;
}

Cells dialogCells(const Dialog& d) {
  Cells size = toCells(d.size);
  size.width += captionSlack(d);
  return size;
}

// What an icon column shows for the entry it names in the current folder: a folder and
// a file look different, as their icons do on a desktop.
std::string iconMark(const Value& name) {
  if (!name.isChar() || name.str().empty()) return "";
  const std::string& n = name.str();
  if (n == "." || n == "..") return "▸";
  const std::string folder = fs::currentFolder();
  const std::string drive = fs::currentDrive();
  const std::string base = drive.empty() ? folder : drive + ":\\" + folder;
  const std::string path = base + (base.empty() || base.back() == '\\' ? "" : "\\") + n;
  // Every redraw asks again for the rows in view; over a share each look costs a round
  // trip, so what was seen once is remembered.
  static std::map<std::string, bool> seen;
  if (seen.size() > 4096) seen.clear();
  auto [it, fresh] = seen.try_emplace(path, false);
  if (fresh) it->second = fs::folderExists(path);
  return it->second ? "▸" : "·";
}

void TtyUi::hot(Hot::Kind kind, Cells at, Control* c, size_t index) {
  if (recording_) hots_.push_back({kind, at, c, index});
}

Cells TtyUi::currentWindow() const {
  if (window_) {
    const Cells& in = view_.inner;
    return {in.row - 1, in.col - 1, in.width + 2, in.height + 2};
  }
  if (!layers_.empty()) {
    const Cells& in = layers_.back()->placed.inner;
    return {in.row - 1, in.col - 1, in.width + 2, in.height + 2};
  }
  return {0, 0, term().cols(), term().rows() - 1};
}

void TtyUi::draw() {
  Screen& t = term();
  if (!t.active()) return;
  t.wipe();
  hots_.clear();
  tooSmall_ = false;
  const int rows = t.rows(), cols = t.cols();

  int needCols = 0, needRows = 0;
  if (window_) {
    Cells size = windowCells(*window_);
    Placement p = place(rows, cols, size.width, size.height);
    if (!p.fits) {
      needCols = p.needCols;
      needRows = p.needRows;
    }
  } else if (!layers_.empty()) {
    const Layer& top = *layers_.back();
    Cells size = dialogCells(*top.dialog);
    Placement p = place(rows, cols, size.width, size.height);
    if (!p.fits) {
      needCols = p.needCols;
      needRows = p.needRows;
    }
  }
  // A box shrinks to the screen, down to a size that still shows a line and a button.
  if (needCols == 0 && (box_ || notice_ || progress_) && (cols < 24 || rows < 7)) {
    needCols = 24;
    needRows = 7;
  }
  if (needCols > 0) {
    tooSmall_ = true;
    std::vector<std::string> lines = wrap(tooSmallText(needCols, needRows), std::max(cols - 2, 1));
    int row = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (const auto& l : lines) t.put(row++, 0, centre(l, cols), Style{.bold = true});
    t.hideCursor();
    t.update();
    return;
  }

  t.hideCursor();
  const bool overlay = box_ || window_;
  for (size_t i = 0; i < layers_.size(); ++i) {
    recording_ = !overlay && i + 1 == layers_.size();
    drawLayer(*layers_[i], !overlay && i + 1 == layers_.size());
  }
  recording_ = false;
  if (window_) {
    recording_ = !box_ && !menu_;
    drawWindow(*window_, !box_ && !menu_);
    recording_ = false;
  }
  if (menu_) {
    recording_ = true;
    drawMenu(*menu_);
    recording_ = false;
  }
  if (notice_) drawBox(*notice_, false);
  if (progress_) drawBox(*progress_, false);
  if (box_) {
    recording_ = true;
    drawBox(*box_, true);
    recording_ = false;
  }
  drawStatus();
  t.update();
}

void TtyUi::drawStatus() {
  std::string text;
  if (!hint_.empty() && !box_ && !menu_ && !window_) {
    text = hint_;
  } else if (box_) {
    switch (box_->ask) {
      case Ask::Viewer:
        text = "Strelice, PgUp, PgDn: listanje   Enter, Esc: zatvori";
        break;
      case Ask::Input:
      case Ask::Number:
        text = "Enter: potvrdi   Esc: odustani";
        break;
      case Ask::Question:
        text = "D: Da   N: Ne   Enter: izabrano dugme";
        break;
      case Ask::Choice:
        text = "Strelice, Tab: izbor dugmeta   Enter: potvrdi";
        break;
      default:
        text = "Enter: zatvori";
    }
  } else if (menu_) {
    text = "Strelice: izbor   Enter: potvrdi   Esc: odustani";
  } else if (window_) {
    text = view_.focus == 0
               ? "Enter: uđi u folder   F10: meni   Alt+1..Alt+4: redosled   Tab: dugmad"
               : "Enter: pritisni dugme   Tab: sledeće   Esc: zatvori";
  } else if (!layers_.empty()) {
    Dialog& d = *layers_.back()->dialog;
    const Control* f = d.focused();
    bool ownLine = false;
    for (size_t i = 0; i < d.count(); ++i)
      if (d.control(i).kind == ControlKind::MessageLine) ownLine = true;
    if (f && !txt::alltrim(f->tooltip).empty())
      text = f->tooltip;
    else if (!ownLine)
      text = statusOf(d);
  }
  // A text longer than the screen is wide goes on in the lines above the last, as far as
  // the screen below the current window reaches.
  const int rows = term().rows(), cols = term().cols();
  std::vector<std::string> lines = wrap(oneLine(text), std::max(1, cols - 2));
  const Cells win = currentWindow();
  const int free = std::max(1, rows - std::max(0, win.row + win.height));
  if (static_cast<int>(lines.size()) > free) {
    lines.resize(static_cast<size_t>(free));
    lines.back() = fit(lines.back(), cols - 3) + "…";
  }
  int row = rows - static_cast<int>(lines.size());
  for (const auto& l : lines) term().put(row++, 0, fitPad(" " + l, cols), Style{.reverse = true});
}

Reply TtyUi::ask(const Request& r) {
  switch (r.ask) {
    case Ask::Sound:
      term().ring();
      return {};
    case Ask::NoticeEnd:
      notice_.reset();
      if (term().active()) draw();
      return {};
    case Ask::ProgressEnd: {
      // Drawn again without it, also when no dialog holds the screen: it must not stay.
      Screen::Use use(term());
      progress_.reset();
      draw();
      return {};
    }
    case Ask::Progress: {
      Screen::Use use(term());
      BoxView p;
      p.ask = Ask::Progress;
      p.title = r.title;
      p.text = r.lines();
      if (r.total > 0) p.text.push_back(progressBar(r.done, r.total, 30));
      progress_ = std::move(p);
      draw();
      return {};
    }
    case Ask::Notice: {
      Screen::Use use(term());
      BoxView n;
      n.ask = Ask::Notice;
      n.title = r.title;
      n.text = r.lines();
      notice_ = std::move(n);
      draw();
      return {};
    }
    default:
      break;
  }
  BoxView b;
  b.ask = r.ask;
  b.title = r.title;
  if (!r.text.empty()) b.text = r.lines();
  switch (r.ask) {
    case Ask::Question:
      b.buttons = {"&Da", "&Ne"};
      // No answer means no: a slip of Enter must not say yes.
      b.focus = 1;
      break;
    case Ask::Choice:
      b.buttons = r.buttons.empty() ? std::vector<std::string>{"OK"} : r.buttons;
      break;
    case Ask::Input:
    case Ask::Number:
      b.field = true;
      b.hidden = r.hidden;
      b.digits = r.ask == Ask::Number;
      b.edit.setLimit(r.maxLen > 0 ? static_cast<size_t>(r.maxLen) : 0);
      b.edit.load(r.ask == Ask::Number && txt::val(r.initial) == 0 ? "" : r.initial, true);
      b.buttons = {"OK", "Odustani"};
      break;
    case Ask::Viewer:
      break;
    default:
      b.buttons = {"OK"};
  }
  return runBox(b);
}

bool usable(std::string* why) { return Terminal::usable(why); }

std::unique_ptr<Backend> makeBackend() { return std::make_unique<TtyUi>(Terminal::instance()); }

std::unique_ptr<Backend> makeBackend(Screen& screen) { return std::make_unique<TtyUi>(screen); }

}  // namespace kx::ui::tty
