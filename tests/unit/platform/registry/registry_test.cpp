// One contract for the registry providers, run against the default one (this
// computer's name) and the in-memory one that tests fill themselves.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "machine_fixture.h"
#include "platform/host/host.h"

namespace kx::registry {
namespace {

const std::string kPath = kComputerNameKey;

struct Flavour {
  const char* name;
  // A function rather than a finished provider, because the parameters are built before SetUp has
  // named the computer, and each test should start with a provider that has no handles from
  // another.
  std::function<std::shared_ptr<Provider>()> make;  // a provider whose computer is "PC7"
};

class RegistryContract : public test::MachineTest, public ::testing::WithParamInterface<Flavour> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    host::config().computer = "PC7";
    p_ = GetParam().make();
  }

  // Checks the open on the way and returns a handle that the caller has to close. The default path
  // leads to the key that holds the computer name.
  std::uint32_t open(const std::string& path = kPath) {
    std::uint32_t h = 0;
    EXPECT_EQ(p_->openKey(kHkeyLocalMachine, path, 0, kKeyQueryValue, h), kErrorSuccess);
    EXPECT_NE(h, 0u);
    return h;
  }

  std::shared_ptr<Provider> p_;
};

// Size goes in as the room the caller has and comes out as the bytes needed, terminating zero
// included. With too little room the type and the size are still filled in, but the data is not
// touched, so a caller can ask for the size first and then for the text.
TEST_P(RegistryContract, SizeFirstThenTheText) {
  std::uint32_t h = open();
  std::uint32_t type = 0, size = 0;
  std::string data = "untouched";
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 0, type, data, size), kErrorMoreData);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 4u);  // "PC7" and its terminating zero
  EXPECT_EQ(data, "untouched");

  size = 3;  // one short
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 0, type, data, size), kErrorMoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(data, "untouched");

  // Size still holds the 4 from the refused call, which is an exact fit for "PC7" and its zero.
  // The zero counts in size but is not part of data, which ends up three characters long.
  data = "   ";
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 0, type, data, size), kErrorSuccess);
  EXPECT_EQ(data, "PC7");
  EXPECT_EQ(size, 4u);

  size = 100;  // more room than needed reports what was written
  EXPECT_EQ(p_->queryValue(h, "COMPUTERNAME", 0, type, data, size), kErrorSuccess);
  EXPECT_EQ(data, "PC7");
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(p_->closeKey(h), kErrorSuccess);
}

TEST_P(RegistryContract, KeysMatchIgnoringCaseAndOpenRelativeToAKey) {
  EXPECT_EQ(p_->closeKey(open("SYSTEM\\currentcontrolset\\control\\computername\\COMPUTERNAME")),
            kErrorSuccess);
  // A key part of the way down must open too, and its handle then serves as the base for the rest
  // of the path.
  std::uint32_t system = open("System");
  std::uint32_t h = 0;
  EXPECT_EQ(
      p_->openKey(system, "CurrentControlSet\\Control\\ComputerName\\ComputerName", 0, kKeyRead, h),
      kErrorSuccess);
  std::uint32_t type = 0, size = 10;
  std::string data;
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 0, type, data, size), kErrorSuccess);
  EXPECT_EQ(data, "PC7");
  EXPECT_EQ(p_->closeKey(h), kErrorSuccess);
  EXPECT_EQ(p_->closeKey(system), kErrorSuccess);
}

