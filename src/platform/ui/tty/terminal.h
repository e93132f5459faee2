// The terminal under the full-screen backend: taking and giving back the screen, reading
// keys, clicks and resizes, and drawing text, fills and borders in cells.
#pragma once

#include <string>
#include <string_view>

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

// There is one terminal. The screen is taken when the first box or dialog needs it
// and given back as soon as the program writes on standard output or error with no box
// or dialog up, so that such text lands on the ordinary screen. Every way out gives it
// back: a program end or error unwinding through the guards, exit, and the fatal
// signals (the signal is then raised again).
class Terminal {
 public:
  static Terminal& instance();
  // Whether a full-screen terminal can be used at all; otherwise why not.
  static bool usable(std::string* why);

  void enter();
  void leave();
  void outputComing();  // the program writes on standard output or error
  bool active() const { return active_; }
  void suspend();  // gives the screen back now

  int rows() const;
  int cols() const;

  // Waits for the next key, click or resize; everything else the terminal sends is
  // dropped here.
  Input read();
  void flushInput();
  void ring();

  void wipe();
  // Text at a cell, cut to `maxCols` cells and to the screen.
  void put(int row, int col, std::string_view text, const Style& style, int maxCols = 1 << 20);
  void fill(const Cells& area, const Style& style);
  void frame(const Cells& outer, const Style& style);
  void showCursor(int row, int col);
  void hideCursor();
  void update();

  // An RAII hold on the screen for one box or dialog.
  class Use {
   public:
    Use() { Terminal::instance().enter(); }
    ~Use() { Terminal::instance().leave(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
  };

 private:
  Terminal() = default;
  void start();
  int attributes(const Style& style);

  bool active_ = false;
  bool started_ = false;
  int depth_ = 0;
  int cursorRow_ = -1;
  int cursorCol_ = -1;
};

}  // namespace kx::ui::tty
