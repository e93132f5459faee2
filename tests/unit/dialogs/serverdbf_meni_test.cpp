// The file-server menu: its layout, focus fonts and help, and the resets to the client's
// or the server's zero data folder in either mode, with their refusals and failures.
#include "dialogs/dialog_fixture.h"
#include "dialogs/dialogs.h"
#include "fileserver/network.h"

namespace kx::dialogs {
namespace {

// Exercises the file-server menu and the resets behind it, which move the active address to a zero
// data folder. Most tests start from kFirma5, an address that no reset leads to, so both a change
// and its absence can be seen. A reset is judged by the boxes in ui_->requests and by the address
// in two places, the record of SERVER.DBF and the variable DB_adresa, which have to agree. The
// operating mode comes from files that adsMode writes, so it is set before the address is loaded.
const std::string kZero = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";
const std::string kFirma5 = "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013";
const std::string kServerZero = "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001";
const std::string kKlijentZero = "\\\\PC7\\KARDONEX\\FIRME\\FIRMA-01\\2001";

TEST_F(DlgTest, MenuLayoutFocusFontsAndHelpAfterAReset) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  activeAt(kFirma5);
  // One answer for the one question of this test; the help boxes need none.
  ui_->replies = {ui::Reply::Yes()};  // the client reset
  std::vector<std::string> helps;
  steps = {[&](ui::Dialog& d) {
    EXPECT_EQ(d.title, "LOC | Fajl Server | SERVER.DBF");
    ASSERT_EQ(d.count(), 5u);
    // The rows are given to two decimals, hence the tolerance of half a unit in the last one.
    const double rows[] = {2.73, 5.07, 6.37, 7.87, 7.87};
    const double cols[] = {0, 0, 0, 20, 30};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(d.control(i).at.row, rows[i], 0.005) << i;
      EXPECT_EQ(d.control(i).at.col, cols[i]) << i;
    }
    EXPECT_EQ(d.control(0).at.height, 1.8);
    EXPECT_EQ(d.control(3).tooltip, "Pomoć korisniku [F1]");
    EXPECT_EQ(d.control(4).tooltip, "Kraj Programa [Esc]");
    EXPECT_EQ(d.control(0).font, "8.Helv Bold");

    EXPECT_TRUE(d.key("F1"));
    helps.push_back(ui_->last("C__PROCITAJ")->lines().at(6));
    EXPECT_EQ(d.focused(), &d.control(3));  // the focus goes to the button of the key
    EXPECT_EQ(d.control(3).font, "8.Helv Bold");
    EXPECT_EQ(d.control(0).font, "8.Helv");

    EXPECT_TRUE(d.press("Konektuj se na Nulti Data folder Klijenta"));
    EXPECT_EQ(d.focused(), &d.control(1));
    EXPECT_TRUE(d.press("Help"));
    helps.push_back(ui_->last("C__PROCITAJ")->lines().at(6));
    EXPECT_TRUE(d.key("Esc"));
  }};
  EXPECT_TRUE(FI_SERVER_SERVERDBF_MENI().isNil());
  // The help and the reset speak through requests, so the menu stays the only dialog opened.
  EXPECT_EQ(titles.size(), 1u);
  // The help shows the address of the moment it opens.
  EXPECT_EQ(helps, (std::vector<std::string>{std::string(10, ' ') + kFirma5,
                                             std::string(10, ' ') + kZero}));
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);
}

TEST_F(DlgTest, MenuHelpNamesTheUsersTableAndBothZeroFolders) {
  activeAt(kZero);
  // The menu's own help, in the namespace meni; the unqualified HELP_PROGRAMA belongs to the main
  // window and has another text.
  meni::HELP_PROGRAMA();
  const ui::Request* help = ui_->last("C__PROCITAJ");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->title, "Uputstvo");
  EXPECT_EQ(literal(Value::array(help->extras)), "{NIL, \"H\", \"B\"}");
  auto l = help->lines();
  ASSERT_EQ(l.size(), 29u);
  EXPECT_EQ(l[0], "1. Rekonstrukcija fajl servera server.dbf ");
  EXPECT_EQ(l[1], "   ");
  EXPECT_EQ(l[3], std::string(10, ' ') + "C:\\KARDONEX\\tester\\SERVER.DBF");
  EXPECT_EQ(l[14], std::string(10, ' ') + kZero);  // LOC: both zero folders alike
  EXPECT_EQ(l[24], std::string(10, ' ') + kZero);
  EXPECT_EQ(l[28], "  ");
}

