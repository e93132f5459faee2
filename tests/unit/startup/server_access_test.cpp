// The access check of the server folders: silent when the zero data folder is there,
// the instruction text, the one repair and the end when it is not, and the four reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "startup/startup_fixture.h"

namespace kx::startup {
namespace {

class StartupServerAccess : public StartupFixture {};

TEST_F(StartupServerAccess, ZeroDataFolderPresentIsTrueWithoutAWord) {
  stdfs::create_directories(at("drives/c/KARDONEX/FIRME/FIRMA-01/2001"));
  struct Case {
    const char* name;
    bool plainFile;  // a file stands where the user folder goes
    bool folder;     // the user folder is there already, with something in it
  };
  for (const Case& c : {Case{"first run", false, false}, Case{"plain file", true, false},
                        Case{"existing folder", false, true}}) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(at("drives/c/KARDONEX/tester"));
    if (c.plainFile) writeFile("drives/c/KARDONEX/tester", "smeta");
    if (c.folder) writeFile("drives/c/KARDONEX/tester/SERVER.DBF", "zapis");

    // SERVER_DRIVE has not run yet: the check fills the roots itself, in LOC mode the
    // base folder.
    rt::resetVariables();
    Value result = PROVERI_PRISTUP_SERVERU();

    EXPECT_TRUE(result.isLog() && result.log());
    EXPECT_TRUE(stdfs::is_directory(at("drives/c/KARDONEX/tester")));
    if (c.folder) {
      EXPECT_EQ(readFile("drives/c/KARDONEX/tester/SERVER.DBF"), "zapis");
    }
    EXPECT_TRUE(shownOps().empty());
  }
}

TEST_F(StartupServerAccess, MissingZeroFolderExplainsRepairsAndEnds) {
  adsMode("server01");
  stdfs::create_directories(at("unc/server01/kardonex"));
  SERVER_DRIVE();

  try {
    PROVERI_PRISTUP_SERVERU();
    FAIL() << "returned without the zero data folder";
  } catch (const rt::ProgramEnd& e) {
    EXPECT_EQ(e.reason(), "QUIT_QUIT");
  }

  EXPECT_EQ(shownOps(), (std::vector<std::string>{"C__PROCITAJ", "C__PORUKA"}));
  const ui::Request* view = ui_->last("C__PROCITAJ");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title, "STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA");
  ASSERT_EQ(view->extras.size(), 3u);
  EXPECT_EQ(view->extras[0].num(), 3333);
  EXPECT_EQ(view->extras[1].str(), "V");
  EXPECT_EQ(view->extras[2].str(), "R");

  std::vector<std::string> lines = view->lines();
  ASSERT_EQ(lines.size(), 31u);
  struct Line {
    size_t no;
    std::string text;
  };
  const Line expected[] = {
      {1, "Na računaru Serveru sa mrežnim nazivom ComputerName:"},
      {2, "       SERVER01"},
      {4, "       tester"},
      {6, "       \\\\SERVER01\\KARDONEX\\tester"},
      {7, "ili folder KARDONEX nije deljen za rad u mreži."},
      {8, "ili nema konekcije na računar: \\\\SERVER01"},
      {9, std::string(52, ' ')},
      {10, "ŠTA TREBA URADITI:____________________________________"},
      {13, "       \\\\SERVER01\\KARDONEX"},
      {14, "3. Šeruj serverski folder KARDONEX za FULL PRISTUP:"},
      {17, "   formira folder: \\\\SERVER01\\KARDONEX\\tester"},
      {22, "Local Area Network Connection Disable. Proveriti: "},
      {29, " - Na Serveru LAN Connection je Disable"},
      {30, "______________________________________________________"},
      {31, " "},
  };
  for (const Line& l : expected) EXPECT_EQ(lines[l.no - 1], l.text) << "line " << l.no;

  // The repair made the server's tree and the marker, and the notice is gone.
  for (const char* f : {"DBF", "tester", "FIRME/FIRMA-01/2001"})
    EXPECT_TRUE(stdfs::is_directory(at(std::string("unc/server01/kardonex/") + f))) << f;
  EXPECT_EQ(readFile("unc/server01/kardonex/FIRME/FIRMA-01/2001/ZEMOTEKNIKA"),
            "kardonex.example kardonex@example.org " + rt::dtoc(rt::today()));
  EXPECT_FALSE(ui::noticeShown());
  const ui::Request* notice = ui_->last("EC_P");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text, "Formira se Nulti Data folder servera...");
}

