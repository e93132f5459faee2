// A modal dialog as data: a title, a size and a list of control templates with their
// contents, keys and actions, run by whichever backend the host program chose.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace kx::ui {

class Dialog;
struct Control;

enum class Unit { Cells, Pixels };

// Position and size in the units of the control's description: character cells (rows
// may be fractional, 1.3 apart) or pixels.
struct Rect {
  double row = 0;
  double col = 0;
  double width = 0;
  double height = 0;
  Unit unit = Unit::Cells;
};

// A colour as 0xRRGGBB; kNoColour leaves the backend's own.
using Colour = long;
inline constexpr Colour kNoColour = -1;
constexpr Colour rgb(int r, int g, int b) { return (long{r} << 16) | (long{g} << 8) | long{b}; }

enum class ControlKind {
  Frame,    // group box with a caption
  Box,      // recessed box, no caption
  Picture,  // a bitmap; its content names the picture
  Display,  // read-only line of text; never takes the focus
  Button,
  HiddenKey,  // no caption, no size: only its key reaches its action
  Entry,      // single-line edit bound to a value
  Browse,     // rows of a data array in columns
  ToolBar,
  MessageLine,  // the status line at the bottom of the window
};

// A caption or a content: a fixed text, or a callback read anew at every refresh.
class Content {
 public:
  Content() = default;
  Content(const char* text) : fixed_(text) {}
  Content(std::string text) : fixed_(std::move(text)) {}
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<std::string, F> &&
                                              !std::is_convertible_v<F, std::string>>>
  Content(F fn) : fn_(std::move(fn)) {}

  std::string operator()() const { return fn_ ? fn_() : fixed_; }

 private:
  std::string fixed_;
  std::function<std::string()> fn_;
};

using Action = std::function<void(Dialog&)>;
using FocusHandler = std::function<void(Dialog&, Control&)>;
using KeyActions = std::vector<std::pair<std::string, Action>>;

// Where an entry field reads and writes its text.
struct Binding {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};
Binding bind(Value& value);       // the value must outlive the dialog
Binding bind(std::string& text);  // likewise

struct BrowseColumn {
  std::string heading;
  int width = 0;
  std::function<std::string(const Value& row)> cell;
  std::string status;  // what the message line shows while the browse has the focus
  Colour fg = kNoColour;
};

struct ToolButton {
  std::string caption;  // ";" breaks the caption into lines
  std::string key;
  std::string tooltip;
  Action action;
  std::string status;
  Colour fg = kNoColour;
  Colour bg = kNoColour;
};

struct Control {
  ControlKind kind = ControlKind::Display;
  Rect at;
  Content caption;  // caption of a frame or button, content of a display, picture or message line
  std::string tooltip;
  std::string key;  // the key that starts the action anywhere in the window ("F1", "Esc", ".")
  std::string font;
  std::string pointer;
  std::string status;
  Action action;
  bool enabled = true;
  KeyActions keys;  // keys this control handles while it has the focus
  FocusHandler onGotFocus;
  FocusHandler onLostFocus;
  Colour fg = kNoColour;
  Colour bg = kNoColour;
  // A display whose text does not fit: this many characters at its end stay in view,
  // what stands before them is shortened, and the whole text is its tooltip.
  int keepEnd = 0;
  // Lives as long as the control does; handles given to procedures watch it (browse.h).
  std::shared_ptr<void> token;

  // Entry fields.
  Binding value;
  int width = 0;     // visible characters
  int scroll = 0;    // at most this many characters; 0: any
  bool pad = false;  // the text keeps the field's length: padded with blanks to `scroll`
  bool readOnly = false;
  bool hidden = false;  // typed as hidden characters

  // Browses and tool bars. The current row counts from 1; 0 while the data has no rows.
  Value data;
  std::vector<BrowseColumn> columns;
  size_t row = 1;
  size_t column = 1;
  std::vector<ToolButton> tools;

  // The text as of the last refresh (an entry's current text).
  const std::string& shown() const { return shown_; }
  bool focusable() const;

 private:
  friend class Dialog;
  std::string shown_;
};

// Templates of the usual controls.
Control frame(Content caption, Rect at);
Control box(Rect at);
Control picture(Content content, Rect at);
Control display(Content content, Rect at);
Control button(Content caption, Rect at, Action action, std::string key = "");
Control hiddenKey(std::string key, Action action);
Control entry(Binding value, Rect at, int width, int scroll, bool readOnly = false);
Control messageLine(Content text, Rect at);

class Dialog {
 public:
  explicit Dialog(std::string title = "", Rect size = {});
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  std::string title;
  Rect size;
  KeyActions keys;  // keys of the whole window, after those of the controls
  Action onClose;   // the window's own close control; without one it ends the dialog

  Control& add(Control control);
  size_t count() const { return controls_.size(); }
  Control& control(size_t i) { return *controls_.at(i); }
  const Control& control(size_t i) const { return *controls_.at(i); }
  // A button by its caption as shown, accelerator marks (~ &) and outer blanks optional.
  Control* find(const std::string& caption);
  // Empties the control list (the dialog cannot run afterwards).
  void clear();

  // The control that has the focus when the dialog opens; else the first that can.
  void startFocus(Control& control) { start_ = &control; }
  Control* focused() { return focus_; }
  const Control* focused() const { return focus_; }
  // Moves the focus: the old control's lost-focus handler, then the new one's got-focus.
  void setFocus(Control& control);

  // Every control reads its content anew; the backend shows the dialog again.
  void refresh();
  void end(int result = 0);
  bool ended() const { return ended_; }
  bool running() const { return running_; }
  int result() const { return result_; }

  // What the user does. False when nothing in the dialog fits; the dialog is then unchanged.
  bool press(const std::string& caption);
  bool key(const std::string& name);
  enum class Typed { Taken, ReadOnly, NoEntry };
  Typed type(const std::string& text);  // into the focused entry field
  void close();

  // The same, in two steps: the backend reports the answer before its action runs.
  // An empty function means nothing fits.
  std::function<void()> pressing(const std::string& caption);
  std::function<void()> keying(const std::string& name);

  // For ui::run.
  void open();
  void finish();

  // Expires when the dialog is gone; handles given to procedures watch it (browse.h).
  std::weak_ptr<void> life() const { return life_; }

 private:
  void fire(Control& control);
  void read(Control& control);

  std::vector<std::unique_ptr<Control>> controls_;
  Control* start_ = nullptr;
  Control* focus_ = nullptr;
  bool running_ = false;
  bool opening_ = false;
  bool ended_ = false;
  int result_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// Key names compare ignoring case; "Return" is "Enter" and "Escape" is "Esc".
bool sameKey(const std::string& a, const std::string& b);
// The caption without its accelerator marks.
std::string withoutMarks(const std::string& caption);

}  // namespace kx::ui
