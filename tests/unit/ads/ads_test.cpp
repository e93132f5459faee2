// The session procedures: the labels and connection types, the open with its location
// check and notices, the close, the diagnostics report and the engine settings.
#include "ads/ads.h"

#include "ads/ads_fixture.h"
#include "fileserver/fileserver.h"
#include "frame/face.h"
#include "frame/table.h"
#include "runtime/text.h"

namespace kx::ads {
namespace {

// Drives the session procedures from the outside: a call opens, labels or closes a session, and
// the test then looks at the public oSession, the session object and the dialogs recorded in ui_.
// Tests that need particular server answers install a FakeClient before they create a Session,
// because the session connects as it is constructed. The dialog list grows during a test, so
// checks for silence come before the calls that are meant to show something.
class AdsTest : public AdsFixture {};

// The Value shares ownership with the caller's pointer, so a test can pass a session to a
// procedure and afterwards see its changed state through its own pointer.
Value sessionValue(std::shared_ptr<adsclient::Session> s) {
  return Value(std::static_pointer_cast<Object>(std::move(s)));
}

// The label depends on the server kind property: the numbers 3 and 0 mean local, and other
// answers, including NIL and the text "3", mean remote.
TEST_F(AdsTest, ServerKindPropertyGivesTheLabels) {
  auto client = fakeClient();
  struct Case {
    Value kind;
    const char* label;
  };
  const Case cases[] = {{3, "LOCAL SERVER"},   {0, "LOCAL SERVER"},  {1, "REMOTE SERVER"},
                        {2, "REMOTE SERVER"},  {7, "REMOTE SERVER"}, {Value(), "REMOTE SERVER"},
                        {"3", "REMOTE SERVER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(literal(c.kind));
    // The fake reads this field when the property is asked for, so setting it here decides the
    // label of both calls below.
    client->kind = c.kind;
    Value s = sessionValue(std::make_shared<adsclient::Session>("ADSDBE", "C:\\X"));
    EXPECT_EQ(ADS_X_VIDISERVER(s).str(), std::string("::") + c.label);
    EXPECT_EQ(CADS_VIDISERVER(s, Value()).str(), c.label);
  }
  // Anything that is no session is not connected and answers by the "other value" rule.
  for (const Value& v : {Value(), Value("Server nije konektovan"), Value(3), Value::array({3})}) {
    // Both procedures share the rule for the label, but ADS_X_VIDISERVER puts "::" in front of it.
    EXPECT_EQ(ADS_X_VIDISERVER(v).str(), "::REMOTE SERVER");
    EXPECT_EQ(CADS_VIDISERVER(v, true).str(), "REMOTE SERVER");
  }
  // The list covers the whole test, so four requests also prove that the seven calls above with a
  // NIL second argument opened no viewer.
  EXPECT_TRUE(ui_->requests.size() == 4);  // one viewer for each show of .T.
}

TEST_F(AdsTest, CadsVidiserverShowsOnlyForTrue) {
  Value s = sessionValue(std::make_shared<adsclient::Session>("ADSDBE", "C:\\KARDONEX"));
  // The number 1 and the text "T" do not count as true: the viewer opens for the logical value.
  for (const Value& show : {Value(), Value(1), Value(false), Value("T")}) CADS_VIDISERVER(s, show);
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_EQ(CADS_VIDISERVER(s, true).str(), "LOCAL SERVER");
  const ui::Request* r = ui_->last("C__PROCITAJ");
  // Has to stop the test when there was no request, since the pointer is used on the next lines.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->title, "SERVER:");
  EXPECT_EQ(r->text, "LOCAL SERVER");
  ASSERT_EQ(r->extras.size(), 3u);
  EXPECT_TRUE(r->extras[0].same(11044) && r->extras[1].same("A") && r->extras[2].same("R"));
}

// Goes through the connection type, not the server kind property used for the labels: 1, 2 and 4
// have names and other numbers give STOP SERVER. The type 3 is not read as 1 and 2 together.
TEST_F(AdsTest, ConnectionTypeGivesTheServerName) {
  auto client = fakeClient();
  struct Case {
    int type;
    const char* name;
  };
  const Case cases[] = {{1, "LOCAL SERVER"}, {2, "REMOTE SERVER"}, {4, "INTERNET SERVER"},
                        {0, "STOP SERVER"},  {3, "STOP SERVER"},   {5, "STOP SERVER"}};
  for (const Case& c : cases) {
    client->type = c.type;
    Value s = sessionValue(std::make_shared<adsclient::Session>("ADSDBE", "C:\\X"));
    EXPECT_EQ(CADS_KOJISERVER32(s).str(), c.name) << c.type;
  }
  for (const Value& v : {Value(), Value("Server nije konektovan")})
    EXPECT_EQ(CADS_KOJISERVER32(v).str(), "STOP SERVER");
  auto gone = std::make_shared<adsclient::Session>("ADSDBE", "C:\\X");
  gone->disconnect();
  EXPECT_EQ(CADS_KOJISERVER32(sessionValue(gone)).str(), "STOP SERVER");

  // AX_GETCONNECTIONTYPE works on a bare handle and a library object instead of a session, so the
  // library is given the same client that issued the handle.
  auto lib = std::make_shared<adsclient::Library>();
  lib->client = client;
  Value library(std::static_pointer_cast<Object>(lib));
  auto s = std::make_shared<adsclient::Session>("ADSDBE", "C:\\X");
  client->type = 4;
  EXPECT_TRUE(AX_GETCONNECTIONTYPE(static_cast<double>(s->connectionHandle()), library).same(4));
  // A handle has to be a positive number: the text "40" is not converted, and 0 is what a failed
  // connect returns. The answer in these cases is 0, the type for no connection.
  for (const Value& handle : {Value(), Value("40"), Value(-1), Value(0)})
    EXPECT_TRUE(AX_GETCONNECTIONTYPE(handle, library).same(0));
  // The handle is valid here, so the 0 comes from the second argument, which is no library.
  EXPECT_TRUE(AX_GETCONNECTIONTYPE(static_cast<double>(s->connectionHandle()), Value(5)).same(0));
}

// A successful open stores the session in the public oSession and returns NIL, so callers find the
// result in the public.
TEST_F(AdsTest, OpenIsSilentWithNotifyZeroAndAnnouncesWithOne) {
  for (const Value& notify : {Value(), Value(0)}) {
    EXPECT_TRUE(ADS_X_OPEN("C:\\KARDONEX", notify).isNil());
    auto s = rt::get("oSession").as<adsclient::Session>();
    ASSERT_TRUE(s && s->isConnected());
  }
  EXPECT_TRUE(ui_->requests.empty());

  // The same open with 1 adds one message box. In its text \r ends a line, and "\r \r" leaves a
  // line that holds a single blank.
  ADS_X_OPEN("C:\\KARDONEX", 1);
  const ui::Request* r = ui_->last("CONFIRMBOX");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->title, "SERVER: connection OK");
  EXPECT_EQ(r->text,
            "Connecting to server ::LOCAL SERVER\rna područje: server drajv C:\\KARDONEX\r \r"
            "Advantage Database Server je uključen ON\r ");
  // A successful open passes 64 here, and a failed one 16.
  EXPECT_TRUE(r->extras.at(1).same(64));
}

// The share \\SRV is not created in this test, so the connection fails in each row and the program
// has to end. What varies is ADS.INI: types 1 to 4 add an explanation to the message, while 5 or
// no file at all adds none.
TEST_F(AdsTest, FailedConnectionExplainsAdsIniAndEndsTheProgram) {
  struct Case {
    const char* serverType;
    const char* explanation;  // its first line, "" for none
  };
  const Case cases[] = {
      {"", ""},
      {"1", "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 1"},
      {"2", "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 2"},
      {"3", "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 3"},
      {"4", "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 4"},
      {"5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverType);
    // The file written by the previous row would otherwise still be there; the row with the empty
    // type needs it absent.
    stdfs::remove(at("drives/c/KARDONEX/ADS.INI"));
    if (*c.serverType) adsIni(c.serverType);
    EXPECT_TRUE(ends([&] { ADS_X_OPEN("\\\\SRV\\KARDONEX", 1); }));
    // The failed session stays in oSession, unconnected, so its error text can still be read after
    // the program has ended.
    auto s = rt::get("oSession").as<adsclient::Session>();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isConnected());
    const ui::Request* r = ui_->last("CONFIRMBOX");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "SERVER: connection Error");
    EXPECT_TRUE(r->extras.at(1).same(16));
    // The label reads REMOTE SERVER because a session that is not connected falls under the rule
    // for other values.
    std::string text =
        "Connecting to server ::REMOTE SERVER\rna područje: server drajv "
        "\\\\SRV\\KARDONEX\r \rAdvantage Database Server nije uključen OFF\r \r"
        "Server connection Error: " +
        s->lastError();
    // rfind with position 0 asks whether the text starts with the expected part. The message is
    // then peeled from the front: fixed text and error, the advice, and last the explanation.
    ASSERT_EQ(r->text.rfind(text, 0), 0u) << r->text;
    std::string rest = r->text.substr(text.size());
    // The share cannot be reached: what to do about it follows the error at once.
    const std::string advice = "\rKada server bude dostupan, ponovo startujte program.";
    ASSERT_EQ(rest.rfind(advice, 0), 0u) << rest;
    rest = rest.substr(advice.size());
    if (*c.explanation) {
      EXPECT_EQ(rest.rfind(std::string("\r\r") + c.explanation + "\r", 0), 0u) << rest;
      // Two of the five stand before the explanation and three after its first line, which fixes
      // the number of lines without repeating their wording.
      EXPECT_EQ(std::count(rest.begin(), rest.end(), '\r'), 5);
    } else {
      EXPECT_EQ(rest, "\r ");
    }
  }
  EXPECT_NE(rt::get("oSession").as<adsclient::Session>()->lastError().find("\\\\SRV\\KARDONEX"),
            std::string::npos);
}

// Starts with a silent close, then walks through the four notices. A session that refuses to
// disconnect gets the title with NO, whereas a value that was no session counts as disconnected.
TEST_F(AdsTest, CloseDisconnectsAndReportsWhatHappened) {
  auto client = fakeClient();
  auto s = std::make_shared<adsclient::Session>("ADSDBE", "C:\\X");
  ADS_X_CLOSE_KARDONEX("C:\\X", sessionValue(s), Value());
  EXPECT_FALSE(s->isConnected());
  EXPECT_TRUE(ui_->requests.empty());

  struct Case {
    const char* name;
    Value session;
    bool disconnects;
    const char* title;
    const char* text;
  };
  // The sessions connect while this table is built, before the loop changes what the client
  // answers. In the first row the label must be taken before the disconnect: the fake gives NIL
  // for a closed handle, which would turn LOCAL SERVER into REMOTE SERVER.
  const Case cases[] = {
      {"connected", sessionValue(std::make_shared<adsclient::Session>("ADSDBE", "C:\\X")), true,
       "SERVER: diskonnection OK",
       "Disconnecting from server ::LOCAL SERVER\rna područje: server drajv D\r \r"
       "Advantage Database Server je isključen OFF\r "},
      {"refused", sessionValue(std::make_shared<adsclient::Session>("ADSDBE", "C:\\X")), false,
       "SERVER: diskonnection NO",
       "Disconnecting from server ::LOCAL SERVER\rna područje: server drajv D\r \r"
       "Advantage Database Server nije isključen OFF\r "},
      {"NIL", Value(), true, "SERVER: diskonnection OK",
       "Disconnecting from server ::REMOTE SERVER\rna područje: server drajv D\r \r"
       "Advantage Database Server je isključen OFF\r "},
      {"text of ADS_OPEN_TEST", Value("Server nije konektovan"), true, "SERVER: diskonnection OK",
       "Disconnecting from server ::REMOTE SERVER\rna područje: server drajv D\r \r"
       "Advantage Database Server je isključen OFF\r "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the call because the client is asked for the disconnect during it.
    client->disconnects = c.disconnects;
    EXPECT_TRUE(ADS_X_CLOSE_KARDONEX("D", c.session, 1).isNil());
    const ui::Request* r = ui_->last("CONFIRMBOX");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, c.title);
    EXPECT_EQ(r->text, c.text);
  }
  // The session refused in the second row is still open, and the table lets it go when the test
  // ends, so the client has to agree to disconnect by then.
  client->disconnects = true;
}

// Adds what opening the bookkeeping database needs: the ADS marker, the server name SRV, its share
// with the zero data folder, an empty DB_adresa and two copies of SERVER.DBF. The copies hold a
// single byte because the tests look just at whether they exist.
class AdsOpenKardonexTest : public AdsTest {
 protected:
  void SetUp() override {
    // Must run first: it sets root_, which the file helpers below build their paths from.
    AdsTest::SetUp();
    adsMode();
    rt::declarePublic("DB_adresa", "");
    writeFile("drives/c/KARDONEX/tester/SERVER.DBF", "x");
    writeFile("drives/c/KARDONEX/DBF/SERVER.DBF", "x");
  }
  // True when both copies survive; a refused start deletes them and an accepted one leaves them in
  // place.
  bool bothTablesThere() {
    return stdfs::exists(at("drives/c/KARDONEX/tester/SERVER.DBF")) &&
           stdfs::exists(at("drives/c/KARDONEX/DBF/SERVER.DBF"));
  }
};

// The location is checked before anything is opened, so a refusal shows its box, removes both
// SERVER.DBF copies and ends the program without making oSession. The second address differs from
// the server's folder of firms in letter case alone and is refused like the local and the empty
// one.
TEST_F(AdsOpenKardonexTest, ADatabaseOutsideTheServersTreeEndsTheProgram) {
  for (const char* address :
       {"C:\\KARDONEX\\FIRME\\FIRMA-03\\2012", "\\\\srv\\kardonex\\firme\\firma-03\\2012", ""}) {
    SCOPED_TRACE(address);
    // The refusal in the previous pass deleted both files, so they are written again; otherwise
    // their absence would prove nothing.
    writeFile("drives/c/KARDONEX/tester/SERVER.DBF", "x");
    writeFile("drives/c/KARDONEX/DBF/SERVER.DBF", "x");
    rt::set("DB_adresa", address);
    EXPECT_TRUE(ends([] { ADS_X_OPEN_KARDONEX("\\\\SRV\\KARDONEX", Value()); }));
    const ui::Request* r = ui_->last("ALERTBOX");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "Nedozvoljena instalacija programa");
    EXPECT_EQ(r->lines(),
              (std::vector<std::string>{
                  "DBF Baza podataka mora se nalaziti", "u folderu \\\\SRV\\KARDONEX\\FIRME",
                  "na disku računara \\\\SRV", " ", "        PREKID PROGRAMA"}));
    EXPECT_EQ(r->buttons, std::vector<std::string>{"   OK   "});
    EXPECT_FALSE(stdfs::exists(at("drives/c/KARDONEX/tester/SERVER.DBF")));
    EXPECT_FALSE(stdfs::exists(at("drives/c/KARDONEX/DBF/SERVER.DBF")));
    EXPECT_FALSE(rt::exists("oSession"));
  }
}