TEST_F(DlgTest, ResetsByMode) {
  // Each mode allows one reset: LOC the client's, ADS the server's. The other is refused under a
  // title that begins with the mode it would need, and the address stays at kFirma5, as it does
  // after a No.
  struct Case {
    const char* name;
    bool ads;
    bool server;  // the server reset, else the client's
    bool yes;
    const char* refusal;  // the title of the refusal, or none
    std::string active;   // afterwards
  } cases[] = {
      {"LOC client, yes", false, false, true, nullptr, kZero},
      {"LOC client, no", false, false, false, nullptr, kFirma5},
      {"LOC server", false, true, true, "ADS RESET NA NULTI FOLDER SERVERA NIJE MOGUĆ", kFirma5},
      {"ADS client", true, false, true, "LOC RESET NA NULTI FOLDER KLIJENTA NIJE MOGUĆ", kFirma5},
      {"ADS server, yes", true, true, true, nullptr, kServerZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one test body, so the fixture is taken down and set up by hand; otherwise
    // the ADS files and the address of one round would reach the next.
    TearDown();
    SetUp();
    folder("KARDONEX/FIRME/FIRMA-05/2013");
    // Comes before activeAt, which lifts the ADS marker while the table is made and puts it back
    // before the record is loaded.
    if (c.ads) adsMode(true);
    activeAt(kFirma5);
    ui_->requests.clear();
    ui_->replies = {c.yes ? ui::Reply::Yes() : ui::Reply::No()};
    if (c.server)
      KONEKTUJ_DBASE_NULTIFOLDER_SERVERA();
    else
      KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA();
    EXPECT_EQ(record()["DB_ADRESA_"], c.active);
    EXPECT_EQ(rt::get("DB_adresa").str(), c.active);
    const ui::Request& first = ui_->requests.at(0);
    if (c.refusal) {
      // The refusal comes before any question, so the queued answer is not used.
      EXPECT_EQ(ui_->requests.size(), 1u);
      EXPECT_EQ(first.op, "C__GRESKA");
      EXPECT_EQ(first.title, c.refusal);
      EXPECT_EQ(literal(Value::array(first.extras)), "{13}");
      auto l = first.lines();
      ASSERT_EQ(l.size(), 8u);
      std::string klijent = c.ads ? kKlijentZero : kZero;
      std::string server = c.ads ? kServerZero : kZero;
      EXPECT_EQ(l[2], "     " + (c.server ? server : klijent));
      EXPECT_EQ(l[6], "     " + (c.server ? klijent : server));
      EXPECT_EQ(l[7], "");
      continue;
    }
    EXPECT_EQ(first.op, "C__NEDA");
    auto q = first.lines();
    if (c.server) {
      EXPECT_EQ(first.title, "RESET KONEKCIJA NA NULTI FOLDER SERVERA");
      // The second line is blank and as wide as the first, 39 columns.
      EXPECT_EQ(q, (std::vector<std::string>{"Konektovanje na nulti folder na Serveru",
                                             std::string(39, ' '), " " + kServerZero}));
    } else {
      EXPECT_EQ(first.title, "RESET KONEKCIJA NA NULTI FOLDER KLIJENTA");
      // Here a full stop closes both lines in column 54, after 53 columns of text or blanks.
      EXPECT_EQ(q,
                (std::vector<std::string>{"Konektovanje na nulti folder na Klijentu             .",
                                          std::string(53, ' ') + ".", " " + kZero}));
    }
    if (!c.yes) {
      // After a No nothing follows the question, neither a result nor an error.
      EXPECT_EQ(ui_->requests.size(), 1u);
      continue;
    }
    const ui::Request& done = ui_->requests.back();
    EXPECT_EQ(done.title, "KONEKCIJA JE USPOSTAVLJENA");
    EXPECT_EQ(done.lines().at(5), "  " + c.active);
    // Only the address changes with the reset; firm and year then follow it.
    EXPECT_EQ(record()["DB_FIRMA_"], "01");
  }
}

TEST_F(DlgTest, ResetToAZeroFolderThatIsNotThereChangesNothing) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  adsMode(false);  // the server's share is not reachable
  activeAt(kFirma5);
  ui_->requests.clear();
  ui_->replies = {ui::Reply::Yes()};
  KONEKTUJ_DBASE_NULTIFOLDER_SERVERA();
  // This operation has one underscore, unlike the C__GRESKA of a refusal by mode: the reset was
  // allowed but its folder could not be reached. The box tells the user which server name was
  // tried, SRV from server.net.
  EXPECT_EQ(ui_->requests.back().op, "C_GRESKA");
  EXPECT_EQ(ui_->requests.back().lines().at(6), "Postavi ime računara SERVER na: SRV");
  EXPECT_EQ(count("C__PORUKA"), 0u);
  EXPECT_EQ(record()["DB_ADRESA_"], kFirma5);
}