TEST_P(RegistryContract, FailuresCarryTheSystemCodes) {
  struct Case {
    const char* what;
    std::uint32_t base;
    std::string path;
    std::uint32_t options, access;
    long code;
  };
  // The base is judged as well as the path: a predefined root without the key gives "not found",
  // while a number that is no open key gives "invalid handle" even though the path is a good one.
  const Case cases[] = {
      {"missing key", kHkeyLocalMachine, kPath + "\\Nema", 0, kKeyQueryValue, kErrorFileNotFound},
      {"key of another root", kHkeyCurrentUser, kPath, 0, kKeyQueryValue, kErrorFileNotFound},
      {"not a key", 12345, kPath, 0, kKeyQueryValue, kErrorInvalidHandle},
      {"no key at all", 0, kPath, 0, kKeyQueryValue, kErrorInvalidHandle},
      {"options not zero", kHkeyLocalMachine, kPath, 1, kKeyQueryValue, kErrorInvalidParameter},
      {"asking to write", kHkeyLocalMachine, kPath, 0, 0x20006, kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value that is not zero, so the check below proves that a failed open clears the
    // handle instead of leaving an old one in the caller's hands.
    std::uint32_t h = 77;
    EXPECT_EQ(p_->openKey(c.base, c.path, c.options, c.access, h), c.code);
    EXPECT_EQ(h, 0u);
  }

  std::uint32_t h = open();
  // Marker values that a successful query would replace; both failed queries must leave all three
  // as they are. That differs from a short buffer, which reports type and size.
  std::uint32_t type = 9, size = 50;
  std::string data = "x";
  EXPECT_EQ(p_->queryValue(h, "Nema", 0, type, data, size), kErrorFileNotFound);
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 1, type, data, size), kErrorInvalidParameter);
  EXPECT_EQ(type, 9u);
  EXPECT_EQ(size, 50u);
  EXPECT_EQ(data, "x");
  EXPECT_EQ(p_->closeKey(h), kErrorSuccess);
  // A closed handle is refused from then on, for a query as well as for a second close.
  EXPECT_EQ(p_->queryValue(h, "ComputerName", 0, type, data, size), kErrorInvalidHandle);
  EXPECT_EQ(p_->closeKey(h), kErrorInvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryContract,
    ::testing::Values(Flavour{"System", [] { return std::make_shared<SystemRegistry>(); }},
                      Flavour{"Memory",
                              [] {
                                // This provider knows just what it is given, so the value is set
                                // by hand to the name that SetUp puts in the settings for the
                                // other one.
                                auto m = std::make_shared<MemoryRegistry>();
                                m->setString(kHkeyLocalMachine, kPath, "ComputerName", "PC7");
                                return m;
                              }}),
    [](const auto& row) { return std::string(row.param.name); });

class RegistrySystem : public test::MachineTest {};

TEST_F(RegistrySystem, FollowsTheComputerSetting) {
  std::string old = host::config().computer;
  // Built once, before either name is set, so the second round passes only if the provider follows
  // the setting and does not keep the name it met first.
  SystemRegistry r;
  for (const char* name : {"Racunar-Ured", "PC7"}) {
    host::config().computer = name;
    std::uint32_t h = 0, type = 0, size = 64;
    std::string data;
    ASSERT_EQ(r.openKey(kHkeyLocalMachine, kPath, 0, kKeyQueryValue, h), kErrorSuccess);
    EXPECT_EQ(r.queryValue(h, "ComputerName", 0, type, data, size), kErrorSuccess);
    EXPECT_EQ(data, name);
    r.closeKey(h);
  }
  // Each round closed its key, so the count must be back at zero; a handle kept after closeKey
  // would show here.
  EXPECT_EQ(r.openHandles(), 0u);
  host::config().computer = old;
}

class RegistryProvider : public test::MachineTest {};

TEST_F(RegistryProvider, ReplacedAndPutBack) {
  auto mine = std::make_shared<MemoryRegistry>();
  // The provider is shared by the whole process, so the previous one is held here and put back at
  // the end for the tests that follow.
  auto old = setProvider(mine);
  EXPECT_EQ(&provider(), mine.get());
  // Null does not leave the process without a provider: the system one takes over, as the cast
  // below confirms.
  setProvider(nullptr);
  EXPECT_NE(&provider(), mine.get());
  EXPECT_NE(dynamic_cast<SystemRegistry*>(&provider()), nullptr);
  setProvider(old);
}

}  // namespace
}  // namespace kx::registry
