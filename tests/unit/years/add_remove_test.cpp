// Adding and removing a year: the password, the confirmation and the number entry, the
// refusals, the boxes, what is left on the disk, and names and links that must not lead
// the removal anywhere else.
#include <filesystem>

#include "years/years_fixture.h"

namespace kx::years {
namespace {

namespace stdfs = std::filesystem;

class YearsAddRemove : public YearsTest {};

TEST_F(YearsAddRemove, AddingStopsWhereTheUserSaysNo) {
  struct Case {
    const char* name;
    bool sifra;
    std::vector<ui::Reply> replies;  // F_ND, then EUPIS
    std::vector<std::string> ops;
  } cases[] = {
      {"password refused", false, {}, {}},
      {"not confirmed", true, {ui::Reply::No()}, {"F_ND"}},
      {"number cancelled", true, {ui::Reply::Yes(), ui::Reply::Cancel()}, {"F_ND", "EUPIS"}},
      {"number 0", true, {ui::Reply::Yes(), ui::Reply::Number(0)}, {"F_ND", "EUPIS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    ui_->replies.assign(c.replies.begin(), c.replies.end());
    sifraOk_ = c.sifra;
    Value list = Value("kept");
    EXPECT_TRUE(GDODAJ(Value(), list).same(Value(false)));
    EXPECT_EQ(ui_->ops(), c.ops);
    EXPECT_TRUE(list.same(Value("kept")));
  }
  EXPECT_EQ(std::distance(stdfs::directory_iterator(firm()), stdfs::directory_iterator()), 3);
}

TEST_F(YearsAddRemove, AddingMakesTheFolderAndRefreshesTheList) {
  struct Case {
    double number;
    const char* folder;
  } cases[] = {{2006, "2006"}, {7, "0007"}};
  for (const auto& c : cases) {
    ui_->requests.clear();
    ui_->replies = {ui::Reply::Yes(), ui::Reply::Number(c.number)};
    Value list;  // no browse: the variable is refreshed all the same
    EXPECT_TRUE(GDODAJ(Value(), list).same(Value(true)));
    EXPECT_TRUE(stdfs::is_directory(firm(c.folder))) << c.folder;
    EXPECT_TRUE(stdfs::is_empty(firm(c.folder)));
    EXPECT_EQ(ui_->ops(), (std::vector<std::string>{"F_ND", "EUPIS", "TON_PORUKE", "C_PORUKA"}));
    const ui::Request* box = ui_->last("C_PORUKA");
    EXPECT_EQ(box->title, "Otvorena je " + std::string(c.folder) + " poslovna godina");
    EXPECT_EQ(box->text, "Poslovna godina " + std::string(c.folder) +
                             " stavljena je na listu poslovnih godina firme\rna lokaciju: " +
                             kFirm + "\\" + c.folder);
    EXPECT_EQ(names(list).size(), c.number == 7 ? 5u : 4u);
  }
  const ui::Request* ask = ui_->last("F_ND");
  EXPECT_EQ(ask->text, "Dodavanje nove poslovne godine\rna listu poslovnih godina firme.");
  EXPECT_EQ(ask->title, "Dodavanje Godine");
  EXPECT_EQ(ui_->last("EUPIS")->title, "DODAJ GODINU");
}

TEST_F(YearsAddRemove, AddingAYearThatIsThereOrCannotBeMade) {
  file("2012", 5);  // a file of that name counts as being there
  for (double y : {2005.0, 2012.0}) {
    ui_->requests.clear();
    ui_->replies = {ui::Reply::Yes(), ui::Reply::Number(y)};
    Value list = Value("kept");
    EXPECT_TRUE(GDODAJ(Value(), list).same(Value(false)));
    std::string cY = std::to_string(static_cast<int>(y));
    EXPECT_EQ(ui_->ops(), (std::vector<std::string>{"F_ND", "EUPIS", "TON_GRESKE", "MSGBOX"}));
    EXPECT_EQ(ui_->last("MSGBOX")->title, "Postoji " + cY + " poslovna godina");
    EXPECT_EQ(ui_->last("MSGBOX")->text, "Poslovna godina " + cY +
                                             " postoji na listi poslovnih godina firme\r"
                                             "na lokaciji: " +
                                             kFirm + "\\" + cY);
    EXPECT_TRUE(list.same(Value("kept")));
  }
  EXPECT_TRUE(stdfs::is_regular_file(firm("2012")));

  // Five digits do not fit the four of the name: no folder "****" is made anywhere.
  ui_->requests.clear();
  ui_->replies = {ui::Reply::Yes(), ui::Reply::Number(20061)};
  Value list;
  EXPECT_TRUE(GDODAJ(Value(), list).same(Value(false)));
  EXPECT_EQ(ui_->ops(), (std::vector<std::string>{"F_ND", "EUPIS", "TON_GRESKE", "C_GRESKA"}));
  EXPECT_EQ(ui_->last("C_GRESKA")->text, "Nemoguće je otvaranje poslovne godine ****");
  EXPECT_EQ(ui_->last("C_GRESKA")->title, "STOP Greška u podacima");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(firm()), stdfs::directory_iterator()), 4);
}

TEST_F(YearsAddRemove, RemovingTakesTheYearWithItsFiles) {
  // The year list counts the two database files; the removal takes twelve.
  file("2010/KNJIGA.DBF", 100);
  file("2010/ROBA.DBF", 100);
  file("2010/.skriven", 1);
  mkdir("2010/ARHIVA");
  mkdir("2010/ARHIVA/2009");
  for (int i = 0; i < 8; ++i) file("2010/ARHIVA/" + std::to_string(i) + ".DBF", 100);
  file("2010/ARHIVA/2009/STARO.DBF", 100);
  ui_->replies = {ui::Reply::Yes()};
  Value list = listOf({"2010", "2005", "2001"});
  list.at(1).ref(2) = Value("(2) 0.0 MB");  // the count the year list gives
  EXPECT_TRUE(GUKLONI(Value(), list, Value(1)).same(Value(true)));
  EXPECT_FALSE(there("2010"));
  EXPECT_EQ(names(list), (std::vector<std::string>{"2005", "2001"}));
  EXPECT_EQ(sifraAsked_, 1);
  // The removal's progress against every file it takes: its first state and its last.
  EXPECT_EQ(ui_->ops(),
            (std::vector<std::string>{"F_ND", "PROGRESS", "PROGRESS", "TON_PORUKE", "C_PORUKA"}));
  const ui::Request& first = ui_->requests[1];
  const ui::Request& last = ui_->requests[2];
  EXPECT_EQ(first.ask, ui::Ask::Progress);
  EXPECT_EQ(first.title, "Brisanje Godine 2010");
  EXPECT_EQ(first.text, "Obrisano datoteka: 0 od 12");
  EXPECT_EQ(last.ask, ui::Ask::ProgressEnd);
  EXPECT_EQ(last.text, "Obrisano datoteka: 12 od 12");
  EXPECT_EQ(last.done, 12u);
  EXPECT_EQ(ui_->last("F_ND")->text,
            "Brisanje poslovne godine 2010\rsa liste poslovnih godina firme.");
  EXPECT_EQ(ui_->last("F_ND")->title, "Brisanje Godine 2010");
  EXPECT_EQ(ui_->last("F_ND")->extras[1].str(), "X");
  EXPECT_EQ(ui_->last("C_PORUKA")->text, "Obrisana poslovna godina 2010");
  EXPECT_EQ(ui_->last("C_PORUKA")->title, "STOP");

  // An empty year goes the same way.
  mkdir("2011");
  ui_->replies = {ui::Reply::Yes()};
  list = listOf({"2011", "2005", "2001"});
  EXPECT_TRUE(GUKLONI(Value(), list, Value(1)).same(Value(true)));
  EXPECT_FALSE(there("2011"));
}

TEST_F(YearsAddRemove, ProtectedYearsAreRefusedBeforeThePassword) {
  struct Case {
    const char* name;
    const char* sam;
    const char* text;
  } cases[] = {
      {"2005", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005", "Ne može se brisati aktivna poslovna godina"},
      {"2001", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005", "Ne može se brisati poslovna godina 2001"},
      {"2001", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2010", "Ne može se brisati poslovna godina 2001"},
      // The active folder by its whole name, whatever its first four characters.
      {"20051", "C:\\KARDONEX\\FIRME\\FIRMA-01\\20051",
       "Ne može se brisati aktivna poslovna godina"},
  };
  mkdir("20051");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::config().dataFolder = c.sam;
    ui_->requests.clear();
    sifraAsked_ = 0;
    Value list = listOf({"2010", c.name});
    EXPECT_TRUE(GUKLONI(Value(), list, Value(2)).same(Value(false)));
    EXPECT_EQ(sifraAsked_, 0);
    ASSERT_EQ(ui_->ops(), std::vector<std::string>{"C_GRESKA"});  // and no sound
    EXPECT_EQ(ui_->requests[0].text, c.text);
    EXPECT_TRUE(there(c.name));
    EXPECT_EQ(names(list), (std::vector<std::string>{"2010", c.name}));
  }
}

TEST_F(YearsAddRemove, RowsOutsideTheListTouchNothing) {
  const Value rows[] = {Value(0), Value(4), Value(-1), Value(1.5), Value(), Value("1")};
  for (const auto& row : rows) {
    SCOPED_TRACE(literal(row));
    Value list = listOf({"2010", "2005", "2001"});
    EXPECT_TRUE(GUKLONI(Value(), list, row).same(Value(false)));
  }
  Value empty = Value::array();
  EXPECT_TRUE(GUKLONI(Value(), empty, Value(1)).same(Value(false)));
  Value notAList;
  EXPECT_TRUE(GUKLONI(Value(), notAList, Value(1)).same(Value(false)));
  Value oddRow = Value::array({Value("2010")});  // a row that is no array
  EXPECT_TRUE(GUKLONI(Value(), oddRow, Value(1)).same(Value(false)));
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_EQ(sifraAsked_, 0);
  EXPECT_TRUE(there("2010"));
}

TEST_F(YearsAddRemove, RemovingStopsWhereTheUserSaysNoOrTheYearIsGone) {
  struct Case {
    const char* name;
    bool sifra;
    std::vector<ui::Reply> replies;
    const char* year;
    std::vector<std::string> ops;
  } cases[] = {
      {"password refused", false, {}, "2010", {}},
      {"not confirmed", true, {ui::Reply::No()}, "2010", {"F_ND"}},
      {"already gone: no message", true, {ui::Reply::Yes()}, "2099", {"F_ND"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    ui_->replies.assign(c.replies.begin(), c.replies.end());
    sifraOk_ = c.sifra;
    Value list = listOf({c.year, "2005"});
    EXPECT_TRUE(GUKLONI(Value(), list, Value(1)).same(Value(false)));
    EXPECT_EQ(ui_->ops(), c.ops);
    EXPECT_EQ(names(list), (std::vector<std::string>{c.year, "2005"}));
  }
  EXPECT_TRUE(there("2010"));
}

TEST_F(YearsAddRemove, FailedForcedRemovalSaysSo) {
  file("2010/KNJIGA.DBF", 100);
  std::vector<std::string> asked;
  host::replace("REMOVE_FOLDER", [&](Args& a) {
    asked.push_back(a.at(0).str());
    return Value(false);
  });
  ui_->replies = {ui::Reply::Yes()};
  Value list = listOf({"2010", "2005"});
  EXPECT_TRUE(GUKLONI(Value(), list, Value(1)).same(Value(false)));
  EXPECT_EQ(asked, std::vector<std::string>{std::string(kFirm) + "\\2010"});
  // The notice has gone before the error box comes up.
  EXPECT_EQ(ui_->ops(),
            (std::vector<std::string>{"F_ND", "PROGRESS", "PROGRESS", "TON_GRESKE", "C_GRESKA"}));
  EXPECT_EQ(ui_->requests[2].ask, ui::Ask::ProgressEnd);
  EXPECT_EQ(ui_->last("C_GRESKA")->text,
            "Nemoguće brisanje Godine 2010\rPostoji baza podataka te godine");
  EXPECT_EQ(ui_->last("C_GRESKA")->title, "STOP");
  EXPECT_EQ(names(list), (std::vector<std::string>{"2010", "2005"}));  // not refreshed
  EXPECT_TRUE(there("2010/KNJIGA.DBF"));
}

// A year that is a link: the link goes, what it points at stays.
TEST_F(YearsAddRemove, ALinkIsRemovedWithoutItsTarget) {
  stdfs::create_directories(root_ + "/elsewhere/2007");
  std::ofstream(root_ + "/elsewhere/2007/KNJIGA.DBF") << "data";
  stdfs::create_directory_symlink(root_ + "/elsewhere/2007", firm("2007"));
  Value list = LISTA_GODINA_ARRAY();
  ASSERT_EQ(names(list), (std::vector<std::string>{"2010", "2007", "2005", "2001"}));
  EXPECT_EQ(list.at(2).at(2).str(), "(1) 0.0 MB");
  ui_->replies = {ui::Reply::Yes()};
  EXPECT_TRUE(GUKLONI(Value(), list, Value(2)).same(Value(true)));
  EXPECT_FALSE(there("2007"));
  EXPECT_TRUE(stdfs::exists(root_ + "/elsewhere/2007/KNJIGA.DBF"));
  EXPECT_EQ(names(list), (std::vector<std::string>{"2010", "2005", "2001"}));
}

// Names that, put after the firm folder, would name another folder: the firm folder
// itself ("..." and "2005." lose their dots on Windows), a folder under another one.
TEST_F(YearsAddRemove, OddNamesAreRefusedAndNothingIsRemoved) {
  mkdir("2005.");
  mkdir("a\\b");  // one name on this host, two folders on Windows
  mkdir("a/b");
  file("2005/KNJIGA.DBF", 10);
  file("a/b/KNJIGA.DBF", 10);
  Value listed = LISTA_GODINA_ARRAY();
  EXPECT_EQ(names(listed),
            (std::vector<std::string>{"a\\b", "a", "2010", "2005.", "2005", "2001"}));

  for (const char* odd : {"...", "..", ".", "2005.", "2010 ", "a\\b", "a/b", "", "x:y", "a*"}) {
    SCOPED_TRACE(odd);
    ui_->requests.clear();
    ui_->replies = {ui::Reply::Yes()};  // were it asked, the removal would be confirmed
    sifraAsked_ = 0;
    Value list = listOf({odd});
    EXPECT_TRUE(GUKLONI(Value(), list, Value(1)).same(Value(false)));
    EXPECT_EQ(sifraAsked_, 0);
    EXPECT_EQ(ui_->ops(), std::vector<std::string>{"C_GRESKA"});
    EXPECT_EQ(ui_->requests.at(0).text,
              "Ne može se brisati \"" + std::string(odd) + "\"\rto nije folder poslovne godine");
  }
  for (const char* kept :
       {"", "2005", "2005/KNJIGA.DBF", "2005.", "a\\b", "a/b/KNJIGA.DBF", "2010"})
    EXPECT_TRUE(there(kept)) << kept;
}

TEST_F(YearsAddRemove, ForcedRemovalByEitherName) {
  for (auto* fn : {&BRISANJE_FOLDERA, &BRISI_FOLDER}) {
    mkdir("2010/ARHIVA");
    file("2010/ARHIVA/X.DBF", 10);
    EXPECT_TRUE(fn(Value(std::string(kFirm) + "\\2010")).isNil());
    EXPECT_FALSE(there("2010"));
  }
  EXPECT_TRUE(BRISI_FOLDER(Value()).isNil());  // nothing to remove, nothing removed
  EXPECT_TRUE(there("2005"));
}

// A host may pass anything: only a folder inside a firm folder, under the base folder or
// the server root, is removed, however the path is spelled.
TEST_F(YearsAddRemove, ForcedRemovalNeverLeavesAFirmFolder) {
  namespace sfs = std::filesystem;
  const std::string c = root_ + "/drives/c";
  sfs::create_directories(c + "/KARDONEX/FIRME/FIRMA-02/2011");
  sfs::create_directories(c + "/DRUGO/FIRME/FIRMA-01/2005");
  sfs::create_directories(root_ + "/unc/srv/kardonex/FIRME/FIRMA-04/2012");
  const std::string outside = root_ + "-outside";
  sfs::create_directories(outside + "/FIRMA/2005");
  sfs::create_directory_symlink(outside + "/FIRMA", c + "/KARDONEX/FIRME/FIRMA-03");
  rt::declarePublic("Server_DRIVE", Value("\\\\SRV\\KARDONEX"));

  const std::string firma = kFirm;
  for (const Value& refused :
       {Value(firma + "\\2005\\..\\.."), Value("C:\\KARDONEX"), Value("C:\\KARDONEX\\FIRME"),
        Value(firma), Value(firma + "\\"), Value(firma + "\\."), Value(firma + "\\ . "),
        Value(firma + "\\2010\\.."), Value("C:\\KARDONEX\\FIRME\\FIRMA-1\\2005"),
        Value("C:\\KARDONEX\\FIRME\\FIRMA-01X\\2005"), Value("C:\\DRUGO\\FIRME\\FIRMA-01\\2005"),
        Value("2005"), Value("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-04"), Value(""), Value(2005)}) {
    SCOPED_TRACE(literal(refused));
    ui_->requests.clear();
    EXPECT_TRUE(BRISI_FOLDER(refused).isNil());
    EXPECT_TRUE(BRISANJE_FOLDERA(refused).isNil());
    EXPECT_EQ(ui_->last("C_GRESKA") != nullptr, true);
  }
  for (const char* kept : {"", "2001", "2005", "2010"}) EXPECT_TRUE(there(kept)) << kept;
  EXPECT_TRUE(sfs::exists(c + "/KARDONEX/FIRME/FIRMA-02/2011"));
  EXPECT_TRUE(sfs::exists(c + "/DRUGO/FIRME/FIRMA-01/2005"));
  EXPECT_TRUE(sfs::exists(root_ + "/unc/srv/kardonex/FIRME/FIRMA-04/2012"));

  // A firm folder that is a link out of the drive: its year passes the name check, and
  // still the removal does not follow the link.
  ui_->requests.clear();
  BRISI_FOLDER(Value("C:\\KARDONEX\\FIRME\\FIRMA-03\\2005"));
  EXPECT_EQ(ui_->last("C_GRESKA"), nullptr);
  EXPECT_TRUE(sfs::exists(outside + "/FIRMA/2005"));
  sfs::remove_all(outside);

  // Years under either root go, in any case and with "." on the way.
  BRISI_FOLDER(Value("c:\\kardonex\\firme\\.\\firma-02\\2011"));
  EXPECT_FALSE(sfs::exists(c + "/KARDONEX/FIRME/FIRMA-02/2011"));
  BRISANJE_FOLDERA(Value("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-04\\2012"));
  EXPECT_FALSE(sfs::exists(root_ + "/unc/srv/kardonex/FIRME/FIRMA-04/2012"));
  EXPECT_TRUE(sfs::exists(root_ + "/unc/srv/kardonex/FIRME/FIRMA-04"));
}

}  // namespace
}  // namespace kx::years