// Follows an accepted address into the publics and the engine settings. Dbase_DIR is the folder as
// the server sees it, while DB_adresa keeps what the user had unless that folder is gone.
TEST_F(AdsOpenKardonexTest, TheServersViewOfTheDatabaseFolder) {
  // Makes the folder of the first and third rows exist; FIRMA-09\2019 is left out so that the
  // second row falls back to FIRMA-01\2001.
  stdfs::create_directories(at("unc/srv/kardonex/FIRME/FIRMA-03/2012"));
  struct Case {
    const char* drive;
    const char* address;
    const char* dir;     // Dbase_DIR afterwards
    const char* adresa;  // DB_adresa afterwards
  };
  // The last row shows the two publics parting: C:\KARDONEX is exchanged for \\SRV\KARDONEX and
  // the trailing blanks are dropped in Dbase_DIR, but DB_adresa keeps its local form, blanks
  // included.
  const Case cases[] = {
      {"\\\\SRV\\KARDONEX", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-03\\2012",
       "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-03\\2012", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-03\\2012"},
      // Gone on a server that answers: its zero data folder, silently, which the next start
      // accepts and whose making the access check sees to.
      {"\\\\SRV\\KARDONEX", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-09\\2019",
       "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
      // A local address under the drive the host named is seen through the server's root.
      {"C:\\KARDONEX", "C:\\KARDONEX\\FIRME\\FIRMA-03\\2012   ",
       "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-03\\2012", "C:\\KARDONEX\\FIRME\\FIRMA-03\\2012   "},
  };
  stdfs::create_directories(at("drives/c/KARDONEX/FIRME/FIRMA-01/2001"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    rt::set("DB_adresa", c.address);
    EXPECT_TRUE(ADS_X_OPEN_KARDONEX(c.drive, 0).isNil());
    EXPECT_EQ(rt::get("Dbase_DIR").str(), c.dir);
    EXPECT_EQ(rt::get("Dbase_DBF").str(), "TEST.DBF");
    EXPECT_EQ(rt::get("Dbase_FILE").str(), std::string(c.dir) + "\\TEST.DBF");
    EXPECT_EQ(rt::get("DB_adresa").str(), c.adresa);
    // The default folder and the search path both have to follow Dbase_DIR, or tables opened by
    // bare name would be looked up elsewhere.
    EXPECT_EQ(rt::settings().defaultFolder, c.dir);
    EXPECT_EQ(rt::settings().searchPath, c.dir);
    EXPECT_TRUE(rt::get("oSession").as<adsclient::Session>()->isConnected());
    EXPECT_TRUE(bothTablesThere());
  }
  EXPECT_TRUE(ui_->requests.empty());
}

// Counts connected sessions through replacement, release, the end of the program and a host's
// stop. The procedures are called by name so that the end of the program is reported in the ended
// flag.
TEST_F(AdsOpenKardonexTest, NoSessionIsLeftConnectedWhenTheProgramEnds) {
  rt::set("DB_adresa", "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  ASSERT_FALSE(kx::call("ADS__OPEN_KARDONEX", {"\\\\SRV\\KARDONEX"}).ended);
  // This copy is a second owner of the session, which is what keeps it connected when oSession is
  // replaced.
  Value first = rt::get("oSession");
  ASSERT_TRUE(first.as<adsclient::Session>()->isConnected());

  // A second open replaces oSession without closing the one it replaced, which stays
  // connected while someone holds it and disconnects when the last holder lets it go.
  ASSERT_FALSE(kx::call("ADS__OPEN", {"\\\\SRV\\KARDONEX"}).ended);
  EXPECT_TRUE(first.as<adsclient::Session>()->isConnected());
  EXPECT_EQ(adsclient::connectedSessions(), 2);
  // Drops the last reference to the first session; the count falls from 2 to 1 without an explicit
  // close.
  first = Value();
  EXPECT_EQ(adsclient::connectedSessions(), 1);

  // The program ends with the session open: the end disconnects it.
  rt::set("DB_adresa", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  EXPECT_TRUE(kx::call("ADS__OPEN_KARDONEX", {"\\\\SRV\\KARDONEX"}).ended);
  EXPECT_EQ(adsclient::connectedSessions(), 0);
  EXPECT_FALSE(rt::get("oSession").as<adsclient::Session>()->isConnected());

  // And whatever a host held on to goes at its stop.
  auto held = std::make_shared<adsclient::Session>("ADSDBE", "C:\\KARDONEX");
  ASSERT_TRUE(held->isConnected());
  // The return value is the number of sessions it disconnected, here the held one.
  EXPECT_EQ(disconnectAll(), 1);
  EXPECT_FALSE(held->isConnected());
}

// The bare case: no marker, no server.net and no ADS.INI. The server name falls back to this
// computer, pc7, so both drives become \\pc7\KARDONEX, and the server type is shown as 0.
TEST_F(AdsTest, OpenTestFillsInOnlyForItselfWhatIsMissing) {
  ADS_OPEN_TEST();
  const std::vector<std::string> expected = {
      "Fajl ADS        = NO",
      "APLIKACIJA      = LOC",
      " ",
      "Lokalni (ovaj) računar u kome je aplikacija:",
      "Klijent - ComputerName  = pc7",
      "Klijent - Klijent_DRIVE = \\\\pc7\\KARDONEX",
      " ",
      "Serverski računar u kome je baza podataka:",
      "Fajl server.net = ",
      " ",
      "Server - ComputerName   = pc7",
      "Server - Server_DRIVE   = \\\\pc7\\KARDONEX",
      " ",
      "Serverski softver koji je aktiviran:",
      "Fajl ADS.INI    = NO",
      "ADS.INI         = ADS_SERVER_TYPE = 0",
      "ADS.INI         = ADS_INDEX_TYPE  = ",
      " ",
      "Posle ADS_open():",
      "DB_adresa       = \\\\pc7\\KARDONEX",
      "Dbase_DIR       = Server nije konektovan",
      "Server_DRIVE    = \\\\pc7\\KARDONEX",
      "oSession        = Server nije konektovan",
      " ",
  };
  EXPECT_EQ(shown("C__PROCITAJ"), expected);
  EXPECT_EQ(ui_->last("C__PROCITAJ")->title, "Server_DRIVE posle ADS_open():");
  // These publics did not exist before the call, so they must be gone after it, although the
  // report shows values for some of them.
  for (const char* name :
       {"oSession", "Dbase_DIR", "klijent", "Klijent_DRIVE", "server", "Server_DRIVE", "DB_adresa"})
    EXPECT_FALSE(rt::exists(name)) << name << " was made for the report only";
}

// The counterpart of the test above: publics that already exist are overwritten with the values
// from the report, even when they held NIL or a usable address, and one that does not exist stays
// absent.
TEST_F(AdsTest, OpenTestKeepsItsValuesInPublicsThatExist) {
  adsMode();
  // Replaces the name written by adsMode(); the blanks around it and the line end have to be cut,
  // as the checks for "server01" show.
  writeFile("drives/c/KARDONEX/server.net", "  server01\r\n");
  // The argument is pasted behind ADS_SERVER_TYPE=, so the embedded line break adds a second key
  // to the same section.
  adsIni("2\r\nADS_INDEX_TYPE=CDX");
  rt::declarePublic("DB_adresa", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  rt::declarePublic("oSession", Value());
  rt::declarePublic("server", Value());
  // The marker file decides the mode, so this LOC has to turn into ADS.
  rt::set("APLIKACIJA", "LOC");
  ADS_OPEN_TEST();
  EXPECT_EQ(rt::get("APLIKACIJA").str(), "ADS");
  EXPECT_EQ(rt::get("oSession").str(), "Server nije konektovan");
  EXPECT_EQ(rt::get("server").str(), "server01");
  EXPECT_EQ(rt::get("DB_adresa").str(), "\\\\server01\\KARDONEX");
  EXPECT_FALSE(rt::exists("Server_DRIVE"));
  auto lines = shown("C__PROCITAJ");
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "Fajl ADS        = YES");
  EXPECT_EQ(lines[8], "Fajl server.net = server01");
  EXPECT_EQ(lines[14], "Fajl ADS.INI    = YES");
  EXPECT_EQ(lines[15], "ADS.INI         = ADS_SERVER_TYPE = 2");
  EXPECT_EQ(lines[16], "ADS.INI         = ADS_INDEX_TYPE  = CDX");
}

// The call sets the engine values whether or not it shows them; the viewer opens for the argument
// 1.
TEST_F(AdsTest, InfoSetsTheEngineValuesAndShowsThemOnlyForOne) {
  EXPECT_TRUE(ADS_X_INFO(Value()).isNil());
  EXPECT_TRUE(ui_->requests.empty());
  // Without a fourth argument engineInfo reads the value and leaves it unchanged.
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, 1003).same(2));
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 2, 1002).same("NTX"));

  struct Case {
    const char* engine;
    const char* title;
    const char* data;
    const char* order;
  };
  // The title and the last two names follow the default engine, while the mode lines stay the same
  // for both.
  const Case cases[] = {{"DBFNTX", "Mod rada LOC DBFNTX", "DBF", "NTX"},
                        {"ADSDBE", "Mod rada ADS ADSDBE", "ADSDBE", "ADSDBE"}};
  for (const Case& c : cases) {
    dbf::EngineGuard keep;
    dbf::setDefaultEngine(c.engine);
    ADS_X_INFO(1);
    const ui::Request* r = ui_->last("C__PROCITAJ");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, c.title);
    EXPECT_EQ(r->text, std::string("table mode     = 1;order mode     = NTX; ;Setdefault     = ") +
                           c.engine + ";auto.rec.lock  = 1;DBE data       = " + c.data +
                           ";DBE order      = " + c.order + ";");
  }
}

