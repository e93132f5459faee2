// The views of rows on the full screen: a dialog's browse and tool bar, and the grid of
// a window with its frozen column, sort highlight and scrolling.
#include "platform/ui/tty/tty_ui.h"

namespace kx::ui::tty {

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
    // In a control 40 wide usable is 39: columns of 10, 8 and 5 with short headings start at 0, 11
    // and 20, and the last is stretched from 5 to 19.
    int w = std::max(c.columns[i].width, textWidth(txt::trim(c.columns[i].heading)));
    if (i + 1 == c.columns.size()) w = std::max(w, usable - x);
    w = std::min(w, usable - x);
    // Once the width is used up the later columns are left out. What cols holds is thus the front
    // part of c.columns, and one index serves both, and the row's texts too.
    if (w <= 0) break;
    cols.push_back({x, w});
    x += w + 1;
  }

  Style head = base;
  head.bold = true;
  head.underline = true;
  // Blanks go down first, so that the underline also runs through the gaps between the headings.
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
  // The top row is kept in the layer between drawings, so the view moves no further than it must.
  // A new entry starts as 0 and becomes 1, as rows count from 1. With 5 rows visible from row 1
  // and row 7 current, first becomes 3.
  size_t& first = layer.tops[&c];
  if (first < 1) first = 1;
  if (c.row >= 1) {
    if (c.row < first) first = c.row;
    if (c.row >= first + visible) first = c.row - visible + 1;
  }
  // When rows have gone, the view moves back to keep the page full: of 12 rows, 5 visible from row
  // 10 would leave two lines blank, so first becomes 8.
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
    // The last button takes what the division leaves over, and the others give up one cell as a
    // gap: 50 cells for 4 tools make each 12, so the widths are 11, 11, 11 and 14.
    const int width = (i + 1 == n ? at.width - i * each : each) - (i + 1 == n ? 0 : 1);
    if (width <= 0) continue;
    Cells area{at.row, col, width, at.height};
    Style s{.bold = boldFont(c.font), .dim = !top || !c.enabled};
    s = colours(s, t.fg, t.bg);
    if (s.bg < 0) s.reverse = true;
    term().fill(area, s);
    std::vector<std::string> lines = splitLines(withoutMarks(t.caption), LineSep::Semicolon);
    // The key is named only where the caption leaves a line free: a caption of two lines shows it
    // at height 3 but not at height 2.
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
  if (n > 0 && at.height > 1) {
    // The column blocks are evaluated with the grid standing on the row to be read, so the walk
    // moves the grid itself. Row 1 is the top, hence top1 - 1 steps to the first row shown.
    g.goTop();
    if (top1 > 1) g.skip(static_cast<long>(top1 - 1));
    for (size_t i = 0; i < visible && top1 + i <= n; ++i) {
      std::vector<Cell> line;
      for (size_t k = 1; k <= ncols; ++k) {
        const GridColumn& gc = g.columns[k - 1];
        Value v = eval(gc.data);
        Cell cell{gc.icon ? iconMark(v) : cellText(v)};
        if (isLit(k)) {
          Value colour = eval(gc.colour, {v});
          if (colour.isArray() && colour.at(1).isNum())
            cell.fg = static_cast<Colour>(colour.at(1).num());
        }
        line.push_back(std::move(cell));
      }
      rows.push_back(std::move(line));
      // The walk ends early when the grid cannot move on, so rows may hold fewer lines than fit;
      // the drawing below goes by its size.
      if (i + 1 < visible && top1 + i < n && g.skip(1) != 1) break;
    }
    g.goTop();
    if (cursor > 1) g.skip(static_cast<long>(cursor - 1));
  }

  // A column is as wide as it says, its heading or the widest text shown, within reason.
  auto widthOf = [&](size_t k) {
    const GridColumn& c = g.columns[k - 1];
    // A heading counts up to 14 cells and a text up to 30, while the column's own width has no
    // such limit: width 8, a heading of 20 and a text of 35 give 30. As the rows shown are
    // measured, a width may change with scrolling.
    int w = std::max(c.width, std::min(textWidth(c.heading), 14));
    for (const auto& line : rows) w = std::max(w, std::min(textWidth(line[k - 1].text), 30));
    return w;
  };
  // The frozen columns stay; the others scroll so that the cursor column is shown.
  int frozenWidth = 0;
  for (size_t k = 1; k <= frozen; ++k) frozenWidth += widthOf(k) + 1;
  size_t& first = view_.firstColumn;
  // The inner max keeps the range valid when all columns are frozen and frozen + 1 lies past the
  // last one.
  first = std::clamp<size_t>(first, frozen + 1, std::max(frozen + 1, ncols));
  if (cursorCol > frozen) {
    if (cursorCol < first) first = cursorCol;
    // Columns are dropped from the left until the cursor column fits whole or is itself the first.
    // With 60 usable cells, frozenWidth 11 and columns 20 wide, reaching column 4 from column 2
    // needs 73 cells, from column 3 only 52, so first becomes 3.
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
  // One cell serves both signs, and columns hidden on the left win over those on the right.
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
      // The current row keeps one look across its width, so the colours of highlighted columns
      // show on the other rows.
      if (isLit(c.index) && !current) {
        st = colours(st, cell.fg, kNoColour);
        st.bold = true;
      }
      if (current && active && c.index == cursorCol) st.underline = true;
      term().put(row, at.col + c.col, fitPad(cell.text, c.width), st, c.width);
    }
    // The grid belongs to a window and has no Control, so the click area carries just the row,
    // counted from the grid's top and not from the screen's.
    if (top) hot(Hot::GridRow, {row, at.col, at.width, 1}, nullptr, r);
  }
  const int edge = at.col + at.width - 1;
  Style arrow{.bold = true, .dim = !top};
  if (top1 > 1) term().put(at.row + 1, edge, "↑", arrow);
  if (top1 + visible <= n) term().put(at.row + at.height - 1, edge, "↓", arrow);
}

}  // namespace kx::ui::tty
