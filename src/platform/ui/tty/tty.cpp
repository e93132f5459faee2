// The full-screen terminal backend: dialogs and windows drawn one over another, boxes over
// the current window, and keys and clicks turned into what the dialog model takes.
#include "platform/ui/tty/tty.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/transcript.h"
#include "platform/ui/tty/cells.h"
#include "platform/ui/tty/terminal.h"
#include "platform/ui/window.h"
#include "runtime/text.h"

namespace kx::ui::tty {
namespace {

// Upper-casing first makes the match ignore case, and BOLD may stand anywhere in the font
// description. A font string without it, an empty one included, gives ordinary weight.
bool boldFont(const std::string& font) {
  return txt::upper(font).find("BOLD") != std::string::npos;
}

// A colour of a control as a terminal colour. Black or white text on the terminal's own
// background might be the background itself, so such a foreground counts only on a
// background of the control's own.
Style colours(Style s, Colour fg, Colour bg) {
  s.bg = nearestColour(bg);
  s.fg = nearestColour(fg);
  // Colour 8 is not used for text: it becomes -1, the terminal's own text colour, and dim carries
  // the difference. This applies whatever the background is.
  if (s.fg == 8) {
    s.fg = -1;
    s.dim = true;
  }
  if (s.bg == 8) s.bg = 7;
  // A negative background means the control has none of its own. Text 7 on background -1 therefore
  // falls back to -1, while text 7 on background 4 stays 7.
  if (s.bg < 0 && (s.fg == 0 || s.fg == 7)) s.fg = -1;
  return s;
}

// Only the size is filled in, because callers take just width and height from the result and leave
// the position to place(). The unit must be set to pixels before toCells converts.
Cells windowCells(const Window& w) {
  Rect r;
  r.unit = Unit::Pixels;
  r.width = w.size.width;
  r.height = w.size.height;
  return toCells(r);
}

// A cell is a letter here, where a desktop font is narrower: a caption that needs more
// cells than its button has, on a button that reaches the dialog's right edge, widens
// the dialog and the button by what it lacks, so that no letter is lost.
int captionSlack(const Dialog& d) {
  const Cells size = toCells(d.size);
  int slack = 0;
  // For a dialog 60 cells wide, a button at column 50 with width 10 reaches the edge (50 + 10 =
  // 60). If its caption needs 14 cells, the slack is 4. A button ending at column 59 is passed
  // over.
  for (size_t i = 0; i < d.count(); ++i) {
    const Control& c = d.control(i);
    if (c.kind != ControlKind::Button) continue;
    const Cells at = toCells(c.at);
    if (at.col + at.width < size.width) continue;
    const int need = textWidth(txt::alltrim(withoutMarks(c.shown())));
    // The largest lack wins, since the dialog is widened once for all its right-edge buttons.
    // Starting from 0 means a button with room to spare never narrows the dialog.
    slack = std::max(slack, need - at.width);
  }
  return slack;
}

// Both the fit check in draw and the placement in drawLayer take their size from here. If one of
// them left out the slack, a dialog could pass the check and then be laid out at another width.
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
  // The map is static and so outlives every window. Emptying it when it has grown past 4096 paths
  // bounds its memory; until then the first answer for a path is the one shown.
  if (seen.size() > 4096) seen.clear();
  // The insertion puts in a placeholder and reports whether the path was new, so one lookup serves
  // both cases and the disk is asked only for a path not yet held.
  auto [it, fresh] = seen.try_emplace(path, false);
  if (fresh) it->second = fs::folderExists(path);
  return it->second ? "▸" : "·";
}

// A tooltip breaks into lines at ";"; the status line shows them as one.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const auto& part : splitLines(text, LineSep::Semicolon)) {
    std::string p = txt::alltrim(part);
    // Parts that are blank after trimming are dropped, so "Save; ;all" becomes "Save all" with a
    // single blank between the words.
    if (p.empty()) continue;
    out += (out.empty() ? "" : " ") + p;
  }
  return out;
}

// Where a click lands.
struct Hot {
  enum Kind {
    Button,
    Entry,
    BrowseRow,
    BrowseHead,
    Tool,
    BoxButton,
    BoxText,
    WinButton,
    GridRow,
    MenuItem
  };
  Kind kind = Button;
  Cells at;
  // Set for the targets that belong to a dialog control, and null for box buttons, window buttons,
  // grid rows and menu items. The pointer refers to the dialog's own control and owns nothing.
  Control* control = nullptr;
  // The base depends on the kind. Browse rows, browse columns and grid rows count from 1, and a
  // window button is its position plus 1 because 0 stands for the grid. Tools, box buttons and
  // menu items count from 0.
  size_t index = 0;
};

// The editor is kept between drawings so that the cursor and the scrolled part of the text survive
// a redraw. The dialog's control still holds the real value, and sync brings the editor back in
// line when that value changes from elsewhere.
struct EditState {
  LineEdit edit;
  std::string synced;  // the entry's text when the editor last matched it
  // Without this flag a new state would look up to date for an empty entry, since both texts are
  // empty, and sync would skip setting the length limit.
  bool loaded = false;
};

// The state of one running dialog that belongs to the screen and not to the dialog. It lives as
// long as the run call that made it, so the maps may use control addresses as keys.
struct Layer {
  Dialog* dialog = nullptr;
  // Written by drawLayer at each drawing and read by currentWindow, which centres boxes over the
  // topmost dialog.
  Placement placed;
  int slack = 0;  // columns added for captions that would not fit (captionSlack)
  std::map<const Control*, EditState> edits;
  std::map<const Control*, size_t> tops;  // a browse's first row on the screen
};

// A box of the message part: its lines, buttons, an entry line where it asks for one.
struct BoxView {
  Ask ask = Ask::Message;
  std::string title;
  std::vector<std::string> text;  // as given, before wrapping
  std::vector<std::string> buttons;
  size_t focus = 0;
  bool field = false;
  bool hidden = false;
  bool digits = false;
  LineEdit edit;
  size_t top = 0;      // the first line shown
  int shownLines = 0;  // how many lines fit, as of the last drawing
  // Counts the lines after wrapping, not the entries of text. drawBox sets it together with
  // shownLines, and boxKey works out its scroll limits from the two, so a box must be drawn before
  // it is given a key.
  size_t lineCount = 0;
};

// A window of the toolkit while its own loop waits on it: where the focus is (0 the
// grid, k the k-th push button), the grid's first row and column on the screen.
struct WindowView {
  const Window* window = nullptr;
  size_t focus = 0;
  size_t firstRow = 1;
  size_t firstColumn = 1;
  // The area inside the frame as of the last drawing. Boxes are centred on it, and F10 works out
  // from it where the pop-up menu goes.
  Cells inner;
};

