// The passive address in SERVER.NET and the two addresses through their procedures: the
// reachability check and its hints, entering either address, the allowed locations and
// the administrator code, activating the passive address, and the rebuild of SERVER.DBF.
#include "fileserver/network.h"

#include "dialogs/dialog_fixture.h"
#include "platform/host/ini.h"
#include "startup/startup.h"

namespace kx::fileserver {
namespace {

const std::string kZero = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";
const std::string kFirma5 = "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013";

class DlgNetworkTest : public dialogs::DlgTest {};

// The small settings files are read up to a size no real one comes near; past it the
// user is told which file it is, nothing is taken from it and nothing rewrites it.
TEST_F(DlgNetworkTest, SettingsFilesPastTheLimitAreRefusedAndLeftAlone) {
  const size_t limit = host::kSettingsFileLimit;
  struct Case {
    const char* rel;
    const char* win;
    std::string head, filler;  // the content, then what pads it to the size wanted
    std::function<std::string()> read;
    std::string fits;  // what is read when the file is just within the limit
  } cases[] = {
      {"KARDONEX/DBF/SERVER.NET", "C:\\KARDONEX\\DBF\\SERVER.NET", kFirma5, " ",
       [] { return VIDI_DBASE_MREZNU_ADRESU().str(); }, kFirma5},
      {"KARDONEX/server.net", "C:\\KARDONEX\\server.net", "SRV", " ",
       [] { return startup::SERVER_NETNAME(0).str(); }, "SRV"},
      {"KARDONEX/kardonex.ini", "C:\\KARDONEX\\kardonex.ini", "[APPSYS]\ndatabase=3\n", ";\n",
       [] { return startup::shareName(); }, "KARDONEX3"},
      {"KARDONEX/ADS.INI", "C:\\KARDONEX\\ADS.INI", "[SETTINGS]\nADS_SERVER_TYPE=2\n", ";\n",
       [] {
         return literal(
             host::call("INI_READ", {"N", "SETTINGS", "ADS_SERVER_TYPE", "C:\\KARDONEX\\ADS.INI"}));
       },
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    for (size_t size : {limit, limit + 1, size_t{10'000'000}}) {
      std::string bytes = c.head;
      while (bytes.size() + c.filler.size() <= size) bytes += c.filler;
      bytes.append(size - bytes.size(), ' ');
      std::filesystem::create_directories(std::filesystem::path(host(c.rel)).parent_path());
      std::ofstream(host(c.rel), std::ios::binary) << bytes;
      ui_->requests.clear();
      std::string got = c.read();
      if (size == limit) {
        EXPECT_EQ(got, c.fits);
        EXPECT_EQ(count("C__GRESKA"), 0u);
        continue;
      }
      EXPECT_NE(got, c.fits);
      ASSERT_EQ(count("C__GRESKA"), 1u) << size;
      EXPECT_NE(ui_->last("C__GRESKA")->text.find(c.win), std::string::npos)
          << ui_->last("C__GRESKA")->text;
      EXPECT_TRUE(readHost(host(c.rel)) == bytes) << "the file is left as it was";
    }
    std::filesystem::remove(host(c.rel));
  }
}

// Addresses of millions of characters: the check goes over each once, so it ends at once
// instead of after hours.
TEST_F(DlgNetworkTest, CheckOfAVeryLongAddressTakesOnePass) {
  std::string computer, share;
  for (int i = 0; i < 2'000'000; ++i) computer += "š";
  share = std::string(3'000'000, 'K');
  struct Case {
    std::string address;
    std::string hint;  // the first line of the hint
  } cases[] = {
      {"C:" + std::string(10'000'000, 'a'), "Postavi ime lokalnog računara na: PC7"},
      {"\\\\" + computer + "\\" + share + "\\FIRME", "Postavi ime računara SERVER na: " + computer},
  };
  for (const auto& c : cases) {
    ui_->requests.clear();
    EXPECT_FALSE(PROVERI_DBASE_MREZNU_ADRESU(Value(c.address)).log());
    const std::string& text = ui_->requests.back().text;
    EXPECT_NE(text.find("\r" + c.hint + "\r"), std::string::npos);
  }
  EXPECT_NE(ui_->requests.back().text.find("\rPostavi SERVEROV folder: " + share + "\r"),
            std::string::npos);
}

TEST_F(DlgNetworkTest, CheckTellsWhetherTheFolderIsThereAndWhatToSetUp) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  struct Case {
    std::string address;
    bool found;
    std::vector<std::string> tail;  // the lines after the address and its blank line
  } cases[] = {
      {kFirma5, true, {}},
      {"\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014",
       false,
       {"Postavi ime računara SERVER na: SRV", "Postavi SERVEROV folder: KARDONEX",
        "kao deljeni (shared) folder bez ograničenja pristupa"}},
      // The share is the last name of the address: it is still named.
      {"\\\\SRV\\KARDONEX",
       false,
       {"Postavi ime računara SERVER na: SRV", "Postavi SERVEROV folder: KARDONEX",
        "kao deljeni (shared) folder bez ograničenja pristupa"}},
      {"D:\\KARDONEX\\FIRME\\FIRMA-02\\2014",
       false,
       {"Postavi ime lokalnog računara na: PC7",
        "Lokalni Računar mora da ima hard disk ili particiju D:\\",
        "Podeli (shared), bez ograničenja pristupa, folder   KARDONEX",
        "Lokalni računar mora da ima bazu podataka u folderu:",
        "D:\\KARDONEX\\FIRME\\FIRMA-02\\2014"}},
      {"",
       false,
       {"Postavi ime lokalnog računara na: PC7",
        "Lokalni Računar mora da ima hard disk ili particiju ",
        "Podeli (shared), bez ograničenja pristupa, folder   ",
        "Lokalni računar mora da ima bazu podataka u folderu:", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ui_->requests.clear();
    EXPECT_EQ(PROVERI_DBASE_MREZNU_ADRESU(Value(c.address)).log(), c.found);
    EXPECT_FALSE(ui::noticeShown());
    auto ops = ui_->ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0], "EC_P");
    EXPECT_EQ(ui_->requests[0].text, "Kontrola adrese...");
    EXPECT_EQ(ops[1], "EC_K");
    EXPECT_EQ(ops[2], c.found ? "TON_PORUKE" : "TON_GRESKE");
    const ui::Request& box = ui_->requests[3];
    EXPECT_EQ(box.op, c.found ? "C_PORUKA" : "C_GRESKA");
    EXPECT_EQ(box.sep, ui::LineSep::LineEnd);
    std::vector<std::string> expected;
    if (c.found) {
      EXPECT_EQ(box.title, "KONEKCIJA NA OVU BAZU PODATAKA JE MOGUĆA");
      expected = {"MREŽA JE U RADU - I PRONAĐENA JE U MREŽI",
                  "NA RAČUNARU KLIJENTU | RAČUNARU SERVERU",
                  "LOKACIJA - FOLDER BAZE PODATAKA NA ADRESI:", " ", c.address};
    } else {
      EXPECT_EQ(box.title, "KONEKCIJA NA OVU BAZU PODATAKA NIJE MOGUĆA");
      expected = {"MREŽA JE U PREKIDU ILI NE POSTOJI U MREŽI",
                  "NA LOKALNOM RAČUNARU ILI RAČUNARU SERVERU",
                  "LOKACIJA - FOLDER BAZE PODATAKA NA ADRESI:",
                  " ",
                  c.address,
                  " "};
      expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    }
    EXPECT_EQ(box.lines(), expected);
  }
}

TEST_F(DlgNetworkTest, AllowedLocationsAreWholeFoldersOfTheResolvedAddress) {
  struct Case {
    const char* address;
    const char* root;
    bool allowed;
  } cases[] = {
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "C:\\KARDONEX", true},
      {"C:\\KARDONEX\\FIRME", "C:\\KARDONEX", true},
      {"  C:\\KARDONEX\\FIRME\\FIRMA-02\\2002  ", "C:\\KARDONEX", true},
      {"c:\\kardonex\\firme\\firma-01\\2001", "C:\\KARDONEX", true},
      {"C:\\KARDONEX\\FIRME\\..\\..\\X", "C:\\KARDONEX", false},
      {"C:\\KARDONEX\\FIRME\\.\\FIRMA-01\\..\\..\\FIRME\\FIRMA-01", "C:\\KARDONEX", true},
      {"C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", "C:\\KARDONEX", false},
      {"C:\\KARDONEX\\FIRMEX", "C:\\KARDONEX", false},
      {"D:\\X\\C:\\KARDONEX\\FIRME\\FIRMA-01", "C:\\KARDONEX", false},
      {"D:\\DATA\\FIRMA-03\\2015", "C:\\KARDONEX", false},
      {"D:\\DATA\\FIRME\\FIRMA-03\\2015", "D:\\DATA", true},
      {"\\\\SRV\\KARDONEX\\FIRME\\FIRMA-22\\2011", "\\\\SRV\\KARDONEX", true},
      {"\\\\SRV\\KARDONEX2\\FIRME\\FIRMA-22\\2011", "\\\\SRV\\KARDONEX", false},
      {"\\\\SRV\\KARDONEX\\FIRME\\..\\..\\..\\OTHER\\FIRME", "\\\\SRV\\KARDONEX", false},
      {"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "\\\\SRV\\KARDONEX", true},
      {"", "C:\\KARDONEX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowedLocation(c.address, c.root), c.allowed) << c.address;
}

TEST_F(DlgNetworkTest, PassiveAddressIsStoredEvenWhenUnreachable) {
  activeAt(kZero);
  // The first edit makes SERVER.NET with the active address and offers it.
  std::string offered;
  steps = {[&](ui::Dialog& d) {
    offered = d.control(0).shown();
    typeAndPress("  \\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014 ")(d);
  }};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET"));
  EXPECT_EQ(titles.at(0), "Unos Adrese Pasivne Baze Podataka programa");
  EXPECT_EQ(txt::trim(offered), kZero);
  EXPECT_EQ(readHost(serverNet()), "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014");
  EXPECT_EQ(ui_->last("C_GRESKA")->title, "KONEKCIJA NA OVU BAZU PODATAKA NIJE MOGUĆA");
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);  // the active address is another matter
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);

  // Leaving, or confirming an emptied field, changes nothing and shows nothing.
  for (Step s : {press("Izlaz"), typeAndPress("   ")}) {
    ui_->requests.clear();
    steps = {s};
    ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET"));
    EXPECT_EQ(readHost(serverNet()), "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014");
    EXPECT_EQ(ui_->ops(), std::vector<std::string>{"DIALOG"});
  }
}

TEST_F(DlgNetworkTest, PassiveAddressIsStoredInTheSameForm) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  folder("KARDONEX/FIRME/Firma-06/2014");
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"c:\\kardonex\\firme\\firma-05\\2013", kFirma5},
      {"KARDONEX\\FIRME\\FIRMA-05\\..\\FIRMA-06\\2014", "C:\\KARDONEX\\FIRME\\Firma-06\\2014"},
      // A wildcard names no folder; the folders that are not there keep their spelling.
      {"C:\\KARDONEX\\FIRME\\FIRMA-0?\\2013", "C:\\KARDONEX\\FIRME\\FIRMA-0?\\2013"},
      {"C:\\KARDONEX\\FIRME\\Firma-09\\Nova", "C:\\KARDONEX\\FIRME\\Firma-09\\Nova"},
      {"\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014"},
  };
  activeAt(kZero);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(storedForm(c.typed), c.stored);
    steps = {typeAndPress(c.typed)};
    ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET"));
    EXPECT_EQ(readHost(serverNet()), c.stored);
  }
}

