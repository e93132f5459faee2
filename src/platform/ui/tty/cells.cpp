// Cell arithmetic of the terminal backend: UTF-8 widths by the C library's tables, the
// pixel grid of the dialogs, key names, accelerators, colours and the line editor.
#include "platform/ui/tty/cells.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/text.h"

namespace kx::ui::tty {
namespace {

// Stands in for bytes that are not valid UTF-8, so damaged text still has a character to measure
// and draw.
constexpr char32_t kReplacement = 0xFFFD;

// Widths come from the C library under a UTF-8 character type, whatever locale the
// program runs in; uselocale changes it for this thread only, and only for the call.
locale_t utf8Locale() {
  // Created at the first call and kept for the life of the program. If neither locale exists the
  // null is kept as well, and charWidth then counts one cell a character.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// The C0 controls, DEL and the C1 range 0x80 to 0x9F. A terminal may act on these instead of
// drawing them, which would upset the cell count.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

std::u32string decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const txt::Utf8Char c = txt::decodeAt(s, i);
    out += c.valid ? c.cp : kReplacement;
    i += c.len;
  }
  return out;
}

// The lead byte tells the length and each further byte carries six bits: U+010D gives 0xC0 | 4 =
// 0xC4, then 0x80 | 0x0D = 0x8D.
std::string encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out += encode(c);
  return out;
}

int charWidth(char32_t c) {
  if (c < 0x7F) return 1;
  locale_t loc = utf8Locale();
  if (!loc) return 1;
  // The thread's previous locale is put back right after the lookup, so the rest of the program
  // keeps its own character type.
  locale_t old = uselocale(loc);
  int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  // What the tables do not know is drawn as one cell, as the terminal draws it.
  return w < 0 ? 1 : w;
}

int textWidth(std::string_view s) {
  int w = 0;
  for (char32_t c : decode(s)) w += charWidth(c);
  return w;
}

// One blank replaces one control character, so the number of characters stays the same.
std::string printable(std::string_view s) {
  std::u32string t = decode(s);
  for (char32_t& c : t)
    if (isControl(c)) c = ' ';
  return encode(t);
}

std::string fit(std::string_view s, int cols) {
  std::u32string out;
  int used = 0;
  for (char32_t c : decode(printable(s))) {
    int w = charWidth(c);
    // Stops at the first character that does not fit, so the result may fall short: of two
    // double-width characters in 3 columns one is kept, using 2 cells. Zero-width marks after the
    // last character still fit.
    if (used + w > cols) break;
    used += w;
    out += c;
  }
  return encode(out);
}

// Shortens in the middle and keeps the last `keep` characters, counted in characters and not
// cells. "izvjestaj.txt" in 10 columns with keep 4 leaves 10 - 4 - 1 = 5 for the head:
// "izvje….txt". If the tail and the ellipsis do not fit together, the tail alone is cut to the
// width.
std::string fitKeepingEnd(std::string_view s, int cols, int keep) {
  const std::u32string all = decode(printable(s));
  if (textWidth(encode(all)) <= cols || keep <= 0) return fit(s, cols);
  const size_t k = std::min(all.size(), static_cast<size_t>(keep));
  const std::string tail = encode(std::u32string_view(all).substr(all.size() - k));
  const int room = cols - textWidth(tail) - 1;
  if (room < 0) return fit(tail, cols);
  return fit(encode(std::u32string_view(all).substr(0, all.size() - k)), room) + "…" + tail;
}

// The blanks make up for text that is short and for a wide character that fit() had to leave out,
// so the result fills cols exactly.
std::string fitPad(std::string_view s, int cols) {
  std::string out = fit(s, cols);
  int w = textWidth(out);
  if (w < cols) out.append(static_cast<size_t>(cols - w), ' ');
  return out;
}

