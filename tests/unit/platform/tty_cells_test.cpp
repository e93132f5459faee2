// The terminal backend's cell arithmetic: text widths and cuts, the cells of pixel and
// cell layouts, placement, accelerators, key names, colours and the line editor.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/ui/tty/cells.h"
#include "runtime/text.h"

namespace kx::ui::tty {
namespace {

class TtyText : public test::MachineTest {};

TEST_F(TtyText, WidthsAndCutsCountCellsNotBytes) {
  struct Case {
    std::string text;
    int cols;
    std::string fitted;
    int width;
  } cases[] = {
      {"abc", 2, "ab", 3},
      {"šđčćž", 3, "šđč", 5},             // two bytes a letter, one cell
      {"日本語", 3, "日", 6},             // wide: a second wide one would not fit
      {"e\xCC\x81x", 1, "e\xCC\x81", 2},  // a combining accent takes no cell
      {"ab", 0, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fit(c.text, c.cols), c.fitted);
    EXPECT_EQ(textWidth(c.text), c.width);
  }
  EXPECT_EQ(fitPad("šđ", 4), "šđ  ");
  EXPECT_EQ(centre("ab", 6), "  ab  ");
}

TEST_F(TtyText, BrokenUtf8AndControlsCannotReachTheTerminal) {
  // A stray byte, a cut sequence, an overlong form and a surrogate each read as U+FFFD.
  EXPECT_EQ(decode("a\xFF"
                   "b"),
            (std::u32string{U'a', 0xFFFD, U'b'}));
  EXPECT_EQ(decode("\xC5"), (std::u32string{0xFFFD}));
  EXPECT_EQ(decode("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(decode("\xED\xA0\x80").front(), 0xFFFD);
  EXPECT_EQ(encode(decode("Ručni upis €")), "Ručni upis €");
  // An escape sequence or a line end in a text would move the cursor or clear the screen.
  EXPECT_EQ(printable("a\x1b[2Jb\r\n\t"), "a [2Jb   ");
  EXPECT_EQ(fit("x\ny", 5), "x y");
}

// The terminal counts a malformed name as the text helpers and the folder masks do:
// one replacement character for each byte that is no character.
TEST_F(TtyText, MalformedTextHasAsManyCellsAsItHasCharacters) {
  for (const std::string bytes : {"\xC0\xAF", "\xED\xA0\x80x", "\xE2\x82",
                                  "a\x80"
                                  "b",
                                  "\xC4\x8D"}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(decode(bytes).size(), txt::len(bytes));
  }
}

TEST_F(TtyText, WrapBreaksAtBlanksAndInsideLongWords) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(wrap("aaa bbb ccc", 7), (Lines{"aaa bbb", "ccc"}));
  EXPECT_EQ(wrap("abcdefghij", 4), (Lines{"abcd", "efgh", "ij"}));
  EXPECT_EQ(wrap("", 5), (Lines{""}));
  EXPECT_EQ(wrap("   C:\\KARDONEX", 20), (Lines{"   C:\\KARDONEX"}));
  EXPECT_EQ(wrap("čćž šđ", 4), (Lines{"čćž", "šđ"}));
  // Blanks at the end never make a line of their own, whatever the width.
  EXPECT_EQ(wrap("aaa bbb ", 7), (Lines{"aaa bbb"}));
  EXPECT_EQ(wrap("aaa bbb   ", 3), (Lines{"aaa", "bbb"}));
  EXPECT_EQ(wrap("   ", 2), (Lines{""}));
}

TEST_F(TtyText, ProgressBarFillsAsFarAsTheWorkHasCome) {
  struct Case {
    size_t done, total;
    int cols;
    const char* bar;
  } cases[] = {
      {0, 20000, 10, "░░░░░░░░░░   0%"},
      {5000, 20000, 10, "██░░░░░░░░  25%"},
      {19999, 20000, 10, "█████████░  99%"},
      {20000, 20000, 10, "██████████ 100%"},
      {30000, 20000, 4, "████ 100%"},  // more than counted fills the bar, no more
      {3, 0, 10, ""},                  // no total: no bar
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressBar(c.done, c.total, c.cols), c.bar) << c.done << "/" << c.total;
    if (c.total) {
      EXPECT_EQ(textWidth(progressBar(c.done, c.total, c.cols)), c.cols + 5);
    }
  }
}

TEST_F(TtyText, FitKeepingEndShortensWhatStandsBefore) {
  struct Case {
    const char* text;
    int cols, keep;
    const char* shown;
  } cases[] = {
      {"01 - DEMO - 2001", 20, 7, "01 - DEMO - 2001"},  // fits: as it is
      {"01 - VRLO DUGACKO IME FIRME DOO - 2001", 20, 7, "01 - VRLO DU… - 2001"},
      {"01 - ČĆŽŠĐ ČĆŽŠĐ ČĆŽŠĐ - 2001", 16, 7, "01 - ČĆŽ… - 2001"},
      {"01 - DUGACKO - 2001", 6, 7, " - 200"},  // no room even for the end: its start
      {"bez kraja koji se cuva", 10, 0, "bez kraja "},
  };
  for (const auto& c : cases) {
    const std::string got = fitKeepingEnd(c.text, c.cols, c.keep);
    EXPECT_EQ(got, c.shown) << c.text;
    EXPECT_LE(textWidth(got), c.cols) << c.text;
  }
}

class TtyLayout : public test::MachineTest {};

TEST_F(TtyLayout, RowsColumnsAndPixelsBecomeCells) {
  struct Case {
    Rect at;
    Cells cells;
  } cases[] = {
      {{4.3, 0, 40, 1}, {4, 0, 40, 1}},
      {{6.6, 0, 40, 1.2}, {7, 0, 40, 1}},  // a button 1.2 rows high is one row
      {{2.733, 0, 40, 1.8}, {3, 0, 40, 2}},
      {{4.5, 0, 40, 10.5}, {5, 0, 40, 11}},
      {{0, 0, 280, 80, Unit::Pixels}, {0, 0, 40, 4}},  // the frame above the firm line
      {{15, 12, 256, 58, Unit::Pixels}, {1, 2, 37, 3}},
      {{1, 1, 0, 0}, {1, 1, 1, 1}},  // nothing smaller than a cell
  };
  for (const auto& c : cases) {
    Cells got = toCells(c.at);
    SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.col));
    EXPECT_EQ(got.row, c.cells.row);
    EXPECT_EQ(got.col, c.cells.col);
    EXPECT_EQ(got.width, c.cells.width);
    EXPECT_EQ(got.height, c.cells.height);
  }
  // The toolkit counts from the bottom: a button 6 pixels above the bottom of a window
  // 400 pixels high sits on its last two rows.
  Cells b = fromBottomLeft(12, 6, 130, 30, 400);
  EXPECT_EQ(b.row, 18);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.col, 2);
  EXPECT_EQ(b.width, 19);
}

