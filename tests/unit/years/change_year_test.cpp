// Changing the business year: the record written and repaired from the new address, the
// restart flag, and the ways out that change nothing.
#include <filesystem>

#include "fileserver/fileserver_fixture.h"
#include "platform/ui/browse.h"
#include "years/years.h"

namespace kx::years {
namespace {

class YearsChange : public fileserver::FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    fileserver::X_DB_PUT();
    std::filesystem::create_directories(host("KARDONEX/FIRME/FIRMA-01/2005"));
    ui_->requests.clear();
  }
  // Takes the row named `year` in the year list, or leaves with Esc for "".
  void taking(const std::string& year) {
    ui_->onDialog = [year](ui::Dialog& d) {
      for (size_t i = 0; i < d.count(); ++i) {
        ui::Control& b = d.control(i);
        if (b.kind != ui::ControlKind::Browse) continue;
        for (size_t r = 1; r <= ui::rowCount(b); ++r)
          if (ui::cells(b, r)[0] == year) ui::selectRow(d, b, r);
      }
      if (!d.ended()) d.key("Esc");
    };
  }
  static std::string folder(const std::string& year) {
    return "C:\\KARDONEX\\FIRME\\FIRMA-01\\" + year;
  }
};

TEST_F(YearsChange, TakenYearBecomesTheAddress) {
  for (const char* year : {"2005", "2001"}) {  // the active year itself is written again
    SCOPED_TRACE(year);
    rt::declarePublic("RESTART_GODINE", Value(false));
    taking(year);
    EXPECT_TRUE(PROMENI_GODINU().same(Value(true)));
    EXPECT_TRUE(rt::get("RESTART_GODINE").same(Value(true)));
    EXPECT_EQ(rt::get("DB_adresa").str(), folder(year));
    auto rec = record();
    EXPECT_EQ(rec["DB_ADRESA_"], folder(year));
    EXPECT_EQ(rec["DB_GODINA_"], year);
    EXPECT_EQ(rec["DB_FIRMA_"], "01");
    EXPECT_EQ(rec["DB_OBJEKO_"], "Centralni šifarnik artikala");
  }
}

TEST_F(YearsChange, ObjectFieldsThatAreNoTextAreWrittenAsZeros) {
  rt::set("DB_objeko", Value(7));
  rt::set("DB_zemo", Value());
  std::map<std::string, std::string> written;
  host::Op baza = host::replace("BAZA", nullptr);
  host::replace("BAZA", [&](Args& a) {
    if (written.empty()) written = record();  // the repair's first look: what was written
    return baza(a);
  });
  taking("2005");
  EXPECT_TRUE(PROMENI_GODINU().log());
  EXPECT_EQ(written["DB_ADRESA_"], folder("2005"));
  EXPECT_EQ(written["DB_OBJEKO_"], "00");
  EXPECT_EQ(written["DB_ZEMO_"], "00");
}

TEST_F(YearsChange, NothingChangesWhenNoYearIsActivated) {
  auto before = record();
  std::string adresa = rt::get("DB_adresa").str();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> boxes;
  } cases[] = {
      {"left with Esc", [this] { taking(""); }, {}},
      {"folder gone after the dialog",
       [this] {
         taking("2005");
         host::replace("C__PORUKA", [this](Args&) {
           std::filesystem::remove(host("KARDONEX/FIRME/FIRMA-01/2005"));
           return Value();
         });
       },
       {"C__GRESKA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    c.arrange();
    EXPECT_TRUE(PROMENI_GODINU().same(Value(false)));
    EXPECT_TRUE(rt::get("RESTART_GODINE").same(Value(false)));
    EXPECT_EQ(rt::get("DB_adresa").str(), adresa);
    EXPECT_EQ(record(), before);
    std::vector<std::string> boxes;
    for (const auto& op : ui_->ops())
      if (op != "DIALOG") boxes.push_back(op);
    EXPECT_EQ(boxes, c.boxes);
  }
  const ui::Request* box = ui_->last("C__GRESKA");
  EXPECT_EQ(box->text, "Ne postoji poslovna godina 2005");
  EXPECT_EQ(box->title, "STOP");
  EXPECT_EQ(literal(Value::array(box->extras)), "{NIL, \"CB\"}");
}

// An address too long for the record is refused with its own box; the year is not
// reported as changed, and DB_adresa keeps the address the record still holds.
TEST_F(YearsChange, ARecordThatIsNotWrittenChangesNothing) {
  std::string longFirm = "C:\\" + std::string(130, 'F') + "\\FIRMA-01";
  std::filesystem::create_directories(root_ + "/drives/c/" + std::string(130, 'F') +
                                      "/FIRMA-01/2001");
  std::filesystem::create_directories(root_ + "/drives/c/" + std::string(130, 'F') +
                                      "/FIRMA-01/2005");
  host::config().dataFolder = longFirm + "\\2001";
  auto before = record();
  std::string adresa = rt::get("DB_adresa").str();
  taking("2005");
  EXPECT_TRUE(PROMENI_GODINU().same(Value(false)));
  EXPECT_TRUE(rt::get("RESTART_GODINE").same(Value(false)));
  EXPECT_EQ(rt::get("DB_adresa").str(), adresa);
  EXPECT_EQ(record(), before);
  EXPECT_NE(ui_->last("C__GRESKA"), nullptr);
}

TEST_F(YearsChange, CallerDialogIsRefreshedAfterAChange) {
  ui::Dialog main("ADMINISTRACIJA");
  main.add(ui::display([] { return rt::peek("DB_adresa").str(); }, {4.3, 0, 40, 1}));
  Value controls = ui::handle(main);

  taking("");
  EXPECT_TRUE(X_PROMENI_GODINU(controls).same(Value(false)));
  EXPECT_EQ(main.control(0).shown(), "");  // not refreshed

  taking("2005");
  EXPECT_TRUE(X_PROMENI_GODINU(controls).same(Value(true)));
  EXPECT_EQ(main.control(0).shown(), folder("2005"));
  EXPECT_EQ(record()["DB_ADRESA_"], folder("2005"));
  EXPECT_TRUE(X_PROMENI_GODINU(Value("no list")).same(Value(true)));  // nothing to refresh
}

}  // namespace
}  // namespace kx::years