TEST_F(DlgNetworkTest, PassiveAddressThatCannotBeWrittenIsReported) {
  activeAt(kZero);
  // A letter that code page 1250 has no place for would be kept as another address.
  ASSERT_TRUE(ensureServerNet());
  steps = {typeAndPress("C:\\KARDONEX\\FIRME\\ФИРМА\\2002")};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET"));
  EXPECT_EQ(readHost(serverNet()), kZero);
  ASSERT_TRUE(ui_->last("C__GRESKA"));
  EXPECT_EQ(ui_->last("C__GRESKA")->title, "SERVER.NET :: upis nije uspeo");

  std::filesystem::remove(serverNet());
  std::filesystem::create_directories(serverNet());  // a folder where the file belongs
  ui_->requests.clear();
  steps = {typeAndPress("C:\\KARDONEX\\FIRME\\FIRMA-02\\2002")};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET"));
  const ui::Request* box = ui_->last("C__GRESKA");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "SERVER.NET :: upis nije uspeo");
  EXPECT_EQ(count("C_PORUKA") + count("C_GRESKA"), 0u);  // no check of an address not kept
}

TEST_F(DlgNetworkTest, AnyOtherWhichOnlyDeclaresTheUserFolder) {
  ZADAJ_DBASE_MREZNUADRESU(Value("X"));
  ZADAJ_DBASE_MREZNUADRESU(Value());
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_TRUE(rt::isPublic("DB_SERVER_FO"));
  EXPECT_EQ(rt::get("DB_SERVER_FO").str(), "C:\\KARDONEX\\tester");
  EXPECT_EQ(rt::get("DB_SERVER_FA").str(), "C:\\KARDONEX\\tester\\SERVER.DBF");
}

