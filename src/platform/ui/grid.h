// The grid browse over callbacks: rows come from whatever the navigation callbacks walk
// (an array, a table), columns from per-column data and colour callbacks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "runtime/value.h"

namespace kx::ui {

class Window;

// Positions and sizes of windows and their children are pixels with the origin at the
// bottom left of the parent, as the toolkit of the suite counts them.
struct Point {
  double x = 0;
  double y = 0;
};
struct Extent {
  double width = 0;
  double height = 0;
  bool operator==(const Extent&) const = default;
};

// A pop-up menu. `popup` opens it at a point; the backend then picks an item by its
// caption, or none.
class Menu : public Object {
 public:
  struct Item {
    std::string caption;  // "~" marks the underlined letter
    std::function<void()> action;
  };
  std::vector<Item> items;
  void addItem(std::string caption, std::function<void()> action);
  void popup(Point at);
  bool isOpen() const { return open_; }
  // Runs the item whose caption fits (marks and outer blanks optional) and closes the
  // menu; false, with the menu closed, when none fits.
  bool choose(const std::string& caption);
  void close() { open_ = false; }
  const Item* find(const std::string& caption) const;
  std::string className() const override { return "XBPMENU"; }

 private:
  bool open_ = false;
};

// One column: its data callback gives the value of the current row; the colour
// callback, evaluated with that value, gives {foreground, background} (NIL keeps the
// column's own). An icon column shows the small file icon of the name its data gives.
struct GridColumn {
  std::string heading;
  int width = 0;
  Value data;    // block of no arguments
  Value colour;  // block of the cell's value, or NIL
  bool icon = false;
};

// The grid reads its rows only through its callbacks: it goes to the top, skips and
// asks for positions, so the data may be of any size and in any order. The cursor row
// is the data's position; the cursor column is `column()`.
class Grid : public Object, public std::enable_shared_from_this<Grid> {
 public:
  // Navigation over the data. skip(n) moves by up to n rows and gives the rows moved.
  std::function<long(long)> skipBlock;
  std::function<void()> goTopBlock;
  std::function<void()> goBottomBlock;
  std::function<long()> posBlock;       // the cursor row in display order, 0 on no rows
  std::function<long()> phyPosBlock;    // the data's own number of that row
  std::function<long()> lastPosBlock;   // the number of rows
  std::function<long()> firstPosBlock;  // the number of the first row

  // What the user does. Marked: the cursor arrived on a row by a move of the user;
  // selected: a row was taken (Enter, double click); right button: over a row, at a
  // point. panLeft may drop a move of the cursor one column to the left (false).
  std::function<void(Grid&)> itemMarked;
  std::function<void(Grid&)> itemSelected;
  std::function<void(Grid&, Point)> itemRbDown;
  std::function<bool(Grid&)> panLeftRequest;

  Value cargo;
  Value presentation;  // the presentation settings as given: {attribute, value} pairs
  Point at;
  Extent size;
  std::vector<GridColumn> columns;
  size_t frozenLeft = 0;  // columns that stay at the left when the grid scrolls sideways
  std::vector<std::shared_ptr<Menu>> menus;  // the pop-up menus the grid owns

  std::string className() const override { return "XBPBROWSE"; }
  std::shared_ptr<Grid> self() { return shared_from_this(); }

  Window* parent() const;
  void setParent(Window* w) { parent_ = w; }

  // The predefined colours of a grid, counted from 1 (1 the text, 2 the background,
  // 3 the highlight, 4 the highlighted background); kNoColour outside them.
  Colour predefinedColour(int n) const;

  // Navigation by program: none of them marks a row.
  void goTop();
  void goBottom();
  long skip(long n);
  size_t rowCount() const;  // 0 without callbacks or rows
  size_t row() const;       // the cursor row, 0 on no rows
  size_t column() const { return column_; }
  void setColumn(size_t c);
  // The cursor to row n in display order (1 to rowCount()); false when there is none.
  bool gotoRow(size_t n);
  // Asks for every row anew; the backend shows the grid again.
  void refreshAll();
  void setSize(Extent e) { size = e; }

  // A key while the grid has the focus: Up, Down, PgUp, PgDn, Home and End move the
  // cursor and mark the row arrived at, Left and Right move the cursor column, Enter
  // selects the cursor row. False for any other key.
  bool handleKey(long key);
  // A click on row n (1 to rowCount()): the cursor moves there and the row is marked.
  bool mark(size_t n);
  // A double click on row n: marked, then selected.
  bool select(size_t n);
  // The right button on row n: marked, then the right-button callback at `at`.
  bool rightClick(size_t n, Point at);

  // The texts of every row in display order, one a column; the cursor stays where it is.
  std::vector<std::vector<std::string>> rows();
  // The columns whose colour callback is set, counted from 1.
  std::vector<size_t> highlighted() const;

  // Drops every callback and menu (they may hold the grid itself).
  void release();

 private:
  Window* parent_ = nullptr;
  size_t column_ = 1;
};

// The value of a cell as the grid writes it: texts as they are, numbers as the runtime
// writes them, dates in the date format, logicals as .T. and .F., anything else empty.
std::string cellText(const Value& v);

}  // namespace kx::ui
