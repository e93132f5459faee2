// Browses, tool bars and the message line: the current row, taking a row, replacing the
// data, the buttons of a tool bar, the status text, handles, and the script transcript.
#include <gtest/gtest.h>

#include <sstream>

#include "machine_fixture.h"
#include "platform/host/host.h"
#include "platform/script_fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"

namespace kx {
namespace {

using ui::Dialog;

// Builds the array shape a browse reads: an outer array of rows, each an array of two cells. The
// columns of Years pick cell 1 and cell 2 out of it.
Value rows(std::vector<std::pair<const char*, const char*>> r) {
  Value a = Value::array();
  for (auto& [x, y] : r) a.push(Value::array({Value(x), Value(y)}));
  return a;
}

// A year list in small: a browse of three rows, a tool bar and a status line; every
// tool and a taken row write down what they did.
struct Years {
  Dialog d{"POSLOVNE GODINE"};
  std::vector<std::string> log;
  // Points into the dialog d, taken from the reference that add returns; it must not be used once
  // d.clear() has run.
  ui::Control* browse = nullptr;

  // The order of the add calls fixes the numbers the tests use with d.control: 0 header button, 1
  // browse, 2 tool bar, 3 status line. The callbacks capture this, so a Years must stay where it
  // was built and not be copied or moved.
  explicit Years(
      Value data = rows({{"2010", "slobodno"}, {"2005", "(1) 3.1 MB"}, {"2001", "slobodno"}})) {
    d.add(ui::button("POSLOVNE GODINE FIRME", {1, 0, 40, 3}, [](Dialog& dd) { dd.refresh(); }));
    d.control(0).status = "Naziv Firme";
    // The third argument of a column is the cell it shows, counted from 1. Only the first column
    // has a status text, which lets the message line test see the fallback to the browse's own.
    browse = &d.add(ui::browse(
        data, {4.5, 0, 40, 10.5},
        {ui::column("Godina", 9, 1, "Poslovna godina Firme"), ui::column("Baza podataka  ", 10, 2)},
        [this](Dialog& dd) {
          // Reads the row when the action runs, so the log shows the row current at that moment,
          // whether reached by keys, by selectRow or by a script answer.
          log.push_back("take " + std::to_string(browse->row));
          dd.end();
        }));
    d.add(ui::toolBar(
        {15.5, 0, 40, 3},
        {ui::tool("Uzmi;Godinu", "Enter", "[Enter] uzmi",
                  [this](Dialog& dd) {
                    // Worded differently from the browse's "take N", so the log tells which of the
                    // two handled Enter or a press.
                    log.push_back("tool take");
                    dd.end();
                  }),
         ui::tool("Dodaj;Godinu", "+", "[ + ] dodaj", [this](Dialog&) { log.push_back("add"); }),
         ui::tool("Exit", "Esc", "[ Esc ] izlaz", [](Dialog& dd) { dd.end(); })}));
    d.add(ui::statusLine(d, {19, 0, 40, 1}));
    d.startFocus(*browse);
  }
};

class UiBrowse : public test::MachineTest {};

// Rows count from 1, and row 0 means there is none. A number outside the data is pulled to the
// nearest row: 9 of two rows becomes 2, and 0 of one row becomes 1.
TEST_F(UiBrowse, RowStaysInsideTheData) {
  struct Case {
    const char* name;
    Value data;
    size_t asked;
    size_t row;
  } cases[] = {
      {"inside", rows({{"a", ""}, {"b", ""}, {"c", ""}}), 2, 2},
      {"past the end", rows({{"a", ""}, {"b", ""}}), 9, 2},
      {"zero", rows({{"a", ""}}), 0, 1},
      {"empty data has no row", Value::array(), 3, 0},
      {"data that is no array", Value("x"), 1, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Control b = ui::browse(c.data, {}, {ui::column("A", 5, 1)});
    ui::setRow(b, c.asked);
    EXPECT_EQ(b.row, c.row);
  }
  EXPECT_EQ(ui::browse(Value::array(), {}, {}).row, 0u);
}

TEST_F(UiBrowse, KeysMoveTheRowAndEnterTakesIt) {
  ui::useTest();
  struct Case {
    std::vector<const char*> keys;
    size_t row;
  } cases[] = {
      {{"Down"}, 2}, {{"Down", "Down", "Down"}, 3}, {{"Up"}, 1}, {{"End", "Up"}, 2},
      {{"PgDn"}, 3}, {{"End", "Home"}, 1},
  };
  for (auto& c : cases) {
    // A fresh dialog for each case starts at row 1, so End then Up goes 1, 3, 2. It is opened and
    // finished by hand instead of through ui::run, so the row can be checked between keys.
    Years y;
    y.d.open();
    // A key that cannot move the row still counts as handled: Up on row 1 and a third Down on row
    // 3 return true.
    for (const char* k : c.keys) EXPECT_TRUE(y.d.key(k)) << k;
    EXPECT_EQ(y.browse->row, c.row);
    y.d.key("Enter");
    // The browse's own Enter takes the row before the tool bar's key is looked at.
    EXPECT_EQ(y.log, std::vector<std::string>{"take " + std::to_string(c.row)});
    y.d.finish();
  }
}

TEST_F(UiBrowse, EnterOnAnEmptyBrowseTakesNothing) {
  ui::useTest();
  Years y(Value::array());
  y.d.open();
  // The focused browse has Enter to itself, and with no row it takes nothing.
  y.d.key("Enter");
  // An empty log rules out both routes, the browse's action and the tool bar's Enter button.
  EXPECT_TRUE(y.log.empty());
  EXPECT_FALSE(y.d.ended());
  EXPECT_FALSE(ui::selectRow(y.d, *y.browse, 1));
  y.d.finish();
}

TEST_F(UiBrowse, DoubleClickTakesThatRow) {
  ui::useTest();
  Years y;
  y.d.open();
  // The focus is moved off the browse first, so the check below proves that selectRow brings it
  // back.
  y.d.setFocus(y.d.control(0));
  EXPECT_TRUE(ui::selectRow(y.d, *y.browse, 3));
  EXPECT_EQ(y.d.focused(), y.browse);
  EXPECT_EQ(y.log, std::vector<std::string>{"take 3"});
  EXPECT_FALSE(ui::selectRow(y.d, *y.browse, 4));
  y.d.finish();
}

TEST_F(UiBrowse, ToolButtonsByCaptionOrKey) {
  ui::useTest();
  // The semicolon in a caption matches a blank, and blanks around the caption do not count. The
  // whole caption is needed: "Dodaj" and "DodajGodinu" find nothing below.
  for (const char* caption : {"Dodaj;Godinu", "Dodaj Godinu", " Dodaj;Godinu "}) {
    Years y;
    y.d.open();
    EXPECT_TRUE(y.d.press(caption)) << caption;
    EXPECT_EQ(y.log, std::vector<std::string>{"add"});
    y.d.finish();
  }
  Years y;
  y.d.open();
  EXPECT_TRUE(y.d.key("+"));
  EXPECT_FALSE(y.d.press("Dodaj"));
  EXPECT_FALSE(y.d.press("DodajGodinu"));
  // Disabling the tool bar as one control disables its buttons too; the single "add" in the log
  // comes from the + key above.
  y.d.control(2).enabled = false;
  EXPECT_FALSE(y.d.press("Dodaj;Godinu"));
  EXPECT_EQ(y.log, std::vector<std::string>{"add"});
  y.d.finish();
}

TEST_F(UiBrowse, MessageLineShowsTheStatusOfTheFocus) {
  ui::useTest();
  Years y;
  y.d.open();
  // The caption is worked out whenever it is asked for, so the same reference follows changes of
  // column and focus with no redraw between.
  const ui::Control& line = y.d.control(3);
  EXPECT_EQ(line.caption(), "Poslovna godina Firme");  // the browse's current column
  y.browse->column = 2;  // a column without its own status: the browse's
  y.browse->status = "Lista godina";
  EXPECT_EQ(line.caption(), "Lista godina");
  y.d.setFocus(y.d.control(0));
  EXPECT_EQ(line.caption(), "Naziv Firme");
  y.d.finish();
}

TEST_F(UiBrowse, ReplacedDataIsShownAtOnce) {
  ui::TestUi& t = ui::useTest();
  Years y;
  y.d.open();
  // Starts from row 3 so that the new data, one row long, has to bring the row back to 1.
  ui::setRow(*y.browse, 3);
  int before = t.refreshes;
  ui::setData(y.d, *y.browse, rows({{"2010", ""}}));
  EXPECT_EQ(y.browse->row, 1u);
  EXPECT_EQ(t.refreshes, before + 1);
  EXPECT_EQ(ui::cells(*y.browse, 1), (std::vector<std::string>{"2010", ""}));
  EXPECT_EQ(ui::cells(*y.browse, 2), (std::vector<std::string>{"", ""}));  // no such row
  y.d.finish();
}

TEST_F(UiBrowse, CellsShowTextsAndNumbers) {
  // Covers an empty value, a logical and a row that is no array; the last still gives one blank
  // text per column, so callers can index the result by column.
  Value data = Value::array({Value::array({Value("x"), Value(12)}),
                             Value::array({Value(), Value(true)}), Value("not a row")});
  ui::Control b = ui::browse(data, {}, {ui::column("A", 5, 1), ui::column("B", 5, 2)});
  EXPECT_EQ(ui::cells(b, 1), (std::vector<std::string>{"x", "12"}));
  EXPECT_EQ(ui::cells(b, 2), (std::vector<std::string>{"", ".T."}));
  EXPECT_EQ(ui::cells(b, 3), (std::vector<std::string>{"", ""}));
}

TEST_F(UiBrowse, HandlesNameNothingOnceTheDialogIsGone) {
  ui::TestUi& t = ui::useTest();
  // Declared outside the block so that the handles outlive the dialog they name.
  Value whole, ofBrowse;
  {
    Years y;
    whole = ui::handle(y.d);
    ofBrowse = ui::handle(y.d, *y.browse);
    EXPECT_EQ(ui::dialogOf(whole), &y.d);
    EXPECT_EQ(ui::dialogOf(ofBrowse), &y.d);
    EXPECT_EQ(ui::controlOf(ofBrowse), y.browse);
    EXPECT_EQ(ui::controlOf(whole), nullptr);
    y.d.open();
    int before = t.refreshes;
    ui::refreshAll(Value::array({whole, ofBrowse, Value("x")}));  // one dialog, once
    EXPECT_EQ(t.refreshes, before + 1);
    y.d.finish();
    // Clearing removes the controls but not the dialog, so the browse's handle stops resolving
    // while the dialog's still does.
    y.d.clear();
    EXPECT_EQ(ui::controlOf(ofBrowse), nullptr);  // its control is gone
    EXPECT_EQ(ui::dialogOf(whole), &y.d);
  }
  EXPECT_EQ(ui::dialogOf(whole), nullptr);
  EXPECT_EQ(ui::dialogOf(ofBrowse), nullptr);
  ui::refreshAll(whole);  // nothing to redraw, and nothing is touched
  ui::refreshAll(Value());
  EXPECT_EQ(ui::dialogOf(Value(3)), nullptr);
}

TEST_F(UiBrowse, ScriptShowsRowsAndTakesRowAnswers) {
  // Row 3 is accepted, the next three answers are refused and leave it there, Down stays on the
  // last row, and Enter takes row 3 and ends the run.
  Script s("row 3\nrow 4\nrow 0\nrow 1.5\nkey Down\nkey Enter\n");
  Years y;
  ui::run(y.d);
  EXPECT_EQ(y.log, std::vector<std::string>{"take 3"});
  // The star marks the focused control and the > the current row. This is compared with the very
  // start of the output, before an answer is read.
  const std::string listing =
      "[DIALOG] POSLOVNE GODINE\n"
      "  button \"POSLOVNE GODINE FIRME\"\n"
      "* browse 3 rows, row 1 \"Godina\" \"Baza podataka  \"\n"
      "  > 1 \"2010\" \"slobodno\"\n"
      "    2 \"2005\" \"(1) 3.1 MB\"\n"
      "    3 \"2001\" \"slobodno\"\n"
      "  toolbar \"Uzmi;Godinu\" key Enter, \"Dodaj;Godinu\" key +, \"Exit\" key Esc\n"
      "  message \"Poslovna godina Firme\"\n";
  EXPECT_EQ(s.out().substr(0, listing.size()), listing) << s.out();
  // An understood answer is echoed and the dialog is listed again, with the marker now on row 3.
  const std::string after =
      "> row 3\n"
      "[DIALOG] POSLOVNE GODINE\n"
      "  button \"POSLOVNE GODINE FIRME\"\n"
      "* browse 3 rows, row 3 \"Godina\" \"Baza podataka  \"\n"
      "    1 \"2010\" \"slobodno\"\n"
      "    2 \"2005\" \"(1) 3.1 MB\"\n"
      "  > 3 \"2001\" \"slobodno\"\n";
  EXPECT_NE(s.out().find(after), std::string::npos) << s.out();
  for (const char* odd : {"row 4", "row 0", "row 1.5"})
    EXPECT_NE(s.out().find("> (answer not understood: " + std::string(odd) + ")\n"),
              std::string::npos)
        << odd;
  EXPECT_NE(s.out().find("> key Down\n"), std::string::npos);  // at the last row: stays
  EXPECT_NE(s.out().find("> key Enter\n"), std::string::npos);
}

TEST_F(UiBrowse, ScriptPressesToolButtonsAndRowNeedsABrowse) {
  // The first press leaves the dialog open and the second ends it, so the log holds both in order.
  Script s("press Dodaj Godinu\npress Uzmi;Godinu\n");
  Years y;
  ui::run(y.d);
  EXPECT_EQ(y.log, (std::vector<std::string>{"add", "tool take"}));

  // The header button's action only refreshes, so the dialog stays open for the row answer and
  // needs close to end.
  Script s2("press POSLOVNE GODINE FIRME\nrow 2\nclose\n");
  Years y2;
  ui::run(y2.d);
  // The focus is on the header button now: no browse takes the row.
  EXPECT_NE(s2.out().find("> (answer not understood: row 2)\n"), std::string::npos) << s2.out();
  EXPECT_NE(s2.out().find("  message \"Naziv Firme\"\n"), std::string::npos) << s2.out();
}

}  // namespace
}  // namespace kx
