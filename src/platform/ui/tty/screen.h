// What the full-screen backend draws on and reads from: the terminal, or a screen in
// memory that tests type keys and clicks into and read back as text.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/tty/cells.h"

namespace kx::ui::tty {

struct Click {
  enum Kind { Left, Double, Right, WheelUp, WheelDown };
  Kind kind = Left;
  int row = 0;
  int col = 0;
};

struct Input {
  enum Kind { Key, Mouse, Resize };
  Kind kind = Key;
  KeyPress key;
  Click click;
};

struct Style {
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool dim = false;
  int fg = -1;  // one of the eight colours, -1 the terminal's own
  int bg = -1;
};

class Screen {
 public:
  virtual ~Screen() = default;

  // Taken for a box or dialog and given back when the last one goes (nested).
  virtual void enter() = 0;
  virtual void leave() = 0;
  virtual bool active() const = 0;

  virtual int rows() const = 0;
  virtual int cols() const = 0;

  // Waits for the next key, click or resize.
  virtual Input read() = 0;
  virtual void flushInput() = 0;
  virtual void ring() = 0;

  virtual void wipe() = 0;
  // Text at a cell, cut to `maxCols` cells and to the screen.
  virtual void put(int row, int col, std::string_view text, const Style& style,
                   int maxCols = 1 << 20) = 0;
  void fill(const Cells& area, const Style& style);
  virtual void frame(const Cells& outer, const Style& style) = 0;
  virtual void showCursor(int row, int col) = 0;
  virtual void hideCursor() = 0;
  virtual void update() = 0;

  // An RAII hold on the screen for one box or dialog.
  class Use {
   public:
    explicit Use(Screen& s) : s_(s) { s_.enter(); }
    ~Use() { s_.leave(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Screen& s_;
  };
};

// A screen of fixed size in memory. What is typed waits in a queue; once it is empty a
// read gives Esc, and after many such reads it throws, so a test that forgot a key ends
// instead of waiting for ever.
class MemoryScreen : public Screen {
 public:
  MemoryScreen(int rows, int cols);

  void enter() override { ++depth_; }
  void leave() override {
    if (depth_ > 0) --depth_;
  }
  bool active() const override { return depth_ > 0; }
  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  Input read() override;
  void flushInput() override {}
  void ring() override { ++rings; }
  void wipe() override;
  void put(int row, int col, std::string_view text, const Style& style, int maxCols) override;
  void frame(const Cells& outer, const Style& style) override;
  void showCursor(int row, int col) override;
  void hideCursor() override { cursorRow = cursorCol = -1; }
  void update() override;

  // Typing: key names as the dialogs write them ("Enter", "Esc", "Tab", "Shift+Tab",
  // "Up", "F1", "Alt+2", "a"), clicks at a cell, a new size.
  void type(const std::string& keyName);
  void click(Click::Kind kind, int row, int col);
  void resize(int rows, int cols);

  // What a test does next, one step each time the backend waits with nothing typed: it
  // reads the screen and types or clicks.
  std::deque<std::function<void(MemoryScreen&)>> steps;

  // The screen as last updated, one line a row, trailing blanks cut.
  std::vector<std::string> lines() const;
  std::string text() const;  // the lines joined by "\n"
  // The row and column of the first cell where the text stands; {-1, -1} when nowhere.
  std::pair<int, int> where(const std::string& text) const;
  bool shows(const std::string& text) const { return where(text).first >= 0; }
  // Every screen shown at an update, oldest first.
  std::vector<std::string> shown;
  int rings = 0;
  int cursorRow = -1, cursorCol = -1;

 private:
  struct Cell {
    std::string text = " ";  // one character, or "" for the second half of a wide one
    Style style;
  };
  int rows_, cols_;
  int depth_ = 0;
  int emptyReads_ = 0;
  std::vector<std::vector<Cell>> cells_, done_;
  std::deque<Input> input_;
};

}  // namespace kx::ui::tty
