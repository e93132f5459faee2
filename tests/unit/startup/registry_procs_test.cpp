// This computer's name read through the registry procedures, with a counting
// provider that shows which calls were made and what the by-reference arguments got.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/host/host.h"
#include "platform/registry/registry.h"
#include "runtime/vars.h"
#include "startup/procedures.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

using registry::kHkeyLocalMachine;

// Counts the calls; a query numbered failQuery answers as if the value had grown.
class CountingRegistry : public registry::MemoryRegistry {
 public:
  // The count goes up before the call is passed on, so an open that fails is counted too. The
  // missing key case relies on this when it expects one open.
  long openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
               std::uint32_t access, std::uint32_t& handle) override {
    ++opens;
    return MemoryRegistry::openKey(base, subKey, options, access, handle);
  }
  long queryValue(std::uint32_t handle, const std::string& name, std::uint32_t reserved,
                  std::uint32_t& type, std::string& data, std::uint32_t& size) override {
    // Queries are numbered from 1, so the default failQuery of 0 never matches. With 2, the query
    // for the size passes and the one for the text fails.
    if (++queries == failQuery) {
      // Only the size changes, by 5 over what the caller passed in. Type and data stay untouched,
      // and the stored value is not looked at.
      size += 5;
      return registry::kErrorMoreData;
    }
    return MemoryRegistry::queryValue(handle, name, reserved, type, data, size);
  }
  long closeKey(std::uint32_t handle) override {
    ++closes;
    return MemoryRegistry::closeKey(handle);
  }
  // The counts run on through a whole test. A test with several cases has to zero opens, queries
  // and closes itself.
  int opens = 0, queries = 0, closes = 0, failQuery = 0;
};

const char* kKey = "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

class RegistryProcs : public test::MachineTest {
 protected:
  // The base class sets up first, then this provider takes over. reg_ shares ownership with the
  // registry module, so a test can read the counts while the procedures use the same object.
  void SetUp() override {
    MachineTest::SetUp();
    reg_ = std::make_shared<CountingRegistry>();
    reg_->setString(kHkeyLocalMachine, kKey, "ComputerName", "PC7");
    reg_->setString(kHkeyLocalMachine, "Software\\Kardonex", "Prazno", "");
    registry::setProvider(reg_);
  }

  // The table is built once, on the first call, and kept for later tests. An unknown name records
  // a failure and still returns the first entry, because the function must return a reference to
  // something.
  const Procedure& proc(const std::string& name) {
    static std::vector<Procedure> table = [] {
      std::vector<Procedure> t;
      addProcedures(t);
      return t;
    }();
    for (const auto& p : table)
      if (name == p.name) return p;
    ADD_FAILURE() << name << " is not in the table";
    return table.front();
  }

  std::shared_ptr<CountingRegistry> reg_;
};

TEST_F(RegistryProcs, NetnameIsTheStoredName) {
  // Reading one value takes one open, two queries (the size, then the text) and one close.
  EXPECT_EQ(NETNAME().str(), "PC7");
  EXPECT_EQ(reg_->opens, 1);
  EXPECT_EQ(reg_->queries, 2);
  EXPECT_EQ(reg_->closes, 1);
  EXPECT_EQ(reg_->openHandles(), 0u);
}

TEST_F(RegistryProcs, NetnameOnTheDefaultProviderKeepsCaseAndBlanks) {
  // A null provider brings back the default one, which takes the name from
  // host::config().computer. The name " Racunar 2 " must come back with its blanks, so NETNAME
  // neither trims nor changes case.
  registry::setProvider(nullptr);
  for (const char* name : {"PC7", "pc7-Ured", " Racunar 2 "}) {
    host::config().computer = name;
    EXPECT_EQ(NETNAME().str(), name);
  }
}

