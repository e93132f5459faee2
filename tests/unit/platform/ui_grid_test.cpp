// The grid over callbacks, the window with its events and targets, the script and test
// backends driving them, and the file-open dialog.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "machine_fixture.h"
#include "platform/ui/grid.h"
#include "platform/ui/script/script.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"

namespace kx::ui {
namespace {

// A grid over the rows of a vector, counting how often a cell is read.
struct Rows {
  std::vector<std::string> names;
  // Row number counted from 1, with 0 for no row. The grid's callbacks move it, and the cell block
  // reads through it.
  long pos = 0;
  // Counts cell reads, so that a test can show that empty data is not read at all.
  int reads = 0;
  int marked = 0;
  int selected = 0;

  // The callbacks keep a pointer to this object and a copy of the row count. A Rows must therefore
  // stay in place while its grid is in use, and names must not change in length after this call.
  std::shared_ptr<Grid> grid() {
    auto g = std::make_shared<Grid>();
    pos = names.empty() ? 0 : 1;
    long n = static_cast<long>(names.size());
    // Returns how far the cursor really moved, with its sign. From row 2 of 3, a skip of 5 lands
    // on 3 and returns 1, and a skip of -5 lands on 1 and returns -1.
    g->skipBlock = [this, n](long by) {
      // Has to come before the clamp, whose result is undefined when the upper bound, here 0, is
      // below the lower. The L gives both returns the type long, which the lambda's deduced return
      // type needs.
      if (n == 0) return 0L;
      long to = std::clamp(pos + by, 1L, n);
      long done = to - pos;
      pos = to;
      return done;
    };
    g->goTopBlock = [this, n] { pos = n ? 1 : 0; };
    g->goBottomBlock = [this, n] { pos = n; };
    g->posBlock = [this] { return pos; };
    g->lastPosBlock = [n] { return n; };
    g->firstPosBlock = [] { return 1L; };
    // The icon column. Its data is an empty Value, so it has nothing to call and shows as an empty
    // string.
    g->columns.push_back({"", 2, Value(), Value(), true});
    g->columns.push_back({"Name", 10, Value::block([this](Args&) {
                            ++reads;
                            // at checks the index: with pos 0 the subtraction turns into a huge
                            // index and throws, so a read on empty data cannot go unnoticed.
                            return Value(names.at(pos - 1));
                          }),
                          Value(), false});
    g->itemMarked = [this](Grid&) { ++marked; };
    g->itemSelected = [this](Grid&) { ++selected; };
    return g;
  }
};

class UiGrid : public test::MachineTest {};

// Listing the rows moves the data cursor over all of them, so rows() has to bring it back.
// Starting on row 2, neither the first nor the last, shows a real return and not a cursor left at
// one end.
TEST_F(UiGrid, RowsInDisplayOrderLeaveTheCursorWhereItWas) {
  Rows data{{"a", "b", "c"}};
  auto g = data.grid();
  ASSERT_TRUE(g->gotoRow(2));
  auto rows = g->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "a");
  EXPECT_EQ(rows[2][1], "c");
  EXPECT_EQ(rows[0][0], "");  // an icon column whose data gives nothing shows no icon
  EXPECT_EQ(g->row(), 2u);
  EXPECT_EQ(data.marked, 0);  // moves of the program mark nothing
}

// Each movement key and Enter must cope with having no row: nothing is marked, nothing is
// selected, and the cell block, which would throw, is not called.
TEST_F(UiGrid, EmptyDataShowsNoRowsAndReadsNoCell) {
  Rows data;
  auto g = data.grid();
  EXPECT_EQ(g->rowCount(), 0u);
  EXPECT_EQ(g->row(), 0u);
  EXPECT_TRUE(g->rows().empty());
  for (long k : {key::Up, key::Down, key::Home, key::End, key::Enter}) g->handleKey(k);
  EXPECT_FALSE(g->mark(1));
  EXPECT_EQ(data.reads, 0);
  EXPECT_EQ(data.marked, 0);
  EXPECT_EQ(data.selected, 0);
}

// One grid serves all the steps, so each starts on the row where the last one ended and the mark
// count adds up. Home from 3 to 1 makes the third mark, Up on row 1 adds none, End makes the
// fourth and PgUp the fifth.
TEST_F(UiGrid, KeysMoveMarkAndSelect) {
  Rows data{{"a", "b", "c"}};
  auto g = data.grid();
  struct Case {
    long key;
    size_t row;
    int marked;
  } cases[] = {
      {key::Down, 2, 1}, {key::Down, 3, 2}, {key::Down, 3, 2},  // no move at the end: no mark
      {key::Home, 1, 3}, {key::Up, 1, 3},   {key::End, 3, 4},  {key::PgUp, 1, 5},
  };
  for (const auto& c : cases) {
    // True means that the grid knows the key, not that the cursor moved: Down on the last row is
    // still taken.
    EXPECT_TRUE(g->handleKey(c.key));
    EXPECT_EQ(g->row(), c.row) << c.key;
    EXPECT_EQ(data.marked, c.marked) << c.key;
  }
  EXPECT_TRUE(g->handleKey(key::Enter));
  EXPECT_EQ(data.selected, 1);
  EXPECT_FALSE(g->handleKey(key::Alt1));  // left to the window's loop
}

TEST_F(UiGrid, PanLeftCanBeDropped) {
  Rows data{{"a"}};
  auto g = data.grid();
  // Asked before the move, with the column still the old one. On column 2 it answers false and
  // Left is dropped.
  g->panLeftRequest = [](Grid& grid) { return grid.column() != 2; };
  g->handleKey(key::Right);
  EXPECT_EQ(g->column(), 2u);
  g->handleKey(key::Left);
  EXPECT_EQ(g->column(), 2u);
  g->handleKey(key::Right);  // past the last column stays on it
  EXPECT_EQ(g->column(), 2u);
}

// The low byte of an Alt code is the digit's own character, 0x31 for 1 and 0x34 for 4. A single
// letter stands for itself, and 0 is the answer for a name that is incomplete or unknown.
TEST_F(UiGrid, KeyNames) {
  struct Case {
    const char* name;
    long code;
  } cases[] = {{"Alt+1", 0x50031}, {"alt+4", 0x50034},  {"Esc", 27}, {"Escape", 27}, {"Enter", 13},
               {"Return", 13},     {"Down", key::Down}, {"x", 'x'},  {"Alt+", 0},    {"F13x", 0}};
  for (const auto& c : cases) EXPECT_EQ(keyCode(c.name), c.code) << c.name;
}

// A window of two buttons and a grid, as the directory browser builds one.
struct Win {
  // Declared before the window, so it is destroyed after it: the grid's callbacks point into this
  // object.
  Rows data{{"a", "b", "c"}};
  std::shared_ptr<Window> w = std::make_shared<Window>();
  std::vector<std::string> log;
  std::shared_ptr<Menu> menu = std::make_shared<Menu>();

