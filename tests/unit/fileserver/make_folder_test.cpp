// Folders that another program makes at the same moment: a dozen programs starting at once
// on a new computer all make the same tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fileserver/fileserver_fixture.h"

namespace {

// The folder that "another program" makes just before we do, and how often it did.
std::string& racedPath() {
  static std::string p;
  return p;
}
int racedCount = 0;

}  // namespace

// The system's mkdir, with the other program's one in front when a race is set up. The
// table engine and the folder layer reach the system through it, as any program does.
extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  if (!racedPath().empty() && racedPath() == path) {
    ++racedCount;
    syscall(SYS_mkdirat, AT_FDCWD, path, mode);
  }
  return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

namespace kx::fileserver {
namespace {

class MakeFolderTest : public FileServerTest {
 protected:
  void TearDown() override {
    racedPath().clear();
    FileServerTest::TearDown();
  }
};

TEST_F(MakeFolderTest, AFolderMadeMeanwhileByAnotherProgramIsMade) {
  racedPath() = host("KARDONEX/NOVI");
  racedCount = 0;
  EXPECT_FALSE(ends([] { X_NAPRAVI_FOLDER(Value("C:\\KARDONEX\\NOVI")); }));
  EXPECT_EQ(racedCount, 1) << "the other program did not get in first";
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_TRUE(std::filesystem::is_directory(host("KARDONEX/NOVI")));
}

// What stands there must be a folder: a name taken by a link to nothing is not one.
TEST_F(MakeFolderTest, ANameTakenByNoFolderStillEndsTheProgram) {
  std::filesystem::create_symlink(host("KARDONEX/NEMA"), host("KARDONEX/VEZA"));
  EXPECT_TRUE(ends([] { X_NAPRAVI_FOLDER(Value("C:\\KARDONEX\\VEZA")); }));
  ASSERT_FALSE(ui_->requests.empty());
  EXPECT_EQ(ui_->requests.back().title, "STOP: restartujte program ");
  EXPECT_EQ(ui_->requests.back().lines().at(3), "C:\\KARDONEX\\VEZA");
}

}  // namespace
}  // namespace kx::fileserver
