// The dialog window with push buttons and a grid, whose caller runs its own event loop
// until a flag of its own says so, and the system's file-open dialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/grid.h"
#include "runtime/value.h"

namespace kx::ui {

// Key codes of keyboard events, as the toolkit numbers them: Alt+1 is 0x50031.
namespace key {
inline constexpr long Enter = 13;
inline constexpr long Esc = 27;
inline constexpr long Alt1 = 0x50031;
inline constexpr long Alt2 = 0x50032;
inline constexpr long Alt3 = 0x50033;
inline constexpr long Alt4 = 0x50034;
inline constexpr long Up = 0x10102;
inline constexpr long Down = 0x10103;
inline constexpr long Left = 0x10104;
inline constexpr long Right = 0x10105;
inline constexpr long Home = 0x10106;
inline constexpr long End = 0x10107;
inline constexpr long PgUp = 0x10108;
inline constexpr long PgDn = 0x10109;
}  // namespace key
// The code of a key name ("Alt+2", "Esc", "Enter", "Up", a single character); 0 when
// the name is none of them. Names compare ignoring case.
long keyCode(const std::string& name);

struct PushButton {
  std::string caption;
  Point at;
  Extent size;
  bool tabStop = true;
  std::function<void()> activate;
};

// One thing the user did in a window. The backend fills in what and where; the window
// finds the target (handle) and lets it act.
struct Event {
  enum Kind {
    None,
    Key,       // key: a key pressed in the focused child
    Mark,      // row: the cursor put on a row of the grid (a click)
    Select,    // row: a row of the grid taken (a double click)
    Menu,      // row, caption: the right button on a row, then that item of the menu
    Activate,  // caption: a push button clicked
    Close,     // the window's own close control
    Resize,    // size: the drawing area's new size
  };
  Kind kind = None;
  long key = 0;
  size_t row = 0;
  std::string caption;
  Extent size;
  Object* target = nullptr;  // the grid, a push button's window, or the window itself

  static Event ofKey(long code);
  static Event ofMark(size_t row);
  static Event ofSelect(size_t row);
  static Event ofMenu(size_t row, std::string item);
  static Event ofActivate(std::string caption);
  static Event ofClose();
  static Event ofResize(Extent size);
};

class Window : public Object {
 public:
  std::string title;
  Point at;
  Extent size;
  int icon = 0;
  bool taskList = false;
  std::vector<PushButton> buttons;
  std::shared_ptr<Grid> grid;  // the grid of the drawing area, when it has one
  std::function<void(Window&)> onClose;
  std::function<void(Window&, Extent oldSize, Extent newSize)> onResize;

  ~Window() override;
  std::string className() const override { return "XBPDIALOG"; }

  // The drawing area is the whole window below its title bar: its size is the window's.
  Extent drawingArea() const { return size; }
  void addGrid(std::shared_ptr<Grid> g);
  PushButton* find(const std::string& caption);

  void show();
  void hide();
  bool visible() const { return visible_; }
  void setTitle(const std::string& t);
  // The drawing area takes the new size; the resize callback follows.
  void resize(Extent newSize);
  // The focus: the grid (true) or none of the children.
  void focusGrid(bool on = true);
  bool gridHasFocus() const { return gridFocus_; }

  // The target of an event, and the target's own handling of it. A key goes to the
  // focused child; rows to the grid; a button by its caption; Close and Resize to the
  // window. False when nothing in the window fits the event (it is then unchanged).
  bool fits(const Event& e) const;
  void handle(Event& e);

  // Whatever changed since the window was last shown to the user (a redraw, a new
  // title, a move of the cursor); the backend takes it when it shows the window.
  void changed() { changed_ = true; }
  bool takeChanged();

  // Once the backend has nothing left to give it (the answers ran out), a loop that
  // waits on this window must end: it would wait for ever.
  bool exhausted() const { return exhausted_; }
  void setExhausted() { exhausted_ = true; }

  // Hides the window and drops its children and callbacks; the value stays, empty.
  void destroy();
  bool destroyed() const { return destroyed_; }

 private:
  bool visible_ = false;
  bool gridFocus_ = false;
  bool changed_ = true;
  bool exhausted_ = false;
  bool destroyed_ = false;
};

// A backend that shows windows implements this beside ui::Backend.
class WindowBackend {
 public:
  // Every live one hears when a window goes (gone), whichever backend is chosen now.
  WindowBackend();
  virtual ~WindowBackend();
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;
  static void windowGone(const Window& window);
  // Waits for the next thing the user does in the window, showing it first when it has
  // changed. With nothing left to give, a Close (and the window marked exhausted).
  virtual Event nextEvent(Window& window) = 0;
  // The window is destroyed or its value goes away: whatever shows it must go too, before
  // another window may take its place in memory.
  virtual void gone(const Window& window) { (void)window; }

 private:
  // A plain list: a window may go while the process ends, after any static container.
  WindowBackend* next_ = nullptr;
  static WindowBackend* first_;
};

// The next event of the window from the chosen backend, its target filled in. A backend
// that shows no windows gives Close at once.
Event nextEvent(Window& window);

// The transcript's form of a window: "[DIALOG] TITLE", its buttons, and the grid with
// its row count, cursor row and column, the highlighted heading and headings, then its
// rows in display order with the cursor row marked "  > ".
std::vector<std::string> windowListing(Window& window);

// The system's file-open dialog: the chosen file's full path, nullopt when cancelled.
// It shows as [FILEDIALOG] TITLE with the start in the text; the script answers with
// `text PATH`, `close` or `key Esc`, and `key Enter` opens the start itself.
struct FileDialogRequest {
  std::string title;
  std::string start;
  bool readOnly = false;
  bool restoreDir = false;
};
std::optional<std::string> fileDialog(const FileDialogRequest& request);

}  // namespace kx::ui
