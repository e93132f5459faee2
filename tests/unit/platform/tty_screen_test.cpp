// The full-screen backend on a screen in memory: the main window walked by keys and by
// the mouse, each walk a list of what is typed and what the screen then shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/expr.h"
#include "frame/setup.h"
#include "machine_fixture.h"
#include "platform/host/host.h"
#include "platform/ui/tty/screen.h"
#include "platform/ui/tty/tty.h"
#include "platform/ui/ui.h"
#include "runtime/vars.h"

namespace kx::ui::tty {
namespace {

namespace stdfs = std::filesystem;

class TtyScreen : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    HostOptions o;
    o.root = root_;
    o.user = "tester";
    o.computer = "PC7";
    std::string why;
    ASSERT_EQ(applyOptions(o, &why), 0) << why;
    declareHostPublics();
    useBackend(makeBackend(screen_));
    ASSERT_EQ(evaluate("__DB_PUT()").status, EvalStatus::Ok);
    stdfs::create_directories(root_ + "/drives/c/KARDONEX/FIRME/FIRMA-01/2005");
  }
  void TearDown() override {
    useBackend(nullptr);
    MachineTest::TearDown();
  }

  // One step: what is typed (key names, or "click:TEXT" for a left click on the text as
  // shown, "double:TEXT", "right:TEXT", "wheel-down:TEXT"), then what the screen must show.
  struct Step {
    std::vector<std::string> typed;
    std::vector<std::string> shown;
    std::function<void(const MemoryScreen&)> check = {};  // more about that screen
  };
  // Runs the main window over the steps; each step's texts are checked on the screen the
  // backend shows once it waits again. The window is then left with Esc and the restart.
  void walk(const std::vector<Step>& steps) {
    for (const auto& st : steps)
      screen_.steps.push_back([this, st](MemoryScreen& s) {
        for (const auto& t : st.typed) act(s, t);
        screen_.steps.push_front([st](MemoryScreen& now) {
          for (const auto& want : st.shown)
            EXPECT_TRUE(now.shows(want)) << "not on the screen: " << want << "\n" << now.text();
          if (st.check) st.check(now);
        });
      });
    screen_.steps.push_back([](MemoryScreen& s) { s.type("Esc"); });
    screen_.steps.push_back([](MemoryScreen& s) {
      EXPECT_TRUE(s.shows("RESTART PROGRAMA")) << s.text();
      s.type("Enter");
    });
    EvalResult r = evaluate("FI_SERVER_DBADRESA_MENI()");
    EXPECT_EQ(r.status, EvalStatus::Ended) << r.message << "\n" << screen_.text();
    EXPECT_TRUE(screen_.steps.empty());
  }
  static void act(MemoryScreen& s, const std::string& t) {
    static const std::pair<const char*, Click::Kind> kClicks[] = {
        {"click:", Click::Left},
        {"double:", Click::Double},
        {"right:", Click::Right},
        {"wheel-down:", Click::WheelDown},
    };
    for (const auto& [prefix, kind] : kClicks)
      if (t.rfind(prefix, 0) == 0) {
        auto [row, col] = s.where(t.substr(std::string(prefix).size()));
        ASSERT_GE(row, 0) << "nowhere on the screen: " << t << "\n" << s.text();
        s.click(kind, row, col + 1);
        return;
      }
    s.type(t);
  }

  std::string root_;
  MemoryScreen screen_{30, 100};
};

TEST_F(TtyScreen, KeysWalkTheMainWindowAndItsDialogs) {
  walk({
      {{},
       {"LOC | Fajl server | Baza podataka", "01 - DEMO FIRMA ZA PROBNI RAD - 2001",
        ">   Vidi Aktivnu Radnu Bazu Podataka   <", "Sa kojom bazom podataka"}},
      {{"Tab"}, {">  Unesi Aktivnu Radnu Bazu Podataka   <"}},
      {{"Shift+Tab", "Shift+Tab"}, {">  Kraj  <"}},  // round the ring backwards
      {{"Shift+Tab", "Shift+Tab"}, {"> Fajl SERVER.DBF  <"}},
      {{"Enter"}, {"Fajl Server | SERVER.DBF", "Konektuj se na Nulti Data folder Klijenta"}},
      {{"Esc"}, {"> Fajl SERVER.DBF  <"}},
      {{"Shift+Tab", "Enter"}, {"POSLOVNE GODINE", "2005", "2001"}},
      {{"Esc"}, {"> Godina <"}},
      {{"F1"}, {"Operacija: [ Vidi Aktivnu Radnu Bazu Podataka ]"}},
      {{"Esc"}, {">  Help  <"}},  // the key's button has the focus after its action
      // The browser left from its buttons opens the next time on its grid.
      {{"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Enter"},
       {"Poslovne godine firme:", "Enter: uđi u folder"}},
      {{"Tab"}, {"Enter: pritisni dugme"}},
      {{"Esc"}, {">  Usvoji Pasivnu Radnu Bazu Podataka  <"}},
      {{"Enter"}, {"Poslovne godine firme:", "Enter: uđi u folder"}},
      {{"Esc"}, {">  Usvoji Pasivnu Radnu Bazu Podataka  <"}},
  });
}

