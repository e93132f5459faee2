// The main administration window: its controls in their order, the hidden keys on the
// picture and the exit caption, the bold focus, the refresh rules, and the closing
// that always ends the program.
#include "dialog_fixture.h"
#include "dialogs/dialogs.h"
#include "platform/ui/bitmap.h"

namespace kx::dialogs {
namespace {

// Drives FI_SERVER_DBADRESA_MENI through steps queued beforehand: runWindow opens the window, the
// fixture hands it the next step, and the step presses keys and buttons and copies out what the
// test compares later. Controls are addressed by their index, so a control added or moved shifts
// the numbers used throughout. The TRICRTE operations are replaced by recorders that note their
// order in drawn.
class DlgMainTest : public DlgTest {
 protected:
  void SetUp() override {
    DlgTest::SetUp();
    fileserver::X_DB_PUT();
    // The three share one result, read from tricrte2 at the moment of the call, so a test can set
    // it after SetUp.
    for (const char* op : {"TRICRTE0", "TRICRTE1", "TRICRTE2"})
      host::replace(op, [this, op](Args&) {
        drawn.push_back(op);
        return Value(tricrte2);
      });
  }
  // Runs the window with the steps given; true when closing it ended the program.
  bool runWindow() {
    return ends([] { FI_SERVER_DBADRESA_MENI(); });
  }

  static std::string picture(ui::Dialog& d) { return d.control(2).shown(); }

  std::vector<std::string> drawn;
  bool tricrte2 = false;
};

TEST_F(DlgMainTest, ControlsStandInTheirOrderAndRows) {
  std::vector<std::pair<std::string, double>> seen;
  steps.push_back([&](ui::Dialog& d) {
    EXPECT_EQ(d.title, "LOC | Fajl server | Baza podataka");
    for (size_t i = 0; i < d.count(); ++i)
      seen.emplace_back(d.control(i).shown(), d.control(i).at.row);
    EXPECT_EQ(d.focused(), &d.control(5));
    EXPECT_EQ(d.control(5).font, "8.Helv Bold");
    EXPECT_EQ(d.control(6).font, "8.Helv");
    EXPECT_EQ(d.control(7).tooltip, " Koja baza podataka se može prevesti u Aktivnu  ");
    EXPECT_EQ(d.control(16).key, "Esc");
    EXPECT_EQ(d.control(5).pointer, "KOVRA.DLL#60");
  });
  EXPECT_TRUE(runWindow());
  // The step has run by now, inside runWindow; without this check a window that never opened would
  // leave the list empty and the loop below would read past its end.
  ASSERT_EQ(seen.size(), 19u);
  const std::pair<const char*, double> expected[] = {
      {"", 0},
      {"", 15},
      {"KOVRA.DLL#11011", 16},
      {"01 - DEMO FIRMA ZA PROBNI RAD - 2001", 4.3},
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", 5.3},
      {"Vidi &Aktivnu Radnu Bazu Podataka", 6.6},
      {"Unesi Aktivnu Radnu Bazu Podataka ", 7.9},
      {"Vidi &Pasivnu Radnu Bazu Podataka", 10.2},
      {"Unesi Pasivnu Radnu Bazu Podataka ", 11.5},
      {"Usvoji Pasivnu Radnu Bazu Podataka", 12.8},
      {"Aktiviraj Pasivnu Radnu Bazu Podataka", 14.1},
      {"Podaci", 16.0},
      {"Firma", 16.0},
      {"Godina", 16.0},
      {"Fajl SERVER.DBF", 17.3},
      {"Help", 17.3},
      {"Kraj", 17.3},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first) << i;
    EXPECT_NEAR(seen[i].second, expected[i].second, 1e-9) << i;
  }
}

TEST_F(DlgMainTest, ClosingAtOnceStillAsksForTheRestart) {
  // No step is queued, so the fixture returns from the dialog at once, as if it were closed.
  EXPECT_TRUE(runWindow());
  const ui::Request* box = ui_->last("C__GRESKA");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "RESTART");
  EXPECT_EQ(box->text, "RESTART PROGRAMA");
  EXPECT_EQ(drawn, std::vector<std::string>{"TRICRTE0"});
}