TEST_F(StartupServerAccess, RepairReportsWhatIsThereAfterwards) {
  const std::string user = "C:\\KARDONEX\\tester";
  const std::string zero = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";
  struct Case {
    const char* name;
    std::vector<const char*> blockers;  // plain files where folders must go
    const char* op;
    const char* title;
    double style;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"both made",
       {},
       "C__PORUKA",
       "SERVERSKA BAZA PODATAKA JE OK",
       12,
       {"Serverski UserName folder", "formiran je na serveru:", user, " ",
        "Serverski Nulti Data folder", "formiran je na serveru:", zero, " ",
        "DATABASE OK PONOVO STARTUJ PROGRAM", " "}},
      {"user folder blocked",
       {"tester"},
       "C__GRESKA",
       "SERVERSKA BAZA PODATAKA NEPOTPUNA",
       13,
       {"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder", "NIJE formiran na serveru:", user,
        " ", "Serverski Nulti Data folder", "formiran je na serveru:", zero, " ",
        "FORMIRAJ FOLDER I RESTARTUJ PROGRAM", " "}},
      {"zero data folder blocked",
       {"FIRME"},
       "C__GRESKA",
       "SERVERSKA BAZA PODATAKA NEPOTPUNA",
       13,
       {"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder", "formiran na serveru:", user, " ",
        "Serverski Nulti Data folder", "NIJE formiran na serveru:", zero, " ",
        "FORMIRAJ FOLDER I RESTARTUJ PROGRAM", " "}},
      {"both blocked",
       {"tester", "FIRME"},
       "C__GRESKA",
       "SERVERSKA BAZA PODATAKA NEDOSTUPNA",
       13,
       {"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder", "NIJE formiran na serveru:", user,
        " ", "Serverski Nulti Data folder", "NIJE formiran je na serveru:", zero, " ",
        "FORMIRAJ FOLDERE I RESTARTUJ PROGRAM", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ = &ui::useTest();
    stdfs::remove_all(at("drives/c/KARDONEX"));
    stdfs::create_directories(at("drives/c/KARDONEX"));
    for (const char* b : c.blockers) writeFile(std::string("drives/c/KARDONEX/") + b, "x");
    SERVER_DRIVE();

    EXPECT_TRUE(NAPRAVI_SERVER_DRIVE_FOLDER().isNil());

    EXPECT_EQ(shownOps(), (std::vector<std::string>{c.op}));
    const ui::Request* box = ui_->last(c.op);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, c.title);
    EXPECT_EQ(box->lines(), c.lines);
    ASSERT_EQ(box->extras.size(), 2u);
    EXPECT_EQ(box->extras[0].num(), c.style);
    EXPECT_EQ(box->extras[1].str(), "V");
    // The blocking files are left alone: only the check at start deletes one.
    for (const char* b : c.blockers)
      EXPECT_TRUE(stdfs::is_regular_file(at(std::string("drives/c/KARDONEX/") + b)));
    EXPECT_FALSE(ui::noticeShown());
  }
}

// A server that cannot be reached: the check's own box with all its lines, which cover a
// server off the network, then the cause and what to do; nothing is tried on the server.
TEST_F(StartupServerAccess, AnUnreachableServerIsReportedAsUnavailable) {
  adsMode("nepoznat");  // no share of that server is mapped, and no such name in the network
  SERVER_DRIVE();
  EXPECT_THROW(PROVERI_PRISTUP_SERVERU(), rt::ProgramEnd);
  EXPECT_EQ(shownOps(), (std::vector<std::string>{"C__PROCITAJ"}));
  const ui::Request* box = ui_->last("C__PROCITAJ");
  EXPECT_EQ(box->title, "STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA");
  const auto lines = box->lines();
  ASSERT_EQ(lines.size(), 31u + 4u);
  EXPECT_EQ(lines[0], "Na računaru Serveru sa mrežnim nazivom ComputerName:");
  EXPECT_EQ(lines[30], " ");
  EXPECT_EQ(lines[31], "UZROK: deljeni folder \\\\NEPOZNAT\\KARDONEX nije dostupan:");
  EXPECT_EQ(lines[32], "       " + fs::shareProblem("\\\\NEPOZNAT\\KARDONEX"));
  EXPECT_NE(lines[32], "       ");
  EXPECT_EQ(lines[33], "Kada server bude dostupan, ponovo startujte program.");
  EXPECT_EQ(lines[34], " ");
  EXPECT_FALSE(ui::noticeShown());
}

}  // namespace
}  // namespace kx::startup
