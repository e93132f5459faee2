// The grid browse over callbacks and its pop-up menus: navigation, the keys and clicks
// of the user, and the rows read through the callbacks for a backend to show.
#include "platform/ui/grid.h"

#include <algorithm>

#include "platform/ui/window.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// Turns the user's keys and clicks into calls of the navigation callbacks and reports the outcome
// through the item callbacks. The cursor row is not stored: it is wherever the data stands, so a
// row is reached by going to the top and skipping. Clicks name a row and pass through gotoRow,
// while keys move from the present row. A menu only keeps an open flag and runs the chosen action
// in a turn of its own.
constexpr long kPage = 10;

// A caption that is blank once its marks are gone fits nothing, not even another blank one.
bool sameCaption(const std::string& a, const std::string& b) {
  std::string x = txt::alltrim(withoutMarks(a)), y = txt::alltrim(withoutMarks(b));
  return !x.empty() && txt::upper(x) == txt::upper(y);
}

}  // namespace

std::string cellText(const Value& v) {
  switch (v.kind()) {
    case Kind::Character:
      return v.str();
    case Kind::Numeric:
      return txt::numText(v.num());
    case Kind::Date:
      return rt::dtoc(v.date());
    case Kind::Logical:
      return v.log() ? ".T." : ".F.";
    default:
      return "";
  }
}

void Menu::addItem(std::string caption, std::function<void()> action) {
  items.push_back({std::move(caption), std::move(action)});
}

void Menu::popup(Point) { open_ = true; }

const Menu::Item* Menu::find(const std::string& caption) const {
  for (const auto& i : items)
    if (sameCaption(i.caption, caption)) return &i;
  return nullptr;
}

bool Menu::choose(const std::string& caption) {
  // Closed before the action runs, so an action that opens the menu again leaves it open.
  open_ = false;
  const Item* i = find(caption);
  // An item without an action still counts as chosen.
  if (!i || !i->action) return i != nullptr;
  auto act = i->action;  // the action may change the menu
  rt::newTurn();
  act();
  return true;
}

Window* Grid::parent() const { return parent_; }

Colour Grid::predefinedColour(int n) const {
  static const Colour kColours[] = {rgb(0, 0, 0), rgb(255, 255, 255), rgb(192, 0, 0),
                                    rgb(255, 255, 192)};
  if (n < 1 || n > 4) return kNoColour;
  return kColours[n - 1];
}

void Grid::goTop() {
  if (goTopBlock) goTopBlock();
}

void Grid::goBottom() {
  if (goBottomBlock) goBottomBlock();
}

long Grid::skip(long n) { return skipBlock ? skipBlock(n) : 0; }

size_t Grid::rowCount() const {
  long n = lastPosBlock ? lastPosBlock() : 0;
  // A negative count becomes 0 here; cast directly it would turn into a huge size_t.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t Grid::row() const {
  if (rowCount() == 0 || !posBlock) return 0;
  long first = firstPosBlock ? firstPosBlock() : 1;
  // Positions count from the first row's own number: position 7 with first 5 is row 3.
  long r = posBlock() - first + 1;
  return r > 0 ? static_cast<size_t>(r) : 0;
}

void Grid::setColumn(size_t c) {
  // Without columns the clamp would have its upper bound below its lower one, which std::clamp
  // does not allow.
  if (columns.empty()) return;
  column_ = std::clamp<size_t>(c, 1, columns.size());
  if (parent_) parent_->changed();
}

bool Grid::gotoRow(size_t n) {
  if (n < 1 || n > rowCount()) return false;
  goTop();
  if (n > 1) skip(static_cast<long>(n - 1));
  if (parent_) parent_->changed();
  return true;
}

void Grid::refreshAll() {
  if (parent_) parent_->changed();
}

// Unlike a key, a click marks the row even when the cursor is on it already.
bool Grid::mark(size_t n) {
  if (!gotoRow(n)) return false;
  if (itemMarked) itemMarked(*this);
  return true;
}

bool Grid::select(size_t n) {
  if (!mark(n)) return false;
  if (itemSelected) itemSelected(*this);
  return true;
}

bool Grid::rightClick(size_t n, Point where) {
  if (!mark(n)) return false;
  if (itemRbDown) itemRbDown(*this, where);
  return true;
}

bool Grid::handleKey(long k) {
  auto moved = [this](long by) {
    if (rowCount() == 0) return;
    // Down on the last row skips 0, so nothing is marked; a page cut short by the end still counts
    // as a move.
    if (skip(by) != 0) {
      if (parent_) parent_->changed();
      if (itemMarked) itemMarked(*this);
    }
  };
  auto toEnd = [this](bool top) {
    if (rowCount() == 0) return;
    // goTop and goBottom give no count of rows moved, so the row before and after tells whether
    // the cursor moved.
    size_t before = row();
    top ? goTop() : goBottom();
    if (row() != before) {
      if (parent_) parent_->changed();
      if (itemMarked) itemMarked(*this);
    }
  };
  switch (k) {
    case key::Up:
      moved(-1);
      return true;
    case key::Down:
      moved(1);
      return true;
    case key::PgUp:
      moved(-kPage);
      return true;
    case key::PgDn:
      moved(kPage);
      return true;
    case key::Home:
      toEnd(true);
      return true;
    case key::End:
      toEnd(false);
      return true;
    case key::Left:
      if (column_ > 1 && (!panLeftRequest || panLeftRequest(*this))) setColumn(column_ - 1);
      return true;
    case key::Right:
      setColumn(column_ + 1);
      return true;
    case key::Enter:
      // Nothing to take on no rows.
      if (rowCount() > 0 && itemSelected) itemSelected(*this);
      return true;
    default:
      return false;
  }
}

std::vector<std::vector<std::string>> Grid::rows() {
  std::vector<std::vector<std::string>> out;
  const size_t n = rowCount();
  if (n == 0) return out;  // no data callback is asked about a row that is not there
  const size_t keep = row();
  goTop();
  for (size_t r = 1; r <= n; ++r) {
    std::vector<std::string> cells;
    for (const auto& c : columns) {
      Value v = eval(c.data);
      cells.push_back(c.icon ? (v.isNil() ? "" : "icon") : cellText(v));
    }
    out.push_back(std::move(cells));
    // Three rows need two skips, so none is tried past the last; a skip that falls short ends the
    // list early.
    if (r < n && skip(1) != 1) break;
  }
  // The walk moved the data's own position, so the cursor is put back by counting from the top.
  goTop();
  if (keep > 1) skip(static_cast<long>(keep - 1));
  return out;
}

std::vector<size_t> Grid::highlighted() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < columns.size(); ++i)
    if (!columns[i].colour.isNil()) out.push_back(i + 1);
  return out;
}

// A callback that holds the grid by shared_ptr keeps it alive in a cycle, which clearing the
// callbacks breaks. Afterwards rowCount() is 0, so row moves do nothing.
void Grid::release() {
  skipBlock = nullptr;
  goTopBlock = goBottomBlock = nullptr;
  posBlock = phyPosBlock = lastPosBlock = firstPosBlock = nullptr;
  itemMarked = itemSelected = nullptr;
  itemRbDown = nullptr;
  panLeftRequest = nullptr;
  columns.clear();
  menus.clear();
  cargo = Value();
  parent_ = nullptr;
}

}  // namespace kx::ui
