// The year list dialog: where the highlight starts and where it stays after an add or a
// remove, taking a year, leaving, the header's and the help's texts.
#include <filesystem>
#include <fstream>

#include "closed_port.h"
#include "platform/fs/smb.h"
#include "platform/ui/browse.h"
#include "years/years_fixture.h"

namespace kx::years {
namespace {

// Drives the year list dialog through the test backend. A test hands run a callback; LISTA_GODINA
// opens the dialog inside that call, and the callback works it with keys, buttons and row moves
// before the call returns. What happened is then read from the returned string (the year's name,
// or "*" when nothing was taken), from the requests the backend recorded, and from the folders on
// the disk. Rows count from 1 and names run in descending order, so the usual list is 2010, 2005,
// 2001 with the active 2005 in row 2.
class YearsDialog : public YearsTest {
 protected:
  static ui::Control& browseOf(ui::Dialog& d) {
    for (size_t i = 0; i < d.count(); ++i)
      if (d.control(i).kind == ui::ControlKind::Browse) return d.control(i);
    throw std::runtime_error("no browse");
  }
  // Runs LISTA_GODINA with the dialog handed to `drive`.
  std::string run(std::function<void(ui::Dialog&, ui::Control&)> drive) {
    // The lambda holds its own copy of the callback because onDialog keeps it after run returns.
    // Callbacks that capture a test's locals by reference are good only while those locals live;
    // the next run replaces them.
    ui_->onDialog = [drive](ui::Dialog& d) { drive(d, browseOf(d)); };
    return LISTA_GODINA().str();
  }
  // Reads the names from the first cell of each row, as the open browse holds them, so a list not
  // refreshed after a change would show here even if the disk is right.
  std::vector<std::string> shownNames(const ui::Control& b) {
    std::vector<std::string> out;
    for (size_t r = 1; r <= ui::rowCount(b); ++r) out.push_back(ui::cells(b, r)[0]);
    return out;
  }
};

TEST_F(YearsDialog, OpensOnTheActiveYear) {
  struct Case {
    const char* sam;
    size_t row;
  } cases[] = {
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2005", 2},
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2010", 1},
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2099", 1},  // not listed: the first row
  };
  for (const auto& c : cases) {
    host::config().dataFolder = c.sam;
    // No expected row is 0, so a callback that never ran fails the comparison below.
    size_t row = 0;
    std::string status;
    EXPECT_EQ(run([&](ui::Dialog& d, ui::Control& b) {
                row = b.row;
                EXPECT_EQ(d.focused(), &b);
                EXPECT_EQ(d.title, "POSLOVNE GODINE");
                status = ui::statusOf(d);
                d.key("Esc");
              }),
              "*");
    EXPECT_EQ(row, c.row) << c.sam;
    EXPECT_EQ(status, "Poslovna godina Firme");
  }
  // The requests are not cleared between the cases, so the three runs add up to three entries.
  EXPECT_EQ(ui_->ops(), (std::vector<std::string>{"DIALOG", "DIALOG", "DIALOG"}));  // no box
}

TEST_F(YearsDialog, AnAddedYearShowsAtOnceAndTheHighlightStays) {
  ui_->replies = {ui::Reply::Yes(), ui::Reply::Number(2006)};
  std::vector<std::string> shown;
  size_t row = 0;
  run([&](ui::Dialog& d, ui::Control& b) {
    EXPECT_TRUE(d.key("+"));
    shown = shownNames(b);
    row = b.row;
    EXPECT_EQ(d.focused(), &b);
    d.key("Esc");
  });
  // 2006 sorts in above 2005 and pushes it from row 2 to row 3: the highlight follows the year,
  // not the row number.
  EXPECT_EQ(shown, (std::vector<std::string>{"2010", "2006", "2005", "2001"}));
  EXPECT_EQ(row, 3u);  // still 2005
}

TEST_F(YearsDialog, RemovingKeepsTheHighlightInsideTheList) {
  mkdir("2011");
  std::vector<std::string> shown;
  std::vector<size_t> rows;
  run([&](ui::Dialog& d, ui::Control& b) {
    ui_->replies = {ui::Reply::Yes()};
    ui::setRow(b, 1);  // 2011
    d.press("Ukloni;Godinu");
    rows.push_back(b.row);
    // This Yes stays unused, since the active year is refused before any question. Were the
    // refusal lost, the Yes would let the removal through and 2005 would be missing from the final
    // list.
    ui_->replies = {ui::Reply::Yes()};
    d.key("Down");  // 2005, the active year: refused
    d.key("-");
    rows.push_back(b.row);
    ui_->replies = {ui::Reply::Yes()};
    d.key("Up");  // 2010
    d.key("-");
    rows.push_back(b.row);
    shown = shownNames(b);
    d.key("Esc");
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"2005", "2001"}));
  // With 2011 gone, 2010 moves up into row 1; the refusal leaves row 2 alone; with 2010 gone, 2005
  // is in row 1.
  EXPECT_EQ(rows, (std::vector<size_t>{1, 2, 1}));
  EXPECT_FALSE(there("2011"));
  EXPECT_FALSE(there("2010"));
  // Three removals are tried but the password is asked twice, because the refusal comes before it.
  EXPECT_EQ(sifraAsked_, 2);
}

TEST_F(YearsDialog, RemovingTheLastRowKeepsARow) {
  mkdir("1999");
  size_t row = 0;
  run([&](ui::Dialog& d, ui::Control& b) {
    ui_->replies = {ui::Reply::Yes()};
    // End goes to row 4 of four; after the removal only three rows are left, so the highlight has
    // to come back to 3.
    d.key("End");
    d.key("-");
    row = b.row;
    d.key("Esc");
  });
  EXPECT_FALSE(there("1999"));
  EXPECT_EQ(row, 3u);  // 2001, now the last
}

TEST_F(YearsDialog, TakingAYear) {
  struct Case {
    const char* name;
    std::function<void(ui::Dialog&, ui::Control&)> drive;
    const char* result;
  } cases[] = {
      {"Enter on the row", [](ui::Dialog& d, ui::Control& b) { d.key("Enter"); }, "2005"},
      {"the take button",
       [](ui::Dialog& d, ui::Control& b) {
         ui::setRow(b, 1);
         d.press("Uzmi;Godinu");
       },
       "2010"},
      {"a double click", [](ui::Dialog& d, ui::Control& b) { ui::selectRow(d, b, 3); }, "2001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    EXPECT_EQ(run(c.drive), c.result);
    const ui::Request* box = ui_->last("C__PORUKA");
    // Stops the test here, as the lines below read through the pointer.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "Aktivirana je poslovna godina " + std::string(c.result));
    EXPECT_EQ(box->title, c.result);
    EXPECT_EQ(literal(box->extras.at(1)), "\"VB\"");
  }
}

TEST_F(YearsDialog, TakingNothingOrWhatIsNoYear) {
  // "R" sorts above the digits, so the file takes row 1 and 2010 moves to row 2.
  file("README.TXT", 10);
  struct Case {
    const char* name;
    std::function<void(ui::Dialog&, ui::Control&)> drive;
    std::vector<std::string> ops;  // after the dialog
  } cases[] = {
      {"Esc", [](ui::Dialog& d, ui::Control&) { d.key("Esc"); }, {}},
      {"Exit", [](ui::Dialog& d, ui::Control&) { d.press("Exit"); }, {}},
      {"closed", [](ui::Dialog& d, ui::Control&) { d.close(); }, {}},
      {"a file",
       [](ui::Dialog& d, ui::Control& b) {
         ui::setRow(b, 1);
         d.key("Enter");
       },
       {"C_GRESKA"}},
      {"a folder gone meanwhile",
       [this](ui::Dialog& d, ui::Control& b) {
         // The open list still shows 2010 in row 2, so taking it has to look at the disk again.
         // This case comes last because the folder stays gone for later runs.
         std::filesystem::remove(firm("2010"));
         ui::setRow(b, 2);
         d.key("Enter");
       },
       {"C_GRESKA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    EXPECT_EQ(run(c.drive), "*");
    std::vector<std::string> ops = ui_->ops();
    // Drops the leading DIALOG entry, leaving only what the choice itself brought up.
    ops.erase(ops.begin());
    EXPECT_EQ(ops, c.ops);
  }
  EXPECT_EQ(ui_->last("C_GRESKA")->title, "Error -3");
}

TEST_F(YearsDialog, AnEmptyListTakesNothing) {
  host::config().dataFolder = "C:\\KARDONEX\\FIRME\\FIRMA-09\\2005";
  std::filesystem::create_directories(root_ + "/drives/c/KARDONEX/FIRME/FIRMA-09");
  for (const char* how : {"Enter", "take", "remove"}) {
    SCOPED_TRACE(how);
    ui_->requests.clear();
    EXPECT_EQ(run([&](ui::Dialog& d, ui::Control& b) {
                // Row 0 means that no row is highlighted.
                EXPECT_EQ(b.row, 0u);
                if (std::string(how) == "remove") {
                  d.key("-");
                  // A removal with no row must leave the dialog open, hence the Esc after it;
                  // Enter and the take button get none.
                  EXPECT_FALSE(d.ended());
                  d.key("Esc");
                } else if (std::string(how) == "take") {
                  d.press("Uzmi Godinu");
                } else {
                  d.key("Enter");
                }
              }),
              "*");
    EXPECT_EQ(ui_->ops(), std::vector<std::string>{"DIALOG"});
    EXPECT_EQ(sifraAsked_, 0);
  }
}

// A firm on a server that is down has its years all the same: no empty list for it.
TEST_F(YearsDialog, AServerThatCannotBeReachedSaysSoInsteadOfAnEmptyList) {
  fs::smb::forgetServers();
  // The server's address is this machine with a port that takes no connections, so the failure
  // needs no real network.
  std::ofstream(root_ + "/servers.ini")
      << "[SRV]\naddress = 127.0.0.1\nport = " << test::closedPort() << "\n";
  host::config().dataFolder = "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2005";
  EXPECT_EQ(run([](ui::Dialog& d, ui::Control&) { ADD_FAILURE() << "the dialog opened"; }), "*");
  fs::smb::forgetServers();
  EXPECT_EQ(ui_->ops(), std::vector<std::string>{"C__GRESKA"});
  const ui::Request& box = ui_->requests.back();
  EXPECT_EQ(box.title, "SERVER NIJE DOSTUPAN");
  EXPECT_EQ(box.lines().at(0), "Deljeni folder \\\\SRV\\KARDONEX nije dostupan:");
  EXPECT_NE(box.lines().at(1).find("ne prima veze"), std::string::npos);
  // The firm folder is the data folder without its last part, the year.
  EXPECT_EQ(box.lines().at(4), "     \\\\SRV\\KARDONEX\\FIRME\\FIRMA-01");
}

TEST_F(YearsDialog, HeaderAndHelpShowTheirTexts) {
  run([&](ui::Dialog& d, ui::Control& b) {
    EXPECT_TRUE(d.press("POSLOVNE GODINE FIRME"));
    // Focus must be back on the browse after each viewer, so that the next key reaches the list.
    EXPECT_EQ(d.focused(), &b);
    EXPECT_TRUE(d.key("F1"));
    EXPECT_EQ(d.focused(), &b);
    d.key("Esc");
  });
  ASSERT_EQ(ui_->ops(), (std::vector<std::string>{"DIALOG", "C__PROCITAJ", "C__PROCITAJ"}));
  const ui::Request& where = ui_->requests[1];
  // The firm's name and the active data folder, joined by a semicolon.
  EXPECT_EQ(where.text, "PROBNA FIRMA;C:\\KARDONEX\\FIRME\\FIRMA-01\\2005");
  EXPECT_EQ(where.title, "Lokacija (folder) baze podataka");
  EXPECT_EQ(literal(Value::array(where.extras)), "{NIL, \"VB\", \"R\"}");
  const ui::Request& help = ui_->requests[2];
  EXPECT_EQ(help.title, "LISTA POSLOVNIH GODINA FIRME");
  auto lines = help.lines();
  ASSERT_EQ(lines.size(), 20u);  // nineteen lines, each ended by CR LF
  EXPECT_EQ(lines[0], "Lista poslovnih godina firme sadrži obavezno godinu 2001");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[18], "koristeći bazu podataka koja pripada toj poslovnoj godini.");
  EXPECT_EQ(help.text.substr(help.text.size() - 2), "\r\n");
}

}  // namespace
}  // namespace kx::years
