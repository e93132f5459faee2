// A temporary machine root with the base folder C:\KARDONEX, a user "tester", this
// computer named pc7, and the test dialog backend recording what is shown.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/registry/registry.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {

namespace stdfs = std::filesystem;

class StartupFixture : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    stdfs::create_directories(root_ / "drives/c/KARDONEX");
    host::config().base = "C:\\KARDONEX";
    host::config().exeFolder = "";
    host::config().user = "tester";
    host::config().computer = "pc7";
    ui_ = &ui::useTest();
    host::replace("BAZA", [this](Args&) {
      ++bazaCalls_;
      return Value();
    });
    setFolderSettle(std::chrono::milliseconds(0));
  }

  // The host path of a path under the machine root ("drives/c/KARDONEX/ADS").
  stdfs::path at(const std::string& rel) const { return root_ / rel; }

  void writeFile(const std::string& rel, const std::string& bytes) {
    stdfs::create_directories(at(rel).parent_path());
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }

  std::string readFile(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The ADS marker in the base folder and the server's name beside the programs.
  void adsMode(const std::string& serverNet) {
    writeFile("drives/c/KARDONEX/ADS", "");
    writeFile("drives/c/KARDONEX/server.net", serverNet);
  }

  // No computer name at all: the registry holds nothing.
  void noComputerName() { registry::setProvider(std::make_shared<registry::MemoryRegistry>()); }

  // The message requests shown so far (boxes, viewers, choices, dialogs), notices left out.
  std::vector<std::string> shownOps() const {
    std::vector<std::string> out;
    for (const auto& r : ui_->requests)
      if (r.ask != ui::Ask::Notice && r.ask != ui::Ask::NoticeEnd) out.push_back(r.op);
    return out;
  }

  stdfs::path root_;
  ui::TestUi* ui_ = nullptr;
  int bazaCalls_ = 0;
};

}  // namespace kx::startup