// A pop-up menu over a window: its items and the one under the cursor.
struct MenuView {
  std::vector<std::string> items;
  size_t focus = 0;
  int row = 0;
  int col = 0;
};

// Each loop that waits for input (run, nextEvent, popup, runBox) first registers what it shows in
// a member, then repeats: draw everything, read one input, act on it. Actions may start another
// such loop inside the first, and guards take the registration back on every way out. draw paints
// the registered parts from the bottom up and records click targets only for the part that takes
// input, so the click handlers rely on the last drawing.
class TtyUi : public Backend, public WindowBackend {
 public:
  Reply ask(const Request& request) override;
  void run(Dialog& dialog) override;
  void refreshed(Dialog& dialog) override;
  explicit TtyUi(Screen& screen) : screen_(screen) {}
  void clearTypeahead() override { term().flushInput(); }
  Event nextEvent(Window& window) override;

 private:
  Screen& term() const { return screen_; }
  // Only a reference is held, so the screen must outlive this backend.
  Screen& screen_;
  void draw();
  void drawLayer(Layer& layer, bool top);
  void drawControl(Layer& layer, Control& c, const Cells& inner, bool top);
  void drawButton(Control& c, const Cells& at, bool focused, bool top);
  void drawEntry(Layer& layer, Control& c, const Cells& at, bool focused, bool top);
  void drawBrowse(Layer& layer, Control& c, const Cells& at, bool focused, bool top);
  void drawToolBar(Control& c, const Cells& at, bool top);
  void drawBox(BoxView& b, bool top);
  void drawStatus();
  void drawWindow(Window& w, bool top);
  void drawGrid(Grid& g, const Cells& at, bool focused, bool top);
  void drawMenu(MenuView& m);
  Cells currentWindow() const;
  std::optional<Event> windowKey(Window& w, const KeyPress& k);
  std::optional<Event> windowClick(Window& w, const Click& c);
  std::optional<std::string> popup(Window& w, int row, int col);
  std::vector<size_t> stops(const Window& w) const;
  void hot(Hot::Kind kind, Cells at, Control* c = nullptr, size_t index = 0);

  void dialogKey(Layer& layer, const KeyPress& k);
  void dialogClick(Layer& layer, const Click& click);
  bool editKey(Layer& layer, Control& c, const KeyPress& k);
  void sync(EditState& s, const Control& c);
  void activate(Dialog& d, Control& c);
  std::function<void()> accelerator(Dialog& d, char32_t ch);

  Reply runBox(BoxView& b);
  std::optional<Reply> boxKey(BoxView& b, const KeyPress& k);
  Reply pick(BoxView& b, size_t button);
  Reply dismiss(BoxView& b);

  // Held through pointers because run keeps the address of its own layer while an action starts
  // another dialog and the vector grows.
  std::vector<std::unique_ptr<Layer>> layers_;
  std::optional<BoxView> notice_;
  std::optional<BoxView> progress_;  // long work: its line and its bar
  // Points at a box on the stack of its caller. runBox sets it and puts back the previous one when
  // it ends, which lets one box open over another.
  BoxView* box_ = nullptr;
  Window* window_ = nullptr;  // only while its loop waits in nextEvent
  WindowView view_;
  MenuView* menu_ = nullptr;
  // Rebuilt by every draw, in painting order, so where areas overlap the later entry is the one
  // seen on top. Pointers into it do not survive a redraw.
  std::vector<Hot> hots_;
  bool recording_ = false;
  // Set by draw when only the message about the size is on the screen. The input loops then drop
  // whatever they read until the screen is large enough.
  bool tooSmall_ = false;
};

// ----- drawing -----

void TtyUi::hot(Hot::Kind kind, Cells at, Control* c, size_t index) {
  // The drawing code calls this without knowing whether its part takes input; the flag set by draw
  // decides. Parts lying underneath leave no click targets.
  if (recording_) hots_.push_back({kind, at, c, index});
}

Cells TtyUi::currentWindow() const {
  // The innermost holder of input comes first: a waiting window, then the topmost dialog, then the
  // whole screen without its status line. The stored areas lie inside the frame, so one cell is
  // added on each side: 60 by 20 at row 5, column 10 becomes 62 by 22 at row 4, column 9.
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
  // Only the window or dialog on top has to fit, since it is the one to be used. What lies
  // underneath is still drawn at whatever place it gets.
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
  // A width above 0 marks that something does not fit. The message then replaces the whole
  // picture, and because the click targets were cleared above, none remain from the earlier
  // drawing.
  if (needCols > 0) {
    tooSmall_ = true;
    std::vector<std::string> lines = wrap(tooSmallText(needCols, needRows), std::max(cols - 2, 1));
    int row = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (const auto& l : lines) t.put(row++, 0, centre(l, cols), Style{.bold = true});
    t.hideCursor();
    t.update();
    return;
  }

  // The cursor starts hidden at each drawing. Only the focused entry of the top dialog or the
  // field of the top box shows it again, so none is left behind when the focus moves to a button.
  t.hideCursor();
  // A menu needs no mention here: popup is reached only from the window's key and click handling,
  // so window_ is set whenever menu_ is.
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
  // Notices and progress only inform. They are drawn while recording is off and before the box,
  // which therefore lies over them and alone takes clicks.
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
  // The hints follow whatever takes the next key: a box before a menu, a menu before a window, and
  // a window before a dialog. The order must match the nesting of the input loops, or the line
  // would name keys that do something else.
  if (box_) {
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
    // A dialog with a message line of its own already has a place for its status, so the general
    // status text is left out there. The tooltip of the focused control is shown in either case.
    bool ownLine = false;
    for (size_t i = 0; i < d.count(); ++i)
      if (d.control(i).kind == ControlKind::MessageLine) ownLine = true;
    if (f && !txt::alltrim(f->tooltip).empty())
      text = f->tooltip;
    else if (!ownLine)
      text = statusOf(d);
  }
  // The last row belongs to the status line. Boxes and menus are clamped to end above it.
  const int row = term().rows() - 1;
  term().put(row, 0, fitPad(" " + oneLine(text), term().cols()), Style{.reverse = true});
}

