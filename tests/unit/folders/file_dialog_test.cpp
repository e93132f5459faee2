// Adopting a year folder as the passive address: where the browser starts, the check
// of the folder's name, the confirmation, what SERVER.NET holds afterwards and what the
// final box says; the file-open dialog; the family's entries in the procedure table.
#include "folders/folders_fixture.h"
#include "frame/table.h"
#include "machine_fixture.h"

namespace kx::folders {
namespace {

using FoldersAdopt = FoldersTest;

std::string serverNet(FoldersTest&) { return fileserver::readServerNet(); }

// FIRMA-01: . .. 2001; up to FIRME: . .. FIRMA-01 FIRMA-07; FIRMA-07: . .. 2005 2010 3000 DBF
std::vector<ui::Event> toFirma07() {
  // Rows count from 1 and include "." and "..", so row 2 climbs out of FIRMA-01 and row 4 in FIRME
  // is FIRMA-07. The path holds only if the browser starts in FIRMA-01, the parent of the data
  // folder 2001. The list ends inside FIRMA-07 with no row marked there, so each test appends its
  // own choice and the way it leaves the window.
  return {row(2), key(ui::key::Enter), row(4), key(ui::key::Enter)};
}

TEST_F(FoldersAdopt, TakesTheYearFolderAfterTheConfirmation) {
  std::string start;
  // The hook runs before each event is handed over, so its first call sees the folder the browser
  // opened in; the empty check keeps later folders from overwriting it.
  onEvent = [&](ui::Window& w, const ui::Event&) {
    if (start.empty()) start = w.grid->cargo.at(5).str();
  };
  auto list = toFirma07();
  list.push_back(row(3));
  list.push_back(press("Preuzmi naziv foldera"));
  events(list);
  // The reply has to be queued beforehand, because the call returns only when browsing, question
  // and final box are all over.
  ui_->replies.push_back(ui::Reply::Yes());
  FI_SERVER_FILEDIALOG(Value());
  EXPECT_EQ(start, "C:\\KARDONEX\\FIRME\\FIRMA-01\\");
  EXPECT_EQ(serverNet(*this), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  const ui::Request* ask = ui_->last("C__NEDA");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->title, "Izaberi Radnu Bazu podataka");
  EXPECT_EQ(ask->lines().at(2), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  EXPECT_EQ(ask->lines().at(4), "prihvata se kao Zadata Baza podataka koja se iz operacije");
  EXPECT_EQ(ask->lines().size(), 13u);
  const ui::Request* done = ui_->last("C__PORUKA");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->title, "Izabrana je nova Radna Baza podataka:");
  EXPECT_EQ(done->lines().at(2), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  EXPECT_EQ(done->lines().at(4), "upisana je kao Zadata Baza podataka koja se iz operacije");
  EXPECT_EQ(done->lines().at(10), "Zadata baza podataka čuva se u Rezervnom spisku: SERVER.NET");
  // The connection notice is the first request recorded, ahead of the question and the final box.
  EXPECT_EQ(ui_->ops().front(), "EC_P");
  EXPECT_EQ(ui_->requests.front().text, "Da li je server na vezi...");
}

// No case may leave a SERVER.NET or show the success box; they differ in whether an error box
// explains why. 3000 is refused although it has four digits like 2005, so the check is on more
// than the form of the name. With "the firm's folder" no row is marked in FIRMA-07, so the name
// still recorded is FIRMA-07 from its row in FIRME, which is no year. With "nothing recorded" the
// button ends the dialog without an error.
TEST_F(FoldersAdopt, RefusesWhatIsNoYearAndWritesNothingUnlessConfirmed) {
  struct Case {
    const char* name;
    bool walk;   // to FIRMA-07 first, resting on its row in FIRME on the way
    size_t row;  // in FIRMA-07: 3 2005, 5 3000, 6 DBF
    bool confirm;
    bool refused;
  } cases[] = {
      {"DBF", true, 6, true, true},
      {"3000", true, 5, true, true},
      {"the firm's folder", true, 0, true, true},
      {"nothing recorded", false, 0, true, false},
      {"no at the question", true, 3, false, false},
  };
  for (const auto& c : cases) {
    // last() searches the whole record, so a box left from the previous case would be taken for
    // this one's.
    ui_->requests.clear();
    std::vector<ui::Event> list;
    if (c.walk) list = toFirma07();
    // Row 0 stands for no mark at all, since real rows start at 1.
    if (c.row) list.push_back(row(c.row));
    list.push_back(press("Preuzmi naziv foldera"));
    events(list);
    // A case that ends before the question can leave its reply unused; without clearing, the next
    // case could be answered by it.
    ui_->replies.clear();
    ui_->replies.push_back(c.confirm ? ui::Reply::Yes() : ui::Reply::No());
    FI_SERVER_FILEDIALOG(Value());
    EXPECT_FALSE(fs::fileExists(fileserver::serverNetPath())) << c.name;
    const ui::Request* err = ui_->last("C__GRESKA");
    EXPECT_EQ(err != nullptr, c.refused) << c.name;
    if (err) {
      EXPECT_EQ(err->text,
                "Može se preuzeti samo folder poslovne godine;iz knjigovodstvene Baze Podataka "
                "ove Firme");
      EXPECT_EQ(err->title, "Stop");
    }
    EXPECT_EQ(ui_->last("C__PORUKA"), nullptr) << c.name;
  }
}

TEST_F(FoldersAdopt, CancellingWritesNothing) {
  // An address is stored first, so the test can tell an untouched file from one that was emptied,
  // removed or rewritten.
  ASSERT_TRUE(fileserver::writeServerNet("C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"));
  // Row 3 marks 2005 before each way out, so a valid name is already recorded and cancelling has
  // to discard it.
  for (auto last : {key(ui::key::Esc), press("Exit"), close()}) {
    auto list = toFirma07();
    list.push_back(row(3));
    list.push_back(last);
    events(list);
    // A Yes is waiting on purpose: if the question were asked after all, it would be accepted and
    // the stored address would change.
    ui_->replies.push_back(ui::Reply::Yes());
    FI_SERVER_FILEDIALOG(Value());
    EXPECT_EQ(serverNet(*this), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
    EXPECT_EQ(ui_->last("C__NEDA"), nullptr);
  }
}

// A name whose trailing blank no address can keep: the address would name another folder
// than the one picked, and the user must not be told it was written.
TEST_F(FoldersAdopt, AFolderTheAddressCannotNameIsNotAdopted) {
  std::filesystem::create_directories(host("KARDONEX/FIRME/FIRMA-07/2006 "));
  auto list = toFirma07();
  list.push_back(row(4));  // . .. 2005 "2006 " 2010 ...
  list.push_back(press("Preuzmi naziv foldera"));
  events(list);
  ui_->replies.push_back(ui::Reply::Yes());
  FI_SERVER_FILEDIALOG(Value());
  EXPECT_EQ(ui_->last("C__PORUKA"), nullptr);
  EXPECT_FALSE(fs::fileExists(fileserver::serverNetPath()));
  // The expected text is the one for a folder that no longer exists, not the one for a name that
  // is no year. Its third line keeps the trailing blank, showing the name as it was picked.
  const ui::Request* err = ui_->last("C__GRESKA");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->lines().at(0), "Izabrani folder poslovne godine više ne postoji:");
  EXPECT_EQ(err->lines().at(2), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2006 ");
}

// The browser showed the folder a while ago: it is checked again before it is adopted.
TEST_F(FoldersAdopt, AFolderGoneWhileTheUserDecidesIsNotAdopted) {
  auto list = toFirma07();
  list.push_back(row(3));  // 2005
  list.push_back(press("Preuzmi naziv foldera"));
  events(list);
  // Replacing the question's procedure puts the removal exactly between the pick and the adoption,
  // and its true stands for Yes, so no reply is queued. The qualified host:: finds the namespace,
  // while the plain host() inside the lambda is the fixture's path helper. The removal works
  // because 2005 is empty.
  host::replace("C__NEDA", [this](Args&) {
    std::filesystem::remove(host("KARDONEX/FIRME/FIRMA-07/2005"));  // another program
    return Value(true);
  });
  FI_SERVER_FILEDIALOG(Value());
  EXPECT_FALSE(fs::fileExists(fileserver::serverNetPath()));
  EXPECT_EQ(ui_->last("C__PORUKA"), nullptr);
  ASSERT_NE(ui_->last("C__GRESKA"), nullptr);
  EXPECT_EQ(ui_->last("C__GRESKA")->lines(),
            (std::vector<std::string>{"Izabrani folder poslovne godine više ne postoji:", "",
                                      "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005", "",
                                      "SERVER.NET je ostao nepromenjen.", " "}));
}

TEST_F(FoldersAdopt, FailedWriteShowsNoSuccess) {
  std::filesystem::create_directories(host("KARDONEX/FIRME/FIRMA-07/2007ж"));
  auto list = toFirma07();
  list.push_back(row(4));  // . .. 2005 2007ж 2010 ...
  list.push_back(press("Preuzmi naziv foldera"));
  events(list);
  ui_->replies.push_back(ui::Reply::Yes());
  FI_SERVER_FILEDIALOG(Value());
  EXPECT_FALSE(fs::fileExists(fileserver::serverNetPath()));
  EXPECT_EQ(ui_->last("C__PORUKA"), nullptr);
  // Only the presence of an error box is checked here, not its wording.
  EXPECT_NE(ui_->last("C__GRESKA"), nullptr);
}

// In ADS mode the server's tree is a share: the address written is the share path.
TEST_F(FoldersAdopt, OnTheServerShareTheAddressIsANetworkPath) {
  for (const char* d :
       {"unc/srv/kardonex/FIRME/FIRMA-01/2001", "unc/srv/kardonex/FIRME/FIRMA-07/2005",
        "unc/pc7/kardonex/FIRME/FIRMA-01/2001"})
    std::filesystem::create_directories(root_ + "/" + d);
  file("KARDONEX/ADS", 0);
  // The temporary stream closes at the end of this statement, so the name is on disk before the
  // dialog runs.
  std::ofstream(host("KARDONEX/server.net")) << "SRV";
  std::vector<std::string> starts;
  onEvent = [&](ui::Window& w, const ui::Event&) {
    if (starts.empty() || w.title == "Poslovne godine firme:")
      starts.push_back(w.grid->cargo.at(5).str());
  };
  // FIRMA-07 on the share: . .. 2005
  events({row(2), key(ui::key::Enter), row(4), key(ui::key::Enter), row(3),
          press("Preuzmi naziv foldera")});
  ui_->replies.push_back(ui::Reply::Yes());
  // The argument chooses the tree: 2 starts on \\SRV, while 1 further down starts on \\PC7 and
  // words the notice for a client.
  FI_SERVER_FILEDIALOG(Value(2));
  EXPECT_EQ(starts.front(), "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\");
  EXPECT_EQ(serverNet(*this), "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  // The address is read back and must lead to a real folder, not just match as text.
  EXPECT_TRUE(fs::folderExists(serverNet(*this)));

  // Without clearing, front() would still be the starting folder of the first call.
  starts.clear();
  events({close()});
  FI_SERVER_FILEDIALOG(Value(1));
  EXPECT_EQ(starts.front(), "\\\\PC7\\KARDONEX\\FIRME\\FIRMA-01\\");
  EXPECT_EQ(ui_->last("EC_P")->text, "Da li je klijent na vezi...");
}

TEST_F(FoldersAdopt, FileOpenDialog) {
  ui_->replies.push_back(ui::Reply::Text("C:\\KARDONEX\\FIRME\\FIRMA-07\\2005\\A.DBF"));
  EXPECT_EQ(FAJL_DIALOGBOX(Value("C:\\KARDONEX\\FIRME")).str(),
            "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005\\A.DBF");
  const ui::Request* r = ui_->last("FILEDIALOG");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->title,
            "Izaberi folder poslovne godine a u njemu izaberi bilo koji fajl i klikni na: Open");
  EXPECT_EQ(r->initial, "C:\\KARDONEX\\FIRME");
  // Cancelling yields nil rather than some path.
  ui_->replies.push_back(ui::Reply::Cancel());
  EXPECT_TRUE(FAJL_DIALOGBOX(Value()).isNil());
}

// This test only reads the procedure table, so it does without the folder tree of FoldersTest.
class FoldersTable : public test::MachineTest {};

TEST_F(FoldersTable, FamilyInOrderWithItsParameterCounts) {
  const std::pair<const char*, int> kFamily[] = {{"FI_SERVER_FILEDIALOG", 1},
                                                 {"FAJL_DIALOGBOX", 1},
                                                 {"DIRECTORYBROWSER", 1},
                                                 {"DIRECTORY_BROWSER", 0},
                                                 {"DIRARRAY", 0},
                                                 {"GUIARRAYBROWSE", 5},
                                                 {"CONTEXTMENU", 1},
                                                 {"DIRBLOCK", 2},
                                                 {"ICONBLOCK", 1},
                                                 {"SKIPARRAY", 2},
                                                 {"SORTFILES", 2},
                                                 {"READNAMEDIRECTORY", 1},
                                                 {"CHANGEDIRECTORY", 1},
                                                 {"GUISTDDIALOG", 1},
                                                 {"FULLPATH", 0}};
  const auto& table = procedures();
  const Procedure* first = findProcedure("FI_SERVER_FILEDIALOG");
  ASSERT_NE(first, nullptr);
  // The subtraction gives an index only because the found entry lies inside the table's own
  // storage. From there the family must follow without a gap: GUIARRAYBROWSE, sixth in the list,
  // is expected at index at + 5 with 5 parameters.
  size_t at = static_cast<size_t>(first - table.data());
  for (const auto& [name, params] : kFamily) {
    // Stops the test before it reads past the end when the table finishes in the middle of the
    // family.
    ASSERT_LT(at, table.size());
    EXPECT_STREQ(table[at].name, name);
    EXPECT_EQ(table[at].params, params) << name;
    ++at;
  }
}

}  // namespace
}  // namespace kx::folders