// An odd blank goes to the right: "Da" in 5 columns gets one blank before and two after. cols must
// not be negative, since the blank counts are turned into unsigned sizes.
std::string centre(std::string_view s, int cols) {
  std::string t = fit(s, cols);
  int blank = cols - textWidth(t);
  return std::string(static_cast<size_t>(blank / 2), ' ') + t +
         std::string(static_cast<size_t>(blank - blank / 2), ' ');
}

// Breaks at blanks where it can and inside a word where it must. "aaa bbb ccc" in 7 columns gives
// "aaa bbb" and "ccc"; in 6 columns each word gets its own line. An empty line gives one empty
// string, so it still takes up a row.
std::vector<std::string> wrap(std::string_view line, int cols) {
  std::vector<std::string> out;
  std::u32string rest = decode(printable(line));
  // Blanks at the end of a line show nothing: they never wrap to a line of their own.
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  cols = std::max(cols, 1);
  auto width = [](std::u32string_view s) {
    int w = 0;
    for (char32_t c : s) w += charWidth(c);
    return w;
  };
  while (width(rest) > cols) {
    // The longest head that fits, then back to its last blank when there is one.
    size_t n = 0;
    int used = 0;
    while (n < rest.size() && used + charWidth(rest[n]) <= cols) used += charWidth(rest[n++]);
    size_t cut = n;
    if (n < rest.size() && rest[n] != ' ') {
      size_t blank = rest.rfind(U' ', n);
      if (blank != std::u32string::npos && blank > 0) cut = blank;
    }
    // A double-width character in one column fits nowhere; taking it anyway makes each pass
    // shorten the rest, so the loop ends.
    if (cut == 0) cut = std::max<size_t>(n, 1);
    std::u32string head = rest.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    out.push_back(encode(head));
    // The blanks at the break are dropped, so the next line starts with its word.
    size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest.erase(0, next);
  }
  out.push_back(encode(rest));
  return out;
}

// Pixels are divided down to cells and other units are taken as cells already. Position and size
// are rounded separately, and a size is at least 1, so a very thin control still gets a cell.
Cells toCells(const Rect& at) {
  const bool px = at.unit == Unit::Pixels;
  const double row = px ? at.row / kPixelsPerRow : at.row;
  const double col = px ? at.col / kPixelsPerCol : at.col;
  const double width = px ? at.width / kPixelsPerCol : at.width;
  const double height = px ? at.height / kPixelsPerRow : at.height;
  Cells c;
  c.row = static_cast<int>(std::lround(row));
  c.col = static_cast<int>(std::lround(col));
  c.width = std::max(1, static_cast<int>(std::lround(width)));
  c.height = std::max(1, static_cast<int>(std::lround(height)));
  return c;
}

Cells fromBottomLeft(double x, double y, double width, double height, double parentHeight) {
  Rect r;
  r.unit = Unit::Pixels;
  r.col = x;
  // y is measured upwards from the parent's bottom edge, so the top edge lies y + height above it:
  // in a parent 200 high, y 20 and height 30 give row 150 from the top.
  r.row = parentHeight - (y + height);
  r.width = width;
  r.height = height;
  return toCells(r);
}

// Centres a framed box above the status line; inner is the area inside the border. For 40 by 10 on
// 24 rows and 80 columns, usable is 23, so the row is (23 - 12) / 2 + 1 = 6 and the column (80 -
// 42) / 2 + 1 = 20.
Placement place(int screenRows, int screenCols, int width, int height) {
  Placement p;
  width = std::max(width, 1);
  height = std::max(height, 1);
  p.needCols = width + 2;
  p.needRows = height + 3;  // the border above and below, and the status line
  p.fits = screenCols >= p.needCols && screenRows >= p.needRows;
  const int usable = screenRows - 1;
  p.inner.width = width;
  p.inner.height = height;
  // The max keeps the border at row 0 when the screen is too small, so inner never starts above
  // row 1. fits tells the caller about that case.
  p.inner.row = std::max(0, (usable - (height + 2)) / 2) + 1;
  p.inner.col = std::max(0, (screenCols - (width + 2)) / 2) + 1;
  return p;
}

