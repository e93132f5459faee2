// Changing the business year: the record written and repaired from the new address, the
// restart flag, and the ways out that change nothing.
#include <filesystem>

#include "fileserver/fileserver_fixture.h"
#include "platform/dbf/dbf.h"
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

// The first write of the new address is already the whole record the repair writes after
// it: a program killed between the two leaves no record that disagrees with its address.
TEST_F(YearsChange, TheFirstWriteIsTheNewAddresssWholeRecord) {
  storeRecord({{"DB_NAZIV_", Value("ALFA")}, {"DB_GODINA_", Value("2001")}});
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  rt::set("DB_objeko", Value(7));
  rt::set("DB_zemo", Value());
  std::map<std::string, std::string> written;
  host::Op baza = host::replace("BAZA", nullptr);
  host::replace("BAZA", [&](Args& a) {
    auto now = record();
    if (written.empty() && now["DB_ADRESA_"] == folder("2005")) written = now;
    return baza(a);
  });
  taking("2005");
  EXPECT_TRUE(PROMENI_GODINU().log());
  EXPECT_EQ(written["DB_GODINA_"], "2005");
  EXPECT_EQ(written["DB_FIRMA_"], "01");
  EXPECT_EQ(written["DB_NAZIV_"], "ALFA");  // another year of the same firm keeps its name
  EXPECT_EQ(written["DB_OBJEKT_"], "00");
  EXPECT_EQ(written["DB_OBJEKO_"], "Centralni šifarnik artikala");
  EXPECT_EQ(written["DB_ZEMO_"], "00");
  EXPECT_EQ(record(), written);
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

// The data folder as the host spells it is not what the start checks: the address is
// stored in the form the start accepts, or not at all.
TEST_F(YearsChange, TheNewAddressIsStoredAsTheStartReadsIt) {
  std::filesystem::create_directories(root_ + "/drives/d/DATA/FIRMA-01/2005");
  struct Case {
    const char* dataFolder;
    bool changed;
    std::string stored;
  } cases[] = {
      {"c:\\kardonex\\firme\\firma-01\\2001", true, folder("2005")},
      {"D:\\DATA\\FIRMA-01\\2001", false, folder("2001")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataFolder);
    fileserver::X_CREATE_SERVER_UPIS(Value(folder("2001")), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value());
    fileserver::X_CREATE_SERVER_VARIJABLE(Value());
    host::config().dataFolder = c.dataFolder;
    ui_->requests.clear();
    taking("2005");
    EXPECT_TRUE(PROMENI_GODINU().same(Value(c.changed)));
    EXPECT_EQ(record()["DB_ADRESA_"], c.stored);
    const ui::Request* box = ui_->last("C__GRESKA");
    EXPECT_EQ(box ? box->title : "", c.changed ? "" : "SERVER.DBF :: adresa nije upisana");
  }
}

// Another year of the same firm keeps the firm's name; a folder with its own firm table
// names the firm from it.
TEST_F(YearsChange, TheFirmNameFollowsTheFirm) {
  auto firmTable = [](const std::string& year, const std::string& name) {
    const std::string file = folder(year) + "\\FIRMA.DBF";
    ASSERT_TRUE(dbf::create(file, {{"NAZIV", 'C', 60, 0}}, dbf::kDbfNtx));
    dbf::SelectGuard keep;
    int area = dbf::use(file, "F", /*shared=*/false);
    ASSERT_NE(area, 0);
    dbf::AreaGuard close(area);
    dbf::appendBlank();
    dbf::put("NAZIV", Value(name));
    dbf::commit();
  };
  std::filesystem::create_directories(host("KARDONEX/FIRME/FIRMA-01/2006"));
  firmTable("2006", "FIRMA IZ TABELE");
  std::filesystem::create_directories(host("KARDONEX/FIRME/FIRMA-02/2001"));
  fileserver::X_CREATE_SERVER_UPIS(Value(folder("2001")), Value("01"), Value("MOJA FIRMA"), Value(),
                                   Value(), Value(), Value(), Value());
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  struct Case {
    const char* year;
    const char* name;
  } cases[] = {{"2005", "MOJA FIRMA"}, {"2006", "FIRMA IZ TABELE"}, {"2001", "FIRMA IZ TABELE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    taking(c.year);
    EXPECT_TRUE(PROMENI_GODINU().log());
    EXPECT_EQ(record()["DB_NAZIV_"], c.name);
    EXPECT_EQ(rt::get("DB_naziv").str(), c.name);
  }
  // A folder of another firm without a table of its own has no name to give: not the
  // name of the firm before it.
  host::config().dataFolder = "C:\\KARDONEX\\FIRME\\FIRMA-02\\2001";
  taking("2001");
  EXPECT_TRUE(PROMENI_GODINU().log());
  EXPECT_EQ(record()["DB_FIRMA_"], "02");
  EXPECT_EQ(record()["DB_NAZIV_"], "");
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
