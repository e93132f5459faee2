// The file-system layer over a real temporary machine root: the drive and share map,
// lookup ignoring case, escapes, padded names, code page 1250, listing, removal.
#include "platform/fs/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_fixture.h"
#include "runtime/settings.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;

// Each test gets a fresh temporary folder holding two sides: root/, which the library takes as the
// machine root, and outside/, which lies beside it and stands for the rest of the disk that links
// may lead to. The tests act through fs:: with Windows paths and check the result through
// std::filesystem with host paths, so a wrong mapping cannot hide itself.
class FsTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // mkdtemp writes the made name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kx-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    root_ = base_ + "/root";
    outside_ = base_ + "/outside";
    // The root is a setting of the whole process; it is read before setRoot changes it so that
    // TearDown can put it back.
    savedRoot_ = fs::root();
    fs::setRoot(root_);
    std::string why;
    // This also makes drives/c, which the paths built by c() rely on.
    ASSERT_TRUE(fs::ensureRoot(&why)) << why;
    sfs::create_directories(outside_);
    rt::resetSettings();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code forms do not throw, so the root and the settings below are restored even when
    // the removal fails.
    sfs::permissions(base_, sfs::perms::owner_all, ec);
    sfs::remove_all(base_, ec);
    fs::setRoot(savedRoot_);
    rt::resetSettings();
    MachineTest::TearDown();
  }

  // Host path of a name on drive C. The name is given with slashes and in the exact case it has on
  // disk, since the host tells cases apart.
  std::string c(const std::string& rel) const { return root_ + "/drives/c/" + rel; }
  void dir(const std::string& host) const { sfs::create_directories(host); }
  // Makes the parent folders as needed. The stream is a temporary, so it is closed and the bytes
  // are written by the end of the statement.
  void file(const std::string& host, const std::string& bytes) const {
    sfs::create_directories(sfs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }
  // A missing file gives an empty string and not a failure, so a comparison with non-empty bytes
  // proves that the file exists too.
  static std::string bytesOf(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Keeps the order of the entries, so comparing with a list of names checks the sorting as well.
  static std::vector<std::string> names(const std::vector<fs::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }

  std::string base_, root_, outside_, savedRoot_;
};

// Needs no root of its own: defaultRoot() is worked out from the environment and does not touch
// the disk map the other tests use.
class FsRootTest : public test::MachineTest {};

TEST_F(FsRootTest, DefaultRootFollowsXdgDataHome) {
  const char* oldXdg = getenv("XDG_DATA_HOME");
  const char* oldHome = getenv("HOME");
  // setenv may invalidate what getenv returned, so the values are copied first. The old pointers
  // are later tested only for null, which tells a variable that was unset from one that was empty.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/pera", 1);
  // An absolute XDG_DATA_HOME is used with the program's folder added. Unset, empty and relative
  // values fall back to .local/share under HOME, which is why HOME is fixed above.
  struct Case {
    const char* xdg;
    const char* want;
  } cases[] = {
      {"/data/xdg", "/data/xdg/kardonex"},
      {nullptr, "/home/pera/.local/share/kardonex"},
      {"", "/home/pera/.local/share/kardonex"},
      {"relative/xdg", "/home/pera/.local/share/kardonex"},
  };
  for (const auto& k : cases) {
    if (k.xdg)
      setenv("XDG_DATA_HOME", k.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(fs::defaultRoot(), k.want) << (k.xdg ? k.xdg : "(unset)");
  }
  oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST_F(FsTest, EnsureRootMakesDriveCOnceAndKeepsAnUpperCaseOne) {
  EXPECT_TRUE(sfs::is_directory(root_ + "/drives/c"));
  EXPECT_TRUE(fs::folderExists("C:\\"));

  fs::setRoot(base_ + "/second/root");
  // The drive folder exists here in upper case before ensureRoot runs. Making a lower-case one
  // beside it would leave two folders for the same drive letter.
  sfs::create_directories(base_ + "/second/root/drives/C");
  ASSERT_TRUE(fs::ensureRoot());
  EXPECT_FALSE(sfs::exists(base_ + "/second/root/drives/c"));
  EXPECT_TRUE(fs::folderExists("c:\\"));

  // A plain file stands where a parent folder of the root would have to be, so making the folders
  // fails for root as well as for an ordinary user. The message has to name the path.
  file(base_ + "/blocked", "x");
  fs::setRoot(base_ + "/blocked/root");
  std::string why;
  EXPECT_FALSE(fs::ensureRoot(&why));
  EXPECT_NE(why.find("blocked"), std::string::npos) << why;
}

TEST_F(FsTest, LookupIgnoresCaseButPrefersTheExactName) {
  dir(c("KARDONEX/Data"));
  dir(c("KARDONEX/DATA"));
  dir(c("KARDONEX/Šifre"));
  file(c("KARDONEX/SERVER.DBF"), "x");
  dir(root_ + "/drives/D/Godine");
  // An exact name wins over one that differs in case. For "c:/kardonex/data" neither folder is
  // exact, and DATA comes first because 'A' (0x41) sorts before 'a' (0x61). Folding covers letters
  // such as Š and š too. Where a path runs past what exists, the found part takes its spelling
  // from disk and the rest keeps the one given: KARDONEX/Nova/Fascikla.
  struct Case {
    const char* win;
    std::string host;
  } cases[] = {
      {"C:\\KARDONEX\\DATA", c("KARDONEX/DATA")},
      {"C:\\KARDONEX\\Data", c("KARDONEX/Data")},
      {"c:/kardonex/data", c("KARDONEX/DATA")},  // two folds match: the byte order decides
      {"C:\\kardonex\\server.dbf", c("KARDONEX/SERVER.DBF")},
      {"C:\\KARDONEX\\ŠIFRE", c("KARDONEX/Šifre")},
      {"C:\\KARDONEX\\šifre", c("KARDONEX/Šifre")},
      {"C:\\kardonex\\Nova\\Fascikla", c("KARDONEX/Nova/Fascikla")},
      {"d:\\GODINE", root_ + "/drives/D/Godine"},
  };
  // "(none)" turns a path that maps to nothing into an ordinary mismatch, with both texts in the
  // report, where value() would throw.
  for (const auto& k : cases) EXPECT_EQ(fs::toHost(k.win).value_or("(none)"), k.host) << k.win;

  EXPECT_EQ(fs::makeFolder("C:\\kardonex\\Nova"), 0);
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/Nova")));
  // "nova" is found as the existing Nova, so the call reports EEXIST. A plain mkdir on a host that
  // tells cases apart would have made a second folder.
  EXPECT_EQ(fs::makeFolder("C:\\KARDONEX\\nova"), EEXIST);
  EXPECT_FALSE(sfs::exists(c("KARDONEX/nova")));
}

// A "?" of a mask is one character as the rest of the library counts characters: a name
// whose bytes are no UTF-8 has one character a byte.
TEST_F(FsTest, AMaskCountsTheCharactersOfAMalformedNameAsTheTextHelpersDo) {
  dir(c("M"));
  file(c("M/\xC0\xAF"), "x");  // an overlong form: two characters
  file(c("M/\xC4\x8D"), "x");  // č: one
  EXPECT_EQ(names(fs::list("C:\\M\\?", "")), std::vector<std::string>{"\xC4\x8D"});
  EXPECT_EQ(names(fs::list("C:\\M\\??", "")), std::vector<std::string>{"\xC0\xAF"});
}

// A miss reads the folder once and keeps its names for the next lookups there; what this
// process or another one changes there afterwards is seen all the same.
TEST_F(FsTest, LookupSeesWhatChangedSinceTheFolderWasRead) {
  dir(c("KARDONEX/Sub/Deep"));
  file(c("KARDONEX/Sub/Deep/Old.TXT"), "x");
  // Past the clock tick in which the folders were made, so their times tell a change.
  usleep(30000);
  // Returns the host path with the spelling found on disk, so a test can tell a real hit from a
  // path merely put together from the name asked for.
  auto host = [](const std::string& win) { return fs::toHost(win).value_or("(none)"); };
  EXPECT_FALSE(fs::fileExists("C:\\kardonex\\ini.txt"));  // read and kept
  // Walks down through Sub and Deep, so that there has been a lookup in the deeper folders before
  // they are renamed and removed below.
  EXPECT_EQ(host("C:\\KARDONEX\\sub\\deep\\old.txt"), c("KARDONEX/Sub/Deep/Old.TXT"));

  // This process: a file made, a folder renamed, a tree removed and made again.
  ASSERT_TRUE(fs::writeText("C:\\KARDONEX\\Ini.TXT", "a"));
  EXPECT_EQ(host("C:\\kardonex\\INI.txt"), c("KARDONEX/Ini.TXT"));
  EXPECT_TRUE(fs::fileExists("C:\\kardonex\\ini.txt"));
  // Renaming a folder changes the path of everything under it: names kept for Sub\Deep must not
  // answer for the old path, and the new path must lead to the same file.
  ASSERT_EQ(fs::rename("C:\\KARDONEX\\Sub", "C:\\KARDONEX\\Moved"), 0);
  EXPECT_FALSE(fs::fileExists("C:\\kardonex\\sub\\deep\\old.txt"));
  EXPECT_EQ(host("C:\\kardonex\\MOVED\\deep\\old.txt"), c("KARDONEX/Moved/Deep/Old.TXT"));
  // The same path is made again with nothing in it. Names kept from the removed Deep folder would
  // still show Old.TXT here.
  ASSERT_TRUE(fs::removeTree("C:\\KARDONEX\\Moved"));
  ASSERT_EQ(fs::makeFolder("C:\\KARDONEX\\Moved"), 0);
  ASSERT_EQ(fs::makeFolder("C:\\KARDONEX\\Moved\\deep"), 0);
  EXPECT_FALSE(fs::fileExists("C:\\kardonex\\moved\\deep\\old.txt"));
  ASSERT_TRUE(fs::deleteFile("C:\\kardonex\\ini.txt"));
  EXPECT_FALSE(fs::fileExists("C:\\KARDONEX\\INI.TXT"));

  // Another process: a file made and one removed behind our back.
  usleep(30000);
  EXPECT_FALSE(fs::fileExists("C:\\kardonex\\late.txt"));
  // Written straight to the host path, past the library, so nothing tells it of the change; it can
  // learn of it only from the disk.
  file(c("KARDONEX/Late.TXT"), "x");
  EXPECT_EQ(host("C:\\kardonex\\LATE.txt"), c("KARDONEX/Late.TXT"));
  usleep(30000);
  EXPECT_TRUE(fs::fileExists("C:\\kardonex\\late.txt"));
  sfs::remove(c("KARDONEX/Late.TXT"));
  // The opposite of a stale miss: a name seen a moment ago must not be reported once its file is
  // gone.
  EXPECT_FALSE(fs::fileExists("C:\\kardonex\\late.txt"));
}

// A lookup that found the folder unchanged vouches for its listing in that call only: a
// file another program makes right after it is found by the next call, however soon.
TEST_F(FsTest, AFileMadeJustAfterALookupIsFoundByTheNext) {
  dir(c("KARDONEX"));
  auto host = [](const std::string& win) { return fs::toHost(win).value_or("(none)"); };
  // Whether two changes fall into one clock tick is a matter of luck, so a single round could pass
  // by chance. The round number gives each round names that were not used before.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // Changes the folder, so that names kept from the round before are out of date and the next
    // miss has to read it again.
    file(c("KARDONEX/Early" + std::to_string(round) + ".TXT"), "x");
    // Past the clock tick of that change, so the listing read next is held.
    usleep(30000);
    EXPECT_FALSE(fs::fileExists("C:\\kardonex\\miss.txt"));   // read and kept
    EXPECT_FALSE(fs::fileExists("C:\\kardonex\\other.txt"));  // found unchanged
    const std::string late = "KARDONEX/Late" + std::to_string(round) + ".TXT";
    // There is deliberately no wait before this: the file may get the same folder time as the
    // listing just checked, and still has to be found.
    file(c(late), "x");
    EXPECT_EQ(host("C:\\kardonex\\LATE" + std::to_string(round) + ".txt"), c(late));
  }
}

// A name the kept names of its folder lack is answered by one look at the folder, never
// from a stale listing: a file another program makes there is found by the very next
// lookup, however soon it comes, and one it removes is gone.
TEST_F(FsTest, AFileAnotherProgramMakesIsFoundByTheNextLookup) {
  dir(c("KARDONEX/tester"));
  // Here the names are asked for in the exact case they get on disk, while the test above asks in
  // another case.
  for (const char* name : {"ADS", "kardonex.ini", "ADS.INI"}) {
    SCOPED_TRACE(name);
    const std::string win = std::string("C:\\KARDONEX\\") + name;
    // Past the clock tick of the last change, so that the folder's times tell the next one.
    usleep(30000);
    EXPECT_FALSE(fs::fileExists("C:\\KARDONEX\\other.txt"));  // the names read and kept
    EXPECT_FALSE(fs::fileExists(win));                        // from the kept names
    file(c(std::string("KARDONEX/") + name), "x");
    EXPECT_TRUE(fs::fileExists(win));
    // Again without a wait: the removal may fall into the same clock tick as the making of the
    // file.
    sfs::remove(c(std::string("KARDONEX/") + name));
    EXPECT_FALSE(fs::fileExists(win));
    // A folder that was there from the start must still be found after its neighbours came and
    // went.
    EXPECT_TRUE(fs::folderExists("C:\\KARDONEX\\tester"));
  }
}

TEST_F(FsTest, UnmappedDriveOrShareIsNotThereAndNoError) {
  // The path \\server\share lies under unc/server/share in the machine root. Server and share are
  // matched ignoring case, like the other components, and forward slashes are accepted.
  dir(root_ + "/unc/SRV/kardonex/FIRME");
  EXPECT_EQ(fs::toHost("\\\\srv\\KARDONEX\\firme").value_or(""), root_ + "/unc/SRV/kardonex/FIRME");
  EXPECT_TRUE(fs::folderExists("//Srv/Kardonex/FIRME"));

  // In turn: a drive without a folder, an unknown server, an unknown share on a known server, a
  // server with no share named (with and without a closing backslash), and no server at all. Each
  // call must answer in its own way for "not there", and none may throw.
  for (const char* win : {"E:\\KARDONEX", "\\\\NEMA\\KARDONEX\\FIRME", "\\\\SRV\\KARDONEX2\\X",
                          "\\\\SRV", "\\\\SRV\\", "\\\\"}) {
    SCOPED_TRACE(win);
    EXPECT_FALSE(fs::toHost(win).has_value());
    EXPECT_FALSE(fs::exists(win));
    EXPECT_FALSE(fs::folderExists(win));
    EXPECT_FALSE(fs::readText(win).has_value());
    EXPECT_FALSE(fs::writeText(win, "x"));
    EXPECT_TRUE(fs::list(std::string(win) + "\\*.*").empty());
    EXPECT_EQ(fs::makeFolder(win), ENOENT);
    EXPECT_EQ(fs::changeFolder(win), -3);
  }
  EXPECT_FALSE(sfs::exists(root_ + "/drives/e"));
  EXPECT_FALSE(sfs::exists(root_ + "/unc/nema"));
}

TEST_F(FsTest, NoPathEscapesTheMachineRoot) {
  dir(root_ + "/unc/srv/share");
  dir(c("KARDONEX"));
  sfs::create_directory_symlink(outside_, c("veza"));
  // Set directly, without a drive and without a leading backslash, so that the relative rows below
  // start from C:\KARDONEX.
  rt::settings().currentFolder = "KARDONEX";
  // ".." stops at the root of the drive or share. For "..\..\..\etc" the first step goes from
  // C:\KARDONEX to C:\, the other two change nothing, and the result is C:\etc. On a share the
  // server and share names form the root, so climbing ends at \\SRV\SHARE. "." or ".." in the
  // place of a server or share makes the path name nothing.
  struct Case {
    const char* win;
    std::string host;  // empty: names nothing
  } cases[] = {
      {"C:\\..\\..\\etc", c("etc")},
      {"C:\\KARDONEX\\..\\..\\..\\etc\\passwd", c("etc/passwd")},
      {"C:\\a/../../../etc/passwd", c("etc/passwd")},
      {"C:..\\..\\etc", c("etc")},
      {"..\\..\\..\\etc", c("etc")},
      {"\\..\\etc", c("etc")},
      {"C:\\veza\\..\\..\\x", c("x")},  // ".." is taken on the Windows path, not through the link
      {"\\\\SRV\\SHARE\\..\\..\\x", root_ + "/unc/srv/share/x"},
      {"\\\\SRV\\SHARE\\a\\../..\\../x", root_ + "/unc/srv/share/x"},
      {"\\\\..\\..\\etc", ""},
      {"\\\\SRV\\..\\etc", ""},
      {"\\\\.\\share\\x", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(fs::toHost(k.win).value_or(""), k.host) << k.win;
  // The length 15 is given because the text holds a NUL after its first 4 characters; without it
  // the string would end there as "C:\x". A path with a NUL in it names nothing.
  EXPECT_EQ(fs::toHost(std::string("C:\\x\0/../../etc", 15)).value_or(""), "");
  EXPECT_EQ(fs::absolute("C:\\KARDONEX\\..\\..\\.."), "C:\\");
  // The ".." directly after the share is dropped, not applied to the share name, and the closing
  // "." goes as well.
  EXPECT_EQ(fs::absolute("\\\\SRV\\SHARE\\..\\FIRME\\."), "\\\\SRV\\SHARE\\FIRME");

  // A link the administrator put there on purpose (a drive mapped to a mount point) is used.
  sfs::create_directory_symlink(outside_, root_ + "/drives/m");
  // The drive letter M finds the lower-case link, and the folder made through it lands at the
  // link's target. The limit on climbing does not forbid such links.
  EXPECT_EQ(fs::makeFolder("M:\\FIRME"), 0);
  EXPECT_TRUE(sfs::is_directory(outside_ + "/FIRME"));
}

TEST_F(FsTest, TrailingBlanksAndDotsOfEachComponentAreIgnored) {
  const std::string address = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";
  // Fills the path up to 140 characters: the address has 31, so 109 blanks follow it.
  const std::string padded = address + std::string(140 - address.size(), ' ');
  dir(c("KARDONEX/FIRME/FIRMA-01"));
  ASSERT_EQ(fs::makeFolder(padded), 0);
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/FIRME/FIRMA-01/2001")));
  // One folder written in several ways: plain, with blanks, with dots, with both mixed. The last
  // path is its parent, in another case and with blanks.
  for (const std::string& win : {address, padded, address + "...", address + ". . ",
                                 std::string("c:\\kardonex\\firme\\firma-01  ")}) {
    EXPECT_TRUE(fs::folderExists(win)) << "[" << win << "]";
    EXPECT_EQ(fs::changeFolder(win), 0) << "[" << win << "]";
  }
  EXPECT_EQ(fs::absolute(padded), address);
  // With a blank at the end it is still the same folder, so it is reported as existing and no
  // second folder with a blank in its name is made.
  EXPECT_EQ(fs::makeFolder(address + " "), EEXIST);

  // Every component, as Windows does it: the user "a." has the folder "a".
  ASSERT_EQ(fs::makeFolder("C:\\KARDONEX\\a."), 0);
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/a")));
  ASSERT_TRUE(fs::writeText("C:\\KARDONEX\\a.\\SERVER.DBF", "x"));
  EXPECT_TRUE(sfs::exists(c("KARDONEX/a/SERVER.DBF")));
  // Here the padding sits on inner components too, in both orders: dot then blank, and blank then
  // dot.
  for (const std::string& win : {std::string("C:\\KARDONEX. \\a..\\SERVER.DBF"),
                                 std::string("C:\\KARDONEX\\a .\\SERVER.DBF ")}) {
    EXPECT_TRUE(fs::fileExists(win)) << "[" << win << "]";
    EXPECT_EQ(fs::absolute(win), "C:\\KARDONEX\\a\\SERVER.DBF");
  }
  // No such share is mapped in this test: absolute() works on the text alone, and it trims the
  // share name like the other components.
  EXPECT_EQ(fs::absolute("\\\\SRV\\KARDONEX.\\FIRME "), "\\\\SRV\\KARDONEX\\FIRME");
}

TEST_F(FsTest, TextFilesAreCodePage1250OnDisk) {
  dir(c("KARDONEX/DBF"));
  const std::string text = "Centralni šifarnik artikala";
  ASSERT_TRUE(fs::writeText("C:\\KARDONEX\\DBF\\SERVER.NET", text));
  std::string disk = bytesOf(c("KARDONEX/DBF/SERVER.NET"));
  // In the program the š is two bytes of UTF-8; on disk it is the single byte 0x9A.
  EXPECT_EQ(disk, std::string("Centralni \x9A"
                              "ifarnik artikala"));
  EXPECT_EQ(fs::readText("c:\\kardonex\\dbf\\server.net").value_or("(none)"), text);

  // A rewrite replaces the file whole and leaves no temporary file behind.
  ASSERT_TRUE(fs::writeText("C:\\KARDONEX\\DBF\\SERVER.NET", "Đak"));
  // The literal is split because a hex escape takes in the hex digits that follow it, and the "a"
  // would become part of the number.
  EXPECT_EQ(bytesOf(c("KARDONEX/DBF/SERVER.NET")),
            "\xD0"
            "ak");
  // Hidden entries are asked for too, so a temporary file with a leading dot would also show up
  // here.
  EXPECT_EQ(names(fs::list("C:\\KARDONEX\\DBF\\*.*", "DH")),
            (std::vector<std::string>{".", "..", "SERVER.NET"}));

  // An old text file that ends in the byte 0x1A, the DOS end-of-file mark. Reading must drop it
  // and give just the text.
  file(c("KARDONEX/DBF/stari.txt"),
       "\x8A"
       "ABAC\x1A");
  EXPECT_EQ(fs::readText("C:\\KARDONEX\\DBF\\stari.txt").value_or("(none)"), "ŠABAC");
  EXPECT_FALSE(fs::readText("C:\\KARDONEX\\DBF").has_value());
  EXPECT_FALSE(fs::readText("C:\\KARDONEX\\DBF\\nema.txt").has_value());
  // Writing does not make missing folders: NEMA is not there, so the write is refused.
  EXPECT_FALSE(fs::writeText("C:\\KARDONEX\\NEMA\\server.net", text));
}

TEST_F(FsTest, ListingGivesTenElementRecords) {
  const std::string firm = "KARDONEX/FIRME/FIRMA-01";
  dir(c(firm + "/2001"));
  dir(c(firm + "/2002"));
  dir(c(firm + "/.git"));
  file(c(firm + "/a.dbf"), "12345");
  file(c(firm + "/.skriven"), "x");
  file(c(firm + "/README"), "x");
  // A link to nothing. It has neither a size nor a time to show, and no list expected below
  // contains it.
  sfs::create_symlink(outside_ + "/nema", c(firm + "/pokvarena-veza"));
  struct tm tm = {};
  // tm counts years from 1900 and months from 0, so this is 4 March 2011. An isdst of -1 leaves it
  // to mktime to find out whether summer time applies.
  tm.tm_year = 2011 - 1900, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6;
  tm.tm_sec = 7, tm.tm_isdst = -1;
  // The two times are last access and last change, in that order. mktime reads the fields as local
  // time, the same in which the listing is checked below.
  struct timespec ts[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, c(firm + "/a.dbf").c_str(), ts, 0), 0);

  const std::string at = "C:\\KARDONEX\\FIRME\\FIRMA-01\\";
  // Without "D" the list holds files only; "D" adds folders and "H" the names with a leading dot.
  // Sorting ignores case, so a.dbf comes before README. "*.*" and "readme.*" also fit a name
  // without an extension, and "*." fits nothing but such names. A path ending in a backslash lists
  // the whole folder; without it the folder itself is the one entry. A drive root has no "." and
  // "..".
  struct Case {
    std::string mask, attributes;
    std::vector<std::string> want;
  } cases[] = {
      {at + "*.*", "D", {".", "..", "2001", "2002", "a.dbf", "README"}},
      {at + "*", "D", {".", "..", "2001", "2002", "a.dbf", "README"}},
      {at, "D", {".", "..", "2001", "2002", "a.dbf", "README"}},
      {at + "*.*", "", {"a.dbf", "README"}},
      {at + "2???", "D", {"2001", "2002"}},
      {at + "*.DBF", "D", {"a.dbf"}},
      {at + "A.*", "D", {"a.dbf"}},
      {at + "readme.*", "D", {"README"}},
      {at + "*.", "", {"README"}},
      {at + "*.*", "DH", {".", "..", ".git", ".skriven", "2001", "2002", "a.dbf", "README"}},
      {"C:\\KARDONEX\\FIRME\\firma-01", "D", {"FIRMA-01"}},
      {"C:\\*.*", "D", {"KARDONEX"}},
      {"C:\\KARDONEX\\NEMA\\*.*", "D", {}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(names(fs::list(k.mask, k.attributes)), k.want) << k.mask;
    // The listing as values holds the same entries, element for element, in that order.
    const auto entries = fs::list(k.mask, k.attributes);
    const Value rows = fs::listing(k.mask, k.attributes);
    // Has to stop the test on a mismatch, since the loop below uses the number of entries to index
    // the rows.
    ASSERT_EQ(rows.len(), entries.size()) << k.mask;
    // Value arrays count from 1 and the vector from 0, hence the i + 1.
    for (size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(literal(rows.at(i + 1)), literal(entries[i].toValue())) << k.mask << " " << i;
  }

  auto entries = fs::list(at + "*.*");
  ASSERT_EQ(entries.size(), 6u);
  // Without attributes given, folders are listed as with "D": ".", "..", 2001, 2002, then a.dbf at
  // index 4.
  const fs::Entry& a = entries[4];
  EXPECT_EQ(a.size, 5);
  EXPECT_EQ(a.date, Date::fromYmd(2011, 3, 4));
  EXPECT_EQ(a.time, "05:06:07");
  EXPECT_EQ(a.attributes.find('D'), std::string::npos);
  EXPECT_EQ(entries[2].attributes, "D");
  EXPECT_EQ(entries[0].attributes, "D");
  EXPECT_EQ(entries[2].size, 0);
  Value v = a.toValue();
  // The elements checked are 1 name, 2 size, 3 date, 4 time, 6 a number that is 0 here, 7 and 9
  // dates, 8 and 10 times. The last four are checked by form alone: a date that is not empty and a
  // text of 8 characters, as in "05:06:07".
  ASSERT_EQ(v.len(), 10u);
  EXPECT_EQ(v.at(1).str(), "a.dbf");
  EXPECT_EQ(v.at(2).num(), 5);
  EXPECT_EQ(v.at(3).date(), Date::fromYmd(2011, 3, 4));
  EXPECT_EQ(v.at(4).str(), "05:06:07");
  EXPECT_EQ(v.at(6).num(), 0);
  for (size_t i : {7u, 9u}) EXPECT_FALSE(v.at(i).date().empty()) << i;
  for (size_t i : {8u, 10u}) EXPECT_EQ(v.at(i).str().size(), 8u) << i;

  // Relative to the current folder, as DIRECTORY("*.*") is used.
  ASSERT_EQ(fs::changeFolder("C:\\KARDONEX\\FIRME\\FIRMA-01"), 0);
  // The names have no dot, yet "2*.*" fits them, since ".*" also fits a missing extension.
  EXPECT_EQ(names(fs::list("2*.*")), (std::vector<std::string>{"2001", "2002"}));
}

TEST_F(FsTest, RemoveTreeNeverFollowsALink) {
  file(outside_ + "/cuvaj/podatak.dbf", "vazno");
  file(outside_ + "/fajl.txt", "vazno");
  const std::string year = "KARDONEX/FIRME/FIRMA-01/2005";
  file(c(year + "/SERVER.DBF"), "x");
  file(c(year + "/POD/DUBOKO/a.txt"), "x");
  file(c(year + "/.skriven"), "x");
  // Links to a folder at the top and deeper down, and below one to a file. Removal that went
  // through them would reach the files in outside/.
  sfs::create_directory_symlink(outside_ + "/cuvaj", c(year + "/veza"));
  sfs::create_directory_symlink(outside_ + "/cuvaj", c(year + "/POD/veza2"));
  sfs::create_symlink(outside_ + "/fajl.txt", c(year + "/fajl-veza"));

  EXPECT_TRUE(fs::removeTree("C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"));
  // symlink_status looks at the name itself. A plain exists() follows links, so it would call a
  // link left behind with its target gone absent.
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(c(year))));
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/FIRME/FIRMA-01")));
  EXPECT_EQ(bytesOf(outside_ + "/cuvaj/podatak.dbf"), "vazno");
  EXPECT_EQ(bytesOf(outside_ + "/fajl.txt"), "vazno");

  // Given a link itself, only the link goes.
  sfs::create_directory_symlink(outside_ + "/cuvaj", c("KARDONEX/veza"));
  EXPECT_TRUE(fs::removeTree("C:\\KARDONEX\\VEZA"));
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(c("KARDONEX/veza"))));
  EXPECT_EQ(bytesOf(outside_ + "/cuvaj/podatak.dbf"), "vazno");

  // A drive root is never emptied, and a path that climbs stays inside.
  EXPECT_FALSE(fs::removeTree("C:\\"));
  EXPECT_FALSE(fs::removeTree("C:\\KARDONEX\\..\\.."));
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/FIRME")));
  // A tree that is not there counts as removed: the state asked for already holds.
  EXPECT_TRUE(fs::removeTree("C:\\KARDONEX\\NEMA"));
  // The first ".." gives KARDONEX, then FIRME\FIRMA-01 goes down again; the four at the end climb
  // to FIRME, to KARDONEX, to C:\, and then stay there. So this too is the drive root and is
  // refused.
  EXPECT_FALSE(fs::removeTree("C:\\KARDONEX\\FIRME\\..\\FIRME\\FIRMA-01\\..\\..\\..\\..\\"));
}

// Long work shows its progress: each entry listed or removed is counted as it goes.
TEST_F(FsTest, ListingAndRemovalReportProgress) {
  for (const char* n : {"A.DBF", "B.DBF", "POD/C.DBF"}) file(c("KARDONEX/GOD/") + n, "x");
  std::vector<size_t> listed;
  auto entries = fs::list("C:\\KARDONEX\\GOD\\*.*", "D", [&](size_t n) { listed.push_back(n); });
  EXPECT_EQ(names(entries), (std::vector<std::string>{".", "..", "A.DBF", "B.DBF", "POD"}));
  ASSERT_FALSE(listed.empty());
  // The callback gets the running count, one step at a time: 1, 2, 3 and so on, with no step left
  // out.
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], i + 1);
  // The five entries returned are the least that must have been counted; the count may go beyond
  // them.
  EXPECT_GE(listed.back(), 5u);

  size_t removed = 0;
  // Keeps the last count reported, which is the total. The folders GOD and POD are removed too but
  // add nothing to it.
  EXPECT_TRUE(fs::removeTree("C:\\KARDONEX\\GOD", [&](size_t n) { removed = n; }));
  EXPECT_EQ(removed, 3u);  // the files: the year list counts files
  EXPECT_FALSE(sfs::exists(c("KARDONEX/GOD")));
}

