// A firm of its own for the year procedures: a machine root with C:\KARDONEX\FIRME\FIRMA-01
// holding the years 2001, 2005 and 2010, the active year 2005, a fake password check.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/test/test_ui.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::years {

// Helpers write through host paths built by firm(), while the year procedures get the same folder
// as kFirm; the two spellings must stay in step, with drives/c under root_ playing drive C:.
class YearsTest : public test::MachineTest {
 protected:
  static constexpr const char* kFirm = "C:\\KARDONEX\\FIRME\\FIRMA-01";

  void SetUp() override {
    MachineTest::SetUp();
    // Must come before the mkdir calls, since firm() builds every path from root_.
    root_ = machineRoot();
    for (const char* y : {"2001", "2005", "2010"}) mkdir(y);
    host::config().user = "tester";
    host::config().dataFolder = std::string(kFirm) + "\\2005";
    rt::declarePublic("P_NAZIV", Value("PROBNA FIRMA"));
    // Reads sifraOk_ at each call, so a test can change the answer after SetUp; sifraAsked_ counts
    // the calls.
    host::replace("C__SIFRA", [this](Args&) {
      ++sifraAsked_;
      return Value(sifraOk_);
    });
    ui_ = &ui::useTest();
  }

  // The host path of a name inside the firm folder.
  std::string firm(const std::string& rel = "") const {
    return root_ + "/drives/c/KARDONEX/FIRME/FIRMA-01" + (rel.empty() ? "" : "/" + rel);
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(firm(rel)); }
  // Creates no folders: without an earlier mkdir of the parent the stream fails silently and no
  // file appears. An existing file is overwritten.
  void file(const std::string& rel, size_t bytes) const {
    std::ofstream(firm(rel), std::ios::binary) << std::string(bytes, 'x');
  }
  // Does not follow links, so a dangling link still counts as there.
  bool there(const std::string& rel) const {
    return std::filesystem::exists(std::filesystem::symlink_status(firm(rel)));
  }

  // Rows and columns count from 1; column 1 is the name.
  static std::vector<std::string> names(const Value& list) {
    std::vector<std::string> out;
    for (size_t i = 1; i <= list.len(); ++i) out.push_back(list.at(i).at(1).str());
    return out;
  }
  static Value listOf(std::vector<std::string> names) {
    Value a = Value::array();
    for (auto& n : names) a.push(Value::array({Value(n), Value("slobodno")}));
    return a;
  }

  std::string root_;
  ui::TestUi* ui_ = nullptr;
  bool sifraOk_ = true;
  int sifraAsked_ = 0;
};

}  // namespace kx::years