TEST_F(DlgTest, ResetWithoutAFolderTakesTheBaseFoldersZeroFolder) {
  // The programs run from another folder than the base: the client root is that one.
  host::config().exeFolder = "C:\\PROGRAMI";
  folder("PROGRAMI/FIRME/FIRMA-01/2001");
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  fileserver::X_DB_PUT();
  // Only the address and the table are given; the fields between are nil.
  fileserver::X_CREATE_SERVER_UPIS(Value(kFirma5), Value(), Value(), Value(), Value(), Value(),
                                   Value(), Value(table()));
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  ui_->requests.clear();
  // A nil folder asks for the default. A zero folder exists under C:\PROGRAMI too, so the result
  // shows that the base folder decides and not the one the programs run from.
  KONEKTUJ_DBASE_NULTIFOLDER(Value());
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);
  EXPECT_EQ(ui_->requests.back().title, "KONEKCIJA JE USPOSTAVLJENA");
}

TEST_F(DlgTest, ResetThatCannotWriteTheRecordSaysSo) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  activeAt(kFirma5);
  // The table stays open here in a second work area, which keeps the reset from writing its
  // record. If this opening failed there would be no obstacle, hence the assertion.
  int other = dbf::use(table(), "OTHER", /*shared=*/true);
  ASSERT_NE(other, 0);
  // Leaves the area of OTHER, so the reset does not start with it selected.
  dbf::select(0);
  ui_->requests.clear();
  KONEKTUJ_DBASE_NULTIFOLDER(Value(kZero));
  // Released before record() reads the table again below.
  dbf::closeArea(other);
  EXPECT_EQ(count("C__PORUKA"), 0u);
  EXPECT_EQ(ui_->requests.back().title, "KONEKCIJA NIJE USPOSTAVLJENA");
  // The variable must not run ahead of the file: a failed write leaves both at the old address.
  EXPECT_EQ(rt::get("DB_adresa").str(), kFirma5);
  EXPECT_EQ(record()["DB_ADRESA_"], kFirma5);
}

TEST_F(DlgTest, MainWindowHelpText) {
  HELP_PROGRAMA();
  const ui::Request* help = ui_->last("C__PROCITAJ");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->title, "LOC | Fajl server | Baza podataka");
  auto l = help->lines();
  ASSERT_EQ(l.size(), 38u);
  EXPECT_EQ(l[0], "Operacija: [ Vidi Aktivnu Radnu Bazu Podataka ]");
  EXPECT_EQ(l[2],
            "C:\\KARDONEX\\FIRME a na mrežnom računaru Serveru u fiksnom folderu "
            "\\\\SERVER\\KARDONEX\\FIRME");
  EXPECT_EQ(l[7], " ");
  EXPECT_EQ(l[24], "  ");
  EXPECT_EQ(l[30], "Operacije: [ Podaci ], [ Firma ], [ Godina ]");
  EXPECT_EQ(l[37],
            "u SERVER.DBF, ali samo u slučaju havarijskog nepovratnog oštećenja fajla SERVER.DBF.");
}

}  // namespace
}  // namespace kx::dialogs