TEST_F(FsTest, ChangeFolderCodesAndTheCurrentFolder) {
  dir(c("KARDONEX/FIRME/FIRMA-01"));
  file(c("KARDONEX/SERVER.DBF"), "x");
  dir(root_ + "/unc/srv/kardonex/FIRME");
  // The rows depend on their order: each starts from the folder the one before left. A missing
  // path gives -3, a path naming a file -267, and a failed change leaves the current folder as it
  // was. On a share the drive is empty and the folder is the full share path; "\" then goes to the
  // share's root. "firme" keeps the case given, though the disk has FIRME. "c:" leads back to the
  // drive, here to its root.
  struct Case {
    const char* win;
    int code;
    const char* drive;
    const char* folder;
  } cases[] = {
      {"C:\\KARDONEX\\FIRME", 0, "C", "KARDONEX\\FIRME"},
      {"FIRMA-01", 0, "C", "KARDONEX\\FIRME\\FIRMA-01"},
      {"..\\..", 0, "C", "KARDONEX"},
      {"C:\\KARDONEX\\NEMA", -3, "C", "KARDONEX"},
      {"C:\\KARDONEX\\NEMA\\DALJE", -3, "C", "KARDONEX"},
      {"C:\\KARDONEX\\SERVER.DBF", -267, "C", "KARDONEX"},
      {"C:\\KARDONEX\\SERVER.DBF\\X", -3, "C", "KARDONEX"},
      {"Q:\\", -3, "C", "KARDONEX"},
      {"\\\\SRV\\KARDONEX\\FIRME", 0, "", "\\\\SRV\\KARDONEX\\FIRME"},
      {"\\", 0, "", "\\\\SRV\\KARDONEX"},
      {"firme", 0, "", "\\\\SRV\\KARDONEX\\firme"},
      {"c:", 0, "C", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.win);
    EXPECT_EQ(fs::changeFolder(k.win), k.code);
    EXPECT_EQ(fs::currentDrive(), k.drive);
    EXPECT_EQ(fs::currentFolder(), k.folder);
  }
  // A leading backslash means the root of where one is: drive C after the last row above, the
  // share after the change below.
  EXPECT_EQ(fs::absolute("\\FOO"), "C:\\FOO");
  ASSERT_EQ(fs::changeFolder("\\\\SRV\\KARDONEX\\FIRME"), 0);
  EXPECT_EQ(fs::absolute("\\FOO"), "\\\\SRV\\KARDONEX\\FOO");
  EXPECT_EQ(fs::absolute("x.dbf"), "\\\\SRV\\KARDONEX\\FIRME\\x.dbf");
}

