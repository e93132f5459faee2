// The roots in LOC and ADS mode, server.net read and written through the name
// dialog, the end of the program after a change, and the input dialog itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fileserver/fileserver.h"
#include "machine_fixture.h"
#include "platform/ui/dialog.h"
#include "runtime/error.h"
#include "startup/procedures.h"
#include "startup/startup_fixture.h"

namespace kx::startup {
namespace {

// Path below the test's own root, for at(), readFile() and writeFile(). The program knows the same
// file as C:\KARDONEX\server.net.
const char* kServerNet = "drives/c/KARDONEX/server.net";

// The order is Server, Server_DRIVE, Klijent, Klijent_DRIVE, and the expected lists below must
// follow it.
std::vector<std::string> fourRoots() {
  return {rt::get("Server").str(), rt::get("Server_DRIVE").str(), rt::get("Klijent").str(),
          rt::get("Klijent_DRIVE").str()};
}

class StartupServerDrive : public StartupFixture {};

TEST_F(StartupServerDrive, LocModeGivesTheProgramFolderAndLeavesServerNetAlone) {
  // The program folder is set apart from the base folder C:\KARDONEX, so that the result shows
  // which of the two was taken.
  host::config().exeFolder = "C:\\PROGRAMI";
  stdfs::create_directories(at("drives/c/PROGRAMI"));
  rt::declarePublic("Server_DRIVE", "\\\\STARI\\KARDONEX");  // left from an earlier call

  Value result = SERVER_DRIVE();

  EXPECT_EQ(result.str(), "C:\\PROGRAMI");
  // In LOC mode all four roots are the program folder. The value left in Server_DRIVE must be
  // overwritten, not kept.
  EXPECT_EQ(fourRoots(), std::vector<std::string>(4, "C:\\PROGRAMI"));
  // The host had not declared the mode: it must still be there after the call.
  EXPECT_TRUE(rt::isPublic("APLIKACIJA"));
  EXPECT_EQ(rt::get("APLIKACIJA").str(), "LOC");
  // ADS mode creates a missing server.net, LOC mode must not.
  EXPECT_FALSE(stdfs::exists(at("drives/c/PROGRAMI/server.net")));
  EXPECT_TRUE(shownOps().empty());
}

TEST_F(StartupServerDrive, AdsModeBuildsTheRootsFromServerNetAndTheShareNumber) {
  struct Case {
    const char* serverNet;  // nullptr: no file yet
    const char* ini;        // nullptr: no kardonex.ini
    const char* server;
    const char* serverDrive;
    const char* klijentDrive;
  };
  // A share number of 1, 3 or 5 is added to the share name, so database=3 gives KARDONEX3, while
  // 0, 6, 7, -1 and 2.5 leave plain KARDONEX. The server name loses blanks and control characters,
  // even inside ("\r\nsr\rv\n" gives SRV), and goes to upper case, Š included. The client root
  // keeps pc7 as it is.
  const Case cases[] = {
      {"server01\r\n", nullptr, "\\\\SERVER01", "\\\\SERVER01\\KARDONEX", "\\\\pc7\\KARDONEX"},
      {"server01\r\n", "[APPSYS]\ndatabase=7\n", "\\\\SERVER01", "\\\\SERVER01\\KARDONEX",
       "\\\\pc7\\KARDONEX"},
      {"srv", "[APPSYS]\ndatabase=3\n", "\\\\SRV", "\\\\SRV\\KARDONEX3", "\\\\pc7\\KARDONEX3"},
      {"Srv", "[APPSYS]\ndatabase=1\n", "\\\\SRV", "\\\\SRV\\KARDONEX1", "\\\\pc7\\KARDONEX1"},
      {"  srv \r\n\x1a", "[APPSYS]\ndatabase=5\n", "\\\\SRV", "\\\\SRV\\KARDONEX5",
       "\\\\pc7\\KARDONEX5"},
      {"\r\nsr\rv\n", "[APPSYS]\ndatabase=0\n", "\\\\SRV", "\\\\SRV\\KARDONEX",
       "\\\\pc7\\KARDONEX"},
      {"srv", "[APPSYS]\ndatabase=2.5\n", "\\\\SRV", "\\\\SRV\\KARDONEX", "\\\\pc7\\KARDONEX"},
      {"srv", "[APPSYS]\ndatabase=6\n", "\\\\SRV", "\\\\SRV\\KARDONEX", "\\\\pc7\\KARDONEX"},
      {"srv", "[APPSYS]\ndatabase=-1\n", "\\\\SRV", "\\\\SRV\\KARDONEX", "\\\\pc7\\KARDONEX"},
      {"šabac", nullptr, "\\\\ŠABAC", "\\\\ŠABAC\\KARDONEX", "\\\\pc7\\KARDONEX"},
      {nullptr, nullptr, "\\\\PC7", "\\\\PC7\\KARDONEX", "\\\\pc7\\KARDONEX"},
  };
  // The case without server.net has to stay last, because the check after the loop reads the file
  // that this case leaves behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverNet ? c.serverNet : "(no server.net)");
    rt::resetVariables();
    stdfs::remove(at(kServerNet));
    stdfs::remove(at("drives/c/KARDONEX/kardonex.ini"));
    writeFile("drives/c/KARDONEX/ADS", "");
    if (c.serverNet) fs::writeText("C:\\KARDONEX\\server.net", c.serverNet);
    if (c.ini) writeFile("drives/c/KARDONEX/kardonex.ini", c.ini);
    // Declared as LOC on purpose: the marker file decides, and the call must turn the variable
    // into ADS.
    rt::declarePublic("APLIKACIJA", "LOC");

    EXPECT_EQ(SERVER_DRIVE().str(), c.serverDrive);
    EXPECT_EQ(fourRoots(),
              (std::vector<std::string>{c.server, c.serverDrive, "\\\\pc7", c.klijentDrive}));
    EXPECT_EQ(rt::get("APLIKACIJA").str(), "ADS");
  }
  // A missing file was made with the name exactly as the registry gives it.
  EXPECT_EQ(readFile(kServerNet), "pc7");
  EXPECT_TRUE(shownOps().empty());
}

TEST_F(StartupServerDrive, MarkerIsLookedForInTheBaseFolderAndServerNetInTheProgramFolder) {
  host::config().exeFolder = "C:\\PROGRAMI";
  // The base folder gets the marker and a server.net with the wrong name, the program folder the
  // right name. The root \\PRAVI\KARDONEX can come out only if each file is looked for in its own
  // folder.
  writeFile("drives/c/KARDONEX/ADS", "");
  writeFile("drives/c/KARDONEX/server.net", "pogresan");
  writeFile("drives/c/PROGRAMI/server.net", "pravi");
  EXPECT_EQ(SERVER_DRIVE().str(), "\\\\PRAVI\\KARDONEX");

  // A folder named ADS is no marker.
  stdfs::remove(at("drives/c/KARDONEX/ADS"));
  stdfs::create_directories(at("drives/c/KARDONEX/ADS"));
  // The variables are not reset here, so this also shows that the roots of the ADS call before it
  // are replaced.
  EXPECT_EQ(SERVER_DRIVE().str(), "C:\\PROGRAMI");
}

class StartupServerName : public StartupFixture {};

// With nil or 0 there is no dialog. A missing file is created as pc7 while the result is PC7, and
// an existing file is only read: " server01 \r\n" gives SERVER01 and stays byte for byte the same.
TEST_F(StartupServerName, WithoutModeOnlyReadsOrCreates) {
  EXPECT_EQ(SERVER_NETNAME(Value()).str(), "PC7");
  EXPECT_EQ(readFile(kServerNet), "pc7");
  writeFile(kServerNet, " server01 \r\n");
  EXPECT_EQ(SERVER_NETNAME(0).str(), "SERVER01");
  EXPECT_EQ(readFile(kServerNet), " server01 \r\n");
  EXPECT_TRUE(ui_->requests.empty());
}

TEST_F(StartupServerName, WithoutAComputerNameNoEmptyFileIsMade) {
  // With no name to store, the result is empty and server.net is not created at all.
  noComputerName();
  EXPECT_EQ(SERVER_NETNAME(0).str(), "");
  EXPECT_FALSE(stdfs::exists(at(kServerNet)));
}

TEST_F(StartupServerName, TheAnswerIsWrittenInUpperCaseAndTheProgramEnds) {
  writeFile(kServerNet, "stari");
  stdfs::create_directories(at("drives/c/KARDONEX/tester"));
  fileserver::X_CREATE_SERVER(Value());
  // Puts the record on an address other than the zero data folder, so that the move back to
  // FIRMA-01\2001 at the end of the test can be seen.
  fileserver::SERVERDBF_NULTA_ADRESA("C:\\KARDONEX\\FIRME\\FIRMA-02\\2015");

  std::vector<std::string> seen;
  // Runs inside SERVER_NETNAME, while the dialog is open. It notes the title, the text offered and
  // the length limit before it types the answer.
  ui_->onDialog = [&](ui::Dialog& d) {
    seen.push_back(d.title);
    ASSERT_NE(d.focused(), nullptr);
    seen.push_back(d.focused()->shown());
    seen.push_back(std::to_string(d.focused()->scroll));
    d.type("  novi-Server ");
    d.key("Enter");
  };

  // SERVER_NETNAME(1) leaves through ProgramEnd, so the checks on the file and the boxes have to
  // come after the catch.
  try {
    SERVER_NETNAME(1);
    FAIL() << "SERVER_NETNAME(1) returned";
  } catch (const rt::ProgramEnd&) {
  }

  // The file holds "stari", but the dialog offers it in upper case, with room for 20 characters.
  EXPECT_EQ(seen, (std::vector<std::string>{"Mrežno ime servera:", "STARI", "20"}));
  EXPECT_EQ(readFile(kServerNet), "NOVI-SERVER");
  EXPECT_EQ(shownOps(), (std::vector<std::string>{"DIALOG", "CONFIRMBOX"}));
  const ui::Request* box = ui_->last("CONFIRMBOX");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, "Server ComputerName:");
  EXPECT_EQ(box->lines(), (std::vector<std::string>{"Novo mrežno ime servera je", "",
                                                    "     NOVI-SERVER", "", "RESTART PROGRAMA"}));
  // The record went back to the zero data folder of the base folder.
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  // The address is loaded again from the table, so this checks the stored record and not a
  // variable left over.
  EXPECT_EQ(rt::get("DB_adresa").str(), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
}

TEST_F(StartupServerName, InModeAdsTheRecordGoesToTheNewServersZeroFolder) {
  // A local zero folder would fail the next start's check against the server's root.
  writeFile("drives/c/KARDONEX/ADS", "");
  writeFile(kServerNet, "stari");
  stdfs::create_directories(at("drives/c/KARDONEX/tester"));
  fileserver::X_CREATE_SERVER(Value());
  ui_->onDialog = [&](ui::Dialog& d) {
    d.type("novi");
    d.key("Enter");
  };
  // The new address must be built from the name just typed, NOVI, and not from STARI, which was in
  // server.net when the call began.
  EXPECT_THROW(SERVER_NETNAME(1), rt::ProgramEnd);
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  EXPECT_EQ(rt::get("DB_adresa").str(), "\\\\NOVI\\KARDONEX\\FIRME\\FIRMA-01\\2001");
}

TEST_F(StartupServerName, AnEmptyAnswerOffersThisComputersNameOnce) {
  writeFile(kServerNet, "stari");
  stdfs::create_directories(at("drives/c/KARDONEX/tester"));
  fileserver::X_CREATE_SERVER(Value());

  std::vector<std::string> offered;
  std::vector<std::string> inFile;
  // offered and inFile are filled as each dialog opens, so the second entry of inFile shows that
  // PC7 was already written to server.net before the second answer.
  ui_->onDialog = [&](ui::Dialog& d) {
    offered.push_back(d.focused()->shown());
    inFile.push_back(readFile(kServerNet));
    // The first dialog gets only blanks, which count as an empty answer. The second gets a name,
    // closed with Esc, and it is still accepted: SERVER02 ends up in the file.
    d.type(offered.size() == 1 ? "   " : "server02");
    d.key("Esc");
  };
  EXPECT_THROW(SERVER_NETNAME(1), rt::ProgramEnd);
  EXPECT_EQ(offered, (std::vector<std::string>{"STARI", "PC7"}));
  EXPECT_EQ(inFile, (std::vector<std::string>{"stari", "PC7"}));
  EXPECT_EQ(readFile(kServerNet), "SERVER02");
  ASSERT_NE(ui_->last("CONFIRMBOX"), nullptr);
}

TEST_F(StartupServerName, NoNameToOfferEndsTheLoopWithAMessage) {
  struct Case {
    const char* name;
    bool computerName;
    std::vector<std::string> answers;  // empty: nobody answers, the dialog is closed as it is
    const char* before;                // server.net before; nullptr: none
    int dialogs;
    const char* after;  // nullptr: still none
  };
  // An empty answer leads to a second dialog only if the computer has a name to offer. Without one
  // the message comes after one dialog and server.net stays as it was, "stari" or missing. With
  // one, PC7 is written and offered, and a second empty answer ends the loop with PC7 left in the
  // file.
  const Case cases[] = {
      {"user clears the name, no computer name", false, {""}, "stari", 1, "stari"},
      {"answers ran out on an empty name", false, {}, nullptr, 1, nullptr},
      {"user clears the offered computer name too", true, {"", ""}, "stari", 2, "PC7"},
      {"blanks twice", true, {"  ", " "}, "", 2, "PC7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ = &ui::useTest();
    rt::resetVariables();
    // The cases share the registry provider, so a case that needs the computer name has to bring
    // the default provider back after noComputerName().
    if (!c.computerName)
      noComputerName();
    else
      registry::setProvider(nullptr);
    stdfs::remove(at(kServerNet));
    if (c.before) writeFile(kServerNet, c.before);

    size_t asked = 0;
    // The ui is new for each case, so with no answers no handler is set and the dialog is closed
    // with the text it offers.
    if (!c.answers.empty())
      ui_->onDialog = [&](ui::Dialog& d) {
        // Stops a dialog too many from reading past the end of the answers, and reports it.
        ASSERT_LT(asked, c.answers.size()) << "asked again";
        d.type(c.answers[asked++]);
        d.key("Enter");
      };

    EXPECT_THROW(SERVER_NETNAME(1), rt::ProgramEnd);
    // One DIALOG for each dialog expected, then the error box. Comparing the whole list also rules
    // out the CONFIRMBOX that reports a changed name.
    std::vector<std::string> expected(c.dialogs, "DIALOG");
    expected.push_back("C__GRESKA");
    EXPECT_EQ(shownOps(), expected);
    EXPECT_EQ(ui_->last("C__GRESKA")->lines().front(), "Mrežno ime servera nije zadato.");
    if (c.after) {
      EXPECT_EQ(readFile(kServerNet), c.after);
    } else {
      EXPECT_FALSE(stdfs::exists(at(kServerNet)));
    }
  }
}

class StartupZadaj : public StartupFixture {};

TEST_F(StartupZadaj, DefaultsGiveAnEmptyCentredEditOfTwentyFive) {
  // Only tells whether the dialog was shown. It is compared with null after the call and must not
  // be dereferenced there, since nothing here keeps the dialog alive.
  ui::Dialog* seen = nullptr;
  ui_->onDialog = [&](ui::Dialog& d) {
    seen = &d;
    EXPECT_EQ(d.title, " © Zadaj:");
    EXPECT_EQ(d.size.width, 220);
    EXPECT_EQ(d.size.height, 80);
    EXPECT_EQ(d.size.unit, ui::Unit::Pixels);
    EXPECT_EQ(d.size.col, 402);  // (1024 - 220) / 2
    EXPECT_EQ(d.size.row, 344);  // (768 - 80) / 2
    ASSERT_EQ(d.count(), 2u);
    const ui::Control& edit = d.control(0);
    EXPECT_EQ(d.focused(), &d.control(0));
    EXPECT_EQ(edit.kind, ui::ControlKind::Entry);
    EXPECT_EQ(edit.shown(), "");
    EXPECT_EQ(edit.scroll, 25);
    EXPECT_FALSE(edit.hidden);
    EXPECT_EQ(edit.at.width, 208);
    EXPECT_EQ(edit.at.height, 22);
    EXPECT_NE(d.find(" OK "), nullptr);
    d.key("Enter");
  };
  // Four nil arguments give the default title, an empty text, a length of 25 and a visible edit.
  Value result = X_ZADAJ(Value(), Value(), Value(), Value());
  EXPECT_NE(seen, nullptr);
  EXPECT_TRUE(result.isChar());
  EXPECT_EQ(result.str(), "");
}

TEST_F(StartupZadaj, EveryWayOutReturnsTheTrimmedText) {
  struct Case {
    const char* way;
    std::function<void(ui::Dialog&)> end;
  };
  // There is no cancel: Esc and the close control return the typed text just as Enter and OK do.
  const Case cases[] = {
      {"Enter in the edit", [](ui::Dialog& d) { d.key("Enter"); }},
      {"Esc in the edit", [](ui::Dialog& d) { d.key("Esc"); }},
      {"the button", [](ui::Dialog& d) { d.press("OK"); }},
      {"Esc on the button",
       [](ui::Dialog& d) {
         d.setFocus(*d.find("OK"));
         d.key("Esc");
       }},
      {"Enter on the button",
       [](ui::Dialog& d) {
         d.setFocus(*d.find("OK"));
         d.key("Enter");
       }},
      {"the close control", [](ui::Dialog& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // Read inside the handler, right after the way out was used. The test ui also closes a dialog
    // that is left open, so the returned text alone would not show that this way out works.
    bool endedByIt = false;
    ui_->onDialog = [&](ui::Dialog& d) {
      d.type("  tajna 1 ");
      c.end(d);
      endedByIt = d.ended();
    };
    // Typing replaces the starting text "staro". The outer blanks are cut and the one inside
    // "tajna 1" stays.
    EXPECT_EQ(X_ZADAJ("Naslov", "staro", 20, Value()).str(), "tajna 1");
    EXPECT_TRUE(endedByIt);
  }
}

TEST_F(StartupZadaj, LengthAndHiddenReachTheEdit) {
  ui_->onDialog = [](ui::Dialog& d) {
    EXPECT_TRUE(d.control(0).hidden);
    EXPECT_EQ(d.control(0).shown(), "ab");
    d.type("abcdefgh");
    d.key("Enter");
  };
  // The length of 5 cuts the typed "abcdefgh" to "abcde".
  EXPECT_EQ(X_ZADAJ("Šifra", "ab", 5, true).str(), "abcde");
  // Nobody answers: the dialog closes with the starting text.
  ui_->onDialog = nullptr;
  // The starting text is trimmed too, even when nobody touches it.
  EXPECT_EQ(X_ZADAJ("Šifra", " ab ", Value(), Value()).str(), "ab");
  // A length that cannot limit anything is the usual one.
  ui_->onDialog = [](ui::Dialog& d) {
    EXPECT_EQ(d.control(0).scroll, 25);
    d.key("Enter");
  };
  // Both -3 and the text "20" end up as 25, so a text is not read as a number here.
  X_ZADAJ(Value(), Value(), -3, Value());
  X_ZADAJ(Value(), Value(), "20", Value());
}

class StartupCenterPos : public test::MachineTest {};

TEST_F(StartupCenterPos, CentresByWholeParts) {
  struct Case {
    double w, h, areaW, areaH, x, y;
  };
  // Halves are cut toward zero, not rounded down: (1024 - 221) / 2 = 401.5 gives 401, and (0 -
  // 201) / 2 = -100.5 gives -100. A box larger than its area gets a negative position: (200 - 300)
  // / 2 = -50.
  const Case cases[] = {
      {220, 80, 1024, 768, 402, 344},
      {221, 81, 1024, 768, 401, 343},
      {300, 100, 200, 50, -50, -25},
      {201, 1, 0, 0, -100, 0},
  };
  for (const Case& c : cases) {
    // Both arguments are width and height pairs. The result counts from 1, with x first and y
    // second.
    Value pos = CENTERPOS(Value::array({c.w, c.h}), Value::array({c.areaW, c.areaH}));
    ASSERT_EQ(pos.len(), 2u);
    EXPECT_EQ(pos.at(1).num(), c.x) << c.w << "x" << c.h;
    EXPECT_EQ(pos.at(2).num(), c.y) << c.w << "x" << c.h;
  }
}

class StartupTable : public test::MachineTest {};

TEST_F(StartupTable, TheFamilyInItsOrderWithItsParameterCounts) {
  std::vector<Procedure> table;
  addProcedures(table);
  std::vector<std::string> got;
  for (const auto& p : table) got.push_back(std::string(p.name) + " " + std::to_string(p.params));
  // The whole list is compared, so an entry added, removed, moved or given another parameter count
  // fails here. The table name is _ZADAJ, although the C++ function is X_ZADAJ.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "SERVER_DRIVE 0", "SERVER_NETNAME 1", "_ZADAJ 4", "NETNAME 0",
                     "QUERYREGISTRY 3", "REGOPENKEYEXA 5", "REGQUERYVALUEEXA 6", "REGCLOSEKEY 1",
                     "PROVERI_PRISTUP_SERVERU 0", "NAPRAVI_SERVER_DRIVE_FOLDER 0",
                     "NAPRAVI_PRELAZ_ADS_LOC_ADS 0", "NAPRAVI_PRELAZ_SA_LOC_NA_ADS 0",
                     "NAPRAVI_PRELAZ_SA_ADS_NA_LOC 0"}));
}

}  // namespace
}  // namespace kx::startup
