// The year list: its order and summaries, what counts as a file, listings that do not
// begin with "." and "..", the active year, the firm folder, and whether a folder can be entered.
#include <filesystem>

#include "platform/ui/ui.h"
#include "years/years_fixture.h"

namespace kx::years {
namespace {

class YearsList : public YearsTest {};

TEST_F(YearsList, NamesDescendWithTheirSummaries) {
  for (int i = 0; i < 12; ++i)
    file("2005/F" + std::to_string(i) + ".DBF", i < 11 ? 270000 : 280000);
  mkdir("2010/ARHIVA");            // sub-folders alone leave a year free
  file("2010/ARHIVA/X.DBF", 500);  // and what lies in them does not count
  file("2010/.skriven", 100);      // nor do hidden files
  file("README.TXT", 10);          // a plain file of the firm folder is a row too
  mkdir("2009");
  for (int i = 0; i < 3; ++i) file("2009/S" + std::to_string(i), i ? 3333 : 3334);

  Value list = LISTA_GODINA_ARRAY();
  EXPECT_EQ(names(list), (std::vector<std::string>{"README.TXT", "2010", "2009", "2005", "2001"}));
  std::vector<std::string> sums;
  for (size_t i = 1; i <= list.len(); ++i) sums.push_back(list.at(i).at(2).str());
  EXPECT_EQ(sums, (std::vector<std::string>{"slobodno", "slobodno", "(3) 0.0 MB", "(12) 3.1 MB",
                                            "slobodno"}));
}

// On a slow share (here a clock that moves a tenth of a second at each look) the list
// shows how far it has come once half a second has gone; a quick one shows nothing.
TEST_F(YearsList, SlowListingShowsItsProgressAndAQuickOneDoesNot) {
  for (bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "quick");
    ui_->requests.clear();
    // The quick one's clock stands still: no wall clock decides what the test sees.
    auto t = std::chrono::steady_clock::time_point();
    const auto step = std::chrono::milliseconds(slow ? 100 : 0);
    ui::Progress::setClock([&t, step] { return t += step; });
    Value list = LISTA_GODINA_ARRAY();
    ui::Progress::setClock({});
    EXPECT_EQ(names(list), (std::vector<std::string>{"2010", "2005", "2001"}));
    if (!slow) {
      EXPECT_TRUE(ui_->requests.empty());
      continue;
    }
    ASSERT_GE(ui_->requests.size(), 2u);
    EXPECT_EQ(ui_->requests.front().title, "Poslovne godine firme");
    EXPECT_EQ(ui_->requests.back().ask, ui::Ask::ProgressEnd);
    EXPECT_EQ(ui_->requests.back().text, std::string(kFirm) + "\rPregledano godina: 3 od 3");
  }
}

TEST_F(YearsList, SummaryOfOneFolder) {
  struct Case {
    std::vector<size_t> files;
    const char* summary;
  } cases[] = {
      {{}, "slobodno"},
      {{1}, "(1) 0.0 MB"},
      {{1048576}, "(1) 1.0 MB"},
      {{1048576 - 52429}, "(1) 1.0 MB"},  // 0.95 + 0.04 rounds up
      {{1048576 * 10, 1}, "(2) 10.0 MB"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string year = "30" + std::to_string(10 + n++);
    mkdir(year);
    for (size_t i = 0; i < c.files.size(); ++i) file(year + "/" + std::to_string(i), c.files[i]);
    EXPECT_EQ(PROVERI_SADRZAJ(Value(year), Value(kFirm)).str(), c.summary) << year;
  }
  EXPECT_EQ(PROVERI_SADRZAJ(Value("9999"), Value(kFirm)).str(), "slobodno");  // not there
  EXPECT_EQ(PROVERI_SADRZAJ(Value(), Value()).str(), "slobodno");
}

TEST_F(YearsList, MissingOrEmptyFirmFolderGivesAnEmptyList) {
  host::config().dataFolder = "C:\\KARDONEX\\FIRME\\FIRMA-77\\2005";
  EXPECT_EQ(LISTA_GODINA_ARRAY().len(), 0u);
  std::filesystem::create_directories(root_ + "/drives/c/KARDONEX/FIRME/FIRMA-77");
  EXPECT_EQ(LISTA_GODINA_ARRAY().len(), 0u);
  host::config().dataFolder = "2005";  // no firm folder at all: not the drive's root
  std::filesystem::create_directories(root_ + "/drives/c/2004");
  EXPECT_EQ(LISTA_GODINA_ARRAY().len(), 0u);
}

// A drive's root lists no "." and "..": dropping the first two rows would lose two years.
TEST_F(YearsList, ListingWithoutDotsKeepsEveryYear) {
  std::filesystem::create_directories(root_ + "/drives/f");
  for (const char* y : {"2001", "2002", "2003"})
    std::filesystem::create_directories(root_ + "/drives/f/" + std::string(y));
  host::config().dataFolder = "F:\\2002";
  EXPECT_EQ(names(LISTA_GODINA_ARRAY()), (std::vector<std::string>{"2003", "2002", "2001"}));
}

TEST_F(YearsList, ActiveYearAndFirmFolder) {
  struct Case {
    const char* sam;
    const char* year;
    const char* folder;
  } cases[] = {
      {"C:\\KARDONEX\\FIRME\\FIRMA-03\\2007", "2007", "C:\\KARDONEX\\FIRME\\FIRMA-03"},
      {"  C:\\KARDONEX\\FIRME\\FIRMA-03\\2007  ", "2007", "C:\\KARDONEX\\FIRME\\FIRMA-03"},
      {"C:\\KARDONEX\\FIRME\\FIRMA-03\\DEMO", "0000", "C:\\KARDONEX\\FIRME\\FIRMA-03"},
      {"C:\\KARDONEX\\FIRME\\FIRMA-03\\7", "0007", "C:\\KARDONEX\\FIRME\\FIRMA-03"},
      {"\\\\SRV\\KARDONEX\\FIRME\\FIRMA-22\\2011", "2011", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-22"},
  };
  for (const auto& c : cases) {
    host::config().dataFolder = c.sam;
    EXPECT_EQ(AKTIVNA_POSLOVNA_GODINA().str(), c.year) << c.sam;
    EXPECT_EQ(FOLDER_BAZE_PODATAKA().str(), c.folder) << c.sam;
  }
}

TEST_F(YearsList, FolderCheckHasThreeResults) {
  file("2005/KNJIGA.DBF", 10);
  struct Case {
    Value folder;
    bool report;
    int result;
    const char* text;  // the box shown, "" for none
    const char* title;
  } cases[] = {
      {Value(std::string(kFirm) + "\\2010"), true, 0, "", ""},
      {Value(), true, 0, "", ""},  // C:\KARDONEX
      {Value(std::string(kFirm) + "\\2099"), false, 1, "", ""},
      {Value(std::string(kFirm) + "\\2099"), true, 1,
       "Folder:\rC:\\KARDONEX\\FIRME\\FIRMA-01\\2099\rnije nađen u računaru", "Error -3"},
      {Value("Q:\\NIGDE"), true, 1, "Folder:\rQ:\\NIGDE\rnije nađen u računaru", "Error -3"},
      {Value(std::string(kFirm) + "\\2005\\KNJIGA.DBF"), true, 2,
       "Fajl:\rC:\\KARDONEX\\FIRME\\FIRMA-01\\2005\\KNJIGA.DBF\rnije folder poslovne godine",
       "Error -267"},
      {Value(std::string(kFirm) + "\\2005\\KNJIGA.DBF"), false, 2, "", ""},
      {Value(""), true, 1, "Folder:\r\rnije nađen u računaru", "Error -3"},  // not "here"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(literal(c.folder) + (c.report ? " report" : ""));
    ui_->requests.clear();
    fs::changeFolder("C:\\KARDONEX\\FIRME");
    EXPECT_TRUE(POSTOJI_LI_FOLDER(c.folder, Value(c.report)).same(Value(c.result)));
    if (*c.text) {
      ASSERT_EQ(ui_->ops(), std::vector<std::string>{"C_GRESKA"});
      EXPECT_EQ(ui_->requests[0].text, c.text);
      EXPECT_EQ(ui_->requests[0].title, c.title);
    } else {
      EXPECT_TRUE(ui_->requests.empty());
    }
    // Whatever was current before, the current data folder is current after.
    EXPECT_EQ(fs::currentFolder(), "KARDONEX\\FIRME\\FIRMA-01\\2005");
  }
}

TEST_F(YearsList, RefreshFillsTheListVariable) {
  Value list = Value("old");
  mkdir("2011");
  EXPECT_TRUE(OSVEZI_ARRAY(Value(), list, Value()).isNil());
  EXPECT_EQ(names(list), (std::vector<std::string>{"2011", "2010", "2005", "2001"}));
}

}  // namespace
}  // namespace kx::years