// What the start accepts is what is stored: the address in the form the next start reads,
// or nothing, before the administrator code is asked for.
TEST_F(DlgNetworkTest, ActiveAddressIsStoredAsTheNextStartReadsIt) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  folder("KARDONEX/FIRME/Firma-06/2014");
  folder("KARDONEX/FIRME2/FIRMA-01/2001");
  std::filesystem::create_directories(root_ + "/drives/d/DATA/FIRMA-03/2015");
  const std::string kRefused = "SERVER.DBF :: adresa nije upisana";
  struct Case {
    const char* name;
    std::string typed;
    bool code;           // the administrator code would pass
    bool asked;          // the code was asked for
    std::string active;  // afterwards, in the record and in DB_adresa
    std::string box;     // the title of the refusal, if any
  } cases[] = {
      {"allowed", kFirma5, false, false, kFirma5, ""},
      {"lower case", "c:\\kardonex\\firme\\firma-05\\2013", false, false, kFirma5, ""},
      {"relative", "KARDONEX\\FIRME\\FIRMA-05\\2013", false, false, kFirma5, ""},
      {"dots", "C:\\KARDONEX\\FIRME\\.\\FIRMA-05\\..\\FIRMA-05\\2013\\.", false, false, kFirma5,
       ""},
      {"spelled as on disk", "C:\\KARDONEX\\FIRME\\FIRMA-06\\2014", false, false,
       "C:\\KARDONEX\\FIRME\\Firma-06\\2014", ""},
      {"not there yet keeps its spelling", "c:\\kardonex\\firme\\firma-09\\Nova", false, false,
       kZero, ""},  // written, then the start falls back as for any missing folder
      {"outside the tree, before the code", "D:\\DATA\\FIRMA-03\\2015", true, false, kZero,
       kRefused},
      {"climbing out of FIRME", "C:\\KARDONEX\\FIRME\\..\\..\\X", true, false, kZero, kRefused},
      {"a letter code page 1250 lacks", "C:\\KARDONEX\\FIRME\\ФИРМА\\2002", true, false, kZero,
       kRefused},
      // 140 characters typed, more once it is absolute.
      {"too long for the field", "KARDONEX\\FIRME\\" + std::string(125, 'X'), true, false, kZero,
       kRefused},
      {"in the tree, not allowed, no code", "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", false, true,
       kZero, "STOP"},
      {"in the tree, not allowed, the code passes", "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", true,
       true, "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", ""},
      {"unchanged", kZero, false, false, kZero, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activeAt(kZero);
    ui_->requests.clear();
    sifra.clear();
    codePasses = c.code;
    steps = {typeAndPress(c.typed)};
    ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF"));
    EXPECT_EQ(titles.back(), "Unos Adrese Aktivne Baze Podataka programa");
    ASSERT_EQ(sifra.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(literal(sifra[0].at(0)), "3");
      EXPECT_EQ(sifra[0].at(1).str(), "NEDOZVOLJENA ADRESA");
    }
    EXPECT_EQ(record()["DB_ADRESA_"], c.active);
    EXPECT_EQ(rt::get("DB_adresa").str(), c.active);
    const ui::Request* stop = ui_->last("C__GRESKA");
    if (!c.box.empty()) {
      ASSERT_TRUE(stop);
      EXPECT_EQ(stop->title, c.box);
      EXPECT_EQ(count("C_PORUKA") + count("C_GRESKA"), 0u);  // nothing written, nothing checked
      if (c.box == "STOP") {
        EXPECT_EQ(stop->lines().at(1), "    " + c.typed);
      }
    } else if (c.active == kZero && c.typed != kZero) {
      ASSERT_TRUE(stop);  // the start's fall-back
      EXPECT_EQ(stop->title, "Baza podataka :: Nulti Data folder:");
      EXPECT_EQ(stop->lines().at(2), "C:\\KARDONEX\\FIRME\\firma-09\\Nova");
    } else {
      EXPECT_FALSE(stop);
      EXPECT_EQ(count("C_PORUKA"), 1u);  // the check of the new address
    }
  }
  // The refusal names the folder the address must lie in.
  activeAt(kZero);
  steps = {typeAndPress("D:\\DATA\\FIRMA-03\\2015")};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF"));
  EXPECT_EQ(lines("C__GRESKA"),
            (std::vector<std::string>{
                "Adresa Aktivne Radne Baze Podataka:", "     D:\\DATA\\FIRMA-03\\2015",
                "mora se nalaziti u folderu:", "     C:\\KARDONEX\\FIRME", " ",
                "Adresa nije upisana, program i dalje radi sa",
                "Aktivnom Bazom Podataka:", "     " + kZero, " "}));
  // The record follows the address it was given: firm and year derived from it.
  activeAt(kZero);
  steps = {typeAndPress(kFirma5)};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF"));
  EXPECT_EQ(record()["DB_FIRMA_"], "05");
  EXPECT_EQ(record()["DB_GODINA_"], "2013");
}

