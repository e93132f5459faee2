// A connection to a share that the server resets while a request of ours waits unread (a
// server process that ends, killed or stopping, resets rather than closes it): the server
// is asked again on a new connection, and a folder that is there is not called missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/fs/smb.h"
#include "runtime/settings.h"
#include "test_samba.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;

struct TcpEnd {
  int localPort = 0, remotePort = 0;
  unsigned long inode = 0;
  unsigned long unread = 0;  // bytes waiting in its receive queue
};

std::vector<TcpEnd> tcpEnds() {
  std::vector<TcpEnd> out;
  std::ifstream f("/proc/net/tcp");
  std::string line;
  std::getline(f, line);  // the heading
  while (std::getline(f, line)) {
    unsigned local = 0, remote = 0, lport = 0, rport = 0, state = 0;
    unsigned long tx = 0, rx = 0, inode = 0;
    unsigned long skip = 0;
    int uid = 0, timeout = 0;
    // sl local rem st tx:rx tr:tm->when retrnsmt uid timeout inode
    if (std::sscanf(line.c_str(), " %*d: %x:%x %x:%x %x %lx:%lx %lx:%lx %lx %d %d %lu", &local,
                    &lport, &remote, &rport, &state, &tx, &rx, &skip, &skip, &skip, &uid, &timeout,
                    &inode) == 13 &&
        state == 1)  // established
      out.push_back({static_cast<int>(lport), static_cast<int>(rport), inode, rx});
  }
  return out;
}

std::set<unsigned long> socketsOf(const std::string& pid) {
  std::set<unsigned long> out;
  std::error_code ec;
  for (const auto& e : sfs::directory_iterator("/proc/" + pid + "/fd", ec)) {
    std::error_code lec;
    const std::string to = sfs::read_symlink(e.path(), lec).string();
    if (to.rfind("socket:[", 0) == 0) out.insert(std::stoul(to.substr(8)));
  }
  return out;
}

// The server's end of this process's connection to port, and the process that holds it.
std::optional<std::pair<TcpEnd, pid_t>> serverEnd(int port) {
  const auto mine = socketsOf("self");
  const auto ends = tcpEnds();
  for (const auto& client : ends) {
    if (client.remotePort != port || !mine.count(client.inode)) continue;
    for (const auto& server : ends) {
      if (server.localPort != port || server.remotePort != client.localPort) continue;
      for (const auto& e : sfs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (socketsOf(pid).count(server.inode)) return std::make_pair(server, std::stoi(pid));
      }
    }
  }
  return std::nullopt;
}

unsigned long unreadAt(unsigned long inode) {
  for (const auto& e : tcpEnds())
    if (e.inode == inode) return e.unread;
  return 0;
}

class SmbResetTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    auto& samba = test::TestSamba::get();
    if (!samba.running()) GTEST_SKIP() << samba.skipReason();
    samba.configure(machineRoot());
    fs::smb::forgetServers();
    sfs::create_directories(samba.shareFolder() + "/GODINA");
  }
  void TearDown() override {
    fs::smb::forgetServers();
    MachineTest::TearDown();
  }
};

TEST_F(SmbResetTest, AConnectionResetUnderARequestIsMadeAgain) {
  const std::string folder = "\\\\SRV\\KARDONEX\\GODINA";
  rt::newTurn();
  ASSERT_TRUE(fs::folderExists(folder));  // the connection is made
  auto end = serverEnd(test::TestSamba::get().port());
  ASSERT_TRUE(end) << "no server process found for the connection";
  const pid_t serving = end->second;
  const unsigned long inode = end->first.inode;
  // The process that serves the connection holds still; once our next request lies in
  // its queue, unread, it is killed, and the connection is reset under the request.
  ASSERT_EQ(kill(serving, SIGSTOP), 0);
  std::thread killer([&] {
    for (int i = 0; i < 2000 && unreadAt(inode) == 0; ++i) usleep(5000);
    kill(serving, SIGKILL);
  });
  rt::newTurn();  // the user's next try
  const bool there = fs::folderExists(folder);
  killer.join();
  EXPECT_TRUE(there) << fs::shareProblem(folder);
  EXPECT_EQ(fs::shareProblem(folder), "");
}

}  // namespace
}  // namespace kx
