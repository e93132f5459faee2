// The firm table of the host's database stand-in: the name typed goes into FIRMA.DBF, made
// when the year has none; of two users making it at once one name stands and the other
// user is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "machine_fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx {
namespace {

const char* kYear = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2026";
const char* kTable = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2026\\FIRMA.DBF";

// The test backend, with a moment inside the name entry: what another user does while
// this one types.
class TypingUi : public ui::TestUi {
 public:
  std::function<void()> whileTyping;
  ui::Reply ask(const ui::Request& r) override {
    if (r.ask == ui::Ask::Input && whileTyping) whileTyping();
    return TestUi::ask(r);
  }
};

class FirmTable : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    host::config().firmTableWaitMs = 200;
    std::filesystem::create_directories(machineRoot() + "/drives/c/KARDONEX/FIRME/FIRMA-01/2026");
    auto ui = std::make_unique<TypingUi>();
    ui_ = ui.get();
    ui::useBackend(std::move(ui));
    rt::declarePublic("DB_adresa", Value(kYear));
    rt::declarePublic("DB_naziv", Value("STARO IME"));
  }
  // The names in the table, in record order; empty when it cannot be read.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    int area = dbf::use(kTable, "PROBA", /*shared=*/true, /*readOnly=*/true);
    if (!area) return out;
    dbf::AreaGuard close(area);
    for (dbf::goTop(); !dbf::eof(); dbf::skip())
      out.push_back(txt::alltrim(dbf::get("NAZIV").str()));
    return out;
  }
  static void made(const std::string& name) {
    ASSERT_TRUE(
        dbf::create(kTable, {{"NAZIV", 'C', 60, 0}}, dbf::kDbfNtx, {{{"NAZIV", Value(name)}}}));
  }
  TypingUi* ui_ = nullptr;
};

TEST_F(FirmTable, TheNameTypedGoesIntoTheTable) {
  struct Case {
    const char* name;
    std::function<void()> before;  // the table the year has
    std::vector<std::string> names;
  } cases[] = {
      {"none yet: made with the name", [] {}, {"BETA 14"}},
      {"one of another name: the name changes", [] { made("ALFA 1"); }, {"BETA 14"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::deleteFile(kTable);
    c.before();
    ui_->requests.clear();
    ui_->replies = {ui::Reply::Text("  BETA 14 ")};
    EXPECT_TRUE(host::call("XC_KEDIT").same(Value(true)));
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(ui_->ops(), std::vector<std::string>{"XC_KEDIT"});  // the entry, no box
    for (const auto& e : fs::list(std::string(kYear) + "\\*.*", "H"))
      EXPECT_EQ(e.name, "FIRMA.DBF") << "nothing left beside the table";
  }
}

TEST_F(FirmTable, OfTwoUsersMakingItAtOnceOneNameStandsAndTheOtherIsTold) {
  // She began when the year had no table; while she typed, another user made it.
  ui_->whileTyping = [] { made("ALFA 14"); };
  ui_->replies = {ui::Reply::Text("BETA 14")};
  EXPECT_TRUE(host::call("XC_KEDIT").same(Value(false)));
  EXPECT_EQ(names(), std::vector<std::string>{"ALFA 14"});
  ASSERT_EQ(ui_->ops(), (std::vector<std::string>{"XC_KEDIT", "XC_KEDIT"}));
  const ui::Request& told = ui_->requests[1];
  EXPECT_EQ(told.title, "FIRMA");
  EXPECT_EQ(told.lines(), (std::vector<std::string>{
                              "Drugi korisnik je u isto vreme upisao naziv firme:", "     ALFA 14",
                              " ", "Naziv BETA 14 nije upisan.", " "}));
}

TEST_F(FirmTable, AnEmptyTableIsMadeAgainOnlyWhenNobodyIsStillMakingIt) {
  const std::string host = machineRoot() + "/drives/c/KARDONEX/FIRME/FIRMA-01/2026/FIRMA.DBF";
  // A client that ended while making it left the file empty: it is made with this name.
  std::ofstream(host).close();
  ui_->replies = {ui::Reply::Text("BETA 14")};
  EXPECT_TRUE(host::call("XC_KEDIT").same(Value(true)));
  EXPECT_EQ(names(), std::vector<std::string>{"BETA 14"});

  // Another user took the name and still holds the file while writing it: it stays hers.
  fs::deleteFile(kTable);
  std::unique_ptr<fs::File> hers;
  ui_->whileTyping = [&] {
    fs::OpenMode m;
    m.write = true;
    m.mustCreate = true;
    m.share = fs::OpenMode::kExclusive;
    ASSERT_EQ(fs::open(kTable, m, &hers), 0);
  };
  ui_->requests.clear();
  ui_->replies = {ui::Reply::Text("GAMA 15")};
  EXPECT_TRUE(host::call("XC_KEDIT").same(Value(false)));
  ASSERT_TRUE(hers);
  fs::Stat st;
  ASSERT_EQ(fs::stat(kTable, &st), 0);
  EXPECT_EQ(st.id, hers->id()) << "her file was replaced";
  EXPECT_EQ(st.size, 0u);
  ASSERT_EQ(ui_->ops(), (std::vector<std::string>{"XC_KEDIT", "XC_KEDIT"}));
  EXPECT_EQ(ui_->requests[1].lines()[0], "Naziv firme nije upisan u:");
}

}  // namespace
}  // namespace kx
