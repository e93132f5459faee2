// A machine root of its own, the base folder C:\KARDONEX, the user "tester" and the
// test backend, for the file-server procedures; helpers to read SERVER.DBF back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "machine_fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/test/test_ui.h"
#include "program_end.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::fileserver {

class FileServerTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    std::filesystem::create_directories(root_ + "/drives/c/KARDONEX");  // the installation
    host::config().user = "tester";
    host::config().computer = "PC7";
    rt::declarePublic("APLIKACIJA", Value("LOC"));
    rt::declarePublic("P_NAZIV", Value(""));
    rt::declarePublic("ch", Value(";"));
    ui_ = &ui::useTest();
    lockWaitMs() = 200;
  }

  std::string host(const std::string& rel) const { return root_ + "/drives/c/" + rel; }
  static std::string table() { return "C:\\KARDONEX\\tester\\SERVER.DBF"; }

  // The first record of a table as field name -> stored text (padded).
  std::map<std::string, std::string> record(const std::string& file = table()) {
    std::map<std::string, std::string> out;
    dbf::SelectGuard keep;
    int area = dbf::use(file, "PEEK", true);
    if (!area) return out;
    dbf::AreaGuard close(area);
    out["#records"] = std::to_string(dbf::recCount());
    dbf::goTop();
    for (const auto& name : dbf::fieldNames()) out[name] = txt::trim(dbf::get(name).str());
    return out;
  }

  // Stores a record as an older program or another tool may have left it, past the
  // record write's checks.
  void storeRecord(const dbf::Record& values, const std::string& file = table()) {
    dbf::SelectGuard keep;
    int area = dbf::use(file, "POKE", false);
    ASSERT_NE(area, 0);
    dbf::AreaGuard close(area);
    if (dbf::recCount() == 0) dbf::appendBlank();
    dbf::goTop();
    ASSERT_TRUE(dbf::putFields(values));
  }

  // Runs a procedure that must end the program; true when it did.
  template <class F>
  bool ends(F&& f) {
    return endsProgram(std::forward<F>(f));
  }

  std::string root_;
  ui::TestUi* ui_ = nullptr;
};

}  // namespace kx::fileserver