TEST_F(TtyLayout, DialogsAreCentredOrTheScreenIsTooSmall) {
  Placement p = place(30, 100, 40, 19);
  EXPECT_TRUE(p.fits);
  EXPECT_EQ(p.inner.col, 30);
  EXPECT_EQ(p.inner.row, 5);  // of 29 rows above the status line, 4 above the border
  EXPECT_EQ(p.inner.width, 40);

  Placement exact = place(22, 42, 40, 19);
  EXPECT_TRUE(exact.fits);
  EXPECT_EQ(exact.inner.row, 1);
  EXPECT_EQ(exact.inner.col, 1);

  for (auto [rows, cols] : {std::pair{21, 42}, std::pair{22, 41}, std::pair{0, 0}}) {
    Placement small = place(rows, cols, 40, 19);
    EXPECT_FALSE(small.fits);
    EXPECT_EQ(small.needCols, 42);
    EXPECT_EQ(small.needRows, 22);
  }
  EXPECT_EQ(tooSmallText(42, 22), "Prozor terminala je premali: potrebno je najmanje 42x22");
}

class TtyCaption : public test::MachineTest {};

TEST_F(TtyCaption, AcceleratorLetters) {
  struct Case {
    std::string caption;
    std::string text;
    int mark;
    std::string letter;
  } cases[] = {
      {"Vidi &Aktivnu Radnu Bazu Podataka", "Vidi Aktivnu Radnu Bazu Podataka", 5, "A"},
      {" ~Name ", " Name ", 1, "N"},
      {"&šifra", "šifra", 0, "Š"},
      {"a&&b", "a&b", -1, ""},  // a doubled mark is the character itself
      {"Kraj", "Kraj", -1, ""},
      {"x&", "x", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    Caption got = parseCaption(c.caption);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.mark, c.mark);
    EXPECT_EQ(got.letter, c.letter);
  }
  EXPECT_TRUE(isAccelerator(parseCaption("Vidi &Pasivnu"), U'p'));
  EXPECT_TRUE(isAccelerator(parseCaption("&šifra"), U'š'));
  EXPECT_FALSE(isAccelerator(parseCaption("Vidi &Pasivnu"), U'v'));
  EXPECT_FALSE(isAccelerator(parseCaption("Godina"), U'g'));
}

