// The host calls outside Windows paths: the owner-only open, the durable replace, the
// descriptor that closes itself, errno mapped once, the answers stream, how a module binds.
#include "platform/os/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>

namespace kx::os {
namespace {

// Each test works in a folder of its own that goes away with everything in it, so fixed names such
// as "f" or "code" can be used again in the next test without meeting what an earlier one left.
class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kx-os-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer itself, so the template has to be
    // a writable string and dir_ can be taken from it only after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text, mode_t mode) {
    std::ofstream(path(name)) << text;
    // The mode is set by a call of its own because a mode given at creation is cut by the umask:
    // with 022, a wanted 0602 would come out as 0600 and the case would no longer be about others
    // writing.
    chmod(path(name).c_str(), mode);
  }
  std::string dir_;
};

TEST_F(OsTest, AnOwnerOnlyOpenTakesOnlyAPlainFileNobodyElseMayRead) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool followLink;
    Refusal refusal;
  };
  // Owner bits alone pass, whether 0600 or 0400. One bit for the group or for others is enough to
  // refuse, and it need not be a read bit: 0602 is refused as well as 0640.
  const Case cases[] = {
      {"owner only", [&] { write("f", "x", 0600); }, true, Refusal::None},
      {"owner read only", [&] { write("f", "x", 0400); }, true, Refusal::None},
      {"group may read", [&] { write("f", "x", 0640); }, true, Refusal::OpenToOthers},
      {"others may write", [&] { write("f", "x", 0602); }, true, Refusal::OpenToOthers},
      {"missing", [] {}, true, Refusal::Missing},
      {"a folder", [&] { mkdir(path("f").c_str(), 0700); }, true, Refusal::NotRegular},
      {"a link, followed",
       [&] {
         write("g", "x", 0600);
         symlink(path("g").c_str(), path("f").c_str());
       },
       true, Refusal::None},
      {"a link, not followed",
       [&] {
         write("g", "x", 0600);
         symlink(path("g").c_str(), path("f").c_str());
       },
       false, Refusal::NotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases make "f" a file, a folder or a link in turn, so it must be gone before the next
    // one. Removing a link leaves its target, which is why "g" is removed separately.
    std::filesystem::remove_all(path("f"));
    std::filesystem::remove_all(path("g"));
    c.make();
    Opened o = openOwnerOnly(path("f"), c.followLink);
    EXPECT_EQ(o.refusal, c.refusal);
    // An opened result converts to true exactly when there is no refusal, so callers may test
    // either one.
    EXPECT_EQ(static_cast<bool>(o), c.refusal == Refusal::None);
  }
  // The kernel's files are ours to read, and hold no secret.
  EXPECT_EQ(openOwnerOnly("/proc/self/status").refusal, Refusal::NotRegular);
  // A device is normally open to everybody, so getting NotRegular here rather than OpenToOthers
  // shows that the kind of file is reported ahead of its mode.
  EXPECT_EQ(openOwnerOnly("/dev/null").refusal, Refusal::NotRegular);
}

TEST_F(OsTest, AReplaceLeavesTheNewTextWithItsRightsOrTheOldFileWhole) {
  write("code", "old\n", 0600);
  Error err;
  ASSERT_TRUE(replaceFile(path("code"), "new\n", 0600, &err)) << err.text();
  std::string got;
  ASSERT_TRUE(readFile(path("code"), &got, 100));
  EXPECT_EQ(got, "new\n");
  struct stat st;
  ASSERT_EQ(stat(path("code").c_str(), &st), 0);
  // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
  // that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A folder in the way of the name: nothing is renamed over it, and nothing is left beside.
  mkdir(path("taken").c_str(), 0700);
  // The file inside lets the test see that the folder in the way was left with its contents, not
  // emptied or swapped for another.
  write("taken/inside", "kept", 0600);
  EXPECT_FALSE(replaceFile(path("taken"), "new", 0600, &err));
  EXPECT_EQ(err.fault(), Fault::IsFolder) << err.text();
  EXPECT_TRUE(isFile(path("taken/inside")));
  // The iterator does not go into subfolders, so the two entries are "code" and "taken"; a
  // temporary left by either replace so far would make a third.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) entries += e.exists();
  EXPECT_EQ(entries, 2u) << "no temporary file is left";
  EXPECT_FALSE(replaceFile(path("nowhere/code"), "x", 0600, &err));
  EXPECT_EQ(err.fault(), Fault::NotFound);
}