// A call with a new value returns the one it replaces: NIL at first, then 1 when 2 is stored. The
// engine name ignores letter case, and ADSDBE does not see what was stored for DBFNTX.
TEST_F(AdsTest, EngineInfoGivesBackTheOldValueAndKeepsEachEngineApart) {
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, 1003, 1).isNil());
  EXPECT_TRUE(rt::engineInfo("dbfntx", 1, 1003, 2).same(1));
  EXPECT_TRUE(rt::engineInfo("ADSDBE", 1, 1003).isNil());
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, 1, "X").same("DBF")) << "the name cannot be set";
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, 1).same("DBF"));
  // The component has to be the number 1 or 2. Anything else gives NIL and stores nothing, and the
  // text "1" is not converted.
  for (const Value& component : {Value(), Value(0), Value(3), Value("1")})
    EXPECT_TRUE(rt::engineInfo("DBFNTX", component, 1003, 5).isNil());
  // A setting number must be positive and whole, so 1.5 is refused rather than rounded.
  for (const Value& setting : {Value(), Value(0), Value(-2), Value(1.5)})
    EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, setting, 5).isNil());
  // Still the 2 stored above, so none of the refused calls with 5 got through.
  EXPECT_TRUE(rt::engineInfo("DBFNTX", 1, 1003).same(2));
}