void TtyUi::drawLayer(Layer& layer, bool top) {
  Dialog& d = *layer.dialog;
  Cells size = dialogCells(d);
  // Worked out anew at each drawing, since captions can change while the dialog runs. drawControl
  // uses it to find the buttons that get the extra columns.
  layer.slack = size.width - toCells(d.size).width;
  layer.placed = place(term().rows(), term().cols(), size.width, size.height);
  const Cells& in = layer.placed.inner;
  Cells outer{in.row - 1, in.col - 1, in.width + 2, in.height + 2};
  term().fill(outer, Style{});
  term().frame(outer, Style{.bold = top, .dim = !top});
  std::string title = txt::alltrim(d.title);
  if (!title.empty())
    term().put(outer.row, outer.col + 2, " " + fit(title, outer.width - 6) + " ",
               Style{.bold = top, .dim = !top});
  // Controls are painted in the dialog's order, so where two overlap the later one covers the
  // earlier and also wins the click.
  for (size_t i = 0; i < d.count(); ++i) drawControl(layer, d.control(i), in, top);
}

void TtyUi::drawControl(Layer& layer, Control& c, const Cells& in, bool top) {
  if (c.kind == ControlKind::HiddenKey) return;
  Cells at = toCells(c.at);
  // Subtracting the slack gives the dialog's width before widening, the same edge that
  // captionSlack tested. With slack 4 and an inner width of 64, a button ending at column 60 grows
  // by 4 and again touches the edge.
  if (c.kind == ControlKind::Button && at.col + at.width >= in.width - layer.slack)
    at.width += layer.slack;
  // Positions are still relative to the dialog at this point. A control that starts beyond the
  // inner area is left out, and one that starts inside is cut at the right and bottom so that it
  // cannot paint over the frame.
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
    case ControlKind::Display:
      // The whole area is filled only when the control has a background of its own; otherwise the
      // dialog's blank background already serves.
      if (base.bg >= 0) term().fill(at, base);
      term().put(at.row, at.col, fitKeepingEnd(txt::trim(c.shown()), at.width, c.keepEnd), base,
                 at.width);
      break;
    case ControlKind::MessageLine: {
      Style s = base;
      // Without a colour of its own the line would vanish into the dialog while it is empty, so an
      // underline marks its place.
      if (s.bg < 0) s.underline = true;
      term().put(at.row, at.col, fitPad(" " + oneLine(c.caption()), at.width), s, at.width);
      break;
    }
    case ControlKind::Button:
      drawButton(c, at, focused, top);
      // A disabled button is drawn but leaves no target, so a click on it finds nothing of the
      // button's own to act on.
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
  // The mark counts letters from the start of the untrimmed text, so the blanks cut in front must
  // come off. Two leading blanks before Save with the S marked give mark 2 and lead 2, hence 0.
  int mark = cap.mark >= 0 ? cap.mark - static_cast<int>(lead) : -1;

  const int row = at.row + (at.height - 1) / 2;
  // The edges give way to a caption that would not fit between them.
  const bool edges = at.width >= 4 && textWidth(encode(shown)) <= at.width - 2;
  // A button 12 cells wide at column 20 leaves 10 cells between its edges. The caption Save takes
  // 4, so it starts at 20 + 1 + 3 = 24.
  const int room = edges ? at.width - 2 : at.width;
  std::string label = fit(encode(shown), room);
  const int start = at.col + (edges ? 1 : 0) + std::max(0, (room - textWidth(label)) / 2);
  if (edges) {
    // The pointed edges depend on focus alone and not on the dialog being on top. A dialog under a
    // box thus still shows which button holds its focus, though without reverse colours.
    term().put(row, at.col, focused ? ">" : "[", s);
    term().put(row, at.col + at.width - 1, focused ? "<" : "]", s);
  }
  term().put(row, start, label, s, room);
  std::u32string fitted = decode(label);
  // The letter is looked up in the label as fitted, because a mark that was cut away must not be
  // drawn past the text. Its column is measured in cells over the letters before it.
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
  // Only the entry being edited uses the editor kept in the layer, because only there do cursor
  // and scrolled position matter. Any other entry goes through a temporary editor that shows the
  // text from its beginning.
  if (focused && top) {
    EditState& st = layer.edits[&c];
    // This must come before the view is taken: an action may have changed the control's value
    // since the last key, and the old text would be shown otherwise.
    sync(st, c);
    LineEdit::View v = st.edit.view(width, c.hidden);
    text = v.text;
    moreLeft = v.moreLeft;
    moreRight = v.moreRight;
    term().showCursor(at.row, at.col + v.cursorCol);
  } else {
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
  // The marks lie outside the field, so each is drawn only where that cell is still inside the
  // dialog and would not damage the frame.
  if (moreLeft && at.col - 1 >= in.col) term().put(at.row, at.col - 1, "<", mark);
  if (moreRight && at.col + width < in.col + in.width)
    term().put(at.row, at.col + width, ">", mark);
}

void TtyUi::drawBrowse(Layer& layer, Control& c, const Cells& at, bool focused, bool top) {
  const bool active = focused && top;
  Style base{.bold = boldFont(c.font), .dim = !top || !c.enabled};
  // Columns side by side at their widths, a blank between; the last takes what is left
  // but the rightmost cell, which shows whether there is more above or below.
  struct Col {
    int col = 0;
    int width = 0;
  };
  std::vector<Col> cols;
  int x = 0;
  const int usable = std::max(1, at.width - 1);
  for (size_t i = 0; i < c.columns.size(); ++i) {
    int w = std::max(c.columns[i].width, textWidth(txt::trim(c.columns[i].heading)));
    // With a total width of 40, 39 cells are usable. Columns of widths 10 and 8 start at 0 and 11,
    // and the last one grows to 28, so the row is filled exactly.
    if (i + 1 == c.columns.size()) w = std::max(w, usable - x);
    w = std::min(w, usable - x);
    // Columns with no cell left are dropped from the right. What was kept is therefore a run from
    // the first column on, and index i means the same column in both lists.
    if (w <= 0) break;
    cols.push_back({x, w});
    x += w + 1;
  }

  Style head = base;
  head.bold = true;
  head.underline = true;
  term().put(at.row, at.col, std::string(static_cast<size_t>(usable), ' '), head, usable);
  for (size_t i = 0; i < cols.size(); ++i) {
    Style h = head;
    h.reverse = active && i + 1 == c.column;
    term().put(at.row, at.col + cols[i].col, fitPad(c.columns[i].heading, cols[i].width), h,
               cols[i].width);
    if (top) hot(Hot::BrowseHead, {at.row, at.col + cols[i].col, cols[i].width, 1}, &c, i + 1);
  }

  const size_t n = rowCount(c);
  const size_t visible = static_cast<size_t>(std::max(1, at.height - 1));
  // A reference into the layer, so the scrolled position carries over to the next drawing. A
  // browse drawn for the first time starts with 0 here and is moved to 1.
  size_t& first = layer.tops[&c];
  if (first < 1) first = 1;
  if (c.row >= 1) {
    if (c.row < first) first = c.row;
    // Scrolls just far enough to show the current row. With 10 rows visible from row 1, moving to
    // row 15 makes row 6 the first, showing 6 to 15.
    if (c.row >= first + visible) first = c.row - visible + 1;
  }
  // Avoids empty lines at the end when rows have gone: with 12 rows, 10 visible and the first at
  // 6, the view moves back to 3. A list shorter than the view starts at 1.
  if (n < first + visible - 1) first = n >= visible ? n - visible + 1 : 1;

  for (size_t i = 0; i < visible && at.height > 1; ++i) {
    const size_t r = first + i;
    const int row = at.row + 1 + static_cast<int>(i);
    if (r > n) break;
    const bool current = r == c.row;
    std::vector<std::string> texts = cells(c, r);
    Style line = base;
    line.reverse = current && active;
    line.bold = line.bold || (current && !active);
    if (current)
      term().put(row, at.col, std::string(static_cast<size_t>(usable), ' '), line, usable);
    for (size_t k = 0; k < cols.size() && k < texts.size(); ++k) {
      Style cell = line;
      // The column's own colours are left off the current row so that its highlight runs evenly
      // across all columns.
      if (!current) cell = colours(cell, c.columns[k].fg, kNoColour);
      if (current && active && k + 1 == c.column) cell.underline = true;
      term().put(row, at.col + cols[k].col, fitPad(texts[k], cols[k].width), cell, cols[k].width);
    }
    if (top) hot(Hot::BrowseRow, {row, at.col, at.width, 1}, &c, r);
  }
  const int edge = at.col + at.width - 1;
  Style arrow{.bold = true, .dim = !top};
  if (first > 1) term().put(at.row + 1, edge, "↑", arrow);
  if (first + visible <= n) term().put(at.row + at.height - 1, edge, "↓", arrow);
}

void TtyUi::drawToolBar(Control& c, const Cells& at, bool top) {
  if (c.tools.empty()) return;
  const int n = static_cast<int>(c.tools.size());
  const int each = std::max(1, at.width / n);
  for (int i = 0; i < n; ++i) {
    const ToolButton& t = c.tools[static_cast<size_t>(i)];
    const int col = at.col + i * each;
    // Each tool but the last gives up one cell as a gap, and the last takes the remainder of the
    // division. Six tools on 80 cells get 13 each: five show 12 cells, and the last has 80 - 65 =
    // 15.
    const int width = (i + 1 == n ? at.width - i * each : each) - (i + 1 == n ? 0 : 1);
    if (width <= 0) continue;
    Cells area{at.row, col, width, at.height};
    Style s{.bold = boldFont(c.font), .dim = !top || !c.enabled};
    s = colours(s, t.fg, t.bg);
    if (s.bg < 0) s.reverse = true;
    term().fill(area, s);
    std::vector<std::string> lines = splitLines(withoutMarks(t.caption), LineSep::Semicolon);
    // The key is shown only when a row is left after the caption's lines; the caption has
    // precedence on a low bar.
    const bool keyLine = !t.key.empty() && at.height > static_cast<int>(lines.size());
    const int used = static_cast<int>(lines.size()) + (keyLine ? 1 : 0);
    int row = at.row + std::max(0, (at.height - used) / 2);
    for (const auto& l : lines) {
      if (row >= at.row + at.height) break;
      term().put(row++, col, centre(txt::alltrim(l), width), s, width);
    }
    if (keyLine && row < at.row + at.height) {
      Style k = s;
      k.bold = true;
      term().put(row, col, centre("[" + t.key + "]", width), k, width);
    }
    if (top) hot(Hot::Tool, area, &c, static_cast<size_t>(i));
  }
}

void TtyUi::drawBox(BoxView& b, bool top) {
  const int rows = term().rows(), cols = term().cols();
  const int maxInner = std::max(10, cols - 6);
  // The text as it will be shown: every line wrapped to what the screen allows.
  int want = textWidth(b.title) + 4;
  for (const auto& l : b.text) want = std::max(want, textWidth(l));
  int buttonsWidth = 0;
  // Every button is reckoned at its caption plus 4 cells for the edges with their blanks and 2 for
  // the gap, the same measure used below to centre the row of buttons.
  for (const auto& cap : b.buttons) buttonsWidth += textWidth(withoutMarks(cap)) + 6;
  want = std::max(want, buttonsWidth);
  if (b.field) want = std::max(want, 40);
  const int innerWidth = std::min(std::max(want, 20), maxInner);
  std::vector<std::string> lines;
  for (const auto& l : b.text)
    for (auto& w : wrap(l, innerWidth)) lines.push_back(std::move(w));
  b.lineCount = lines.size();

  // A field and a row of buttons each take two rows, one of them a blank above. On 24 rows a box
  // with both leaves 24 - 3 - 2 - 4 = 15 text lines, and its height of 21 keeps clear of the
  // status line.
  const int extra = (b.field ? 2 : 0) + (b.buttons.empty() ? 0 : 2);
  const int maxLines = std::max(1, rows - 3 - 2 - extra);
  const int shown = std::min(static_cast<int>(lines.size()), maxLines);
  b.shownLines = shown;
  // Wrapping depends on the screen's width, so after a resize there may be fewer lines than
  // before. The first line is pulled back to keep the shown part full.
  if (b.top + static_cast<size_t>(shown) > lines.size())
    b.top = lines.size() > static_cast<size_t>(shown) ? lines.size() - shown : 0;

  const int height = shown + 2 + extra;
  const int width = innerWidth + 4;
  Cells win = currentWindow();
  int row = win.row + (win.height - height) / 2;
  int col = win.col + (win.width - width) / 2;
  // Centring over a small window near an edge could put the box partly off the screen. The inner
  // max keeps the upper bound from falling below the lower one, which clamp requires.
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
    // Shows the place in a long text on the lower frame, for example 11-20/35 when the eleventh
    // line is on top and ten lines fit.
    std::string where = " " + std::to_string(b.top + 1) + "-" +
                        std::to_string(b.top + static_cast<size_t>(shown)) + "/" +
                        std::to_string(lines.size()) + " ";
    term().put(row + height - 1, col + width - 2 - textWidth(where), where, Style{});
  }
  if (top) hot(Hot::BoxText, outer);

  if (b.field) {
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
    for (const auto& cap : b.buttons) total += textWidth(parseCaption(cap).text) + 4 + 2;
    // The last button has no gap after it. OK and Odustani take 8 + 14 - 2 = 20 cells, so in a box
    // 44 wide they start 12 cells from its left side.
    total -= 2;
    int x = col + std::max(2, (width - total) / 2);
    for (size_t i = 0; i < b.buttons.size(); ++i) {
      Caption cap = parseCaption(b.buttons[i]);
      const bool focused = i == b.focus;
      std::string label = (focused ? "> " : "[ ") + cap.text + (focused ? " <" : " ]");
      Style s{.bold = focused, .reverse = focused && top};
      int w = textWidth(label);
      term().put(brow, x, label, s, col + width - 1 - x);
      if (cap.mark >= 0) {
        std::u32string t = decode(cap.text);
        if (static_cast<size_t>(cap.mark) < t.size()) {
          Style u = s;
          u.underline = true;
          term().put(brow, x + 2 + textWidth(encode(std::u32string_view(t).substr(0, cap.mark))),
                     encode(t[cap.mark]), u);
        }
      }
      if (top) hot(Hot::BoxButton, {brow, x, w, 1}, nullptr, i);
      x += w + 2;
    }
  }
}

