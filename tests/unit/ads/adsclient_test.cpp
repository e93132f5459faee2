// The client layer: the built-in client's answers by path and ADS.INI, the sessions that
// never stay connected, the safe loading of a library, and the calls into its entries.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ads/ads_fixture.h"

namespace kx::ads {
namespace {

using adsclient::Session;

// Exercises the client layer from sessions down to the raw entries of a library. A session takes
// an engine name and a path and asks a client to connect: one passed to it, or the one the process
// holds, which may be the built-in client, a fake or a configured library. That process-wide
// client, the environment, the current folder and the fixture's file tree are shared state, hence
// the guards and resets. Expected failures are recognised by a part of their message, since a
// refusal by itself does not tell which rule was applied.
class AdsClientTest : public AdsFixture {};

TEST_F(AdsClientTest, BuiltinClientConnectsToReachableFoldersByTheRulesOfAdsIni) {
  // One attempt to connect and what the session must answer afterwards. A refused attempt expects
  // a nil kind and type 0 besides its message.
  struct Case {
    const char* name;
    const char* serverType;  // "" for no ADS.INI
    const char* path;
    bool connected;
    Value kind;  // property 65536
    int type;
    const char* error;  // a part of the last error
  };
  // The same path can give different answers: \\SRV\KARDONEX yields kind 2 and type 2 without
  // ADS.INI, but kind 3 and type 1 when ADS_SERVER_TYPE is 1. The value 6 refuses a drive, while 8
  // is treated as if the key were absent.
  const Case cases[] = {
      {"drive, no ADS.INI", "", "C:\\KARDONEX", true, 3, 1, ""},
      {"share, no ADS.INI", "", "\\\\SRV\\KARDONEX", true, 2, 2, ""},
      {"share in other case", "", "\\\\srv\\Kardonex\\FIRME", true, 2, 2, ""},
      {"drive, 3", "3", "C:\\KARDONEX", true, 3, 1, ""},
      {"share, local server only", "1", "\\\\SRV\\KARDONEX", true, 3, 1, ""},
      {"drive, remote server only", "2", "C:\\KARDONEX", false, Value(), 0,
       "ADS_SERVER_TYPE = 2: local server nije dozvoljen, a putanja C:\\KARDONEX je na lokalnom "
       "disku"},
      {"drive, remote and internet", "6", "C:\\KARDONEX", false, Value(), 0, "ADS_SERVER_TYPE = 6"},
      {"share, internet only", "4", "\\\\SRV\\KARDONEX", false, Value(), 0, "internet server"},
      {"unknown value", "8", "C:\\KARDONEX", true, 3, 1, ""},
      // Numbers no integer holds are invalid values: the usual types, as without the key.
      {"past every integer", "99999999999999999999", "\\\\SRV\\KARDONEX", true, 2, 2, ""},
      {"just past an int", "4294967298", "\\\\SRV\\KARDONEX", true, 2, 2, ""},
      {"negative", "-99999999999999999999", "\\\\SRV\\KARDONEX", true, 2, 2, ""},
      {"share not mapped", "", "\\\\NEMA\\KARDONEX", false, Value(), 0,
       "Deljeni folder \\\\NEMA\\KARDONEX nije dostupan"},
      {"folder missing on the share", "", "\\\\SRV\\KARDONEX\\NEMA", false, Value(), 0,
       "Folder \\\\SRV\\KARDONEX\\NEMA ne postoji."},
      {"drive not mapped", "", "Q:\\KARDONEX", false, Value(), 0, "Disk Q:\\ nije dostupan."},
      {"a file", "", "C:\\KARDONEX\\ADS.INI", false, Value(), 0, "je datoteka, a ne folder"},
      {"empty path", "", "   ", false, Value(), 0, "Putanja za konekciju nije zadata."},
  };
  adsMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row may have left an ADS.INI behind, which would decide this row too. Removing
    // a file that is not there is no error.
    stdfs::remove(at("drives/c/KARDONEX/ADS.INI"));
    if (*c.serverType) adsIni(c.serverType);
    // This row needs a real file at its path and borrows ADS.INI for it. The next round's remove
    // clears it again.
    if (std::string(c.name) == "a file") writeFile("drives/c/KARDONEX/ADS.INI", "");
    Session s("ADSDBE", c.path);
    EXPECT_EQ(s.isConnected(), c.connected) << s.lastError();
    EXPECT_TRUE(s.property(adsclient::kServerKindProperty).same(c.kind));
    EXPECT_EQ(s.connectionType(), c.type);
    // Searching for an empty text succeeds at position 0, so the rows that connect put no demand
    // on the message.
    EXPECT_NE(s.lastError().find(c.error), std::string::npos) << s.lastError();
    // A handle is non-zero exactly when the session is connected, so the two answers may not drift
    // apart.
    EXPECT_EQ(s.connectionHandle() != 0, c.connected);
  }
}

TEST_F(AdsClientTest, OnlyTheServerEngineConnects) {
  // The path is one that connects under ADSDBE, which leaves the engine name as the only cause of
  // the refusal. The lower-case name below connects, so the comparison ignores case.
  Session s("DBFNTX", "C:\\KARDONEX");
  EXPECT_FALSE(s.isConnected());
  EXPECT_NE(s.lastError().find("ADSDBE"), std::string::npos);
  EXPECT_TRUE(Session("adsdbe", "C:\\KARDONEX").isConnected());
}

TEST_F(AdsClientTest, NoSessionStaysConnected) {
  auto client = fakeClient();
  {
    // The inner scope ends the session without a call to disconnect, so its destructor has to
    // close the connection at the client.
    Session dropped("ADSDBE", "C:\\A");
    EXPECT_EQ(client->open.size(), 1u);
  }
  EXPECT_TRUE(client->open.empty()) << "a session that goes disconnects first";

  // Three sessions connect and one is disconnected by hand, which leaves two for disconnectAll to
  // count and close. The session objects outlive that call, so one of them can be asked to
  // disconnect a second time.
  auto a = std::make_shared<Session>("ADSDBE", "C:\\A");
  auto b = std::make_shared<Session>("ADSDBE", "C:\\B");
  Session never("ADSDBE", "");  // connected too: the fake takes any path
  EXPECT_TRUE(never.disconnect());
  EXPECT_EQ(adsclient::connectedSessions(), 2);
  EXPECT_EQ(adsclient::disconnectAll(), 2);
  EXPECT_EQ(adsclient::connectedSessions(), 0);
  EXPECT_TRUE(client->open.empty());
  EXPECT_TRUE(a->disconnect()) << "disconnecting again is no failure";
}

TEST_F(AdsClientTest, AFailedDisconnectIsReportedAndTheSessionStaysConnected) {
  auto client = fakeClient();
  // The fake now refuses to let go. The session must keep its connected state and hand on the
  // client's own error text.
  client->disconnects = false;
  Session s("ADSDBE", "C:\\A");
  EXPECT_FALSE(s.disconnect());
  EXPECT_TRUE(s.isConnected());
  EXPECT_EQ(s.lastError(), "fake: veza ostaje");
  // The destructor of s disconnects as well. Allowing it here keeps this session from staying
  // connected into later tests.
  client->disconnects = true;
}

// ---- loading a library

std::string someSystemLibrary() {
  // Looks for the math library in the usual Linux places and takes the first readable one. It is a
  // real shared library without client entries, so it can be loaded and then turned down. Tests
  // skip when none is found.
  for (const char* p :
       {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
        "/lib/aarch64-linux-gnu/libm.so.6", "/lib64/libm.so.6", "/usr/lib/libm.so.6"})
    if (access(p, R_OK) == 0) return p;
  return "";
}

// Sets an environment variable for one scope and restores it on leaving. An empty old_ stands for
// a variable that was not set, which the destructor therefore unsets.
class EnvGuard {
 public:
  // The old value is copied before setenv, which may overwrite or release the storage that getenv
  // pointed to.
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_.empty())
      unsetenv(name_);
    else
      setenv(name_, old_.c_str(), 1);
    // A client picked while the variable held its test value must not serve the tests that follow.
    adsclient::setProcessClient(nullptr);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard. The callers pass literals.
  const char* name_;
  std::string old_;
};

