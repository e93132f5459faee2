// The mode notices and the start-up report: the root of the database address, the
// version line, ADSVER.BAT, and every line of the report with its values.
#include "startup/report.h"

#include "ads/ads_fixture.h"
#include "fileserver/fileserver.h"
#include "platform/dbf/dbf.h"
#include "runtime/text.h"

namespace kx::startup {
namespace {

using ads::AdsFixture;

// Runs the notices and the start-up report against the fixture's recorded user interface, then
// compares titles, lines and extra arguments with the expected ones. The values shown come from
// small files on the test drives, from the record in SERVER.DBF and from the client library's
// version, so each test prepares these before its call. The table has to be set up before a record
// is written or read. Version lookups pass through a host function, which one test replaces to
// control the answer.
class AdsReportTest : public AdsFixture {};

TEST_F(AdsReportTest, RootOfTheDatabaseAddress) {
  fileserver::X_DB_PUT();
  // The root is the stored address without the FIRME folder and what follows it:
  // C:\KARDONEX\FIRME\FIRMA-01\2001 gives C:\KARDONEX. Lower case is recognised and kept as
  // stored, while D:\PODACI\2011 has no such root and gives an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-22\\2011", "\\\\SERVER\\KARDONEX"},
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "C:\\KARDONEX"},
      {"c:\\kardonex\\firme\\firma-01\\2001", "c:\\kardonex"},
      {"D:\\PODACI\\2011", ""},
  };
  for (const auto& [address, root] : cases) {
    {  // as any program may have stored it, past the record write's checks
      // Guards are released in reverse order, so the area is closed before this one ends. The
      // block finishes before the address is read, which leaves the table closed for the function
      // under test.
      dbf::SelectGuard keep;
      int area = dbf::use("C:\\KARDONEX\\tester\\SERVER.DBF", "POKE", false);
      // Area 0 means the table did not open. Going on would position and write in whatever area
      // happened to be selected.
      ASSERT_NE(area, 0);
      dbf::AreaGuard close(area);
      dbf::goTop();
      ASSERT_TRUE(dbf::putFields({{"DB_ADRESA_", Value(address)}}));
    }
    rt::set("DB_adresa", "nešto drugo");  // reloaded from the table
    EXPECT_EQ(SERVER_DRIVE_DB_ADRESA().str(), root) << address;
  }
}

TEST_F(AdsReportTest, AdsNoticeNamesTheClientVersionByWidth) {
  struct Case {
    const char* v32;
    const char* v64;
    const char* line;
  };
  const Case cases[] = {
      {"ACE32.DLL", "11.10.0.24", "64 bit | 11.10.0.24"},
      {"ACE32.DLL", "ACE64.DLL", "64 bit | ACE64.DLL"},
      {"10.10.0.1", "11.10.0.24", "32 bit | 10.10.0.1"},
  };
  for (const Case& c : cases) {
    // The replacement refers to the current row, which is still alive because ADS_SERVER runs
    // within the same round. Its answer holds the name first and the version second.
    host::replace("PROCITAJ_ADS__VERZIJU", [&c](Args& a) {
      std::string name = a.at(0).str();
      return Value::array({name, name == "ACE32.DLL" ? c.v32 : c.v64});
    });
    ADS_SERVER();
    const ui::Request* r = ui_->last("ALERTBOX");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "Verzija ADS | ALS Server");
    EXPECT_EQ(r->buttons, std::vector<std::string>{"   OK   "});
    EXPECT_EQ(r->lines(),
              (std::vector<std::string>{"Program radi sa ADS Advantage Database Serverom",
                                        "i radi sa FreeWare ALS Advantage Local Serverom",
                                        "firme - Sybase Inc. USA - kardonex.example", " ",
                                        "Trenutno je u radu: REMOTE SERVER", c.line}));
    // This notice ends its extra arguments with 11044 and the LOC notice with 11045, so the two
    // can be told apart by more than their text.
    EXPECT_TRUE(r->extras.back().same(11044));
  }
}