// ----- dialogs -----

void TtyUi::refreshed(Dialog& d) {
  // Only a dialog that is being run is in the list. A refresh of one not yet shown, or already
  // closed, draws nothing.
  for (const auto& l : layers_)
    if (l->dialog == &d) {
      draw();
      return;
    }
}

void TtyUi::run(Dialog& d) {
  // Declared before the guard below and so destroyed after it: the redraw that uncovers what lay
  // underneath still happens within this use of the screen.
  Screen::Use use(term());
  layers_.push_back(std::make_unique<Layer>());
  Layer* layer = layers_.back().get();
  layer->dialog = &d;
  struct Pop {
    TtyUi& ui;
    Layer* layer;
    ~Pop() {
      auto& v = ui.layers_;
      v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& l) { return l.get() == layer; }),
              v.end());
      // No drawing while an exception unwinds: a second exception leaving this destructor would
      // end the program.
      if (ui.term().active() && std::uncaught_exceptions() == 0) ui.draw();
    }
  } pop{*this, layer};

  // The end is tested between inputs, so an action that ends the dialog still runs to its own end
  // first. A dialog that has already ended on entry is never drawn.
  while (!d.ended()) {
    draw();
    Input in = term().read();
    if (in.kind == Input::Resize || tooSmall_) continue;  // nothing is acted on unseen
    if (in.kind == Input::Mouse)
      dialogClick(*layer, in.click);
    else
      dialogKey(*layer, in.key);
  }
}

