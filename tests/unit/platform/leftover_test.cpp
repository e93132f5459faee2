// What cut-off replacements leave in a folder: the next writer there removes a temporary
// or a stale kept copy that nobody holds and that has not changed for a while, on a disk
// and on a share, and leaves alone what may still be in use or put back. And a process
// with a share's password in memory is not dumpable.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/fs/smb.h"
#include "test_samba.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;

class LeftoverTest : public test::MachineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (GetParam()) {
      auto& samba = test::TestSamba::get();
      if (!samba.running()) GTEST_SKIP() << samba.skipReason();
      samba.configure(machineRoot());
      fs::smb::forgetServers();
      folder_ = samba.shareFolder() + "/D";
      win_ = "\\\\SRV\\KARDONEX\\D";
    } else {
      folder_ = machineRoot() + "/drives/c/D";
      win_ = "C:\\D";
    }
    sfs::create_directories(folder_);
  }
  void TearDown() override {
    fs::smb::forgetServers();
    MachineTest::TearDown();
  }
  void put(const std::string& name, bool old) {
    std::ofstream(folder_ + "/" + name) << "bytes";
    if (!old) return;
    utimbuf t{time(nullptr) - 3600, time(nullptr) - 3600};
    utime((folder_ + "/" + name).c_str(), &t);
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& e : sfs::directory_iterator(folder_)) out.insert(e.path().filename());
    return out;
  }
  std::string folder_, win_;
};

TEST_P(LeftoverTest, TheNextWriterOfTheFolderClearsWhatNobodyHolds) {
  put("F.TXT", true);
  put(".kx-0123456789ab.tmp", true);  // a temporary of a write that was cut off
  put(".kx-F.TXT.kept", true);        // kept beside a file that is there: stale
  put(".kx-G.TXT.kept", true);        // kept with no file of its own: to be put back
  put(".kx-fresh.tmp", false);        // may be between two steps of a writer
  put(".kx-held.tmp", true);
  std::unique_ptr<fs::File> held;
  fs::OpenMode m;
  m.share = fs::OpenMode::kShared;
  ASSERT_EQ(fs::open(win_ + "\\.kx-held.tmp", m, &held), 0);  // a program still at it

  ASSERT_TRUE(fs::writeText(win_ + "\\F.TXT", "new"));
  EXPECT_EQ(names(),
            (std::set<std::string>{"F.TXT", ".kx-G.TXT.kept", ".kx-fresh.tmp", ".kx-held.tmp"}));
  held.reset();
  EXPECT_EQ(fs::readText(win_ + "\\F.TXT"), "new");
}

// A process that has read a share's password leaves no core file with it in clear.
TEST_P(LeftoverTest, AProcessWithASharePasswordIsNotDumpable) {
  if (!GetParam()) GTEST_SKIP() << "no password on a disk";
  pid_t pid = fork();
  if (pid == 0) {
    fs::smb::forgetServers();
    prctl(PR_SET_DUMPABLE, 1);  // as a new process starts, whatever this one did before
    bool before = prctl(PR_GET_DUMPABLE) == 1;
    bool reached = fs::folderExists(win_);
    _exit(!before ? 1 : !reached ? 2 : prctl(PR_GET_DUMPABLE) != 0 ? 3 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);  // 1: dumpable could not be set, 2: no share, 3: dumpable
}

INSTANTIATE_TEST_SUITE_P(Volumes, LeftoverTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Share" : "Disk"; });

}  // namespace
}  // namespace kx
