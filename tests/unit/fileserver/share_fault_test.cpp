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
    std::ofstream(host("KARDONEX/ADS")) << "";
    std::ofstream(host("KARDONEX/server.net")) << "SRV";
    std::filesystem::create_directories(root_ + "/unc/map/kardonex/FIRME");
    X_DB_PUT();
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
  // it would stop every start.
  for (const char* cAdresa :
       {"\\\\MAP\\KARDONEX\\FIRME\\FIRMA-05\\2013", "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013",
        "\\\\OLDSRV\\KARDONEX\\FIRME\\FIRMA-05\\2013"}) {
    SCOPED_TRACE(cAdresa);
    X_CREATE_SERVER_UPIS(Value(cAdresa), Value(), Value(), Value(), Value(), Value(), Value(),
                         Value());
    ui_->requests.clear();
    EXPECT_FALSE(ends([] { X_DB_PUT(); }));
    ASSERT_NE(ui_->last("C__GRESKA"), nullptr);
    EXPECT_EQ(ui_->last("C__GRESKA")->title, "Baza podataka :: Nulti Data folder:");
    EXPECT_EQ(record()["DB_ADRESA_"], "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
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
