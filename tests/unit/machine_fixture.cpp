// The machine fixture: what a test may have changed in the process, and how each piece
// goes back to the state a new process starts with.
#include "machine_fixture.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "fileserver/common.h"
#include "platform/adsclient/adsclient.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fault.h"
#include "platform/fs/fs.h"
#include "platform/fs/smb.h"
#include "platform/host/host.h"
#include "platform/registry/registry.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/ui.h"
#include "runtime/engine_info.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::test {
namespace {

// The knobs that tests shorten, as the process had them before the first test ran.
struct Waits {
  int lockWaitMs;
  std::chrono::milliseconds folderSettle;
};

const Waits& processWaits() {
  static const Waits w = [] {
    Waits out{fileserver::lockWaitMs(), startup::setFolderSettle(std::chrono::milliseconds(0))};
    startup::setFolderSettle(out.folderSettle);
    return out;
  }();
  return w;
}

}  // namespace

void MachineTest::resetProcessState() {
  const Waits& waits = processWaits();
  // Tables first: they live under the root that is about to go.
  dbf::closeAll();
  dbf::setDefaultEngine(dbf::kDbfNtx);
  // Sessions kept in publics sign off when the variables go.
  rt::resetVariables();
  adsclient::disconnectAll();
  adsclient::setProcessClient(nullptr);
  adsclient::forgetDateFormat();
  rt::resetSettings();
  rt::resetEngineInfo();
  rt::setErrorBlock(Value());
  host::config() = host::Config();
  host::resetOperations();  // the engine switches of DBE_STARI and the error handler too
  registry::setProvider(nullptr);
  fs::smb::forgetServers();
  fs::setMachineVolume(nullptr);
  fs::setVolumeWrapper(nullptr);
  fs::fault::disarm();
  adsclient::setConfiguredLibrary("");
  ui::useBackend(nullptr);
  ui::setResourceFolder("");
  ui::Progress::setClock({});
  fileserver::lockWaitMs() = waits.lockWaitMs;
  startup::setFolderSettle(waits.folderSettle);
}

void MachineTest::SetUp() {
  resetProcessState();
  std::string tmpl = (std::filesystem::temp_directory_path() / "kx-machine-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
  machineRoot_ = tmpl;
  savedRoot_ = fs::root();
  fs::setRoot(machineRoot_);
  std::string why;
  ASSERT_TRUE(fs::ensureRoot(&why)) << why;
}

void MachineTest::TearDown() {
  resetProcessState();
  if (machineRoot_.empty()) return;
  fs::setRoot(savedRoot_);
  std::error_code ec;
  std::filesystem::remove_all(machineRoot_, ec);
  machineRoot_.clear();
}

}  // namespace kx::test
