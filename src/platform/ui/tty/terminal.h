// The terminal under the full-screen backend: taking and giving back the screen, reading
// keys, clicks and resizes, and drawing text, fills and borders in cells.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/tty/screen.h"

namespace kx::ui::tty {

// There is one terminal. The screen is taken when the first box or dialog needs it
// and given back as soon as the program writes on standard output or error with no box
// or dialog up, so that such text lands on the ordinary screen. Every way out gives it
// back: a program end or error unwinding through the guards, exit, and the fatal
// signals (the signal is then raised again).
class Terminal : public Screen {
 public:
  static Terminal& instance();
  // Whether a full-screen terminal can be used at all; otherwise why not.
  static bool usable(std::string* why);

  void enter() override;
  void leave() override;
  void outputComing();  // the program writes on standard output or error
  bool active() const override { return active_; }
  void suspend();  // gives the screen back now

  int rows() const override;
  int cols() const override;

  // Waits for the next key, click or resize; everything else the terminal sends is
  // dropped here.
  Input read() override;
  void flushInput() override;
  void ring() override;

  void wipe() override;
  // Text at a cell, cut to `maxCols` cells and to the screen.
  void put(int row, int col, std::string_view text, const Style& style,
           int maxCols = 1 << 20) override;
  void frame(const Cells& outer, const Style& style) override;
  void showCursor(int row, int col) override;
  void hideCursor() override;
  void update() override;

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