// On the server the tree is the share: a local address, allowed as it may be, would be
// deleted by the next start.
TEST_F(DlgNetworkTest, ActiveAddressInAdsLiesInTheServersTree) {
  adsMode(true);
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  std::filesystem::create_directories(root_ + "/unc/srv/kardonex/FIRME/FIRMA-02/2014");
  activeAt("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  struct Case {
    std::string typed, active;
  } cases[] = {
      {kFirma5, "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
      {"\\\\srv\\kardonex\\firme\\firma-02\\2014", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui_->requests.clear();
    steps = {typeAndPress(c.typed)};
    ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF"));
    EXPECT_TRUE(sifra.empty());
    EXPECT_EQ(record()["DB_ADRESA_"], c.active);
  }
  activeAt("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  steps = {typeAndPress(kFirma5)};
  ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF"));
  EXPECT_EQ(lines("C__GRESKA").at(3), "     \\\\SRV\\KARDONEX\\FIRME");
}

TEST_F(DlgNetworkTest, ActivationOfThePassiveAddress) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  folder("KARDONEX/FIRME2/FIRMA-01/2001");
  std::filesystem::create_directories(root_ + "/drives/d/DATA/FIRMA-03/2015");
  struct Case {
    const char* name;
    std::string passive;
    bool yes, code;
    std::string active;   // afterwards
    const char* lastBox;  // the op of the last box shown
  } cases[] = {
      {"declined", kFirma5, false, false, kZero, "C__NEDA"},
      {"allowed and there", kFirma5, true, false, kFirma5, "C__PORUKA"},
      {"allowed, not there", "C:\\KARDONEX\\FIRME\\FIRMA-09\\2019", true, false, kZero, "C_GRESKA"},
      // The start would refuse it: refused before any code is asked for.
      {"outside the tree", "D:\\DATA\\FIRMA-03\\2015", true, true, kZero, "C__GRESKA"},
      {"in the tree, not allowed, no code", "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", true, false,
       kZero, "C__GRESKA"},
      {"in the tree, not allowed, the code passes", "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", true,
       true, "C:\\KARDONEX\\FIRME2\\FIRMA-01\\2001", "C__PORUKA"},
      // Written before addresses were kept in one form: activated in that form.
      {"lower case", "c:\\kardonex\\firme\\firma-05\\2013", true, false, kFirma5, "C__PORUKA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activeAt(kZero);
    std::ofstream(serverNet(), std::ios::binary) << c.passive;
    ui_->requests.clear();
    ui_->replies = {c.yes ? ui::Reply::Yes() : ui::Reply::No()};
    sifra.clear();
    codePasses = c.code;
    KONEKTUJ_DBASE_MREZNUADRESU();
    EXPECT_EQ(ui_->requests.at(0).title, "Promena Aktivne Radne Baze Podataka");
    EXPECT_EQ(ui_->requests.at(0).lines().at(2), c.passive);
    EXPECT_EQ(ui_->requests.back().op, c.lastBox);
    EXPECT_EQ(record()["DB_ADRESA_"], c.active);
    EXPECT_EQ(rt::get("DB_adresa").str(), c.active);
    EXPECT_EQ(readHost(serverNet()), c.passive);  // the passive address stays as it was
    // The code is asked for only inside the tree the start accepts.
    EXPECT_EQ(sifra.size(), c.yes && c.passive.find("FIRME2") != std::string::npos ? 1u : 0u);
    if (std::string(c.lastBox) == "C__PORUKA") {
      EXPECT_EQ(ui_->requests.back().title, "Priključivanje na Aktivnu Radnu Bazu Podataka");
      EXPECT_EQ(ui_->requests.back().lines().at(0), "PRIKLJUČIVANJE JE USPELO");
      EXPECT_EQ(ui_->requests.back().lines().at(5), c.active);
    }
  }
}

TEST_F(DlgNetworkTest, ActivationThatCannotWriteTheRecordSaysSo) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  activeAt(kZero);
  std::ofstream(serverNet(), std::ios::binary) << kFirma5;
  int other = dbf::use(table(), "OTHER", /*shared=*/true);  // another program holds it
  ASSERT_NE(other, 0);
  dbf::select(0);
  ui_->replies = {ui::Reply::Yes()};
  KONEKTUJ_DBASE_MREZNUADRESU();
  dbf::closeArea(other);
  EXPECT_EQ(count("C__PORUKA"), 0u);
  const ui::Request& last = ui_->requests.back();
  EXPECT_EQ(last.op, "C__GRESKA");
  EXPECT_EQ(last.lines().at(0), "PRIKLJUČIVANJE NIJE USPELO");
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);
}

TEST_F(DlgNetworkTest, PassiveAddressViewMakesTheFileOnce) {
  activeAt(kZero);
  EXPECT_EQ(VIDI_DBASE_MREZNU_ADRESU().str(), kZero);
  EXPECT_EQ(readHost(serverNet()), kZero);
  rt::set("DB_adresa", Value("C:\\OTHER"));
  EXPECT_EQ(VIDI_DBASE_MREZNU_ADRESU().str(), kZero);  // an existing file is kept
}

TEST_F(DlgNetworkTest, RebuildTakesTheTypedAddressAndShowsTheRecord) {
  folder("KARDONEX/FIRME/FIRMA-05/2013");
  std::filesystem::create_directories(root_ + "/drives/d/DATA/FIRMA-03/2015");
  struct Case {
    const char* name;
    Step entry;
    std::string active;
    const char *firm, *year;
    bool asked;
  } cases[] = {
      {"typed", typeAndPress(kFirma5), kFirma5, "05", "2013", false},
      {"left empty", typeAndPress(""), kZero, "01", "2001", false},
      {"left by Izlaz", press("Izlaz"), kZero, "01", "2001", false},
      // The start would refuse it: refused before any code is asked for.
      {"typed outside, refused", typeAndPress("D:\\DATA\\FIRMA-03\\2015"), kZero, "01", "2001",
       false},
      {"typed, not there", typeAndPress("C:\\KARDONEX\\FIRME\\FIRMA-09\\2019"), kZero, "01", "2001",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activeAt("C:\\KARDONEX\\FIRME\\FIRMA-05\\2013");
    ui_->requests.clear();
    ui_->replies = {ui::Reply::Yes()};
    sifra.clear();
    steps = {c.entry};
    FI_SERVER_SERVER_DBF_INIT();
    EXPECT_EQ(sifra.size(), c.asked ? 1u : 0u);
    EXPECT_FALSE(ui::noticeShown());
    EXPECT_EQ(titles.back(), "Upis Adrese Aktivne Radne Baze podataka");
    auto r = record();
    EXPECT_EQ(r["#records"], "1");
    EXPECT_EQ(r["DB_ADRESA_"], c.active);
    EXPECT_EQ(r["DB_FIRMA_"], c.firm);
    EXPECT_EQ(r["DB_GODINA_"], c.year);
    const ui::Request& view = ui_->requests.back();
    EXPECT_EQ(view.title, "SADRŽAJ SERVERSKOG FAJLA :: SERVER.DBF");
    EXPECT_EQ(view.lines().at(2), "Adresa Baze podataka  : " + c.active);
    EXPECT_EQ(view.lines().at(3), std::string("Šifra firme klijenta  : ") + c.firm);
    EXPECT_EQ(view.lines().at(5), std::string("Poslovna godina firme : ") + c.year);
    const ui::Request* done = ui_->last("C__PORUKA");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title, "Rekonstruisan je Fajl Server SERVER.DBF aplikacije");
    EXPECT_EQ(done->lines().at(6), c.active);
  }
}

TEST_F(DlgNetworkTest, RebuildDeclinedChangesNothing) {
  activeAt(kZero);
  X_CREATE_SERVER_UPIS(Value(kZero), Value("07"), Value("Moja firma"), Value("2007"), Value(),
                       Value(), Value(), Value());
  auto before = record();
  ui_->requests.clear();
  FI_SERVER_SERVER_DBF_INIT();
  EXPECT_EQ(ui_->ops(), std::vector<std::string>{"C__NEDA"});
  const ui::Request& q = ui_->requests[0];
  EXPECT_EQ(q.title, "Rekonstrukcija Fajl Servera SERVER.DBF");
  EXPECT_EQ(literal(Value::array(q.extras)), "{13, \"\", \"R\"}");
  EXPECT_EQ(q.lines().at(3), "     " + kZero);
  EXPECT_EQ(q.lines().at(6), "     C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  EXPECT_EQ(record(), before);
}

TEST_F(DlgNetworkTest, RebuildInAdsNamesTheServersZeroFolder) {
  adsMode(true);
  activeAt(kZero);
  ui_->requests.clear();
  FI_SERVER_SERVER_DBF_INIT();  // declined
  EXPECT_EQ(ui_->requests.at(0).lines().at(6), "     \\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001");
}

}  // namespace
}  // namespace kx::fileserver