TEST_F(OsTest, ADescriptorClosesItselfOnceAndCanBeHandedOn) {
  // The bare number is kept next to the owners so that the kernel can be asked about it after both
  // of them are gone.
  int raw = ::open(dir_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    Fd a(raw);
    Fd b(std::move(a));
    // The move has to empty the source: both objects end at the same brace, and a source that kept
    // the number would close it a second time.
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
  }
  // Nothing may open a descriptor between the brace and this call, because the kernel hands out
  // the lowest free number and raw could then be valid again.
  EXPECT_EQ(fcntl(raw, F_GETFD), -1) << "closed when its owner went";
  EXPECT_EQ(errno, EBADF);
}

// Several codes share a fault, such as EACCES and EPERM under Denied, while a code without a fault
// of its own, here EXDEV, falls to Other. The text still comes from the code itself, so the finer
// reason is not lost in the mapping.
TEST(OsErrors, EachErrnoHasOneFault) {
  const std::pair<int, Fault> cases[] = {
      {0, Fault::None},          {ENOENT, Fault::NotFound}, {EACCES, Fault::Denied},
      {EPERM, Fault::Denied},    {EEXIST, Fault::Exists},   {ENOTDIR, Fault::NotFolder},
      {EISDIR, Fault::IsFolder}, {EMFILE, Fault::Busy},     {EINTR, Fault::Busy},
      {EIO, Fault::Busy},        {ENOSPC, Fault::NoSpace},  {EDQUOT, Fault::NoSpace},
      {EXDEV, Fault::Other},
  };
  for (const auto& [code, fault] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Error{code}.fault(), fault);
  }
  EXPECT_EQ(Error{ENOENT}.text(), std::strerror(ENOENT));
}

// A module's libraries look among themselves first only while the process's calls are the
// system's own: a preloaded library (an allocator, a sanitizer) must keep standing in front.
TEST(OsLibrary, AModuleLooksAmongItsOwnOnlyWhileNothingIsPreloaded) {
  const char* was = std::getenv("LD_PRELOAD");
  // The value is copied because the pointer from getenv may no longer hold the old text once
  // setenv has changed the variable.
  const std::string before = was ? was : "";
  // The loader reads this variable when a process starts, so setting it now loads nothing; the
  // answer must come from the variable being set, not from a library found in memory.
  setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/libsomeallocator.so", 1);
  EXPECT_FALSE(Library::nothingStandsInFront());
  if (was)
    setenv("LD_PRELOAD", before.c_str(), 1);
  else
    unsetenv("LD_PRELOAD");
#if !defined(__SANITIZE_ADDRESS__)
  // True can be expected only if the process itself started without a preload, so both the old
  // variable and the system-wide preload file must be absent.
  if (!was && access("/etc/ld.so.preload", F_OK) != 0) {
    EXPECT_TRUE(Library::nothingStandsInFront());
  }
#else
  EXPECT_FALSE(Library::nothingStandsInFront()) << "the sanitizer's allocator stands in front";
#endif
}

TEST_F(OsTest, AnAnswersStreamRefusesAFolderAndAMissingFileByName) {
  write("answers", "yes\n", 0644);
  std::string why;
  auto in = openInput(path("answers"), &why);
  ASSERT_TRUE(in);
  std::string line;
  EXPECT_TRUE(std::getline(*in, line));
  EXPECT_EQ(line, "yes");
  // Opening a folder for reading can succeed on Linux and fail only at the first read, so the
  // refusal has to come from openInput itself, before a caller starts to read answers.
  EXPECT_FALSE(openInput(dir_, &why));
  EXPECT_EQ(why, "it is a folder");
  EXPECT_FALSE(openInput(path("none"), &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
}

}  // namespace
}  // namespace kx::os
