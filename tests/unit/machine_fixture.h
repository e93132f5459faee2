// The fixture under every unit test: a fresh temporary machine root, and every piece of
// process state put back as a new process has it, before the test and after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kx::test {

class MachineTest : public ::testing::Test {
 protected:
  // A fixture that derives from this one calls MachineTest::SetUp() first and
  // MachineTest::TearDown() last.
  void SetUp() override;
  void TearDown() override;

  // The machine root of this test (a host folder with drives/c); it goes at the end.
  const std::string& machineRoot() const { return machineRoot_; }

  // Closes the work areas and the server sessions, and puts back the variables, settings,
  // engine information, error block, default table engine, host configuration and
  // operations, registry provider, server client and its date format, SMB servers,
  // dialog backend and the waits the tests shorten.
  static void resetProcessState();

 private:
  std::string machineRoot_;
  std::string savedRoot_;
};

}  // namespace kx::test
