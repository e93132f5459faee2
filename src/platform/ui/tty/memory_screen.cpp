// The screen in memory: cells written as the terminal would show them, keys and clicks
// queued for the backend to read, and the screen read back as lines of text.
#include <stdexcept>

#include "platform/ui/tty/screen.h"
#include "runtime/text.h"

namespace kx::ui::tty {
namespace {

// The key a name stands for, as keyName writes it.
KeyPress keyOf(const std::string& name) {
  // Compared with the whole name, before any "Alt+" is taken off, so Alt combines only with
  // function keys and single characters: "Alt+Enter" matches nothing here and ends in the
  // exception below.
  static const std::pair<const char*, Key> kNames[] = {
      {"Enter", Key::Enter},       {"Esc", Key::Esc},       {"Tab", Key::Tab},
      {"Shift+Tab", Key::BackTab}, {"Up", Key::Up},         {"Down", Key::Down},
      {"Left", Key::Left},         {"Right", Key::Right},   {"PgUp", Key::PgUp},
      {"PgDn", Key::PgDn},         {"Home", Key::Home},     {"End", Key::End},
      {"Insert", Key::Insert},     {"Delete", Key::Delete}, {"Backspace", Key::Backspace},
  };
  KeyPress k;
  for (const auto& [n, key] : kNames)
    if (name == n) {
      k.key = key;
      return k;
    }
  std::string rest = name;
  // A bare "Alt+" keeps its four characters and is then refused as no single key.
  if (rest.rfind("Alt+", 0) == 0 && rest.size() > 4) {
    k.alt = true;
    rest = rest.substr(4);
  }
  // "F" alone is the letter, "F12" gives fn 12, and "Alt+F4" gives fn 4 with alt set.
  if (rest.size() >= 2 && rest[0] == 'F' &&
      rest.find_first_not_of("0123456789", 1) == std::string::npos) {
    k.key = Key::F;
    k.fn = std::stoi(rest.substr(1));
    return k;
  }
  std::u32string ch = decode(rest);
  if (ch.size() != 1) throw std::invalid_argument("no such key: " + name);
  k.key = Key::Char;
  k.ch = k.alt ? static_cast<char32_t>(std::tolower(static_cast<int>(ch[0]))) : ch[0];
  return k;
}

}  // namespace

// Clipping is left to the put of the concrete screen. A negative width is raised to 0 before the
// cast, which would otherwise turn it into a huge length.
void Screen::fill(const Cells& a, const Style& style) {
  for (int r = a.row; r < a.row + a.height; ++r)
    put(r, a.col, std::string(static_cast<size_t>(std::max(0, a.width)), ' '), style, a.width);
}

MemoryScreen::MemoryScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  wipe();
  // The shown copy gets its full size at once, so lines() and where() see a blank screen before
  // the first update.
  done_ = cells_;
}

Input MemoryScreen::read() {
  // A step that queues nothing lets the next one run in the same read. Each is taken off the queue
  // before it is called, so it may itself add steps.
  while (input_.empty() && !steps.empty()) {
    auto step = std::move(steps.front());
    steps.pop_front();
    step(*this);
  }
  if (input_.empty()) {
    // Fifty reads in a row get Esc and the next one throws; type() and click() start the count
    // again.
    if (++emptyReads_ > 50) throw std::runtime_error("the screen was read with nothing typed");
    Input esc;
    esc.key.key = Key::Esc;
    return esc;
  }
  Input in = input_.front();
  input_.pop_front();
  return in;
}

void MemoryScreen::wipe() {
  cells_.assign(static_cast<size_t>(rows_), std::vector<Cell>(static_cast<size_t>(cols_)));
}

void MemoryScreen::put(int row, int col, std::string_view text, const Style& style, int maxCols) {
  if (row < 0 || row >= rows_) return;
  int used = 0;
  for (char32_t c : decode(printable(text))) {
    const int w = charWidth(c);
    if (w == 0) continue;
    // A wide character that would cross the limit or the right edge is left out whole, and the
    // text ends there.
    if (used + w > maxCols || col + w > cols_) break;
    // Characters left of the screen are not drawn but still use up columns: "abcd" put at column
    // -2 shows "c" in column 0 and "d" in column 1.
    if (col >= 0) {
      auto& cell = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
      cell.text = encode(c);
      cell.style = style;
      if (w == 2 && col + 1 < cols_)
        cells_[static_cast<size_t>(row)][static_cast<size_t>(col) + 1] = {"", style};
    }
    col += w;
    used += w;
  }
}

void MemoryScreen::frame(const Cells& o, const Style& style) {
  if (o.width < 2 || o.height < 2) return;
  // Both are the last cells inside the frame: column 3 with width 5 gives right = 7.
  const int right = o.col + o.width - 1, bottom = o.row + o.height - 1;
  for (int c = o.col + 1; c < right; ++c) {
    put(o.row, c, "─", style, 1);
    put(bottom, c, "─", style, 1);
  }
  for (int r = o.row + 1; r < bottom; ++r) {
    put(r, o.col, "│", style, 1);
    put(r, right, "│", style, 1);
  }
  put(o.row, o.col, "┌", style, 1);
  put(o.row, right, "┐", style, 1);
  put(bottom, o.col, "└", style, 1);
  put(bottom, right, "┘", style, 1);
}

void MemoryScreen::showCursor(int row, int col) {
  cursorRow = row;
  cursorCol = col;
}

void MemoryScreen::update() {
  // Must come before text(), which reads done_ and not the cells being drawn.
  done_ = cells_;
  shown.push_back(text());
}

void MemoryScreen::type(const std::string& keyName) {
  Input in;
  in.key = keyOf(keyName);
  input_.push_back(in);
  emptyReads_ = 0;
}

void MemoryScreen::click(Click::Kind kind, int row, int col) {
  Input in;
  in.kind = Input::Mouse;
  in.click = {kind, row, col};
  input_.push_back(in);
  emptyReads_ = 0;
}

void MemoryScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // Needs the new size already set. What lines() and where() read keeps the old size until the
  // next update.
  wipe();
  Input in;
  in.kind = Input::Resize;
  input_.push_back(in);
}

std::vector<std::string> MemoryScreen::lines() const {
  std::vector<std::string> out;
  for (const auto& row : done_) {
    std::string l;
    for (const auto& c : row) l += c.text;
    size_t end = l.find_last_not_of(' ');
    out.push_back(end == std::string::npos ? "" : l.substr(0, end + 1));
  }
  return out;
}

std::string MemoryScreen::text() const {
  std::string out;
  for (const auto& l : lines()) out += l + "\n";
  return out;
}

std::pair<int, int> MemoryScreen::where(const std::string& text) const {
  const std::u32string want = decode(text);
  for (size_t r = 0; r < done_.size(); ++r) {
    const auto& row = done_[r];
    for (size_t c = 0; c < row.size(); ++c) {
      size_t k = 0, at = c;
      // Steps through characters and cells separately: after a wide character in column 4, column
      // 5 is skipped and the next character is compared with column 6. A match never runs on into
      // the next row.
      while (k < want.size() && at < row.size()) {
        if (row[at].text.empty()) {  // the second half of a wide character
          ++at;
          continue;
        }
        if (decode(row[at].text) != std::u32string(1, want[k])) break;
        ++k;
        ++at;
      }
      if (k == want.size()) return {static_cast<int>(r), static_cast<int>(c)};
    }
  }
  return {-1, -1};
}

}  // namespace kx::ui::tty