TEST_F(DlgMainTest, HiddenKeysTurnThePictureAndTheExitCaption) {
  // In these cases each "." adds one to brojac, and "0" turns the picture when brojac is 1 but not
  // when it is 0. The turn calls TRICRTE2 first: if that gives false, TRICRTE1 follows, crta
  // becomes true and the caption changes to KRAJ; if it gives true, the caption and crta stay as
  // they were.
  struct Case {
    std::vector<std::string> keys;
    bool tricrte2;
    const char* picture;
    double brojac;
    bool crta;
    const char* kraj;
    std::vector<std::string> drawn;
  } cases[] = {
      {{".", "."}, false, "KOVRA.DLL#11011", 2, false, "Kraj", {}},
      {{"0"}, false, "KOVRA.DLL#11011", 0, false, "Kraj", {}},
      {{".", "0"}, false, "KOVRA.DLL#11000", 1, true, "KRAJ", {"TRICRTE2", "TRICRTE1"}},
      {{".", "0"}, true, "KOVRA.DLL#11000", 1, false, "Kraj", {"TRICRTE2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + (c.tricrte2 ? " drawn" : ""));
    drawn.clear();
    tricrte2 = c.tricrte2;
    std::string shownPicture, shownKraj;
    ui::Control* focus = nullptr;
    steps.push_back([&](ui::Dialog& d) {
      // The focus is first moved away from control 5, so finding it there afterwards is the work
      // of the keys.
      d.setFocus(d.control(13));
      for (const auto& k : c.keys) EXPECT_TRUE(d.key(k));
      shownPicture = picture(d);
      shownKraj = d.control(16).shown();
      focus = d.focused();
      EXPECT_EQ(focus, &d.control(5));  // the hidden keys give the focus to the first button
    });
    EXPECT_TRUE(runWindow());
    EXPECT_EQ(shownPicture, c.picture);
    EXPECT_EQ(shownKraj, c.kraj);
    EXPECT_EQ(rt::get("brojac").num(), c.brojac);
    EXPECT_EQ(rt::get("crta").log(), c.crta);
    std::vector<std::string> expectedDrawn = c.drawn;
    // TRICRTE0 comes once in each run, after whatever the hidden keys drew.
    expectedDrawn.push_back("TRICRTE0");
    EXPECT_EQ(drawn, expectedDrawn);
  }
}

TEST_F(DlgMainTest, HiddenKeyProceduresWithoutTheWindowDoNothing) {
  // A value other than the starting 0 shows both a count that went on and one that was reset.
  rt::declarePublic("brojac", Value(5));
  EXPECT_TRUE(IZMENA_SLIKE().isNil());
  EXPECT_TRUE(IZMENA_CRTE().isNil());
  EXPECT_EQ(rt::get("brojac").num(), 5);
  EXPECT_FALSE(rt::exists("xSlika"));
  EXPECT_TRUE(drawn.empty());
}

TEST_F(DlgMainTest, ViewsLeaveTheLinesAndChangesRefreshThem) {
  std::string before, afterGodina;
  host::replace("LOKACIJA_PROGRAMA_DATABASE", [](Args&) { return Value(); });
  // Stands in for the entry behind Podaci; the blanks around the name must be gone from the line
  // shown later.
  host::replace("XC_KVIDI", [](Args&) {
    rt::set("DB_naziv", Value("  Nova  "));
    return Value();
  });
  steps.push_back([&](ui::Dialog& d) {
    before = d.control(3).shown();
    // The view opens a dialog of its own while this step is still running. The fixture took this
    // step off the queue before calling it, so the inner dialog gets the second one.
    EXPECT_TRUE(d.press("Vidi Aktivnu Radnu Bazu Podataka"));
    rt::set("DB_godina", Value("2099"));  // changed behind the window's back
    EXPECT_EQ(d.focused(), &d.control(5));
    EXPECT_EQ(d.control(3).shown(), before);  // no refresh after a view
    EXPECT_TRUE(d.press("Podaci"));
    // One refresh picks up both changes: the name set by the replaced entry and the year 2099 set
    // earlier.
    afterGodina = d.control(3).shown();
    EXPECT_EQ(d.focused(), d.find("Podaci"));
  });
  steps.push_back([](ui::Dialog&) {});  // the active address view closes
  EXPECT_TRUE(runWindow());
  EXPECT_EQ(before, "01 - DEMO FIRMA ZA PROBNI RAD - 2001");
  EXPECT_EQ(afterGodina, "01 - Nova - 2099");
}

}  // namespace
}  // namespace kx::dialogs