void TtyUi::sync(EditState& s, const Control& c) {
  // Equal texts mean that nothing but this editor has touched the value, so the cursor stays where
  // it is. Any other text is loaded afresh.
  if (s.loaded && s.synced == c.shown()) return;
  s.edit.setLimit(c.scroll > 0 ? static_cast<size_t>(c.scroll) : 0);
  s.edit.load(c.pad ? txt::trim(c.shown()) : c.shown(), !c.readOnly);
  s.synced = c.shown();
  s.loaded = true;
}

// True means the key is used up; false lets dialogKey try it as a dialog key or an accelerator.
// Alt combinations are passed on at once so that they still work while typing.
bool TtyUi::editKey(Layer& layer, Control& c, const KeyPress& k) {
  if (k.alt) return false;
  EditState& s = layer.edits[&c];
  sync(s, c);
  auto commit = [&] {
    layer.dialog->type(s.edit.text());
    // Takes the text as the control now shows it, not as the editor holds it. The control may
    // store it in another form, such as padded, and comparing with the editor's text would make
    // the next sync reload and lose the cursor's place.
    s.synced = c.shown();
  };
  switch (k.key) {
    case Key::Char:
      // A read-only entry has no use for letters, so they are passed on and may press a button by
      // its accelerator.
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
  // Moving the focus may run the dialog's own code, which can end the dialog or put the focus
  // elsewhere, so both are checked before anything is pressed. With the focus on the control,
  // Enter does the work; a control that did not get it is pressed through its caption.
  d.setFocus(c);
  if (d.ended()) return;
  if (d.focused() == &c) {
    if (auto act = d.keying("Enter")) act();
  } else if (auto act = d.pressing(c.shown())) {
    act();
  }
}

// Only finds the action and leaves running it to the caller; an empty function means no match.
// Controls are searched in the dialog's order, so of two with the same letter the first enabled
// one wins.
std::function<void()> TtyUi::accelerator(Dialog& d, char32_t ch) {
  for (size_t i = 0; i < d.count(); ++i) {
    Control& c = d.control(i);
    if (!c.enabled) continue;
    if (c.kind == ControlKind::Button && isAccelerator(parseCaption(c.shown()), ch))
      return [this, &d, &c] { activate(d, c); };
    if (c.kind == ControlKind::ToolBar)
      for (const auto& t : c.tools)
        if (t.action && isAccelerator(parseCaption(t.caption), ch)) {
          // The action is copied into the result, since running it may change the tool list it
          // came from.
          Action a = t.action;
          return [&d, a] { a(d); };
        }
  }
  return {};
}

void TtyUi::dialogKey(Layer& layer, const KeyPress& k) {
  Dialog& d = *layer.dialog;
  Control* f = d.focused();
  // The order decides who gets a key: the editor of the focused entry, the keys the dialog itself
  // defines, accelerators, column movement in a browse, and last the general movement and Esc.
  // Moving accelerators to the front would take letters away from typing.
  if (f && f->kind == ControlKind::Entry && editKey(layer, *f, k)) return;
  if (auto act = d.keying(keyName(k))) {
    act();
    return;
  }
  const bool editing = f && f->kind == ControlKind::Entry && !f->readOnly;
  if (k.key == Key::Char && (k.alt || !editing)) {
    if (auto act = accelerator(d, k.ch)) {
      act();
      return;
    }
  }
  // The key is used up even at the first or last column. Falling through would make it act as Tab
  // and leave the browse unexpectedly.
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
  // Searched from the end because the targets are in painting order and the last one drawn lies on
  // top.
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
        // Signed arithmetic is needed here: from row 2 a step of -3 gives -1, which is then raised
        // to 1, while an unsigned row would wrap to a huge number.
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
    case Hot::Tool:
      if (click.kind == Click::Left || click.kind == Click::Double) {
        if (target.index < c->tools.size() && c->tools[target.index].action) {
          // Called through a copy, because the action may replace the tools of the very bar it was
          // started from.
          Action a = c->tools[target.index].action;
          a(d);
        }
      }
      break;
    default:
      break;
  }
}