std::string tooSmallText(int needCols, int needRows) {
  return "Prozor terminala je premali: potrebno je najmanje " + std::to_string(needCols) + "x" +
         std::to_string(needRows);
}

// Separates a caption from its accelerator marks: "&Ne" gives the text "Ne", mark 0 and letter
// "N", and "A && B" gives "A & B" with no mark. mark is an index in characters of the shown text,
// not in bytes or cells.
Caption parseCaption(std::string_view caption) {
  Caption out;
  std::u32string shown;
  std::u32string in = decode(caption);
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if ((c == '~' || c == '&') && i + 1 < in.size()) {
      char32_t next = in[i + 1];
      if (next == c) {  // a doubled mark is the mark itself
        shown += c;
        ++i;
        continue;
      }
      // The first mark sets the accelerator and later ones just disappear. The marked character is
      // not skipped here; the next pass adds it to the text.
      if (out.mark < 0 && next != ' ') {
        out.mark = static_cast<int>(shown.size());
        out.letter = txt::upper(encode(next));
      }
      continue;
    }
    if (c == '~' || c == '&') continue;
    shown += c;
  }
  out.text = encode(shown);
  return out;
}

bool isAccelerator(const Caption& caption, char32_t typed) {
  // Both sides are in upper case, so n and N fit the same caption; without a mark nothing fits.
  return caption.mark >= 0 && !caption.letter.empty() &&
         txt::upper(encode(typed)) == caption.letter;
}

std::string keyName(const KeyPress& k) {
  std::string base;
  switch (k.key) {
    case Key::None:
      return "";
    case Key::Char:
      // With Alt the letter is raised, so Alt with n and Alt with N share the name "Alt+N";
      // without Alt the case is kept.
      base = k.alt ? txt::upper(encode(k.ch)) : encode(k.ch);
      break;
    case Key::Enter:
      base = "Enter";
      break;
    case Key::Esc:
      base = "Esc";
      break;
    case Key::Tab:
      base = "Tab";
      break;
    case Key::BackTab:
      // Returns at once, so this name never gets the "Alt+" prefix.
      return "Shift+Tab";
    case Key::Up:
      base = "Up";
      break;
    case Key::Down:
      base = "Down";
      break;
    case Key::Left:
      base = "Left";
      break;
    case Key::Right:
      base = "Right";
      break;
    case Key::PgUp:
      base = "PgUp";
      break;
    case Key::PgDn:
      base = "PgDn";
      break;
    case Key::Home:
      base = "Home";
      break;
    case Key::End:
      base = "End";
      break;
    case Key::Insert:
      base = "Ins";
      break;
    case Key::Delete:
      base = "Del";
      break;
    case Key::Backspace:
      base = "Backspace";
      break;
    case Key::F:
      base = "F" + std::to_string(k.fn);
      break;
  }
  return k.alt ? "Alt+" + base : base;
}

