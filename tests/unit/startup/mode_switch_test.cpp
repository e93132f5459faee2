// The switch between ADS and LOC: an address inside the current tree stays as it is,
// one outside it moves to the tree's zero data folder with the notice and its details.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileserver/fileserver.h"
#include "startup/startup_fixture.h"

namespace kx::startup {
namespace {

// Adds nothing to StartupFixture. It groups the switch tests, which use the fixture's ui_ and
// bazaCalls_ to see what was shown and called.
class StartupModeSwitch : public StartupFixture {};

TEST_F(StartupModeSwitch, AnAddressInsideTheTreeStaysIgnoringCase) {
  struct Case {
    const char* drive;
    const char* address;
  };
  // Each address starts with its drive. In the second and third pair the letter case differs, as
  // in c:\kardonex against C:\KARDONEX, so an exact comparison would wrongly see them as outside
  // the tree.
  const Case cases[] = {
      {"\\\\SERVER\\KARDONEX", "\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-03\\2012"},
      {"C:\\KARDONEX", "c:\\kardonex\\firme\\FIRMA-02\\2015"},
      {"\\\\server\\kardonex1", "\\\\SERVER\\KARDONEX1\\FIRME\\FIRMA-01\\2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    rt::declarePublic("APLIKACIJA", "ADS");
    rt::declarePublic("Server_DRIVE", c.drive);
    rt::declarePublic("server", "\\\\SERVER");
    rt::declarePublic("klijent", "\\\\PC7");
    rt::declarePublic("DB_adresa", c.address);
    // All three procedures run one after another on the same address with no reset between them,
    // so a move made by one of them would still show in the address check after the loop.
    for (auto* proc : {&NAPRAVI_PRELAZ_ADS_LOC_ADS, &NAPRAVI_PRELAZ_SA_LOC_NA_ADS,
                       &NAPRAVI_PRELAZ_SA_ADS_NA_LOC}) {
      Value result = proc();
      // Logical false means that nothing was switched. isLog() is asked first so that a nil or
      // text result fails the check.
      EXPECT_TRUE(result.isLog() && !result.log());
    }
    // The comparison is exact, so rewriting c:\kardonex in the drive's spelling would also count
    // as a change.
    EXPECT_EQ(rt::get("DB_adresa").str(), c.address);
  }
  // ui_ and bazaCalls_ are not reset between the cases, so these two checks after the loop cover
  // all of them.
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_EQ(bazaCalls_, 0);
}

TEST_F(StartupModeSwitch, AnAddressOutsideMovesToTheZeroFolderOfTheTree) {
  struct Case {
    const char* name;
    bool ads;
    const char* oldAddress;
    int choice;  // 0: nobody answers, the first button is taken
    std::vector<std::string> notice;
    const char* detailsTitle;  // nullptr: no details shown
    std::vector<std::string> details;
    const char* newAddress;
  };
  // The old database name is the folder in front of FIRME, whatever its case:
  // D:\Stara\firme\FIRMA-02\2015 gives Stara. C:\BEZ\STABLA has no such part, so its line ends
  // after the colon. The new address is FIRME\FIRMA-01\2001 under the root of the mode moved to.
  const Case cases[] = {
      {"to LOC, details",
       false,
       "\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-03\\2012",
       2,
       {"SERVER JE RAČUNAR : C:\\KARDONEX", "DATABASE STARA    : KARDONEX",
        "DATABASE NOVA     : KARDONEX", ""},
       "Konekcija na LOC lokalnu bazu podataka",
       {"LOCAL DATABASE JE NA RAČUNARU: C:\\KARDONEX",
        "Aplikacija je sa serverske ADS mrežne baze podataka",
        "     \\\\SERVER\\KARDONEX\\FIRME\\FIRMA-03\\2012",
        "prebačena i konektovana na LOC lokalnu bazu podataka",
        "     C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", ""},
       "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
      {"to ADS, details",
       true,
       "D:\\Stara\\firme\\FIRMA-02\\2015",
       2,
       {"SERVER JE RAČUNAR : \\\\SERVER", "DATABASE STARA    : Stara",
        "DATABASE NOVA     : KARDONEX", ""},
       "Konekcija na ADS mrežnu serversku bazu podataka",
       {"SERVER DATABASE JE NA RAČUNARU: \\\\SERVER", "Aplikacija je sa baze podataka  ",
        "     D:\\Stara\\firme\\FIRMA-02\\2015", "prebačena na ADS serversku bazu podataka",
        "     \\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2001", ""},
       "\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
      {"to ADS, go on",
       true,
       "C:\\BEZ\\STABLA",
       0,
       {"SERVER JE RAČUNAR : \\\\SERVER", "DATABASE STARA    : ", "DATABASE NOVA     : KARDONEX",
        ""},
       nullptr,
       {},
       "\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new test ui for each case keeps last() from finding a box of the case before. The last
    // case needs this, because it expects no C__PORUKA after two cases that showed one.
    ui_ = &ui::useTest();
    rt::resetVariables();
    bazaCalls_ = 0;
    // The ADS marker chooses the mode, so it is removed first and only c.ads decides whether it
    // comes back through adsMode().
    stdfs::remove(at("drives/c/KARDONEX/ADS"));
    if (c.ads) {
      adsMode("server");
      stdfs::create_directories(at("unc/server/kardonex/FIRME/FIRMA-01/2001"));
    }
    // The start as the host makes it, then an address left from the other mode.
    fileserver::X_DB_PUT();
    // Fills the mode and the roots that the first test declares by hand. The old address is
    // declared after it, so that it is judged against a tree that is already known.
    SERVER_DRIVE();
    bazaCalls_ = 0;  // the start's own, when it took over a year left from the other mode
    rt::declarePublic("DB_adresa", c.oldAddress);
    // Buttons count from 1, so 2 is Detalji, the second one in the notice.
    if (c.choice) ui_->replies.push_back(ui::Reply::Button(c.choice));

    Value result = NAPRAVI_PRELAZ_ADS_LOC_ADS();

    EXPECT_TRUE(result.isLog() && result.log());
    EXPECT_EQ(rt::get("DB_adresa").str(), c.newAddress);
    // The counter was zeroed after the start, so this 1 belongs to the switch alone.
    EXPECT_EQ(bazaCalls_, 1);
    const ui::Request* box = ui_->last("ALERTBOX");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "PROMENA BAZE PODATAKA");
    EXPECT_EQ(box->buttons, (std::vector<std::string>{"Nastavi", "Detalji"}));
    EXPECT_EQ(box->lines(), c.notice);
    // The last extra follows the mode moved to, "R" for ADS and "B" for LOC, and is the same in
    // the notice and in the details box.
    const std::string last = c.ads ? "R" : "B";
    ASSERT_EQ(box->extras.size(), 3u);
    EXPECT_EQ(box->extras[0].num(), 11);
    EXPECT_EQ(box->extras[1].str(), "VB");
    EXPECT_EQ(box->extras[2].str(), last);

    const ui::Request* more = ui_->last("C__PORUKA");
    if (!c.detailsTitle) {
      EXPECT_EQ(more, nullptr);
    } else {
      ASSERT_NE(more, nullptr);
      EXPECT_EQ(more->title, c.detailsTitle);
      EXPECT_EQ(more->lines(), c.details);
      ASSERT_EQ(more->extras.size(), 3u);
      EXPECT_EQ(more->extras[0].num(), 11);
      EXPECT_EQ(more->extras[1].str(), "V");
      EXPECT_EQ(more->extras[2].str(), last);
    }

    // The table holds the new address: loading it again gives the same.
    fileserver::X_CREATE_SERVER_VARIJABLE(Value());
    EXPECT_EQ(rt::get("DB_adresa").str(), c.newAddress);
  }
}

}  // namespace
}  // namespace kx::startup