// ----- windows of the toolkit -----

std::vector<size_t> TtyUi::stops(const Window& w) const {
  std::vector<size_t> out;
  // The numbers are those of the view's focus: 0 for the grid and position plus 1 for a button.
  // Buttons that are no tab stop are left out but can still be clicked.
  if (w.grid) out.push_back(0);
  for (size_t i = 0; i < w.buttons.size(); ++i)
    if (w.buttons[i].tabStop) out.push_back(i + 1);
  return out;
}

void TtyUi::drawWindow(Window& w, bool top) {
  Cells size = windowCells(w);
  Placement p = place(term().rows(), term().cols(), size.width, size.height);
  view_.inner = p.inner;
  const Cells& in = p.inner;
  Cells outer{in.row - 1, in.col - 1, in.width + 2, in.height + 2};
  term().fill(outer, Style{});
  term().frame(outer, Style{.bold = top, .dim = !top});
  std::string title = txt::alltrim(w.title);
  if (!title.empty())
    term().put(outer.row, outer.col + 2, " " + fit(title, outer.width - 6) + " ",
               Style{.bold = top, .dim = !top});
  if (w.grid) {
    Grid& g = *w.grid;
    // Places in a window are measured from its bottom left corner, so the window's height is
    // needed to turn them into rows counted from the top.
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
    // If the first button ends up at columns 0 to 9, the next may start at 11 at the earliest. One
    // placed at 8 is moved there, and one with no room left at all is not drawn.
    at.col = std::max(at.col, minCol);
    at.row = std::clamp(at.row, 0, in.height - 1);
    at.height = std::min(at.height, in.height - at.row);
    at.width = std::min(at.width, in.width - at.col);
    minCol = at.col + at.width + 1;
    if (at.width <= 0) continue;
    at.row += in.row;
    at.col += in.col;
    const bool focused = view_.focus == i + 1;
    Style s{.bold = focused, .reverse = focused && top, .dim = !top};
    if (s.reverse) term().fill(at, s);
    const int row = at.row + (at.height - 1) / 2;
    term().put(row, at.col, focused ? ">" : "[", s);
    term().put(row, at.col + at.width - 1, focused ? "<" : "]", s);
    term().put(row, at.col + 1, centre(caption, at.width - 2), s, at.width - 2);
    if (top) hot(Hot::WinButton, at, nullptr, i + 1);
  }
}

void TtyUi::drawGrid(Grid& g, const Cells& at, bool focused, bool top) {
  const bool active = focused && top;
  const size_t ncols = g.columns.size();
  if (ncols == 0) return;
  const size_t cursorCol = std::clamp<size_t>(g.column(), 1, ncols);
  const size_t frozen = std::min(g.frozenLeft, ncols);
  const int usable = std::max(1, at.width - 1);
  std::vector<size_t> lit = g.highlighted();
  auto isLit = [&](size_t k) { return std::find(lit.begin(), lit.end(), k) != lit.end(); };

  const size_t n = g.rowCount();
  const size_t visible = static_cast<size_t>(std::max(1, at.height - 1));
  const size_t cursor = g.row();
  size_t& top1 = view_.firstRow;
  if (top1 < 1) top1 = 1;
  if (cursor >= 1) {
    if (cursor < top1) top1 = cursor;
    if (cursor >= top1 + visible) top1 = cursor - visible + 1;
  }
  if (n < top1 + visible - 1) top1 = n >= visible ? n - visible + 1 : 1;

  // Only the rows on the screen are read, through the grid's own navigation; the
  // cursor is put back where it was.
  struct Cell {
    std::string text;
    Colour fg = kNoColour;
  };
  std::vector<std::vector<Cell>> rows;
  // The columns' data is evaluated at the row the grid stands on, so the grid itself has to be
  // moved through the visible rows. Reading them all before drawing also gives the widths below
  // something to measure.
  if (n > 0 && at.height > 1) {
    g.goTop();
    if (top1 > 1) g.skip(static_cast<long>(top1 - 1));
    for (size_t i = 0; i < visible && top1 + i <= n; ++i) {
      std::vector<Cell> line;
      for (size_t k = 1; k <= ncols; ++k) {
        const GridColumn& gc = g.columns[k - 1];
        Value v = eval(gc.data);
        Cell cell{gc.icon ? iconMark(v) : cellText(v)};
        // The colour is asked for only in highlighted columns, with the cell's value as its
        // argument. Anything but an array with a number as element 1 leaves the cell without a
        // colour.
        if (isLit(k)) {
          Value colour = eval(gc.colour, {v});
          if (colour.isArray() && colour.at(1).isNum())
            cell.fg = static_cast<Colour>(colour.at(1).num());
        }
        line.push_back(std::move(cell));
      }
      rows.push_back(std::move(line));
      // Moves on only if another visible row is to follow, and stops reading when the grid could
      // not advance by one, so the last row is not repeated.
      if (i + 1 < visible && top1 + i < n && g.skip(1) != 1) break;
    }
    g.goTop();
    if (cursor > 1) g.skip(static_cast<long>(cursor - 1));
  }

  // A column is as wide as it says, its heading or the widest text shown, within reason.
  auto widthOf = [&](size_t k) {
    const GridColumn& c = g.columns[k - 1];
    // A heading widens a column to 14 cells at most and its contents to 30, but a width set on the
    // column itself is kept whole. As only the visible rows count, widths may change while
    // scrolling.
    int w = std::max(c.width, std::min(textWidth(c.heading), 14));
    for (const auto& line : rows) w = std::max(w, std::min(textWidth(line[k - 1].text), 30));
    return w;
  };
  // The frozen columns stay; the others scroll so that the cursor column is shown.
  int frozenWidth = 0;
  for (size_t k = 1; k <= frozen; ++k) frozenWidth += widthOf(k) + 1;
  size_t& first = view_.firstColumn;
  // When all columns are frozen, the first scrolling one would lie past the last. The max then
  // keeps the upper bound equal to the lower one, as clamp requires.
  first = std::clamp<size_t>(first, frozen + 1, std::max(frozen + 1, ncols));
  if (cursorCol > frozen) {
    if (cursorCol < first) first = cursorCol;
    // Drops columns on the left until the cursor column fits. With 39 usable cells, nothing frozen
    // and three columns of 15, showing all three needs 47, so the view starts at column 2, which
    // needs 31. A single column that is too wide ends the loop and is cut later.
    for (;;) {
      int w = frozenWidth;
      for (size_t k = first; k <= cursorCol; ++k) w += widthOf(k) + 1;
      if (w - 1 <= usable || first >= cursorCol) break;
      ++first;
    }
  }
  struct Col {
    size_t index;
    int col;
    int width;
  };
  std::vector<Col> cols;
  int x = 0;
  auto addCol = [&](size_t k) {
    int w = std::min(widthOf(k), usable - x);
    if (w <= 0) return false;
    cols.push_back({k, x, w});
    x += w + 1;
    return true;
  };
  for (size_t k = 1; k <= frozen; ++k) addCol(k);
  for (size_t k = first; k <= ncols; ++k)
    if (!addCol(k)) break;

  Style head{.bold = true, .reverse = true, .dim = !top};
  term().put(at.row, at.col, std::string(static_cast<size_t>(at.width), ' '), head, at.width);
  for (const Col& c : cols) {
    Style h = head;
    h.underline = isLit(c.index) || (active && c.index == cursorCol);
    term().put(at.row, at.col + c.col, fitPad(g.columns[c.index - 1].heading, c.width), h, c.width);
  }
  // The heading has one cell for both arrows, and columns hidden on the left take precedence over
  // those on the right.
  if (first > frozen + 1)
    term().put(at.row, at.col + at.width - 1, "←", head);
  else if (!cols.empty() && cols.back().index < ncols)
    term().put(at.row, at.col + at.width - 1, "→", head);

  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t r = top1 + i;
    const int row = at.row + 1 + static_cast<int>(i);
    const bool current = r == cursor;
    Style line{.bold = current && !active, .reverse = current && active, .dim = !top};
    if (current)
      term().put(row, at.col, std::string(static_cast<size_t>(usable), ' '), line, usable);
    for (const Col& c : cols) {
      const Cell& cell = rows[i][c.index - 1];
      Style st = line;
      if (isLit(c.index) && !current) {
        st = colours(st, cell.fg, kNoColour);
        st.bold = true;
      }
      if (current && active && c.index == cursorCol) st.underline = true;
      term().put(row, at.col + c.col, fitPad(cell.text, c.width), st, c.width);
    }
    if (top) hot(Hot::GridRow, {row, at.col, at.width, 1}, nullptr, r);
  }
  const int edge = at.col + at.width - 1;
  Style arrow{.bold = true, .dim = !top};
  if (top1 > 1) term().put(at.row + 1, edge, "↑", arrow);
  if (top1 + visible <= n) term().put(at.row + at.height - 1, edge, "↓", arrow);
}