TEST_F(FsTest, ChangeFolderIntoALockedFolderIsAccessDenied) {
  dir(c("ZAKLJUCAN/UNUTRA"));
  // Without rights the folder can be neither entered nor searched, even by its owner, so the
  // folder inside it cannot be seen to exist. Both have to answer -5, not the -3 of a missing
  // path.
  sfs::permissions(c("ZAKLJUCAN"), sfs::perms::none);
  // Shared by both ways of running the test, directly as an ordinary user or in the child process.
  auto codes = [] {
    return std::vector<int>{fs::changeFolder("C:\\ZAKLJUCAN"),
                            fs::changeFolder("C:\\ZAKLJUCAN\\UNUTRA")};
  };
  if (geteuid() != 0) {
    EXPECT_EQ(codes(), (std::vector<int>{-5, -5}));
    return;
  }
  // Access checks do not bind root: the child asks as nobody.
  sfs::permissions(base_, sfs::perms::owner_all | sfs::perms::others_exec);
  sfs::permissions(root_, sfs::perms::owner_all | sfs::perms::others_exec);  // made owner-only
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // _exit leaves without running the test's clean-up, which would remove the files the parent
    // still uses.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    auto got = codes();
    // A failed expectation in the child would not reach the parent's report, so the result travels
    // as the exit code.
    _exit(got[0] == -5 && got[1] == -5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so this has to hold before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "99: could not become nobody; 1: a code was not -5";
}

TEST_F(FsTest, FolderAndFileOperationsReportWhatHappened) {
  dir(c("KARDONEX"));
  // The rows build on one another. The second finds the folder the first made, 2001 cannot be
  // removed while SUB is in it, and "sub" removes SUB and is then missing. Characters a Windows
  // name cannot hold give EINVAL. "C:\KARDONEX\..\.." comes out as the drive root and is refused
  // like "C:\" itself.
  struct Case {
    int (*op)(const std::string&);
    const char* win;
    int code;
  } cases[] = {
      {fs::makeFolder, "C:\\KARDONEX\\2001", 0},
      {fs::makeFolder, "C:\\KARDONEX\\2001", EEXIST},
      {fs::makeFolder, "C:\\KARDONEX\\NEMA\\2001", ENOENT},
      {fs::makeFolder, "C:\\KARDONEX\\2001\\SUB", 0},
      {fs::makeFolder, "C:\\KARDONEX\\20*1", EINVAL},
      {fs::makeFolder, "C:\\KARDONEX\\a:b", EINVAL},
      {fs::removeFolder, "C:\\KARDONEX\\2001", ENOTEMPTY},
      {fs::removeFolder, "C:\\KARDONEX\\2001\\sub", 0},
      {fs::removeFolder, "C:\\KARDONEX\\2001\\sub", ENOENT},
      {fs::removeFolder, "C:\\", EACCES},
      {fs::removeFolder, "C:\\KARDONEX\\..\\..", EACCES},
  };
  for (const auto& k : cases) EXPECT_EQ(k.op(k.win), k.code) << k.win;
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/2001")));

  file(c("KARDONEX/USER/SERVER.DBF"), "tabela");
  struct tm tm = {};
  tm.tm_year = 2009 - 1900, tm.tm_mon = 0, tm.tm_mday = 2, tm.tm_isdst = -1;
  struct timespec ts[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  // An old time on the source shows that copying carries the time over; a copy left with its own
  // time would show today's.
  ASSERT_EQ(utimensat(AT_FDCWD, c("KARDONEX/USER/SERVER.DBF").c_str(), ts, 0), 0);
  // The old target is longer than the source, 25 bytes against 6, so a copy that did not cut it
  // short would leave a tail behind.
  file(c("KARDONEX/server_stari.dbf"), "stara kopija koja je duza");
  ASSERT_EQ(fs::changeFolder("C:\\KARDONEX"), 0);
  // The target is named in another case than the file on disk. The copy must replace
  // server_stari.dbf and not make a second file next to it.
  EXPECT_TRUE(fs::copyFile("C:\\KARDONEX\\USER\\SERVER.DBF", "SERVER_STARI.DBF"));
  EXPECT_EQ(bytesOf(c("KARDONEX/server_stari.dbf")), "tabela");
  EXPECT_EQ(sfs::last_write_time(c("KARDONEX/server_stari.dbf")),
            sfs::last_write_time(c("KARDONEX/USER/SERVER.DBF")));
  // Copying a file onto itself succeeds and keeps its bytes. Opening the target for writing in the
  // usual way would empty the source before it is read.
  EXPECT_TRUE(fs::copyFile("USER\\SERVER.DBF", "USER\\SERVER.DBF"));
  EXPECT_EQ(bytesOf(c("KARDONEX/USER/SERVER.DBF")), "tabela");
  // Refused in turn: a missing source, a target in a missing folder, a folder as source, a folder
  // as target, and a target name holding a mask character.
  EXPECT_FALSE(fs::copyFile("USER\\NEMA.DBF", "kopija.dbf"));
  EXPECT_FALSE(fs::copyFile("USER\\SERVER.DBF", "NEMA\\kopija.dbf"));
  EXPECT_FALSE(fs::copyFile("USER", "kopija.dbf"));
  EXPECT_FALSE(fs::copyFile("USER\\SERVER.DBF", "2001"));
  EXPECT_FALSE(fs::copyFile("USER\\SERVER.DBF", "kopija?.dbf"));
  EXPECT_FALSE(fs::writeText("C:\\KARDONEX\\a|b.txt", "x"));
  EXPECT_TRUE(sfs::is_directory(c("KARDONEX/2001")));

  EXPECT_TRUE(fs::fileExists("user\\server.dbf"));
  EXPECT_FALSE(fs::folderExists("user\\server.dbf"));
  EXPECT_FALSE(fs::fileExists("USER"));
  // exists() takes files and folders alike, while the two calls above each accept one kind.
  EXPECT_TRUE(fs::exists("USER"));
  EXPECT_FALSE(fs::deleteFile("USER"));
  EXPECT_FALSE(fs::deleteFile("USER\\NEMA.DBF"));
  EXPECT_TRUE(fs::deleteFile("USER\\server.dbf"));
  EXPECT_FALSE(fs::exists("USER\\SERVER.DBF"));
}

// A file made by a must-create open is its maker's: another program that finds it in the
// moment before it is locked, and opens it to read, only makes the maker wait.
TEST_F(FsTest, AFileMadeWhenAbsentIsHeldByItsMakerAgainstAnOpenerOfTheEmptyFile) {
  dir(c("KARDONEX"));
  const std::string win = "C:\\KARDONEX\\FIRMA.DBF";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child loops until it is killed and never gets back into the test code.
  if (pid == 0) {
    // Opens the file shared wherever it finds it, as a reader of a table does.
    fs::OpenMode shared;
    shared.write = true;
    shared.share = fs::OpenMode::kShared;
    for (;;) {
      std::unique_ptr<fs::File> f;
      // Holds the file for a short while, so that the maker can really meet it open. The handle
      // goes out of scope at the end of the pass.
      if (fs::open(win, shared, &f) == 0) usleep(200);
    }
  }
  fs::OpenMode make;
  make.write = true;
  // With mustCreate the open fails if the file exists, so each round has to delete it first. In
  // round 0 there is nothing to delete, and the result of the deletion is not looked at.
  make.mustCreate = true;
  make.share = fs::OpenMode::kExclusive;
  int failed = 0;
  // The moment between making and locking is very short, so many rounds are needed for the child
  // to hit it.
  for (int round = 0; round < 3000; ++round) {
    fs::deleteFile(win);
    std::unique_ptr<fs::File> f;
    if (int e = fs::open(win, make, &f)) {
      ++failed;
      // A failure that does not end the test: leaving here would skip the kill below and the child
      // would run on. After three failures the loop stops by itself.
      ADD_FAILURE() << "round " << round << ": the maker's open failed with " << e;
      if (failed == 3) break;
    }
  }
  kill(pid, SIGKILL);
  // Collects the killed child, so that it does not remain as a zombie and is gone before TearDown
  // removes the folder.
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace kx