// Hosts find procedures by these names, and the parameter count says how many arguments each one
// takes. Just the listed entries are looked up, so the table may hold others.
TEST_F(AdsTest, ProceduresAreInTheTableWithTheirParameterCounts) {
  const std::pair<const char*, int> expected[] = {
      {"ADS__OPEN_KARDONEX", 2},  {"ADS__CLOSE_KARDONEX", 3},
      {"ADS__OPEN", 2},           {"ADS__CLOSE", 3},
      {"ADS__VIDISERVER", 1},     {"CADS__YESCONNECT", 3},
      {"CADS__NOCONNECT", 3},     {"CADS__YES_NO_DISCONNECT", 3},
      {"CADS__YESDISCONNECT", 3}, {"CADS__NODISCONNECT", 3},
      {"ADS_OPEN_TEST", 0},       {"ADS__INFO", 1},
      {"CADS_KOJISERVER32", 1},   {"AX_GETCONNECTIONTYPE", 2},
      {"CADS_VIDISERVER", 2},     {"ADS_SERVER", 0},
      {"LOC_SERVER", 0},          {"SERVER_DRIVE_DB_ADRESA", 0},
      {"TEST_SERVER_DRIVE", 0}};
  for (const auto& [name, params] : expected) {
    const kx::Procedure* p = kx::findProcedure(name);
    // Stops the test at a missing name, since the count is read through this pointer.
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->params, params) << name;
  }
}

}  // namespace
}  // namespace kx::ads
