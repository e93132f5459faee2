// The full-screen backend's own parts: the views of what it shows (dialog layers, boxes,
// windows, menus), the places a click can land, and the backend class they serve.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/transcript.h"
#include "platform/ui/tty/cells.h"
#include "platform/ui/tty/screen.h"
#include "platform/ui/tty/terminal.h"
#include "platform/ui/tty/tty.h"
#include "platform/ui/window.h"
#include "runtime/text.h"

namespace kx::ui::tty {

bool boldFont(const std::string& font);
Style colours(Style s, Colour fg, Colour bg);
Cells windowCells(const Window& w);
int captionSlack(const Dialog& d);
Cells dialogCells(const Dialog& d);
std::string iconMark(const Value& name);
std::string oneLine(const std::string& text);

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
    MenuItem,
    Display,  // a shortened display line: a click shows it whole on the status line
  };
  Kind kind = Button;
  Cells at;
  Control* control = nullptr;
  size_t index = 0;
};

struct EditState {
  LineEdit edit;
  std::string synced;  // the entry's text when the editor last matched it
  bool loaded = false;
};

struct Layer {
  Dialog* dialog = nullptr;
  Placement placed;
  int slack = 0;                       // columns added for lines that would not fit (captionSlack)
  std::map<const Control*, int> rows;  // the rows of stacked buttons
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
  size_t lineCount = 0;
};

// A window of the toolkit while its own loop waits on it: where the focus is (0 the
// grid, k the k-th push button), the grid's first row and column on the screen.
struct WindowView {
  const Window* window = nullptr;
  size_t focus = 0;
  size_t firstRow = 1;
  size_t firstColumn = 1;
  Cells inner;
};

// A pop-up menu over a window: its items and the one under the cursor.
struct MenuView {
  std::vector<std::string> items;
  size_t focus = 0;
  int row = 0;
  int col = 0;
};

class TtyUi : public Backend, public WindowBackend {
 public:
  Reply ask(const Request& request) override;
  void run(Dialog& dialog) override;
  void refreshed(Dialog& dialog) override;
  explicit TtyUi(Screen& screen) : screen_(screen) {}
  void clearTypeahead() override { term().flushInput(); }
  Event nextEvent(Window& window) override;
  // A window destroyed: another may come at its address, and must start afresh.
  void gone(const Window& window) override {
    if (view_.window == &window) view_ = WindowView{};
  }

 private:
  Screen& term() const { return screen_; }
  Screen& screen_;
  void draw();
  void drawFrame(const Cells& inner, const std::string& title, bool top);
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

  std::vector<std::unique_ptr<Layer>> layers_;
  std::optional<BoxView> notice_;
  std::optional<BoxView> progress_;  // long work: its line and its bar
  BoxView* box_ = nullptr;
  Window* window_ = nullptr;  // only while its loop waits in nextEvent
  WindowView view_;
  MenuView* menu_ = nullptr;
  std::vector<Hot> hots_;
  bool recording_ = false;
  bool tooSmall_ = false;
  std::string hint_;  // a shortened line shown whole, until the next key or click
};

}  // namespace kx::ui::tty
