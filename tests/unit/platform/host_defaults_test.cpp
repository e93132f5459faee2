// The host's default operations: paths and their fall-backs, the user name check,
// INI_READ over real code page 1250 files, replacing an operation, the error handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/vars.h"

namespace kx {
namespace {

// A machine root in a temporary folder, fresh operations and variables, and the test
// backend, so nothing reaches standard output.
class HostDefaults : public test::MachineTest {
 protected:
  // Makes C:\KARDONEX, the base folder the operations work in. The test backend records the
  // requests and gives the replies a test queues; ui_ merely points to it and does not own it.
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    std::filesystem::create_directories(root_ + "/drives/c/KARDONEX");
    ui_ = &ui::useTest();
  }
  // Writes bytes as they lie on disk, without the library's conversion.
  void writeRaw(const std::string& rel, const std::string& bytes) {
    // Does not make folders: the parent of the file has to exist already, or nothing is written.
    std::ofstream(root_ + "/drives/c/" + rel, std::ios::binary) << bytes;
  }

  std::string root_;
  ui::TestUi* ui_ = nullptr;
};

TEST_F(HostDefaults, GdeExeHasNoTrailingBackslash) {
  // The third base ends in two backslashes, so cutting off a single one would not be enough.
  for (const char* base : {"C:\\KARDONEX", "C:\\KARDONEX\\", "C:\\KARDONEX\\\\"}) {
    host::config().base = base;
    EXPECT_EQ(host::call("GDE_EXE").str(), "C:\\KARDONEX") << base;
  }
}

TEST_F(HostDefaults, GdeSamFallsBackInOrder) {
  // The first that is not empty wins: the configured data folder, then the folder opened last,
  // then the public variable DB_adresa. A variable that holds no text, such as 5, or that is not
  // declared gives an empty string.
  struct Case {
    const char* dataFolder;
    const char* lastOpened;
    Value dbAdresa;  // NIL: not declared
    const char* result;
  } cases[] = {
      {"D:\\DATA", "C:\\ZADNJA", "C:\\DB", "D:\\DATA"},
      {"", "C:\\ZADNJA", "C:\\DB", "C:\\ZADNJA"},
      {"", "", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"},
      {"", "", 5, ""},
      {"", "", Value(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Without this, DB_adresa declared for one row would still be there in the next, and the row
    // for the undeclared variable would test nothing.
    rt::resetVariables();
    host::config().dataFolder = c.dataFolder;
    host::config().lastOpened = c.lastOpened;
    if (!c.dbAdresa.isNil()) rt::declarePublic("DB_adresa", c.dbAdresa);
    Value got = host::call("GDE_SAM");
    EXPECT_TRUE(got.isChar());
    EXPECT_EQ(got.str(), c.result);
  }
}

TEST_F(HostDefaults, UserNameCheck) {
  // Blanks around a name do not matter, but a name of blanks or dots alone is refused, as are
  // separators, the other characters Windows forbids in file names, and control characters such as
  // a tab. A dot at the end of a real name is allowed.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"marko", true},   {" Marko Marković ", true},
      {"", false},       {"   ", false},
      {".", false},      {" .. ", false},
      {"a\\b", false},   {"a/b", false},
      {"c:", false},     {"a*b", false},
      {"a?b", false},    {"a\"b", false},
      {"a<b>", false},   {"a|b", false},
      {"ana\tb", false}, {"...", false},
      {"marko.", true},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(host::checkUserName(c.name, &why), c.ok) << '"' << c.name << '"';
    // The reason is filled in exactly when the name is refused.
    EXPECT_EQ(why.empty(), c.ok) << why;
  }
}

TEST_F(HostDefaults, UserNameOperation) {
  host::config().user = "marko";
  EXPECT_EQ(host::call("USER_NAME").str(), "marko");
  // A name that would climb out of the base folder ends the program with a message.
  host::config().user = "..";
  EXPECT_THROW(host::call("USER_NAME"), rt::ProgramEnd);
  // The message is recorded under the name of the operation that showed it, and it has to be there
  // even though the call ended by throwing.
  ASSERT_NE(ui_->last("USER_NAME"), nullptr);
  EXPECT_EQ(ui_->last("USER_NAME")->title, "STOP");
}

TEST_F(HostDefaults, IniRead) {
  // Š = 0x8A, đ = 0xF0, ć = 0xE6 in code page 1250.
  writeRaw("KARDONEX/kardonex.ini",
           "; podešavanja\r\n[APPSYS]\r\ndatabase = 3\r\nnaziv=\x8A"
           "ab\xF0i\xE6\r\n"
           "database=4\r\n[Prazno]\r\nkljuc=\r\n[Broj]\r\nx=12abc\r\n");
  writeRaw("KARDONEX/ADS.INI", "[SETTINGS]\nADS_SERVER_TYPE=2\nADS_INDEX_TYPE=CDX\n");
  // The arguments are the kind, the section, the key and, if given, the file; without a file,
  // kardonex.ini in the base folder is read. Sections, keys and the kind ignore case. "N" gives a
  // number, taking the digits at the start, so "12abc" is 12; "C" gives the text in UTF-8.
  // Whatever is missing, be it key, section, file or drive, gives 0 or an empty string.
  struct Case {
    Args args;
    Value result;
  } cases[] = {
      {{"N", "APPSYS", "database"}, 3},  // the first of two keys wins
      {{"n", "appsys", "DATABASE"}, 3},
      {{"C", "APPSYS", "database"}, "3"},
      {{"C", "APPSYS", "naziv"}, "Šabđić"},
      {{"N", "APPSYS", "nema"}, 0},
      {{"C", "APPSYS", "nema"}, ""},
      {{"C", "NEMA", "database"}, ""},
      {{"C", "Prazno", "kljuc"}, ""},
      {{"N", "Broj", "x"}, 12},
      {{"N", "SETTINGS", "ADS_SERVER_TYPE", "C:\\KARDONEX\\ADS.INI"}, 2},
      {{"C", "settings", "ads_index_type", "c:\\kardonex\\ads.ini"}, "CDX"},
      {{"N", "SETTINGS", "ADS_SERVER_TYPE", "C:\\KARDONEX\\NEMA.INI"}, 0},
      {{"C", "SETTINGS", "ADS_SERVER_TYPE", "Q:\\NEMA.INI"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(literal(Value::array(c.args)));
    Value got = host::call("INI_READ", c.args);
    EXPECT_TRUE(got.same(c.result)) << literal(got);
  }
}

TEST_F(HostDefaults, IniReadFollowsAReplacedGdeExe) {
  std::filesystem::create_directories(root_ + "/drives/c/DRUGI");
  writeRaw("DRUGI/kardonex.ini", "[APPSYS]\ndatabase=5\n");
  // C:\KARDONEX has no kardonex.ini in this test, so the answer is 0. The 5 below can come only
  // from DRUGI.
  Value before = host::call("INI_READ", {"N", "APPSYS", "database"});
  EXPECT_TRUE(before.same(Value(0)));
  // The name is given in lower case and still replaces GDE_EXE. The previous operation comes back,
  // so a caller could put it back or call it.
  host::Op old = host::replace("gde_exe", [](Args&) { return Value("C:\\DRUGI"); });
  EXPECT_TRUE(old);
  EXPECT_TRUE(host::call("INI_READ", {"N", "APPSYS", "database"}).same(Value(5)));
  host::resetOperations();
  EXPECT_EQ(host::call("GDE_EXE").str(), "C:\\KARDONEX");
}

// The bitmaps come from the configured folder, else from share/kardonex found from the
// file that holds the code (here the test program in the build tree), never from a path
// compiled in.
TEST_F(HostDefaults, BitmapsAreFoundFromTheConfiguredFolderOrBesideTheProgram) {
  EXPECT_NE(ui::resourceFile("KOVRA.DLL", 11011), "");
  // An unknown number gives an empty path, not an error.
  EXPECT_EQ(ui::resourceFile("KOVRA.DLL", 99999), "");

  std::filesystem::create_directories(root_ + "/res/bitmaps");
  std::ofstream(root_ + "/res/bitmaps/11000.bmp") << "BM";
  std::filesystem::create_directories(root_ + "/res/bitmaps/11011.bmp");  // a folder: no file
  ui::setResourceFolder(root_ + "/res");
  EXPECT_EQ(ui::resourceFile("KOVRA.DLL", 11000), root_ + "/res/bitmaps/11000.bmp");
  // 11011 was found at the start of the test, before the folder was configured. Now it is not: a
  // configured folder is used alone, with no falling back to the other place.
  EXPECT_EQ(ui::resourceFile("KOVRA.DLL", 11011), "");
}

TEST_F(HostDefaults, ReplacingAnOperationByName) {
  std::vector<Args> calls;
  // The replacement keeps a reference to the local list of calls, so it must not be called once
  // the test has ended.
  host::replace("C__NEDA", [&](Args& a) {
    calls.push_back(a);
    return Value(true);
  });
  EXPECT_TRUE(host::call("C__NEDA", {"Brisati?", "T"}).log());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0].str(), "Brisati?");
  EXPECT_TRUE(ui_->requests.empty());  // the default never ran
  host::resetOperations();
  // The default asks through the backend, where no reply is queued, and no answer counts as false.
  EXPECT_FALSE(host::call("C__NEDA", {"Brisati?", "T"}).log());
  EXPECT_EQ(ui_->ops(), (std::vector<std::string>{"C__NEDA"}));
}

TEST_F(HostDefaults, MessageOperationsReachTheDialogPack) {
  // Replies are used up in order by the operations that ask something. The two messages below take
  // none, so the button goes to ALERTBOX, the yes to F_ND and the number to the first EUPIS.
  ui_->replies = {ui::Reply::Button(2), ui::Reply::Yes(), ui::Reply::Number(2005)};
  host::call("C__GRESKA", {"a;b", "STOP", 13, "CB"});
  host::call("C_PORUKA", {"a\rb;c", "T"});
  EXPECT_TRUE(
      host::call("ALERTBOX", {Value(), "?", Value::array({"Da", "Ne"}), 1, "T"}).same(Value(2)));
  EXPECT_TRUE(host::call("F_ND", {"Brisanje?", "", "X", "Brisanje Godine 2005"}).log());
  EXPECT_TRUE(host::call("EUPIS", {0, 4, "DODAJ GODINU"}).same(Value(2005)));
  EXPECT_TRUE(host::call("EUPIS", {0, 4, "DODAJ GODINU"}).same(Value(0)));  // no answer
  // The request that got no answer is recorded too, which makes six.
  ASSERT_EQ(ui_->requests.size(), 6u);
  EXPECT_EQ(ui_->requests[0].lines(), (std::vector<std::string>{"a", "b"}));
  // C_PORUKA breaks lines at a carriage return and leaves the semicolon in the text, while
  // C__GRESKA above breaks at the semicolon.
  EXPECT_EQ(ui_->requests[1].lines(), (std::vector<std::string>{"a", "b;c"}));
  EXPECT_EQ(ui_->requests[2].buttons, (std::vector<std::string>{"Da", "Ne"}));
  EXPECT_EQ(ui_->requests[3].title, "Brisanje Godine 2005");
}

TEST_F(HostDefaults, QuitAndTheDefaultErrorHandlerEndTheProgram) {
  EXPECT_THROW(host::call("QUIT_QUIT"), rt::ProgramEnd);
  // Nothing in the test handles the error, so raise() reaches the default handler, which shows the
  // box and then ends the program by throwing. Getting past raise() is therefore a failure.
  try {
    rt::raise(rt::makeError(rt::EG_CORRUPTION, 1012, "Corruption detected", "open",
                            "C:\\KARDONEX\\marko\\SERVER.DBF"));
    FAIL() << "the default handler returned";
  } catch (const rt::ProgramEnd& end) {
    const ui::Request* box = ui_->last("C__GRESKA");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->lines().size(), 1u);
    EXPECT_NE(box->lines()[0].find("1012"), std::string::npos) << box->lines()[0];
    // The reason carried by the exception is the very line the user saw, so both tell the same
    // story.
    EXPECT_EQ(end.reason(), box->lines()[0]);
  }
}

}  // namespace
}  // namespace kx