class TtyKeys : public test::MachineTest {};

TEST_F(TtyKeys, NamesAsTheDialogsWriteThem) {
  struct Case {
    KeyPress key;
    std::string name;
  } cases[] = {
      {{Key::Enter}, "Enter"},
      {{Key::Esc}, "Esc"},
      {{Key::F, 0, 1}, "F1"},
      {{Key::Tab}, "Tab"},
      {{Key::BackTab}, "Shift+Tab"},
      {{Key::PgDn}, "PgDn"},
      {{Key::Home}, "Home"},
      {{Key::Char, U'+'}, "+"},
      {{Key::Char, U'.'}, "."},
      {{Key::Char, U'0'}, "0"},
      {{Key::Char, U'1', 0, true}, "Alt+1"},
      {{Key::Char, U'a', 0, true}, "Alt+A"},
      {{Key::Char, U'ž'}, "ž"},
      {{Key::None}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keyName(c.key), c.name);
  // The dialog model takes them as its own names.
  EXPECT_TRUE(sameKey(keyName({Key::Enter}), "Return"));
  EXPECT_TRUE(sameKey(keyName({Key::Esc}), "Escape"));
}

class TtyColours : public test::MachineTest {};

TEST_F(TtyColours, NearestOfTheEight) {
  struct Case {
    Colour rgb;
    int colour;
  } cases[] = {
      {rgb(223, 78, 31), 1},  // the year list's orange
      {rgb(0, 160, 0), 2},     {rgb(0, 96, 192), 4},
      {rgb(255, 255, 0), 3},   {rgb(255, 255, 192), 7},  // a pale yellow is white here
      {rgb(0, 0, 0), 0},       {rgb(255, 255, 255), 7},
      {rgb(128, 128, 128), 8},  // grey stays grey, not the nearest hue
      {kNoColour, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestColour(c.rgb), c.colour) << std::hex << c.rgb;
}

class TtyLineEdit : public test::MachineTest {};

TEST_F(TtyLineEdit, ScrollsInsideItsWidthAndKeepsTheCursorShown) {
  LineEdit e;
  e.load("abcdefghij", true);
  LineEdit::View v = e.view(4, false);
  EXPECT_EQ(v.text, "hij");
  EXPECT_EQ(v.cursorCol, 3);
  EXPECT_TRUE(v.moreLeft);
  EXPECT_FALSE(v.moreRight);

  e.home();
  v = e.view(4, false);
  EXPECT_EQ(v.text, "abcd");
  EXPECT_EQ(v.cursorCol, 0);
  EXPECT_FALSE(v.moreLeft);
  EXPECT_TRUE(v.moreRight);

  EXPECT_EQ(e.view(4, true).text, "****");  // hidden text shows no character of it

  // After deleting, the field fills up again instead of showing a blank tail.
  e.end();
  e.view(4, false);
  for (int i = 0; i < 8; ++i) e.backspace();
  v = e.view(4, false);
  EXPECT_EQ(v.text, "ab");
  EXPECT_EQ(v.cursorCol, 2);

  LineEdit wide;
  wide.load("日本語", true);
  v = wide.view(4, false);
  EXPECT_EQ(v.text, "語");
  EXPECT_EQ(v.cursorCol, 2);
}

TEST_F(TtyLineEdit, EditsWithinItsLimit) {
  LineEdit e;
  e.setLimit(3);
  e.load("abcdef", true);  // too long a start is cut to the limit
  EXPECT_EQ(e.text(), "abc");
  EXPECT_FALSE(e.insert(U'x'));
  EXPECT_TRUE(e.backspace());
  e.home();
  EXPECT_TRUE(e.insert(U'š'));
  EXPECT_EQ(e.text(), "šab");
  EXPECT_EQ(e.cursor(), 1u);
  EXPECT_TRUE(e.erase());
  EXPECT_EQ(e.text(), "šb");
  e.end();
  EXPECT_FALSE(e.erase());
  e.home();
  EXPECT_FALSE(e.backspace());
  e.left();
  EXPECT_EQ(e.cursor(), 0u);
}

}  // namespace
}  // namespace kx::ui::tty
