// A machine root of its own with the base folder C:\KARDONEX, the user "tester", this
// computer named pc7, the test dialog backend, and a client whose answers a test sets.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/adsclient/adsclient.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/registry/registry.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "program_end.h"
#include "runtime/engine_info.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/vars.h"

namespace kx::ads {

namespace stdfs = std::filesystem;

// A client that connects wherever it is told to and answers what the test set.
class FakeClient : public adsclient::Client {
 public:
  bool connects = true;
  bool disconnects = true;
  Value kind = Value(3);
  int type = adsclient::kTypeLocal;
  std::string error = "fake: nema servera";
  std::map<uint64_t, std::string> open;  // handle -> path
  std::vector<int> typesAsked;

  std::string where() const override { return "fake"; }
  std::optional<std::string> version() const override { return "fake 1"; }
  uint64_t connect(const std::string& path, int types, std::string* why) override {
    typesAsked.push_back(types);
    if (!connects) {
      *why = error;
      return 0;
    }
    open[next_] = path;
    return next_++;
  }
  bool disconnect(uint64_t handle, std::string* why) override {
    if (!disconnects) {
      *why = "fake: veza ostaje";
      return false;
    }
    return open.erase(handle) == 1;
  }
  Value property(uint64_t handle, long number) const override {
    return open.count(handle) && number == adsclient::kServerKindProperty ? kind : Value();
  }
  int connectionType(uint64_t handle) const override {
    return open.count(handle) ? type : adsclient::kTypeNone;
  }
  void setDateFormat(const std::string&) override {}

 private:
  uint64_t next_ = 40;
};

class AdsFixture : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    stdfs::create_directories(root_ / "drives/c/KARDONEX");
    host::config().user = "tester";
    host::config().computer = "pc7";
    rt::declarePublic("APLIKACIJA", Value("LOC"));
    ui_ = &ui::useTest();
    adsclient::setConfiguredLibrary("");
  }

  stdfs::path at(const std::string& rel) const { return root_ / rel; }

  void writeFile(const std::string& rel, const std::string& bytes) {
    stdfs::create_directories(at(rel).parent_path());
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }

  void adsIni(const std::string& serverType) {
    writeFile("drives/c/KARDONEX/ADS.INI", "[SETTINGS]\r\nADS_SERVER_TYPE=" + serverType + "\r\n");
  }

  // The ADS marker, the server's name, and the server's share mapped with its zero folder.
  void adsMode(const std::string& server = "SRV") {
    writeFile("drives/c/KARDONEX/ADS", "");
    writeFile("drives/c/KARDONEX/server.net", server);
    stdfs::create_directories(root_ / "unc" / "srv" / "kardonex" / "FIRME" / "FIRMA-01" / "2001");
  }

  std::shared_ptr<FakeClient> fakeClient() {
    auto client = std::make_shared<FakeClient>();
    adsclient::setProcessClient(client);
    return client;
  }

  // Runs something that must end the program; true when it did.
  template <class F>
  bool ends(F&& f) {
    return endsProgram(std::forward<F>(f));
  }

  // The lines of the latest request of that op; empty when there was none.
  std::vector<std::string> shown(const std::string& op) const {
    const ui::Request* r = ui_->last(op);
    return r ? r->lines() : std::vector<std::string>{};
  }

  stdfs::path root_;
  ui::TestUi* ui_ = nullptr;
};

}  // namespace kx::ads