void TtyUi::drawMenu(MenuView& m) {
  int width = 0;
  for (const auto& i : m.items) width = std::max(width, textWidth(parseCaption(i).text));
  // Two cells for the frame and a blank on each side of the longest item.
  width += 4;
  const int height = static_cast<int>(m.items.size()) + 2;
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
      term().put(r, col + 2 + textWidth(encode(std::u32string_view(t).substr(0, cap.mark))),
                 encode(t[cap.mark]), u);
    }
    hot(Hot::MenuItem, {r, col + 1, width - 2, 1}, nullptr, i);
  }
}

std::optional<std::string> TtyUi::popup(Window& w, int row, int col) {
  // The items of all the grid's menus form one list, and the caller gets back the chosen caption.
  // With no items the menu is never shown, which also keeps the wrap-around below from dividing by
  // zero.
  MenuView m;
  if (w.grid)
    for (const auto& menu : w.grid->menus)
      if (menu)
        for (const auto& item : menu->items) m.items.push_back(item.caption);
  if (m.items.empty()) return std::nullopt;
  m.row = row;
  m.col = col;
  menu_ = &m;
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
        // The size is added before subtracting, since the index is unsigned: with 4 items, going
        // up from 0 gives (0 + 4 - 1) % 4 = 3.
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

std::optional<Event> TtyUi::windowKey(Window& w, const KeyPress& k) {
  std::vector<size_t> ring = stops(w);
  if ((k.key == Key::Tab || k.key == Key::BackTab) && !ring.empty()) {
    // If the focus is on something that is no longer a stop, the movement is counted from the
    // first stop.
    size_t at = 0;
    for (size_t i = 0; i < ring.size(); ++i)
      if (ring[i] == view_.focus) at = i;
    at = k.key == Key::Tab ? (at + 1) % ring.size() : (at + ring.size() - 1) % ring.size();
    view_.focus = ring[at];
    // The window is told as well, because nextEvent trusts its answer on the next call and would
    // otherwise put the focus back on the grid.
    w.focusGrid(view_.focus == 0);
    return std::nullopt;
  }
  if (view_.focus > 0) {
    const size_t b = view_.focus - 1;
    if (b >= w.buttons.size()) return std::nullopt;
    if (k.key == Key::Enter || (k.key == Key::Char && k.ch == ' ' && !k.alt))
      return Event::ofActivate(w.buttons[b].caption);
    if (k.key == Key::Esc) return Event::ofClose();
    // The arrows move between buttons by being handled again as Tab or BackTab. With the focus on
    // the grid this part is not reached, so there they go to the window as key codes.
    if ((k.key == Key::Left || k.key == Key::Right) && ring.size() > 1)
      return windowKey(w, KeyPress{k.key == Key::Left ? Key::BackTab : Key::Tab});
    return std::nullopt;
  }
  if (k.key == Key::F && k.fn == 10 && w.grid && w.grid->row() >= 1) {
    // The keyboard's way to the pop-up menu of the cursor row.
    int row = view_.inner.row + 1 +
              static_cast<int>(w.grid->row() - std::min(w.grid->row(), view_.firstRow));
    // The menu opens one row below the cursor row. If it is closed without a choice, no event
    // results and the window keeps waiting.
    if (auto item = popup(w, row + 1, view_.inner.col + 4))
      return Event::ofMenu(w.grid->row(), *item);
    return std::nullopt;
  }
  // With the grid focused, keys are not interpreted here but handed to the window as codes. A key
  // without a code is dropped.
  const long code = keyCode(keyName(k));
  if (code == 0) return std::nullopt;
  return Event::ofKey(code);
}

std::optional<Event> TtyUi::windowClick(Window& w, const Click& c) {
  const Hot* h = nullptr;
  for (auto it = hots_.rbegin(); it != hots_.rend(); ++it)
    if (it->at.contains(c.row, c.col)) {
      h = &*it;
      break;
    }
  // The wheel works wherever the pointer is. It first returns the focus to the grid and then
  // counts as one arrow key, so the window's own key handling moves the cursor.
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
    // Copied before the menu opens: popup redraws, which rebuilds the target list and leaves h
    // pointing at an entry that is gone.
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
  // The view is kept from call to call while the same window waits, so the scrolled position and
  // the focused button persist. Another window starts with a fresh view, and the former one's is
  // lost.
  if (view_.window != &w) {
    view_ = WindowView{};
    view_.window = &w;
    std::vector<size_t> ring = stops(w);
    view_.focus = w.gridHasFocus() || ring.empty() ? 0 : ring.front();
  } else if (w.gridHasFocus()) {
    view_.focus = 0;
  }
  // Set only while waiting. Once an event is returned the guard clears it, so a box opened by the
  // program in response is placed over a dialog or the screen.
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
    // An event the window does not accept is dropped here and the wait goes on, so the caller gets
    // only events that fit.
    if (e && w.fits(*e)) return *e;
  }
}

