// Where a server is and who we are to it: servers.ini sections, the password file's owner
// and mode, and that no message about a server ever holds the password.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "closed_port.h"
#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/fs/servers.h"
#include "platform/fs/smb.h"
#include "runtime/settings.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;

class SmbSettingsTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
  }
  // Takes a path relative to the machine root and makes the folders on the way. The mode is set
  // after the text is written, so the umask has no say in it, and the default suits a password
  // file.
  void write(const std::string& rel, const std::string& text, mode_t mode = 0600) const {
    const std::string path = root_ + "/" + rel;
    sfs::create_directories(sfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  static int closedPort() { return test::closedPort(); }

  std::string root_;
};

TEST_F(SmbSettingsTest, SectionsAndDefaults) {
  const char* home = getenv("HOME");
  // Copied before HOME is changed, since the pointer from getenv may not keep the old text. The
  // test sets a known HOME because one section has a credentials path that starts with "~/".
  const std::string savedHome = home ? home : "";
  setenv("HOME", "/home/ana", 1);
  const std::string ini =
      "; servers of the office\n"
      "[Server01]\n"
      "Address = 192.168.1.20\n"
      "PORT = 4455\n"
      "user = OFFICE\\marko\n"
      "credentials = keys/server01.password\n"
      "address = 10.0.0.1\n"  // the first one wins
      "[ZEMO]\n"
      "user = ana\n"
      "credentials = /etc/kardonex/zemo.password\n"
      "[HOME]\n"
      "address =\n"
      "credentials = ~/srv.password\n";
  struct Case {
    const char* server;
    const char* address;
    int port;
    const char* user;
    const char* domain;
    std::string credentials;
  };
  // "SERVER01" finds [Server01], and "OFFICE\marko" is split into domain and user. A relative
  // credentials path is taken from the machine root, an absolute one stays, and "~/" becomes HOME.
  // A missing or empty address falls back to the server name and a missing port to 445, so even a
  // server with no section gets settings.
  const Case cases[] = {
      {"SERVER01", "192.168.1.20", 4455, "marko", "OFFICE", root_ + "/keys/server01.password"},
      {"server01", "192.168.1.20", 4455, "marko", "OFFICE", root_ + "/keys/server01.password"},
      {"Zemo", "Zemo", 445, "ana", "", "/etc/kardonex/zemo.password"},
      {"HOME", "HOME", 445, "", "", "/home/ana/srv.password"},
      {"NEMA", "NEMA", 445, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    std::string why;
    auto s = fs::parseServerSettings(ini, c.server, &why);
    ASSERT_TRUE(s) << why;
    // The name is kept as the caller wrote it, not as the section spells it, and an address taken
    // from the name keeps that spelling too: "Zemo" from [ZEMO].
    EXPECT_EQ(s->name, c.server);
    EXPECT_EQ(s->address, c.address);
    EXPECT_EQ(s->port, c.port);
    EXPECT_EQ(s->user, c.user);
    EXPECT_EQ(s->domain, c.domain);
    EXPECT_EQ(s->credentials, c.credentials);
  }

  if (home)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");

  // The same text now goes through the file under the machine root. It may be readable by others,
  // since it names the password file but does not hold the password.
  write("servers.ini", ini, 0644);
  EXPECT_EQ(fs::serverSettings("server01", nullptr).value().port, 4455) << "from the machine root";
  sfs::remove(root_ + "/servers.ini");
  EXPECT_EQ(fs::serverSettings("server01", nullptr).value().address, "server01") << "defaults";
}

// 65536 bytes are still taken and 65537 are not. The section stands at the front and the rest is
// blank lines, so a reader that stopped at the limit would still find port 4455; the refusal shows
// that a cut file is not used in part.
TEST_F(SmbSettingsTest, AServersFilePastTheLimitIsNotReadAtAll) {
  const std::string head = "[server01]\nport = 4455\n";
  for (size_t size : {size_t{64 * 1024}, size_t{64 * 1024 + 1}, size_t{10'000'000}}) {
    SCOPED_TRACE(size);
    write("servers.ini", head + std::string(size - head.size(), '\n'), 0644);
    std::string why;
    auto s = fs::serverSettings("server01", &why);
    if (size == 64 * 1024) {
      ASSERT_TRUE(s) << why;
      EXPECT_EQ(s->port, 4455);
    } else {
      EXPECT_FALSE(s);
      EXPECT_NE(why.find("servers.ini je veća od 64 KB"), std::string::npos) << why;
    }
  }
}

TEST_F(SmbSettingsTest, UnusableSectionsAreRefusedWithTheReason) {
  // The ports lie just outside 1 to 65535, below zero, or have a letter after the digits, so a
  // lenient number parser that stops at "44" would be caught. The address fails because it holds
  // two values.
  for (const char* section : {"[S]\nport = 0\n", "[S]\nport = 65536\n", "[S]\nport = 44x\n",
                              "[S]\nport = -1\n", "[S]\naddress = 10.0.0.1 10.0.0.2\n"}) {
    SCOPED_TRACE(section);
    std::string why;
    EXPECT_FALSE(fs::parseServerSettings(section, "s", &why));
    EXPECT_NE(why.find("servers.ini"), std::string::npos) << why;
  }
}

TEST_F(SmbSettingsTest, PasswordFileOnlyItsOwnerMayRead) {
  struct Case {
    const char* name;
    const char* bytes;
    mode_t mode;
    bool taken;
    const char* password_or_reason;
  };
  // The password is the first line without its line end, be it LF or CRLF, and spaces inside it
  // stay. An empty file is accepted and gives an empty password, which is not the same as no
  // password at all.
  const Case cases[] = {
      {"owner only", "Tajna 1\n", 0600, true, "Tajna 1"},
      {"owner read only", "Tajna 2\r\nsecond line\n", 0400, true, "Tajna 2"},
      {"no line end", "Tajna 3", 0600, true, "Tajna 3"},
      {"empty", "", 0600, true, ""},
      {"group may read", "x\n", 0640, false, "(prava 0640)"},
      {"others may read", "x\n", 0604, false, "chmod 600"},
      {"group may write", "x\n", 0620, false, "(prava 0620)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("pw", c.bytes, c.mode);
    std::string why;
    auto p = fs::readPassword(root_ + "/pw", &why);
    EXPECT_EQ(p.has_value(), c.taken) << why;
    // The last column has two meanings: the password when the file is taken, otherwise a piece of
    // the reason. The "?" stands in when no value came back, so a wrong refusal fails the
    // comparison instead of throwing.
    if (c.taken)
      EXPECT_EQ(p.value_or("?"), c.password_or_reason);
    else
      EXPECT_NE(why.find(c.password_or_reason), std::string::npos) << why;
  }
  std::string why;
  EXPECT_FALSE(fs::readPassword(root_ + "/nema", &why));
  EXPECT_NE(why.find("ne postoji"), std::string::npos) << why;
  sfs::create_directories(root_ + "/dir");
  // With mode 0700 the folder is closed to others, so the refusal must come from its being a
  // folder and not from its rights.
  chmod((root_ + "/dir").c_str(), 0700);
  EXPECT_FALSE(fs::readPassword(root_ + "/dir", &why));
  EXPECT_NE(why.find("nije obična datoteka"), std::string::npos) << why;
  // The kernel's files and devices are no password files, even when they are ours to read.
  for (const char* other : {"/proc/self/environ", "/proc/self/cmdline", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(other);
    // The call before this one left the very text that is looked for, so without clearing it a
    // refusal that gave no reason would pass unnoticed.
    why.clear();
    EXPECT_FALSE(fs::readPassword(other, &why));
    EXPECT_NE(why.find("nije obična datoteka"), std::string::npos) << why;
  }
  // A link must not be a way round the check: the name lies in an ordinary folder, but what it
  // leads to is still one of the kernel's files.
  symlink("/proc/self/environ", (root_ + "/link").c_str());
  EXPECT_FALSE(fs::readPassword(root_ + "/link", &why));
}

// Every way a server can fail before a connection: each leaves the share "not there",
// says why, and the password shows nowhere, neither in the reason nor on our output.
TEST_F(SmbSettingsTest, FailuresSayWhyAndNeverShowThePassword) {
  const std::string password = "Lozinka-u-fajlu-77";
  const std::string closed = std::to_string(closedPort());
  struct Case {
    const char* name;
    std::string ini;
    mode_t mode;
    const char* reason;
  };
  // Each row breaks at a different step: connecting, reading the password file, reading the port,
  // and looking up the name. The ending ".invalid" is reserved and never resolves, so the last row
  // does not depend on the network the test runs in.
  const Case cases[] = {
      {"nothing listens",
       "[SRV]\naddress=127.0.0.1\nport=" + closed + "\nuser=marko\ncredentials=pw\n", 0600,
       "ne prima veze na 127.0.0.1:"},
      {"password file open to others",
       "[SRV]\naddress=127.0.0.1\nport=" + closed + "\nuser=marko\ncredentials=pw\n", 0644,
       "chmod 600"},
      {"bad port", "[SRV]\nport=abc\nuser=marko\ncredentials=pw\n", 0600, "port servera SRV"},
      {"name unknown", "[SRV]\naddress=kx-nema-takvog.invalid\nuser=marko\ncredentials=pw\n", 0600,
       "nije poznato u mreži"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case describes the same server SRV in another way, so what was learned of it in the
    // case before has to go first.
    fs::smb::forgetServers();
    write("servers.ini", c.ini, 0644);
    write("pw", password + "\n", c.mode);
    // The capture starts before the first call that touches the share and ends after the last, so
    // anything printed along the way is searched for the password too.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string share = "\\\\SRV\\KARDONEX";
    // Each call reports the failure in its own way: false, an empty list, -3 for the change of
    // folder and ENOENT for the new one. None of them carries the reason, which is asked for
    // separately.
    EXPECT_FALSE(fs::folderExists(share + "\\FIRME"));
    EXPECT_FALSE(fs::writeText(share + "\\x.txt", "x"));
    EXPECT_TRUE(fs::list(share + "\\*.*").empty());
    EXPECT_EQ(fs::changeFolder(share), -3);
    EXPECT_EQ(fs::makeFolder(share + "\\FIRME"), ENOENT);
    const std::string out =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The path asked about is deeper than the ones tried above, so the reason has to belong to the
    // share and not to one particular path.
    const std::string why = fs::shareProblem(share + "\\FIRME\\FIRMA-01");
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(why.find(password), std::string::npos) << why;
    EXPECT_EQ(out.find(password), std::string::npos) << out;
  }
}

TEST_F(SmbSettingsTest, AShareMappedUnderTheRootWins) {
  // Nothing answers at this address, so a folder that is found can have come only from the mapping
  // under the root.
  write("servers.ini", "[SRV]\naddress=127.0.0.1\nport=" + std::to_string(closedPort()) + "\n",
        0644);
  // The mapped folders are in lower case while the paths asked for are in upper case, so the
  // server and share names must match regardless of case.
  sfs::create_directories(root_ + "/unc/srv/kardonex/FIRME");
  EXPECT_TRUE(fs::folderExists("\\\\SRV\\KARDONEX\\FIRME"));
  EXPECT_EQ(fs::shareProblem("\\\\SRV\\KARDONEX\\FIRME"), "");
  // The mapping holds for one share, not for the whole server: OTHER has no folder under the root,
  // so it is tried at the closed port and gets that reason.
  EXPECT_FALSE(fs::folderExists("\\\\SRV\\OTHER")) << "another share of it goes over the network";
  EXPECT_NE(fs::shareProblem("\\\\SRV\\OTHER").find("ne prima veze"), std::string::npos);
  // A path on a drive has no share behind it, so there is no problem to report even if the folder
  // is missing.
  EXPECT_EQ(fs::shareProblem("C:\\KARDONEX"), "");
}

}  // namespace
}  // namespace kx
