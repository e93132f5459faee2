// The terminal backend's arithmetic that needs no terminal: text widths in cells, the
// cell rectangles of controls, key names, accelerator letters, colours and line editing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

namespace kx::ui::tty {

// UTF-8 text and its width on the screen. Bytes that are not UTF-8 read as U+FFFD.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);
std::string encode(char32_t c);
int charWidth(char32_t c);  // 0 for a combining mark, 2 for a wide character, else 1
int textWidth(std::string_view text);
// What a screen may show of a text: control characters (which would move the cursor or
// start a terminal command) become blanks.
std::string printable(std::string_view text);
// The longest leading part of the text that fits in `cols` cells.
std::string fit(std::string_view text, int cols);
// A bar of `cols` cells filled as far as done goes of total, then the percentage:
// "█████░░░░░  50%". Done past the total fills the bar.
std::string progressBar(size_t done, size_t total, int cols);
// The text in `cols` cells with its last `keep` characters in view: what does not fit is
// cut before them and marked with "…". The text as it is when it fits.
std::string fitKeepingEnd(std::string_view text, int cols, int keep);
// The same, filled with blanks to exactly `cols` cells.
std::string fitPad(std::string_view text, int cols);
// Centred in `cols` cells, cut when longer.
std::string centre(std::string_view text, int cols);
// A line broken at blanks into lines of at most `cols` cells; a word longer than that
// is broken inside. An empty line stays one empty line.
std::vector<std::string> wrap(std::string_view line, int cols);

// A rectangle on the screen, in whole cells.
struct Cells {
  int row = 0;
  int col = 0;
  int width = 0;
  int height = 0;
  bool contains(int r, int c) const {
    return r >= row && r < row + height && c >= col && c < col + width;
  }
};

// The dialogs that lay controls out in pixels put 40 columns in 280 pixels and one row
// in 20, so a pixel layout lands on the same grid as the cell layout beside it.
inline constexpr double kPixelsPerCol = 7;
inline constexpr double kPixelsPerRow = 20;
// Fractional rows and columns round to the nearest cell; a control is at least one cell.
Cells toCells(const Rect& at);

// A child that the toolkit places in pixels from the bottom left of its parent, which is
// `parentHeight` pixels tall, in cells from the parent's top left.
Cells fromBottomLeft(double x, double y, double width, double height, double parentHeight);

// Where a dialog of this size goes on a screen of this size: centred, one cell of border
// around it, the bottom line kept for the status line. `fits` is false when the screen
// is too small, and `needCols` x `needRows` say what it must be at least.
struct Placement {
  bool fits = false;
  Cells inner;  // the dialog's own area, inside the border
  int needCols = 0;
  int needRows = 0;
};
Placement place(int screenRows, int screenCols, int width, int height);
std::string tooSmallText(int needCols, int needRows);

// A caption with its accelerator mark ("~" or "&" before the letter): the text as shown,
// the index of the marked character in it (-1 without one) and the letter in upper case.
struct Caption {
  std::string text;
  int mark = -1;
  std::string letter;
};
Caption parseCaption(std::string_view caption);
// True when a typed character is the caption's accelerator (case does not matter).
bool isAccelerator(const Caption& caption, char32_t typed);

// One key as the terminal gave it, and its name as the dialogs write it.
enum class Key {
  None,
  Char,  // ch holds the character
  Enter,
  Esc,
  Tab,
  BackTab,
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Insert,
  Delete,
  Backspace,
  F,  // fn holds the number
};
struct KeyPress {
  Key key = Key::None;
  char32_t ch = 0;
  int fn = 0;
  bool alt = false;
};
// "Enter", "Esc", "Tab", "Shift+Tab", "Up", "PgDn", "F1", "+", "Alt+1", "Alt+A"; "" for None.
std::string keyName(const KeyPress& key);

// The nearest of the terminal's eight colours (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white) to 0xRRGGBB, 8 for a middle grey (which not every
// terminal has); -1 for kNoColour.
int nearestColour(Colour rgb);

// One line of text being edited: the cursor, at most `limit` characters (0: any), and
// the part a field `width` cells wide shows, scrolled so that the cursor stays in it.
class LineEdit {
 public:
  void load(std::string_view text, bool cursorAtEnd);
  std::string text() const { return encode(text_); }
  size_t length() const { return text_.size(); }
  size_t cursor() const { return cursor_; }
  void setLimit(size_t limit) { limit_ = limit; }

  bool insert(char32_t c);  // false when the line is full
  bool backspace();
  bool erase();  // the character under the cursor
  void left();
  void right();
  void home();
  void end();

  struct View {
    std::string text;        // what the field shows, at most `width` cells
    int cursorCol = 0;       // the cursor's cell within the field
    bool moreLeft = false;   // characters hidden before the part shown
    bool moreRight = false;  // and after it
  };
  // Hidden text shows one "*" a character.
  View view(int width, bool hidden);

 private:
  std::u32string text_;
  size_t cursor_ = 0;
  size_t offset_ = 0;  // the first character shown
  size_t limit_ = 0;
};

}  // namespace kx::ui::tty