TEST_F(RegistryProcs, QueryRegistryFailsQuietlyWithTheEmptyText) {
  struct Case {
    const char* what;
    Value root, path, name;
    int opens, queries, closes;
  };
  // 2147483650 is 0x80000002, HKEY_LOCAL_MACHINE. The counts show where each call stops: a failed
  // open leads to no query and no close, a missing value stops after the first query but still
  // closes, and an empty value goes all the way.
  const Case cases[] = {
      {"missing key", 2147483650.0, "System\\Nema", "ComputerName", 1, 0, 0},
      {"root that is no key", "HKLM", kKey, "ComputerName", 1, 0, 0},
      {"missing value", 2147483650.0, kKey, "Nema", 1, 1, 1},
      {"empty value", 2147483650.0, "Software\\Kardonex", "Prazno", 1, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg_->opens = reg_->queries = reg_->closes = 0;
    Value result = QUERYREGISTRY(c.root, c.path, c.name);
    ASSERT_TRUE(result.isChar());
    EXPECT_EQ(result.str(), "");
    EXPECT_EQ(reg_->opens, c.opens);
    EXPECT_EQ(reg_->queries, c.queries);
    EXPECT_EQ(reg_->closes, c.closes);
    EXPECT_EQ(reg_->openHandles(), 0u);
  }
}

TEST_F(RegistryProcs, QueryRegistryGivesNoBlanksWhenTheSecondQueryFails) {
  // The size query succeeds and the text query fails. The result must then be empty, not the
  // blanks prepared as room for the value, and the key must still be closed.
  reg_->failQuery = 2;
  EXPECT_EQ(QUERYREGISTRY(2147483650.0, kKey, "ComputerName").str(), "");
  EXPECT_EQ(reg_->closes, 1);
}

TEST_F(RegistryProcs, RootInItsSignedForm) {
  // The same root as a signed 32-bit number: 2147483650 - 4294967296 = -2147483646.
  EXPECT_EQ(QUERYREGISTRY(-2147483646.0, kKey, "ComputerName").str(), "PC7");
}

TEST_F(RegistryProcs, ByReferenceArgumentsThroughTheTable) {
  // Indexes count from 0, so open[4] is the fifth argument. It starts as nil and receives the
  // handle.
  Args open{2147483650.0, kKey, 0, 1, Value()};
  EXPECT_EQ(proc("REGOPENKEYEXA").invoke(open).num(), 0);
  ASSERT_TRUE(open[4].isNum());
  Value handle = open[4];
  EXPECT_NE(handle.num(), 0);

  // The size first: nothing fits in no room, and the text stays as it was.
  Args query{handle, "ComputerName", 0, 0, "", 0};
  // 234 is ERROR_MORE_DATA. The size needed comes back as 4, the three letters of PC7 and the
  // ending zero.
  EXPECT_EQ(proc("REGQUERYVALUEEXA").invoke(query).num(), 234);
  EXPECT_EQ(query[3].num(), 1);  // REG_SZ
  EXPECT_EQ(query[4].str(), "");
  EXPECT_EQ(query[5].num(), 4);

  // The same argument list goes in again, so query[5] still holds the 4 from the first call. Three
  // blanks give the text its room, and the ending zero is not part of the result.
  query[4] = "   ";
  EXPECT_EQ(proc("REGQUERYVALUEEXA").invoke(query).num(), 0);
  EXPECT_EQ(query[4].str(), "PC7");
  EXPECT_EQ(query[5].num(), 4);

  // A failing query leaves every by-reference argument alone.
  Args missing{handle, "Nema", 0, 7, "ostaje", 9};
  EXPECT_EQ(proc("REGQUERYVALUEEXA").invoke(missing).num(), 2);
  EXPECT_EQ(missing[3].num(), 7);
  EXPECT_EQ(missing[4].str(), "ostaje");
  EXPECT_EQ(missing[5].num(), 9);

  Args close{handle};
  EXPECT_EQ(proc("REGCLOSEKEY").invoke(close).num(), 0);
  // The first close used up the handle, so closing it again gives 6, ERROR_INVALID_HANDLE.
  EXPECT_EQ(proc("REGCLOSEKEY").invoke(close).num(), 6);

  Args failed{2147483650.0, "System\\Nema", 0, 1, 55};
  EXPECT_EQ(proc("REGOPENKEYEXA").invoke(failed).num(), 2);
  // Unlike a failing query, a failing open does write its by-reference argument: the 55 becomes 0.
  EXPECT_EQ(failed[4].num(), 0);
}

TEST_F(RegistryProcs, TableEntriesAndCounts) {
  std::vector<Procedure> table;
  addProcedures(table);
  const std::pair<std::string, int> expected[] = {{"NETNAME", 0},
                                                  {"QUERYREGISTRY", 3},
                                                  {"REGOPENKEYEXA", 5},
                                                  {"REGQUERYVALUEEXA", 6},
                                                  {"REGCLOSEKEY", 1}};
  // Looks for five entries by name, wherever they stand in the table. ASSERT_NE has to come before
  // the parameter count is read, because end() must not be dereferenced.
  for (const auto& entry : expected) {
    const std::string& name = entry.first;
    const int params = entry.second;
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const Procedure& p) { return p.name == name; });
    ASSERT_NE(it, table.end()) << name;
    EXPECT_EQ(it->params, params) << name;
  }
  Args none;
  EXPECT_EQ(proc("NETNAME").invoke(none).str(), "PC7");
}

}  // namespace
}  // namespace kx::startup