// ----- boxes -----

Reply TtyUi::dismiss(BoxView& b) {
  // Esc gives the answer that changes least: No to a question, Cancel where a choice or a value
  // was asked for, and an empty reply for boxes that only inform.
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

Reply TtyUi::pick(BoxView& b, size_t button) {
  switch (b.ask) {
    case Ask::Question:
      return button == 0 ? Reply::Yes() : Reply::No();
    case Ask::Choice:
      // Buttons are counted from 0 inside the box and from 1 in the reply.
      return Reply::Button(static_cast<int>(button) + 1);
    case Ask::Input:
      return button == 0 ? Reply::Text(b.edit.text()) : Reply::Cancel();
    case Ask::Number:
      return button == 0 ? Reply::Number(txt::val(b.edit.text())) : Reply::Cancel();
    default:
      return {};  // nothing to choose: the box only closes
  }
}

std::optional<Reply> TtyUi::boxKey(BoxView& b, const KeyPress& k) {
  const size_t n = b.buttons.size();
  auto scroll = [&](long by) {
    long top = static_cast<long>(b.top) + by;
    // The last useful first line: 35 lines with 10 shown give 25. Signed numbers let a step above
    // the first line be clamped to 0.
    long last = static_cast<long>(b.lineCount) - b.shownLines;
    b.top = static_cast<size_t>(std::clamp<long>(top, 0, std::max<long>(0, last)));
  };
  // The field has the editing keys before the buttons do, so Left and Right move in the text and
  // Tab is the way to the buttons. Keys it does not use, such as Enter and Esc, go on to the
  // switch below.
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
      if (n > 0) b.focus = (b.focus + n - 1) % n;
      return std::nullopt;
    case Key::Up:
      scroll(-1);
      return std::nullopt;
    case Key::Down:
      scroll(1);
      return std::nullopt;
    case Key::PgUp:
      scroll(-std::max(1, b.shownLines - 1));
      return std::nullopt;
    case Key::PgDn:
      scroll(std::max(1, b.shownLines - 1));
      return std::nullopt;
    case Key::Home:
      b.top = 0;
      return std::nullopt;
    case Key::End:
      scroll(static_cast<long>(b.lineCount));
      return std::nullopt;
    case Key::Char: {
      // Yes can be typed as D or Y and No as N, in either case, whichever button has the focus.
      if (b.ask == Ask::Question) {
        std::string c = txt::upper(encode(k.ch));
        if (c == "D" || c == "Y") return Reply::Yes();
        if (c == "N") return Reply::No();
      }
      // A digit picks the button with that number, so 2 gives index 1. A digit above the number of
      // buttons goes on to the accelerators.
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
  BoxView* below = box_;
  box_ = &b;
  struct Restore {
    TtyUi& ui;
    BoxView* below;
    ~Restore() {
      ui.box_ = below;
      if (ui.term().active() && std::uncaught_exceptions() == 0) ui.draw();
    }
  } restore{*this, below};
  for (;;) {
    draw();
    Input in = term().read();
    if (in.kind == Input::Resize || tooSmall_) continue;
    if (in.kind == Input::Mouse) {
      const Click& c = in.click;
      if (c.kind == Click::WheelUp || c.kind == Click::WheelDown) {
        KeyPress k;
        k.key = c.kind == Click::WheelUp ? Key::Up : Key::Down;
        // The result may be dropped, since Up and Down only scroll and never close a box.
        boxKey(b, k);
        continue;
      }
      for (const Hot& h : hots_)
        if (h.kind == Hot::BoxButton && h.at.contains(c.row, c.col)) return pick(b, h.index);
      // Clicks beside the buttons are ignored, so a box is not closed by accident and nothing
      // under it can be reached.
      continue;
    }
    if (auto r = boxKey(b, in.key)) return *r;
  }
}

Reply TtyUi::ask(const Request& r) {
  // These kinds return at once: a notice or progress box stays as a member and is drawn by each
  // redraw until its end request arrives. The other kinds build a box that waits in runBox for an
  // answer.
  switch (r.ask) {
    case Ask::Sound:
      term().ring();
      return {};
    case Ask::NoticeEnd:
      notice_.reset();
      if (term().active()) draw();
      return {};
    case Ask::ProgressEnd:
      progress_.reset();
      if (term().active()) draw();
      return {};
    case Ask::Progress: {
      Screen::Use use(term());
      BoxView p;
      p.ask = Ask::Progress;
      p.title = r.title;
      p.text = r.lines();
      // Without a known total there is nothing to measure against, so only the text is shown.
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
      // A starting value of zero leaves the number field empty, so the user can type the number
      // without deleting a 0 first.
      b.edit.load(r.ask == Ask::Number && txt::val(r.initial) == 0 ? "" : r.initial, true);
      b.buttons = {"OK", "Odustani"};
      break;
    // A viewer has no buttons, which leaves more rows for its text. Enter and Esc still close it,
    // because pick and dismiss return an empty reply for it.
    case Ask::Viewer:
      break;
    default:
      b.buttons = {"OK"};
  }
  return runBox(b);
}

}  // namespace

bool usable(std::string* why) { return Terminal::usable(why); }

std::unique_ptr<Backend> makeBackend() { return std::make_unique<TtyUi>(Terminal::instance()); }

// Runs the same dialogs and windows on a screen supplied by the caller, who must keep it alive as
// long as the backend.
std::unique_ptr<Backend> makeBackend(Screen& screen) { return std::make_unique<TtyUi>(screen); }

}  // namespace kx::ui::tty