TEST_F(AdsReportTest, AdsverBatIsMadeOnlyWhenMissing) {
  ADS_SERVER();
  // Binary mode keeps the line end as written, so the comparison can insist on CR LF.
  std::ifstream made(at("drives/c/KARDONEX/ADSVER.BAT"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::string text((std::istreambuf_iterator<char>(made)), {});
  EXPECT_EQ(text, "ADSVER.EXE %1 > verzija.txt\r\n");
  // Different content stands for a file the user has edited. A second notice must leave it as it
  // is, without adding even a line end.
  writeFile("drives/c/KARDONEX/ADSVER.BAT", "moje");
  ADS_SERVER();
  std::ifstream kept(at("drives/c/KARDONEX/ADSVER.BAT"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "moje");
}

TEST_F(AdsReportTest, VersionOfTheClientLibraries) {
  const char* native = sizeof(void*) == 8 ? "ACE64.DLL" : "ACE32.DLL";
  const char* other = sizeof(void*) == 8 ? "ACE32.DLL" : "ACE64.DLL";
  Value a = host::call("PROCITAJ_ADS__VERZIJU", {other});
  // Without a version the second place repeats the name and the third is empty. That repeated name
  // is what the notice takes as no version found.
  EXPECT_EQ(literal(a), std::string("{\"") + other + "\", \"" + other + "\", \"\"}");
  a = host::call("PROCITAJ_ADS__VERZIJU", {native});
  // Positions in a Value array count from 1, so 2 is the version and 3 the place the library came
  // from. The arguments of a host function count from 0.
  EXPECT_EQ(a.at(2).str(), *adsclient::builtinClient()->version());
  EXPECT_EQ(a.at(3).str(), "built-in");
  // A nil argument falls back to the 32-bit name, whatever the width of the program.
  EXPECT_EQ(host::call("PROCITAJ_ADS__VERZIJU", {Value()}).at(1).str(), "ACE32.DLL");
}

TEST_F(AdsReportTest, LocNotice) {
  LOC_SERVER();
  const ui::Request* r = ui_->last("ALERTBOX");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->title, "Verzija LOC | Lokalna Standalone aplikacija");
  EXPECT_EQ(r->lines(),
            (std::vector<std::string>{"Program ne radi sa ADS Advantage Database Serverom",
                                      "i ne radi sa FreeWare ALS Advantage Local Serverom",
                                      "firme - Sybase Inc. USA - kardonex.example",
                                      "Program je u lokalnom računaru kao Standalone Software", " ",
                                      "Trenutno je u radu: LOCAL FILE SYSTEM"}));
  EXPECT_TRUE(r->extras.back().same(11045));
}

TEST_F(AdsReportTest, TestServerDriveReportsEveryLine) {
  // The server name is stored in lower case with a line end. The report shows it as read, srv,
  // while the share built from it is \\SRV.
  adsMode("srv\r\n");
  writeFile("drives/c/KARDONEX/kardonex.ini", "[APPSYS]\r\ndatabase=0\r\n");
  // The text is placed after the server type key, so the embedded line end adds a second key to
  // ADS.INI. Both must turn up in the report.
  adsIni("3\r\nADS_INDEX_TYPE=NTX");
  // Sets up SERVER.DBF, which the next call fills with the company's record.
  fileserver::X_DB_PUT();
  fileserver::X_CREATE_SERVER_UPIS("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-22\\2011", "22", "Firma  ",
                                   "2011", "03", "Magacin", "MP", Value());
  TEST_SERVER_DRIVE();
  const ui::Request* r = ui_->last("C__PROCITAJ");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->title, "Server_DRIVE:");
  EXPECT_TRUE(r->extras.at(1).same("V"));
  const std::vector<std::string> expected = {
      "CHARSET         = ŠĐČĆŽ šđčćž",
      "DATUM           = " + rt::dtoc(rt::today()),
      " ",
      "Fajl ADS        = YES",
      "APLIKACIJA      = ADS",
      " ",
      "Klijentski računar (ovaj lokalni računar) u kome je aplikacija:",
      "---------------------------------------------------------------",
      "--- PUBLIC Klijent (ComputerShareName) = \\\\pc7",
      "--- PUBLIC Klijent_DRIVE (ADS server)  = \\\\pc7\\KARDONEX",
      " ",
      "Serverski računar (ovaj lokalni ili remote) u kome je database:",
      "---------------------------------------------------------------",
      "start --- Koristi se samo kod APLIKACIJA = 'ADS' moda rada:",
      "  naziv računara servera učitano iz fajla 'server.net'",
      "    ComputerName    = srv",
      "  naziv database foldera učitan iz fajla 'kardonex.ini'",
      "    database_folder = KARDONEX",
      "end --- Koristi se samo kod APLIKACIJA = 'ADS' moda rada",
      " ",
      "--- PUBLIC Server (ComputerShareName)  = \\\\SRV",
      "--- PUBLIC Server_DRIVE (ADS server)   = \\\\SRV\\KARDONEX",
      " ",
      "Serverski softver konfigurisan je u ADS.INI na sledeći način:",
      "---------------------------------------------------------------",
      "Fajl ADS.INI    = YES",
      "ADS.INI         = ADS_SERVER_TYPE = 3",
      "ADS.INI         = ADS_INDEX_TYPE  = NTX",
      " ",
      "PODACI KOJI SU UPISANI U SERVER.DBF A KOJE UČITAVA APLIKACIJA:",
      "---------------------------------------------------------------",
      "SERVER.DBF path: C:\\KARDONEX\\tester\\SERVER.DBF",
      " ",
      "Adresa Baze podataka  : \\\\SRV\\KARDONEX\\FIRME\\FIRMA-22\\2011",
      "Šifra firme klijenta  : 22",
      "Naziv firme klijenta  : Firma",
      "Poslovna godina firme : 2011",
      "Aktivni objekat firme : 03",
      "Naziv objekta firme   : Magacin",
      "Tip objekta firme     : MP",
      " ",
      "Učitano iz fajla SERVER.DBF putem poziva funkcije: ",
      "--- Server_DRIVE_DB_adresa   = \\\\SRV\\KARDONEX",
      " ",
  };
  auto lines = r->lines();
  // The loop indexes both lists by the same number, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(lines.size(), expected.size());
  // Both sides are trimmed, so blanks at the ends of a line are not compared. The message counts
  // lines from 1.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(txt::trim(lines[i]), txt::trim(expected[i])) << "line " << i + 1;
  // The report reads SERVER.DBF, but the caller must find work area 1 selected afterwards.
  EXPECT_EQ(dbf::selected(), 1);
}

TEST_F(AdsReportTest, TestServerDriveWithoutTheTableStillReports) {
  TEST_SERVER_DRIVE();
  auto lines = shown("C__PROCITAJ");
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_EQ(lines[31], "SERVER.DBF path: C:\\KARDONEX\\tester\\SERVER.DBF (ne postoji)");
  EXPECT_EQ(lines[33], "Adresa Baze podataka  : ");

  // The file now exists but holds no table, so the failure moves from finding it to opening it.
  // The note after the path has to tell the two apart.
  writeFile("drives/c/KARDONEX/tester/SERVER.DBF", "nije tabela");
  TEST_SERVER_DRIVE();
  lines = shown("C__PROCITAJ");
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_EQ(lines[31], "SERVER.DBF path: C:\\KARDONEX\\tester\\SERVER.DBF (ne može da se otvori)");
}

}  // namespace
}  // namespace kx::startup
