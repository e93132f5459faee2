// The array browse model: FULLPATH on drives and shares, the state DIRARRAY builds, the
// skips, the column blocks, sorting by each key, and the empty listing.
#include <numeric>

#include "folders/folders_fixture.h"
#include "platform/ui/ui.h"

namespace kx::folders {
namespace {

// A browse over the state with the browser's eleven columns and the highlight on the
// sort column, in a window of its own.
struct Browse {
  Value window = GUISTDDIALOG(Value());
  Value grid;
  explicit Browse(Value aState) {
    grid = GUIARRAYBROWSE(window, Value(), Value(), Value(), aState);
    auto g = grid.as<ui::Grid>();
    g->columns.push_back({"", 2, ICONBLOCK(aState), Value(), true});
    for (int k = 1; k <= 10; ++k)
      g->columns.push_back(
          {"c" + std::to_string(k), 8, DIRBLOCK(aState, Value(k)), Value(), false});
    g->columns[1].colour = Value::block([](Args&) { return Value(); });
  }
  ui::Grid& g() { return *grid.as<ui::Grid>(); }
};

std::vector<long> order(const Value& s) {
  std::vector<long> out;
  for (size_t i = 1; i <= s.at(3).len(); ++i) out.push_back(s.at(3).at(i).integer());
  return out;
}

using FoldersFullPath = FoldersTest;

TEST_F(FoldersFullPath, DrivesAndShares) {
  std::filesystem::create_directories(root_ + "/drives/d");
  std::filesystem::create_directories(root_ + "/unc/srv/kardonex/FIRME");
  struct Case {
    const char* folder;
    const char* full;
  } cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\KARDONEX", "C:\\KARDONEX\\"},
      {"C:\\KARDONEX\\FIRME\\FIRMA-07", "C:\\KARDONEX\\FIRME\\FIRMA-07\\"},
      {"D:\\", "D:\\"},
      // A share has no drive letter: its path must stay a usable address.
      {"\\\\SRV\\KARDONEX\\FIRME", "\\\\SRV\\KARDONEX\\FIRME\\"},
      {"\\\\SRV\\KARDONEX", "\\\\SRV\\KARDONEX\\"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(fs::changeFolder(c.folder), 0) << c.folder;
    EXPECT_EQ(FULLPATH().str(), c.full);
  }
}

using FoldersArray = FoldersTest;

TEST_F(FoldersArray, StateOfTheCurrentFolder) {
  file("KARDONEX/FIRME/FIRMA-07/b.txt", 5);
  file("KARDONEX/FIRME/FIRMA-07/.hidden", 5);
  ASSERT_EQ(fs::changeFolder("C:\\KARDONEX\\FIRME\\FIRMA-07"), 0);
  Value s = DIRARRAY();
  ASSERT_EQ(s.len(), 5u);
  EXPECT_EQ(s.at(2).num(), 1);
  EXPECT_EQ(s.at(4).num(), 1);
  EXPECT_EQ(s.at(5).str(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\");
  Browse b(s);
  EXPECT_EQ(names(b.g()),
            (std::vector<std::string>{".", "..", "2005", "2010", "3000", "b.txt", "DBF"}));
  Value first = s.at(1).at(1);
  EXPECT_EQ(first.len(), 10u);
  // The order index is a permutation of the listing.
  auto o = order(s);
  std::sort(o.begin(), o.end());
  std::vector<long> all(s.at(1).len());
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(o, all);
}

// A listing that lasts past half a second (a clock moving a tenth of a second at each
// look) says how far it has come, and goes away with it.
TEST_F(FoldersArray, SlowListingShowsItsProgress) {
  ASSERT_EQ(fs::changeFolder("C:\\KARDONEX\\FIRME\\FIRMA-07"), 0);
  ui_->requests.clear();
  auto t = std::chrono::steady_clock::time_point();
  ui::Progress::setClock([&t] { return t += std::chrono::milliseconds(100); });
  Value s = DIRARRAY();
  ui::Progress::setClock({});
  EXPECT_EQ(s.at(1).len(), 6u);
  ASSERT_GE(ui_->requests.size(), 2u);
  EXPECT_EQ(ui_->requests.front().title, "Čitanje foldera");
  EXPECT_EQ(ui_->requests.back().ask, ui::Ask::ProgressEnd);
  EXPECT_EQ(ui_->requests.back().text, "C:\\KARDONEX\\FIRME\\FIRMA-07\\\rPročitano stavki: 6");
}

TEST_F(FoldersArray, EmptyListingHasNoRowAndNothingReadsTheIndex) {
  std::filesystem::create_directories(root_ + "/drives/d");
  ASSERT_EQ(fs::changeFolder("D:\\"), 0);
  Value s = DIRARRAY();
  EXPECT_EQ(s.at(1).len(), 0u);
  EXPECT_EQ(s.at(2).num(), 0);
  EXPECT_EQ(s.at(3).len(), 0u);
  EXPECT_EQ(s.at(5).str(), "D:\\");
  Browse b(s);
  ui::Grid& g = b.g();
  EXPECT_EQ(g.rowCount(), 0u);
  EXPECT_EQ(g.row(), 0u);
  EXPECT_TRUE(g.rows().empty());
  g.goTop();
  EXPECT_EQ(s.at(2).num(), 0);
  g.goBottom();
  EXPECT_EQ(s.at(2).num(), 0);
  EXPECT_EQ(g.phyPosBlock(), 0);
  EXPECT_EQ(SKIPARRAY(Value(1), s).num(), 0);
  EXPECT_EQ(SKIPARRAY(Value(-1), s).num(), 0);
  EXPECT_EQ(s.at(2).num(), 0);
  EXPECT_TRUE(eval(DIRBLOCK(s, Value(1))).isNil());
  EXPECT_TRUE(eval(ICONBLOCK(s)).isNil());
  SORTFILES(b.grid, Value(2));
  EXPECT_EQ(s.at(2).num(), 0);
  READNAMEDIRECTORY(b.grid);
  CHANGEDIRECTORY(b.grid);
  EXPECT_FALSE(rt::exists("zemofolder"));
  EXPECT_EQ(fs::currentDrive(), "D");
  EXPECT_EQ(FULLPATH().str(), "D:\\");
}

TEST_F(FoldersArray, SkipStaysInsideTheListing) {
  struct Case {
    size_t count;
    double position;
    double wanted;
    double done;
    double after;
  } cases[] = {
      {5, 3, -5, -2, 1},   {10, 8, 10, 2, 10}, {10, 5, 3, 3, 8}, {10, 1, 0, 0, 1},
      {10, 10, -9, -9, 1}, {10, 4, -3, -3, 1}, {10, 0, 0, 1, 1},  // a stray position is mended
      {1, 1, 1, 0, 1},
  };
  for (const auto& c : cases) {
    std::vector<Value> e;
    for (size_t i = 0; i < c.count; ++i)
      e.push_back(entry("F" + std::to_string(i), 0, 2020, 1, 1, "00:00:00"));
    Value s = state(e);
    s.ref(2) = Value(c.position);
    EXPECT_EQ(SKIPARRAY(Value(c.wanted), s).num(), c.done) << c.position << " " << c.wanted;
    EXPECT_EQ(s.at(2).num(), c.after) << c.position << " " << c.wanted;
  }
  EXPECT_EQ(SKIPARRAY(Value(3), Value("no state")).num(), 0);
}

TEST_F(FoldersArray, ColumnBlocksReadTheRowThroughTheIndex) {
  Value s = state({entry("A", 1, 2020, 1, 1, "10:00:00"), entry("B", 2, 2021, 2, 2, "11:00:00")});
  s.ref(3) = Value::array({Value(2), Value(1)});
  Value name = DIRBLOCK(s, Value(1)), size = DIRBLOCK(s, Value(2)), icon = ICONBLOCK(s);
  EXPECT_EQ(eval(name).str(), "B");
  EXPECT_EQ(eval(size).num(), 2);
  EXPECT_EQ(eval(icon).str(), "B");
  s.ref(2) = Value(2);
  EXPECT_EQ(eval(name).str(), "A");
  EXPECT_TRUE(eval(DIRBLOCK(s, Value(11))).isNil());
  s.ref(2) = Value(3);  // past the listing
  EXPECT_TRUE(eval(name).isNil());
}

TEST_F(FoldersArray, SortMovesOnlyTheIndexAndKeepsEqualKeysByName) {
  // Listed out of name order, so that a sort that kept the listing order would show.
  Value s = state({
      entry("d.dbf", 300, 2020, 5, 1, "08:00:00"),
      entry("b.dbf", 100, 2022, 1, 1, "23:00:00"),
      entry("c.dbf", 100, 2019, 1, 1, "09:30:00"),
      entry("a.dbf", 300, 2021, 3, 3, "09:30:00"),
      entry("E.dbf", 100, 2019, 1, 1, "00:10:00"),
  });
  Value listing = s.at(1);
  Value firstEntry = listing.at(1);
  Browse b(s);
  struct Case {
    int key;
    std::vector<std::string> rows;
  } cases[] = {
      {2, {"b.dbf", "c.dbf", "E.dbf", "a.dbf", "d.dbf"}},
      {3, {"c.dbf", "E.dbf", "d.dbf", "a.dbf", "b.dbf"}},
      // The time text alone, whatever the dates.
      {4, {"E.dbf", "d.dbf", "a.dbf", "c.dbf", "b.dbf"}},
      {1, {"a.dbf", "b.dbf", "c.dbf", "d.dbf", "E.dbf"}},
  };
  for (const auto& c : cases) {
    b.g().gotoRow(4);
    SORTFILES(b.grid, Value(c.key));
    EXPECT_EQ(names(b.g()), c.rows) << c.key;
    EXPECT_EQ(s.at(4).num(), c.key);
    EXPECT_EQ(s.at(2).num(), 1) << "back on the first row";
    EXPECT_EQ(b.g().highlighted(), std::vector<size_t>{static_cast<size_t>(c.key) + 1});
    EXPECT_TRUE(s.at(1).same(listing));
    EXPECT_TRUE(listing.at(1).same(firstEntry));
  }
  SORTFILES(b.grid, Value(0));  // no such key: nothing moves
  EXPECT_EQ(s.at(4).num(), 1);
  EXPECT_EQ(b.g().highlighted(), std::vector<size_t>{2});
  EXPECT_TRUE(SORTFILES(Value("no browse"), Value(2)).isNil());
}

TEST_F(FoldersArray, SortByTextsOfAnyLengthAndByMixedKinds) {
  // Listed in name order; the attribute column (key 5) carries the values to sort by.
  struct Case {
    const char* what;
    std::vector<Value> keys;  // of n1, n2, ... in turn
    std::vector<std::string> rows;
  } cases[] = {
      {"short texts: bytes unsigned, a prefix first",
       {Value("ab"), Value("a"), Value("Ša"), Value("b"), Value(""), Value("a")},
       {"n5", "n2", "n6", "n1", "n4", "n3"}},
      {"texts longer than eight bytes",
       {Value("abcdefghij"), Value("abcdefgh"), Value("abcdefghi"), Value("abcdefgha"), Value("b"),
        Value("abcdefgh")},
       {"n2", "n6", "n4", "n3", "n1", "n5"}},
      {"kinds apart: NIL, text, number",
       {Value(3), Value("x"), Value(), Value(1), Value("a"), Value()},
       {"n3", "n6", "n5", "n2", "n4", "n1"}},
  };
  for (const auto& c : cases) {
    std::vector<Value> entries;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Value e = entry("n" + std::to_string(i + 1), 0, 2020, 1, 1, "00:00:00");
      e.ref(5) = c.keys[i];
      entries.push_back(e);
    }
    Value s = state(entries);
    Browse b(s);
    SORTFILES(b.grid, Value(5));
    EXPECT_EQ(names(b.g()), c.rows) << c.what;
  }
}

TEST_F(FoldersArray, NamesEqualButForCaseGoByTheirBytes) {
  for (const auto& listed :
       std::vector<std::vector<std::string>>{{"a", "B", "b"}, {"b", "a", "B"}}) {
    std::vector<Value> entries;
    for (const auto& n : listed) entries.push_back(entry(n, 1, 2020, 1, 1, "00:00:00"));
    Value s = state(entries);
    Browse b(s);
    SORTFILES(b.grid, Value(2));  // equal sizes: the name order
    EXPECT_EQ(names(b.g()), (std::vector<std::string>{"a", "B", "b"}));
  }
}

}  // namespace
}  // namespace kx::folders