  // Every callback writes one word to log, which lets a test see which target an event reached.
  // They capture this, so a Win is not to be moved.
  Win() {
    w->title = "Folders";
    w->size = {430, 400};
    w->buttons.push_back({"~Take", {12, 6}, {130, 30}, true, [this] { log.push_back("take"); }});
    w->buttons.push_back({"Exit", {296, 6}, {110, 30}, true, [this] { log.push_back("exit"); }});
    w->onClose = [this](Window&) { log.push_back("close"); };
    w->onResize = [this](Window&, Extent o, Extent n) {
      log.push_back("resize " + std::to_string(int(o.height)) + "->" +
                    std::to_string(int(n.height)));
    };
    auto g = data.grid();
    menu->addItem(" ~Size ", [this] { log.push_back("size"); });
    g->menus.push_back(menu);
    // The menu opens only through this right-click callback, so a menu event has to click the row
    // first and choose the caption afterwards.
    g->itemRbDown = [this](Grid&, Point at) { menu->popup(at); };
    w->addGrid(g);
    w->show();
    // Comes after show and gives the grid the focus in place of a button. Key events are then
    // aimed at the grid, and the script listing puts its star there.
    w->focusGrid();
  }
};

// For each event, fits tells beforehand whether it has a target, and handle must do nothing when
// it has none. Captions are compared without the ~ mark and outer blanks, so "Take" and " ~Take "
// both find the first button. Rows 0 and 4 lie outside the three rows of data.
TEST_F(UiGrid, WindowEventsReachTheirTargets) {
  Win win;
  Window& w = *win.w;
  struct Case {
    Event e;
    bool fits;
    const char* logged;
  } cases[] = {
      {Event::ofActivate("Take"), true, "take"},
      {Event::ofActivate(" ~Take "), true, "take"},
      {Event::ofActivate("Nothing"), false, nullptr},
      {Event::ofMark(3), true, nullptr},
      {Event::ofMark(4), false, nullptr},
      {Event::ofMark(0), false, nullptr},
      {Event::ofMenu(2, "Size"), true, "size"},
      {Event::ofMenu(2, "Name"), false, nullptr},
      {Event::ofKey(0), false, nullptr},
      {Event::ofClose(), true, "close"},
  };
  for (auto& c : cases) {
    win.log.clear();
    EXPECT_EQ(w.fits(c.e), c.fits) << c.e.kind << " " << c.e.caption;
    w.handle(c.e);
    if (c.logged)
      EXPECT_EQ(win.log, std::vector<std::string>{c.logged});
    else
      EXPECT_TRUE(win.log.empty());
  }
  // The earlier mark had put the cursor on row 3, so 2 can only come from the menu events.
  EXPECT_EQ(w.grid->row(), 2u);  // the menu's right click moved the cursor there
  EXPECT_FALSE(win.menu->isOpen());

  // Kept in a variable because handle writes the target into the event it is given.
  Event key = Event::ofKey(key::Alt2);
  w.handle(key);
  EXPECT_EQ(key.target, w.grid.get());

  win.log.clear();
  Event resize = Event::ofResize({430, 300});
  w.handle(resize);
  EXPECT_EQ(win.log, std::vector<std::string>{"resize 400->300"});
  EXPECT_EQ(w.drawingArea(), (Extent{430, 300}));
}

// Holding only a weak pointer, the test does not keep the grid alive itself, so expired shows that
// destroy let go of the last owner. The Window object still exists through win.w and can be asked,
// but even a close event no longer fits.
TEST_F(UiGrid, DestroyDropsCallbacksAndFitsNothing) {
  Win win;
  std::weak_ptr<Grid> g = win.w->grid;
  win.w->destroy();
  EXPECT_TRUE(g.expired());
  EXPECT_FALSE(win.w->fits(Event::ofClose()));
}

class Script {
 public:
  explicit Script(const std::string& answers) : in_(answers) { useScript(in_, out_); }
  // Takes the backend out before the two streams it works on are destroyed, which happens right
  // after this body.
  ~Script() { useBackend(nullptr); }
  std::string out() const { return out_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
};

// Seven answers give five events: "foo" and "row 9" are refused inside nextEvent, which notes them
// and reads on until an answer fits the window.
TEST_F(UiGrid, ScriptListsTheWindowAndTakesItsAnswers) {
  Script s("row 2\nkey Alt+2\nfoo\nrow 9\nmenu Size\npress Take\nclose\n");
  Win win;
  // A colour block that gives NIL must leave the row looking as it would without one.
  win.w->grid->columns[1].colour = Value::block([](Args&) { return Value(); });
  std::vector<Event> got;
  for (int i = 0; i < 5; ++i) {
    Event e = nextEvent(*win.w);
    // handle runs before the event is stored, since it fills in the target that is checked on the
    // copy below.
    win.w->handle(e);
    got.push_back(e);
  }
  EXPECT_EQ(got[0].kind, Event::Mark);
  EXPECT_EQ(got[0].row, 2u);
  EXPECT_EQ(got[1].kind, Event::Key);
  EXPECT_EQ(got[1].key, key::Alt2);
  EXPECT_EQ(got[1].target, win.w->grid.get());
  EXPECT_EQ(got[2].kind, Event::Menu);
  EXPECT_EQ(got[3].kind, Event::Activate);
  EXPECT_EQ(got[4].kind, Event::Close);
  EXPECT_FALSE(win.w->exhausted());
  EXPECT_EQ(win.log, (std::vector<std::string>{"size", "take", "close"}));

  // Running out of answers looks like a close to the caller. exhausted is what tells the two
  // apart: it was still false after the close that the script really gave.
  Event last = nextEvent(*win.w);  // the answers ran out
  EXPECT_EQ(last.kind, Event::Close);
  EXPECT_TRUE(win.w->exhausted());

  std::string out = s.out();
  EXPECT_NE(out.find("[DIALOG] Folders\n"
                     "  button \"~Take\"\n"
                     "  button \"Exit\"\n"
                     "* grid 3 rows, row 1, column 1, highlight \"Name\"\n"
                     "    headings \"\" \"Name\"\n"
                     "  > 1 \"\" \"a\"\n"
                     "    2 \"\" \"b\"\n"
                     "    3 \"\" \"c\"\n"
                     "> row 2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  > 2 \"\" \"b\"\n    3 \"\" \"c\"\n> key Alt+2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("> (answer not understood: foo)\n> (answer not understood: row 9)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> close\n> (no answer)\n"), std::string::npos) << out;
}

// The hook gives a select event first and an empty event after that. The empty one means that
// there is nothing more to do, and nextEvent turns it into a close and marks the window as
// exhausted.
TEST_F(UiGrid, TestBackendDrivesTheWindow) {
  TestUi& t = useTest();
  Win win;
  int calls = 0;
  t.onWindow = [&](Window&) {
    ++calls;
    return calls == 1 ? Event::ofSelect(3) : Event{};
  };
  Event e = nextEvent(*win.w);
  win.w->handle(e);
  // A select on row 3 does both parts of a double click: it moves the cursor there and runs
  // itemSelected once.
  EXPECT_EQ(win.data.selected, 1);
  EXPECT_EQ(win.w->grid->row(), 3u);
  Event done = nextEvent(*win.w);
  EXPECT_EQ(done.kind, Event::Close);
  EXPECT_TRUE(win.w->exhausted());
  ASSERT_FALSE(t.transcript.empty());
  EXPECT_EQ(t.transcript.front(), "[DIALOG] Folders");
  useBackend(nullptr);
}

// Enter accepts the path the dialog opened with, while Esc, close and no answer at all give no
// value. A caller can thus tell giving up from choosing the starting folder.
TEST_F(UiGrid, FileDialogAnswers) {
  struct Case {
    const char* answers;
    std::optional<std::string> result;
  } cases[] = {
      {"text C:\\KARDONEX\\FIRME\\FIRMA-07\\2005\\KNJIGA.DBF\n",
       "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005\\KNJIGA.DBF"},
      {"close\n", std::nullopt},
      {"key Esc\n", std::nullopt},
      {"key Enter\n", "C:\\KARDONEX"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    Script s(c.answers);
    FileDialogRequest r{"Izaberi fajl", "C:\\KARDONEX", true, true};
    EXPECT_EQ(fileDialog(r), c.result) << c.answers;
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // transcript begins and leaves the lines after it open.
    EXPECT_EQ(s.out().rfind("[FILEDIALOG] Izaberi fajl [\"read-only\"]\n  C:\\KARDONEX\n", 0), 0u)
        << s.out();
  }
}

}  // namespace
}  // namespace kx::ui
