// A database on a share that cannot be reached at the start: the stored address stays
// and the program ends, while a folder missing on a share that answers still falls back.
#include <fstream>
#include <iterator>

#include "closed_port.h"
#include "fileserver/fileserver_fixture.h"
#include "fileserver/network.h"
#include "platform/fs/smb.h"

namespace kx::fileserver {
namespace {

// ADS mode with the server SRV, which is down, as is OLDSRV, a server that is no more;
// \\MAP\KARDONEX is a share that answers (mapped).
class ShareFaultTest : public FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    fs::smb::forgetServers();
    const int port = test::closedPort();
    std::ofstream(root_ + "/servers.ini")
        << "[SRV]\naddress = 127.0.0.1\nport = " << port
        << "\n[OLDSRV]\naddress = 127.0.0.1\nport = " << port << "\n";
    // The table is made while the program still works locally: a first start in mode
    // ADS with the server down would end at once.
    X_DB_PUT();
    std::ofstream(host("KARDONEX/ADS")) << "";
    std::ofstream(host("KARDONEX/server.net")) << "SRV";
    std::filesystem::create_directories(root_ + "/unc/map/kardonex/FIRME");
  }
  void TearDown() override {
    fs::smb::forgetServers();
    FileServerTest::TearDown();
  }
  std::string tableBytes() const {
    std::ifstream in(host("KARDONEX/tester/SERVER.DBF"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ShareFaultTest, AStartThatCannotReachTheShareKeepsTheStoredAddress) {
  const std::string cAdresa = "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-05\\2013";
  X_CREATE_SERVER_UPIS(Value(cAdresa), Value("05"), Value("Firma"), Value("2013"), Value(), Value(),
                       Value(), Value());
  const std::string before = tableBytes();
  ui_->requests.clear();
  EXPECT_TRUE(ends([] { X_DB_PUT(); }));
  EXPECT_EQ(tableBytes(), before);
  EXPECT_EQ(ui_->ops(), std::vector<std::string>{"C__GRESKA"});
  const ui::Request& box = ui_->requests.back();
  EXPECT_EQ(box.title, "SERVER NIJE DOSTUPAN - PREKID PROGRAMA");
  ASSERT_GE(box.lines().size(), 5u);
  EXPECT_EQ(box.lines()[0], "Deljeni folder \\\\SRV\\KARDONEX nije dostupan:");
  EXPECT_NE(box.lines()[1].find("ne prima veze na 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(box.lines()[4], "     " + cAdresa);
}

TEST_F(ShareFaultTest, AFolderMissingWhereTheServerAnswersStillFallsBack) {
  // The last: a server that is no more, whose address the start refuses anyway; kept,
  // it would stop every start. The fall-back is the server's zero data folder, which the
  // next start accepts, even while that server is down.
  for (const char* cAdresa : {"\\\\MAP\\KARDONEX\\FIRME\\FIRMA-05\\2013",
                              "\\\\OLDSRV\\KARDONEX\\FIRME\\FIRMA-05\\2013"}) {
    SCOPED_TRACE(cAdresa);
    storeRecord({{"DB_ADRESA_", Value(cAdresa)}});
    ui_->requests.clear();
    EXPECT_FALSE(ends([] { X_DB_PUT(); }));
    ASSERT_NE(ui_->last("C__GRESKA"), nullptr);
    EXPECT_EQ(ui_->last("C__GRESKA")->title, "Baza podataka :: Nulti Data folder:");
    EXPECT_EQ(record()["DB_ADRESA_"], "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  }
}

TEST_F(ShareFaultTest, TheCauseGivesTheAdvice) {
  const struct {
    const char* why;
    ShareFault::Cause cause;
    const char* title;
    const char* advice;  // the first line of advice
  } cases[] = {
      {"server SRV ne prima veze na 127.0.0.1:1", ShareFault::Cause::kDown,
       "SERVER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Kada server bude dostupan, ponovo startujte program."},
      {"ime SRV nije poznato u mreži: upišite adresu servera u servers.ini",
       ShareFault::Cause::kDown, "SERVER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Kada server bude dostupan, ponovo startujte program."},
      {"server SRV nema deljeni folder KARDONEX2", ShareFault::Cause::kNoShare,
       "DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Na računaru serveru SRV šerujte folder KARDONEX2"},
      {"server SRV ne prihvata korisnika kx i njegovu lozinku za deljeni folder KARDONEX2",
       ShareFault::Cause::kLogin, "DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Proverite korisnika i lozinku za server SRV u servers.ini"},
      {"server SRV ne pušta goste u deljeni folder KARDONEX2: upišite korisnika",
       ShareFault::Cause::kLogin, "DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Proverite korisnika i lozinku za server SRV u servers.ini"},
      {"datoteka s lozinkom /x ne postoji", ShareFault::Cause::kSettings,
       "DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA",
       "Ispravite podešavanje servera SRV (servers.ini, lozinka),"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(causeOf(c.why), c.cause);
    ui_->requests.clear();
    showShareFault({"\\\\SRV\\KARDONEX2", c.why, c.cause}, "\\\\SRV\\KARDONEX2\\FIRME", true);
    ASSERT_EQ(ui_->requests.size(), 1u);
    EXPECT_EQ(ui_->requests[0].title, c.title);
    auto lines = ui_->requests[0].lines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], std::string("     ") + c.why);
    EXPECT_EQ(lines[7], c.advice);
  }
}

TEST_F(ShareFaultTest, OnlyAnUnreachableShareIsAFault) {
  struct Case {
    const char* folder;
    const char* share;  // "" for no fault
  } cases[] = {
      {"\\\\SRV\\KARDONEX\\FIRME", "\\\\SRV\\KARDONEX"},
      {"\\\\srv\\kardonex", "\\\\srv\\kardonex"},
      {"\\\\MAP\\KARDONEX\\FIRME", ""},
      {"\\\\MAP\\KARDONEX\\NEMA", ""},
      {"C:\\NEMA", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto fault = shareFault(c.folder);
    EXPECT_EQ(fault ? fault->share : "", c.share);
    if (fault) {
      EXPECT_FALSE(fault->why.empty());
    }
  }
}

}  // namespace
}  // namespace kx::fileserver