int nearestColour(Colour rgb) {
  if (rgb == kNoColour) return -1;
  // The eight colours as terminals commonly draw them.
  static const int kPalette[8][3] = {{0, 0, 0},   {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                     {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229}};
  const long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // A grey is no hue at all: the nearest hue would colour it.
  const long hi = std::max({r, g, b}), lo = std::min({r, g, b});
  // Channels less than 48 apart count as grey: 40,40,40 gives 0, 200,200,200 gives 7 and
  // 128,128,128 gives 8, a number beyond the table above.
  if (hi - lo < 48) return hi < 64 ? 0 : lo > 192 ? 7 : 8;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 8; ++i) {
    long dr = r - kPalette[i][0], dg = g - kPalette[i][1], db = b - kPalette[i][2];
    long d = dr * dr + dg * dg + db * db;
    // The smallest sum of squared differences wins, and the earlier entry on a tie. 255,128,0 lies
    // 18884 from entry 1 but 8429 from entry 3, so it gives 3.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Control characters become blanks and text beyond the limit is cut; a limit of 0 means none. The
// scroll starts at 0, and view() moves it if the cursor needs it.
void LineEdit::load(std::string_view text, bool cursorAtEnd) {
  text_ = decode(printable(text));
  if (limit_ > 0 && text_.size() > limit_) text_.resize(limit_);
  cursor_ = cursorAtEnd ? text_.size() : 0;
  offset_ = 0;
}

// The limit counts characters, not bytes. False means the entry is full and nothing changed;
// backspace and erase report in the same way that there was nothing to delete.
bool LineEdit::insert(char32_t c) {
  if (limit_ > 0 && text_.size() >= limit_) return false;
  text_.insert(text_.begin() + static_cast<long>(cursor_), c);
  ++cursor_;
  return true;
}

bool LineEdit::backspace() {
  if (cursor_ == 0) return false;
  text_.erase(--cursor_, 1);
  return true;
}

bool LineEdit::erase() {
  if (cursor_ >= text_.size()) return false;
  text_.erase(cursor_, 1);
  return true;
}

// The cursor moves between 0 and the text's length, where the length is the place after the last
// character. None of these moves scrolls the field; view() does that when it is drawn.
void LineEdit::left() {
  if (cursor_ > 0) --cursor_;
}
void LineEdit::right() {
  if (cursor_ < text_.size()) ++cursor_;
}
void LineEdit::home() { cursor_ = 0; }
void LineEdit::end() { cursor_ = text_.size(); }

// Adjusts the scroll and gives the part that shows, so it changes the state and is not const. With
// 8 narrow characters, the cursor at the end and width 5, the offset becomes 4: four characters
// show and the cursor stands in column 4, the last cell.
LineEdit::View LineEdit::view(int width, bool hidden) {
  View v;
  if (width <= 0) return v;
  // The place past the end counts one cell, for the cursor. A hidden character counts one too, as
  // it is drawn as a star whatever its real width.
  auto w = [&](size_t i) { return i < text_.size() && !hidden ? charWidth(text_[i]) : 1; };
  auto span = [&](size_t from, size_t to) {
    int s = 0;
    for (size_t i = from; i < to; ++i) s += w(i);
    return s;
  };
  cursor_ = std::min(cursor_, text_.size());
  if (cursor_ < offset_) offset_ = cursor_;
  // The cursor's own cell must be inside the field.
  while (offset_ < cursor_ && span(offset_, cursor_) + w(cursor_) > width) ++offset_;
  // After a deletion the field shows as much as fits again.
  while (offset_ > 0 && span(offset_ - 1, text_.size()) + 1 <= width) --offset_;
  int used = 0;
  for (size_t i = offset_; i < text_.size(); ++i) {
    int cw = w(i);
    if (used + cw > width) break;
    v.text += hidden ? std::string("*") : encode(text_[i]);
    used += cw;
  }
  v.cursorCol = span(offset_, cursor_);
  v.moreLeft = offset_ > 0;
  // The shown text is decoded again to count characters, since its size in bytes would be too
  // large for letters beyond ASCII.
  v.moreRight = offset_ + decode(v.text).size() < text_.size();
  return v;
}

std::string progressBar(size_t done, size_t total, int cols) {
  if (total == 0 || cols <= 0) return "";
  const size_t d = std::min(done, total);
  // Both figures round down, so the bar is full and says 100% no sooner than done reaches total:
  // 199 of 200 in 10 columns fills 9 and shows 99%.
  const int filled = static_cast<int>(d * static_cast<size_t>(cols) / total);
  const int percent = static_cast<int>(d * 100 / total);
  std::string out;
  for (int i = 0; i < cols; ++i) out += i < filled ? "█" : "░";
  std::string p = std::to_string(percent) + "%";
  // The percentage is padded to five cells, from "   5%" to " 100%", so the whole is cols + 5
  // cells wide and does not shift as the number grows.
  return out + std::string(p.size() < 4 ? 5 - p.size() : 1, ' ') + p;
}

}  // namespace kx::ui::tty