TEST_F(TtyScreen, TheMouseTakesButtonsRowsAndTheWheel) {
  walk({
      {{"click:Godina"}, {"POSLOVNE GODINE", "2005"}},
      {{"Esc"}, {"> Godina <"}},
      {{"click:Usvoji Pasivnu"}, {"Poslovne godine firme:", "File name"}},
      {{"click:2005"}, {"┌─ C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"}},  // the row is the title
      {{"double:.."}, {"FIRMA-01", "FIRME"}},  // a double click enters the folder
      {{"wheel-down:FIRMA-01"}, {"┌─ C:\\KARDONEX\\FIRME\\.."}},           // one row down
      {{"right:FIRMA-01"}, {"Name", "Strelice: izbor   Enter: potvrdi"}},  // the pop-up menu
      {{"Esc"}, {"FIRMA-01"}},
      {{"click:Exit"}, {">  Usvoji Pasivnu Radnu Bazu Podataka  <"}},
  });
}

TEST_F(TtyScreen, ALongFirmNameGivesWayToTheYear) {
  rt::set("DB_naziv", Value("PREDUZEĆE ZA PROMET I USLUGE VELIKO IME DOO BEOGRAD"));
  // The line shortened before its year; a click on it shows it whole on the status line.
  walk({
      {{}, {"│01 - PREDUZEĆE ZA PROMET I USLUG… - 2001│"}},
      {{"click:01 - PREDUZEĆE"},
       {" 01 - PREDUZEĆE ZA PROMET I USLUGE VELIKO IME DOO BEOGRAD - 2001"}},
      {{"Tab"}, {"Ručni upis adrese Aktivne Radne Baze Podataka"}},
  });
}

// Every line is as wide as its text: the stacked buttons of a group row after row, a
// tooltip longer than the screen on the lines above the last, the brackets of the
// file-server menu's long buttons, and the whole status texts of the year list.
TEST_F(TtyScreen, EveryLineHasRoomForItsText) {
  auto rowsApart = [](std::vector<std::string> captions) {
    return [captions](const MemoryScreen& s) {
      for (size_t i = 1; i < captions.size(); ++i)
        EXPECT_EQ(s.where(captions[i]).first, s.where(captions[0]).first + static_cast<int>(i))
            << captions[i] << "\n"
            << s.text();
    };
  };
  const std::string statusOf = "Naziv Firme i Folder u kome je baza podataka";
  walk({
      {{}, {}, rowsApart({"Vidi Aktivnu Radnu", "Unesi Aktivnu Radnu"})},
      {{},
       {},
       rowsApart({"Vidi Pasivnu Radnu", "Unesi Pasivnu Radnu", "Usvoji Pasivnu Radnu",
                  "Aktiviraj Pasivnu Radnu"})},
      {{"Tab", "Tab", "Tab", "Tab", "Tab"},
       {" Prenos adrese Pasivne Radne Baze Podataka u adresu Aktivne", " Radne Baze Podataka --"}},
      {{"Tab", "Tab", "Tab", "Tab", "Enter"},
       {"[Konektuj se na Nulti Data folder Klijenta]",
        "[Konektuj se na Nulti Data folder Servera ]"}},
      {{"Esc", "Shift+Tab", "Enter"}, {"│ Poslovna godina Firme"}},
      {{"Right"}, {"│ Broj fajlova i veličina baze podataka u MB"}},
      {{"Shift+Tab"}, {"│ " + statusOf + "│"}},
      {{"Esc"}, {"> Godina <"}},
  });
}

TEST_F(TtyScreen, ProgressIsALineAndABarThatGoesWithTheWork) {
  {
    Progress p(
        "Brisanje Godine 2005",
        [](size_t done, size_t total) {
          return "Obrisano datoteka: " + std::to_string(done) + " od " + std::to_string(total);
        },
        20000);
    EXPECT_TRUE(screen_.shows("Brisanje Godine 2005")) << screen_.text();
    EXPECT_TRUE(screen_.shows("Obrisano datoteka: 0 od 20000"));
    EXPECT_TRUE(screen_.shows("░░░░░░░░░░   0%"));
    p.step(5000);
    p.step(10000);  // within a tenth of a second: the screen may still show the first
  }
  // The last state reaches the backend, and the notice is gone with the work.
  EXPECT_FALSE(screen_.shows("Obrisano datoteka")) << screen_.text();
}

}  // namespace
}  // namespace kx::ui::tty