// The configured client library for one scope, as the host sets it from its options.
class ConfiguredGuard {
 public:
  explicit ConfiguredGuard(const std::string& path) { adsclient::setConfiguredLibrary(path); }
  ~ConfiguredGuard() {
    // The setting goes first and the client chosen under it second, so the next use of the process
    // client starts from neither.
    adsclient::setConfiguredLibrary("");
    adsclient::setProcessClient(nullptr);
  }
};

TEST_F(AdsClientTest, AConfiguredLibraryMustBeAnAbsolutePathToAClientLibrary) {
  const std::string lib = someSystemLibrary();
  if (lib.empty()) GTEST_SKIP() << "no system library to try";
  stdfs::copy_file(lib, at("loose.so"));
  // A copied file takes over the permissions of its source. The chmod calls set the exact mode
  // each case depends on, and the umask has no say in them.
  chmod(at("loose.so").c_str(), 0666);
  stdfs::copy_file(lib, at("mine.so"));
  chmod(at("mine.so").c_str(), 0644);
  stdfs::create_symlink(at("mine.so"), at("link.so"));
  // The library inside is writable by its owner alone, so the mode of the folder must be the
  // reason for the refusal: whoever can write to a folder can replace the files in it.
  stdfs::create_directories(at("open"));
  chmod(at("open").c_str(), 0777);
  stdfs::copy_file(lib, at("open/lib.so"));
  chmod(at("open/lib.so").c_str(), 0644);
  // Mode 0775 adds write permission for the group but not for everyone, and that already has to be
  // enough to refuse.
  stdfs::create_directories(at("group"));
  chmod(at("group").c_str(), 0775);
  stdfs::copy_file(lib, at("group/lib.so"));
  chmod(at("group/lib.so").c_str(), 0644);
  struct Case {
    std::string configured;
    std::string reason;
  };
  // The reason shows how far a candidate got. The text about not being a client library means that
  // the path, owner and mode were accepted; the other texts come from an earlier check.
  std::vector<Case> cases = {
      // Loaded (and found to be no client): a file of ours, also through a link to it.
      {at("mine.so").string(), "nije klijentska biblioteka"},
      {at("link.so").string(), "nije klijentska biblioteka"},
      {at("open/lib.so").string(), "Folder " + at("open").string() + " u kome je"},
      {at("group/lib.so").string(), "mogu da menjaju i drugi korisnici"},
      {"libace64.so", "nije apsolutna"},
      {"./libace64.so", "nije apsolutna"},
      {lib, "nije klijentska biblioteka"},
      {at("loose.so").string(), "mogu da menjaju i drugi korisnici"},
      {at("nema.so").string(), "ne postoji"},
      {root_.string(), "nije datoteka"},
      {"/dev/null", "nije datoteka"},
  };
  // Giving a file to another user needs root, so this row exists only then. Mode 0644 leaves the
  // owner as the one thing to object to.
  if (geteuid() == 0) {
    stdfs::copy_file(lib, at("theirs.so"));
    chmod(at("theirs.so").c_str(), 0644);
    ASSERT_EQ(chown(at("theirs.so").c_str(), 65534, 65534), 0);
    cases.push_back({at("theirs.so").string(), "pripada drugom korisniku"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    // Declared ahead of the session in the same scope, so the session is destroyed first and the
    // setting is cleared after it, before the next row.
    ConfiguredGuard configured(c.configured);
    std::string why;
    EXPECT_EQ(adsclient::findLibrary("ACE32.DLL", &why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // The administrator asked for that library: no other client serves in its place.
    Session s("ADSDBE", "C:\\KARDONEX");
    EXPECT_FALSE(s.isConnected());
    EXPECT_NE(s.lastError().find("KARDONEX_ADS_CLIENT"), std::string::npos) << s.lastError();
    EXPECT_NE(s.lastError().find(c.reason), std::string::npos) << s.lastError();
  }
}

// A link swapped between a harmless file and a library anyone may change, as fast as it
// can, while the candidate is checked and loaded: what is loaded is always what was
// checked, so the changeable library never is.
TEST_F(AdsClientTest, ALinkSwappedDuringTheCheckNeverLoadsAnotherFile) {
  const std::string lib = someSystemLibrary();
  if (lib.empty()) GTEST_SKIP() << "no system library to try";
  // Plain text with an acceptable mode: it may pass the checks but can't be loaded as a library.
  // The message counted below can therefore only come from bad.so.
  std::ofstream(at("good.so")) << "not a library";
  chmod(at("good.so").c_str(), 0644);
  stdfs::copy_file(lib, at("bad.so"));
  chmod(at("bad.so").c_str(), 0666);
  const std::string link = at("client.so").string(), other = at("other.so").string();
  stdfs::create_symlink(at("good.so"), link);
  stdfs::create_symlink(at("bad.so"), other);
  std::atomic<bool> stop{false};
  // The exchange swaps both links in one atomic step, so client.so exists at every moment. Two
  // separate renames would leave gaps in which the file is simply missing.
  std::thread swapper([&] {
    while (!stop) renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  });
  EnvGuard env("KARDONEX_ADS_CLIENT", link);
  int loaded = 0;
  // The result is null whichever file was seen, so the message has to tell them apart. Many rounds
  // give a swap the chance to fall between check and load.
  for (int i = 0; i < 20000; ++i) {
    std::string why;
    EXPECT_EQ(adsclient::findLibrary("ACE32.DLL", &why), nullptr);
    loaded += why.find("nije klijentska biblioteka") != std::string::npos;
  }
  // The flag must be set before join, or join would wait forever. While the thread runs only
  // EXPECT is used: an ASSERT would return early, and destroying a joinable std::thread ends the
  // program.
  stop = true;
  swapper.join();
  EXPECT_EQ(loaded, 0) << "times the changeable library was loaded";
}

TEST_F(AdsClientTest, ALibraryByNameIsNeverTakenFromTheCurrentOrARelativeFolder) {
  const std::string lib = someSystemLibrary();
  if (lib.empty()) GTEST_SKIP() << "no system library to try";
  for (const char* name : {"libace32.so", "ace32.so", "ACE32.DLL"}) stdfs::copy_file(lib, at(name));
  stdfs::path oldCwd = stdfs::current_path();
  stdfs::current_path(root_);
  // The value splits into an empty entry, "." and "relative". The dynamic linker reads an empty
  // entry as the current folder, which now holds all three copies.
  EnvGuard env("LD_LIBRARY_PATH", ":.:" + std::string("relative"));
  std::string why;
  EXPECT_EQ(adsclient::findLibrary("ACE32.DLL", &why), nullptr);
  EXPECT_EQ(why, "ACE32.DLL nije instaliran.");
  // Names with a folder part, dots alone or nothing at all are refused as names, with a different
  // message from a library that isn't installed.
  for (const char* bad : {"../ACE32.DLL", "sub/ace32.dll", "..", ""}) {
    EXPECT_EQ(adsclient::findLibrary(bad, &why), nullptr) << bad;
    EXPECT_NE(why.find("nije ispravno"), std::string::npos) << bad;
  }
  stdfs::current_path(oldCwd);
  // The built-in client stands in: a session still connects.
  EXPECT_EQ(adsclient::loadLibrary("ACE32.DLL"), adsclient::processClient());
  EXPECT_EQ(adsclient::processClient(), adsclient::builtinClient());
}

TEST_F(AdsClientTest, VersionOfALibraryThatIsMissingIsNone) {
  EXPECT_FALSE(adsclient::libraryVersion("NEMA.DLL"));
  // The pointer width decides which name is native. In a 64-bit build ACE64.DLL answers with the
  // built-in client's version and ACE32.DLL with none.
  const char* native = sizeof(void*) == 8 ? "ACE64.DLL" : "ACE32.DLL";
  const char* other = sizeof(void*) == 8 ? "ACE32.DLL" : "ACE64.DLL";
  EXPECT_EQ(adsclient::libraryVersion(native), adsclient::builtinClient()->version());
  EXPECT_FALSE(adsclient::libraryVersion(other));
}

// ---- the calls into a library's entries

struct FakeLibrary {
  // The entries are plain functions without a context argument, so what they record and how they
  // should behave is kept in statics. These last for the whole process, and a test has to set them
  // before use.
  static inline std::string path;
  static inline uint32_t types = 0;
  static inline bool fail = false;
  static inline uint32_t reportedLength = 0;  // 0: the true length
};

// Notes its arguments before it may fail, so they can be inspected either way. On failure the
// handle is left unwritten and 6 is returned, which the test later finds in the error text.
uint32_t fakeConnect(const char* path, uint32_t types, uintptr_t* handle) {
  FakeLibrary::path = path;
  FakeLibrary::types = types;
  if (FakeLibrary::fail) return 6;
  *handle = 0x7f0012345678;
  return 0;
}
// The handle needs more than 32 bits. If the client cut it down on the way, this entry and
// fakeType would answer 9.
uint32_t fakeDisconnect(uintptr_t handle) { return handle == 0x7f0012345678 ? 0 : 9; }
uint32_t fakeType(uintptr_t handle, uint16_t* type) {
  if (handle != 0x7f0012345678) return 9;
  *type = 2;
  return 0;
}
uint32_t fakeLastError(uint32_t* code, char* text, uint32_t* length) {
  *code = 17;
  const char* msg = "  server ne odgovara  ";
  // The length works both ways: it brings in the size of the buffer, which bounds the copy, and
  // takes back the length of the text.
  std::strncpy(text, msg, *length);
  *length = FakeLibrary::reportedLength ? FakeLibrary::reportedLength : std::strlen(msg);
  return 0;
}
uint32_t fakeVersion(char* text, uint32_t* length) {
  std::strncpy(text, "fake client 9.1", *length);
  *length = 15;
  return 0;
}

TEST_F(AdsClientTest, ALibraryClientPassesTheHostPathAndReadsItsAnswersSafely) {
  adsclient::Entries e;
  // The entries not assigned here stand for a library that lacks them. The session must still
  // connect, with a nil property and no version.
  e.connect = fakeConnect;
  e.disconnect = fakeDisconnect;
  e.connectionType = fakeType;
  auto client = adsclient::libraryClient(e, "/opt/fake.so");
  adsMode();
  adsIni("1");

  FakeLibrary::fail = false;
  Session s("ADSDBE", "\\\\SRV\\KARDONEX", client);
  ASSERT_TRUE(s.isConnected());
  // The library runs on the host and needs a host path, so \\SRV\KARDONEX arrives as
  // unc/srv/kardonex under the test root. The 1 from ADS.INI arrives as the server types.
  EXPECT_EQ(FakeLibrary::path, (root_ / "unc/srv/kardonex").string());
  EXPECT_EQ(FakeLibrary::types, 1u);
  EXPECT_EQ(s.connectionHandle(), 0x7f0012345678u);
  EXPECT_EQ(s.connectionType(), 2);
  EXPECT_TRUE(s.property(adsclient::kServerKindProperty).isNil()) << "no property entry";
  EXPECT_FALSE(client->version());
  EXPECT_TRUE(s.disconnect());

  // Without a last-error entry the code the library gave is named.
  FakeLibrary::fail = true;
  EXPECT_NE(Session("ADSDBE", "C:\\KARDONEX", client).lastError().find("(6)"), std::string::npos);

  e.lastError = fakeLastError;
  e.version = fakeVersion;
  // A new client is built because the entries changed. Its error now joins code 17 with the text
  // stripped of its outer blanks, in place of the code 6 that connect returned.
  client = adsclient::libraryClient(e, "/opt/fake.so");
  EXPECT_EQ(Session("ADSDBE", "C:\\KARDONEX", client).lastError(), "17 server ne odgovara");
  FakeLibrary::reportedLength = 100000;  // a length past the buffer is not trusted
  EXPECT_EQ(Session("ADSDBE", "C:\\KARDONEX", client).lastError(), "17 server ne odgovara");
  FakeLibrary::reportedLength = 0;
  EXPECT_EQ(client->version(), "fake client 9.1");
  FakeLibrary::fail = false;
}

}  // namespace
}  // namespace kx::ads
