// The directory browser driven through the test backend: recording and entering
// folders, going up to the drive root, the share without a computer's share, sorting
// that survives entering a folder, the buttons, and where the current folder ends up.
#include "folders/folders_fixture.h"

namespace kx::folders {
namespace {

using FoldersBrowser = FoldersTest;

const char* kFirme = "C:\\KARDONEX\\FIRME";

Value browseFrom(const std::string& start) { return DIRECTORYBROWSER(Value(start)); }

TEST_F(FoldersBrowser, WalksUpAndIntoAFolderAndTakesIt) {
  std::vector<std::string> titles, rowsSeen;
  onEvent = [&](ui::Window& w, const ui::Event&) {
    titles.push_back(w.title);
    rowsSeen.push_back(w.grid->cargo.at(5).str());
  };
  // FIRMA-01: . .. 2001; FIRME: . .. FIRMA-01 FIRMA-07; FIRMA-07: . .. 2005 2010 3000 DBF
  events({row(2), key(ui::key::Enter), row(4), key(ui::key::Enter), row(3),
          press("Preuzmi naziv foldera")});
  Value a = browseFrom("C:\\KARDONEX\\FIRME\\FIRMA-01");
  EXPECT_EQ(a.at(1).str(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  EXPECT_EQ(a.at(2).str(), "2005");
  EXPECT_EQ(titles.front(), "Poslovne godine firme:");
  EXPECT_EQ(titles.at(1), "C:\\KARDONEX\\FIRME\\FIRMA-01\\..");  // resting on ".."
  EXPECT_EQ(rowsSeen.at(2), "C:\\KARDONEX\\FIRME\\");
  EXPECT_EQ(rowsSeen.at(4), "C:\\KARDONEX\\FIRME\\FIRMA-07\\");
  // Afterwards the current folder is the data folder, not the one walked to.
  EXPECT_EQ(FULLPATH().str(), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001\\");
  EXPECT_FALSE(rt::exists("zemofolder"));
}

TEST_F(FoldersBrowser, CancellingGivesNothing) {
  struct Case {
    const char* name;
    std::vector<ui::Event> list;
  } cases[] = {
      {"Esc", {row(3), key(ui::key::Esc)}},
      {"Exit", {row(3), press("Exit")}},
      {"close", {row(3), close()}},
      {"answers ran out", {row(3)}},
  };
  for (const auto& c : cases) {
    events(c.list);
    Value a = browseFrom(kFirme);
    EXPECT_EQ(a.at(1).str(), "") << c.name;
    EXPECT_EQ(a.at(2).str(), "") << c.name;
  }
}

TEST_F(FoldersBrowser, FileRowsAndHelpChangeNothing) {
  file("KARDONEX/FIRME/FIRMA-07/zz.txt", 10);
  // . .. 2005 2010 3000 DBF zz.txt
  events({row(3), press("Uputstvo za rad"), row(7), key(ui::key::Enter),
          press("Preuzmi naziv foldera")});
  Value a = browseFrom("C:\\KARDONEX\\FIRME\\FIRMA-07");
  EXPECT_EQ(a.at(1).str(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005");
  EXPECT_EQ(a.at(2).str(), "2005");
}

TEST_F(FoldersBrowser, GoingUpReachesTheDriveRoot) {
  std::vector<std::string> folders;
  onEvent = [&](ui::Window& w, const ui::Event&) { folders.push_back(w.grid->cargo.at(5).str()); };
  events({row(2), key(ui::key::Enter), row(2), key(ui::key::Enter), row(1), key(ui::key::Enter)});
  browseFrom(kFirme);
  EXPECT_EQ(folders,
            (std::vector<std::string>{"C:\\KARDONEX\\FIRME\\", "C:\\KARDONEX\\FIRME\\",
                                      "C:\\KARDONEX\\", "C:\\KARDONEX\\", "C:\\", "C:\\"}));
}

TEST_F(FoldersBrowser, SortBySizeSurvivesEnteringAFolder) {
  file("KARDONEX/FIRME/FIRMA-07/2005/big.dbf", 300);
  file("KARDONEX/FIRME/FIRMA-07/2005/a.dbf", 200);
  file("KARDONEX/FIRME/FIRMA-07/2005/small.dbf", 10);
  std::vector<std::string> shown;
  std::vector<size_t> highlight;
  onEvent = [&](ui::Window& w, const ui::Event&) {
    shown.clear();
    for (const auto& r : w.grid->rows()) shown.push_back(r.at(1));
    highlight = w.grid->highlighted();
  };
  // FIRMA-07 by size: folders (0) by name, then nothing else; 2005 is row 3 either way.
  events({key(ui::key::Alt2), row(3), key(ui::key::Enter), close()});
  browseFrom("C:\\KARDONEX\\FIRME\\FIRMA-07");
  EXPECT_EQ(shown, (std::vector<std::string>{".", "..", "small.dbf", "a.dbf", "big.dbf"}));
  EXPECT_EQ(highlight, std::vector<size_t>{3});
}

TEST_F(FoldersBrowser, MenuSortsAndAltKeysSort) {
  file("KARDONEX/FIRME/FIRMA-07/a.dbf", 300);
  file("KARDONEX/FIRME/FIRMA-07/b.dbf", 100);
  std::vector<std::vector<std::string>> seen;
  onEvent = [&](ui::Window& w, const ui::Event&) {
    std::vector<std::string> names;
    for (const auto& r : w.grid->rows()) names.push_back(r.at(1));
    seen.push_back(names);
  };
  events({menu("Size"), key(ui::key::Alt1), close()});
  browseFrom("C:\\KARDONEX\\FIRME\\FIRMA-07");
  ASSERT_EQ(seen.size(), 3u);
  // By size: the folders (0) by name, then b (100) and a (300).
  EXPECT_EQ(seen[1].at(6), "b.dbf");
  EXPECT_EQ(seen[1].at(7), "a.dbf");
  EXPECT_EQ(seen[2].at(5), "a.dbf");  // by name again
}

TEST_F(FoldersBrowser, CursorNeverEntersTheIconColumn) {
  size_t column = 0;
  onEvent = [&](ui::Window& w, const ui::Event&) { column = w.grid->column(); };
  events({key(ui::key::Left), key(ui::key::Left), close()});
  browseFrom(kFirme);
  EXPECT_EQ(column, 2u);
}

TEST_F(FoldersBrowser, ResizeKeepsTheButtonStrip) {
  ui::Extent size;
  onEvent = [&](ui::Window& w, const ui::Event&) { size = w.grid->size; };
  ui::Event resize = ui::Event::ofResize({600, 500});
  ui::Event tiny = ui::Event::ofResize({100, 20});
  events({resize, tiny, close()});
  browseFrom(kFirme);
  EXPECT_EQ(size, (ui::Extent{100, 0}));
  events({resize, close()});
  browseFrom(kFirme);
  EXPECT_EQ(size, (ui::Extent{600, 460}));
}

// A browse shown as a share's root, with a ".." row put in by hand: going up would
// leave \\SRV alone, which names no folder.
TEST_F(FoldersBrowser, BareComputerNameCannotBeEntered) {
  std::filesystem::create_directories(root_ + "/unc/srv/kardonex/FIRME");
  ASSERT_EQ(fs::changeFolder("\\\\SRV\\KARDONEX\\FIRME"), 0);
  Value s = state({entry("..", 0, 2020, 1, 1, "00:00:00", "D")}, "\\\\SRV\\KARDONEX\\");
  Value w = GUISTDDIALOG(Value());
  Value g = GUIARRAYBROWSE(w, Value(), Value(), Value(), s);
  CHANGEDIRECTORY(g);
  const ui::Request* box = ui_->last("MSGBOX");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, "Stop");
  EXPECT_EQ(box->text, "Directory cannot be changed");
  EXPECT_EQ(s.at(5).str(), "\\\\SRV\\KARDONEX\\");
  EXPECT_EQ(FULLPATH().str(), "\\\\SRV\\KARDONEX\\FIRME\\");

  // One level deeper the same row goes up to the share's root.
  Value deeper = state({entry("..", 0, 2020, 1, 1, "00:00:00", "D")}, "\\\\SRV\\KARDONEX\\FIRME\\");
  Value g2 = GUIARRAYBROWSE(w, Value(), Value(), Value(), deeper);
  CHANGEDIRECTORY(g2);
  EXPECT_EQ(deeper.at(5).str(), "\\\\SRV\\KARDONEX\\");
  EXPECT_EQ(deeper.at(1).at(1).at(1).str(), "FIRME");
}

TEST_F(FoldersBrowser, FolderThatCannotBeEnteredListsTheCurrentOneAgain) {
  ASSERT_EQ(fs::changeFolder("C:\\KARDONEX\\FIRME\\FIRMA-07"), 0);
  Value s = DIRARRAY();
  Value w = GUISTDDIALOG(Value());
  Value g = GUIARRAYBROWSE(w, Value(), Value(), Value(), s);
  std::filesystem::remove(host("KARDONEX/FIRME/FIRMA-07/2010"));
  s.ref(2) = Value(4);  // . .. 2005 2010: gone meanwhile
  CHANGEDIRECTORY(g);
  EXPECT_EQ(s.at(5).str(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\");
  EXPECT_EQ(s.at(2).num(), 1);
  EXPECT_EQ(s.at(1).len(), 5u);  // . .. 2005 3000 DBF
}

}  // namespace
}  // namespace kx::folders
