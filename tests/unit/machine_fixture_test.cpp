// The machine fixture itself: every piece of process state a test can change goes back
// when the fixture resets, and each test gets a machine root of its own.
#include "machine_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileserver/common.h"
#include "platform/adsclient/adsclient.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/registry/registry.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "runtime/engine_info.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::test {
namespace {

// A client with no server behind it: connect gives session 0, disconnect false and version no
// value. The "server client" case compares pointers alone, so the answers matter less than having
// an object of its own to install.
class NoServer : public adsclient::Client {
 public:
  std::string where() const override { return "none"; }
  std::optional<std::string> version() const override { return std::nullopt; }
  uint64_t connect(const std::string&, int, std::string*) override { return 0; }
  bool disconnect(uint64_t, std::string*) override { return false; }
  Value property(uint64_t, long) const override { return Value(); }
  int connectionType(uint64_t) const override { return adsclient::kTypeNone; }
  void setDateFormat(const std::string&) override {}
};

// Adds nothing to MachineTest. The test bodies derive from it, which is how they reach the
// protected resetProcessState() and machineRoot().
class MachineFixture : public MachineTest {};

TEST_F(MachineFixture, ResetPutsBackWhatATestChanged) {
  // SetUp has already reset the process, so the two waits read here are the values that each later
  // reset has to bring back.
  const int lockWait = fileserver::lockWaitMs();
  // The settle time is read through its setter, which returns the value it replaces. The 0 is in
  // force only until the next line puts the old value back.
  const auto settle = startup::setFolderSettle(std::chrono::milliseconds(0));
  startup::setFolderSettle(settle);
  // Both objects stay alive for the whole test, so the checks compare addresses with a live object
  // and a new one cannot turn up at the same address.
  std::shared_ptr<registry::Provider> memory = std::make_shared<registry::MemoryRegistry>();
  std::shared_ptr<adsclient::Client> client = std::make_shared<NoServer>();

  struct Case {
    // Printed when the check fails, as the loop has no other sign of which case it was in.
    const char* what;
    // Moves one piece of state away from its fresh value.
    std::function<void()> change;
    // Tells whether the reset undid the change. It may itself alter state while looking.
    std::function<bool()> back;
  };
  const Case cases[] = {
      {"public variable", [] { rt::declarePublic("DB_adresa", Value("X:\\")); },
       [] { return !rt::exists("DB_adresa"); }},
      {"settings", [] { rt::setDateFormat("dd.mm.yyyy"); },
       [] { return rt::settings().dateFormat == rt::Settings().dateFormat; }},
      {"current folder", [] { rt::settings().currentFolder = "KARDONEX"; },
       [] { return rt::settings().currentFolder.empty(); }},
      {"engine info", [] { rt::engineInfo("DBFNTX", 1, 1003, Value(7)); },
       [] { return rt::engineInfo("DBFNTX", 1, 1003).isNil(); }},
      {"error block", [] { rt::setErrorBlock(Value::block([](Args&) { return Value(true); })); },
       [] { return rt::errorBlock().isNil(); }},
      {"default engine", [] { dbf::setDefaultEngine(dbf::kAdsDbe); },
       [] { return dbf::defaultEngine() == dbf::kDbfNtx; }},
      {"engine switch left open",
       [] {
         // The engine is changed first, so the switch opened by the call starts from kAdsDbe and
         // not from the engine of a new process.
         dbf::setDefaultEngine(dbf::kAdsDbe);
         host::call("DBE_STARI", {Value(1)});
       },
       [] {
         // Checking the default engine alone would not be enough: a switch that survived the reset
         // could bring the older engine back at this call.
         host::call("DBE_STARI", {Value(0)});  // nothing left to switch back to
         return dbf::defaultEngine() == dbf::kDbfNtx;
       }},
      {"work area",
       [] {
         // The area stays open so that the reset has something to close. Afterwards no area
         // answers to T, which select reports as 0, and area 1 is selected.
         dbf::create("C:\\T.DBF", {{"NAZIV", 'C', 10}});
         dbf::use("C:\\T.DBF", "T");
       },
       [] { return dbf::select("T") == 0 && dbf::selected() == 1; }},
      {"host configuration", [] { host::config().user = "pera"; },
       [] { return host::config().user.empty(); }},
      {"host operation", [] { host::replace("GDE_EXE", [](Args&) { return Value("Z:\\"); }); },
       [] { return host::call("GDE_EXE").str() == host::Config().base; }},
      {"registry provider", [&] { registry::setProvider(memory); },
       [&] { return &registry::provider() != memory.get(); }},
      {"server client", [&] { adsclient::setProcessClient(client); },
       [&] { return adsclient::processClient() != client; }},
      {"server date format", [] { adsclient::setDateFormat("dd.mm.yyyy"); },
       [] { return adsclient::dateFormat().empty(); }},
      {"bitmaps' folder", [] { ui::setResourceFolder("/nowhere"); },
       [] { return !ui::resourceFile("KOVRA.DLL", 11011).empty(); }},
      {"dialog backend", [] { ui::useTest(); },
       [] { return dynamic_cast<ui::TestUi*>(&ui::backend()) == nullptr; }},
      {"lock wait", [] { fileserver::lockWaitMs() = 1; },
       [&] { return fileserver::lockWaitMs() == lockWait; }},
      {"folder settle", [] { startup::setFolderSettle(std::chrono::milliseconds(1)); },
       [&] {
         // Writes the expected wait and compares the one it replaced: 1 ms here would mean that
         // the change had outlived the reset.
         auto now = startup::setFolderSettle(settle);
         return now == settle;
       }},
  };
  // EXPECT lets the remaining cases run after a failure.
  for (const Case& c : cases) {
    c.change();
    resetProcessState();
    EXPECT_TRUE(c.back()) << c.what;
    // A check can touch state too, as the DBE_STARI call does, so the next case starts from a
    // second reset.
    resetProcessState();
  }
}

TEST_F(MachineFixture, EachTestHasAFreshRootOfItsOwn) {
  namespace stdfs = std::filesystem;
  // The file layer has to point at the folder that this test's SetUp made.
  EXPECT_EQ(fs::root(), machineRoot());
  std::vector<std::string> inside;
  // Paths are taken relative to the root, whose name differs from run to run, and sorted below
  // because the iterator promises no order. An exact match then also shows any file left over.
  for (const auto& e : stdfs::recursive_directory_iterator(machineRoot()))
    inside.push_back(stdfs::relative(e.path(), machineRoot()).string());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"drives", "drives/c"}));
  EXPECT_TRUE(fs::folderExists("C:\\"));
}

}  // namespace
}  // namespace kx::test
