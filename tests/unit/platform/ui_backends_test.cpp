// The table of backends: its names and order, the choice by name and by itself with the
// reasons it gives, and the modules' loader refusing what it must not run.
#include <gtest/gtest.h>

#include <sstream>

#include "machine_fixture.h"
#include "platform/ui/backends.h"
#include "platform/ui/module_abi.h"

namespace kx::ui {
namespace {

class UiBackends : public test::MachineTest {};

TEST_F(UiBackends, TableListsTerminalDesktopScriptInTheOrderTheyAreTried) {
  EXPECT_EQ(backendNames(), (std::vector<std::string>{"tty", "qt", "script"}));
  EXPECT_EQ(backendList(), "tty, qt or script");
  for (const auto& b : backendTable()) {
    EXPECT_NE(std::string(b.summary), "") << b.name;
    EXPECT_EQ(findBackend(b.name), &b);
  }
  EXPECT_EQ(findBackend("foo"), nullptr);
  EXPECT_EQ(findBackend("TTY"), nullptr);
}

TEST_F(UiBackends, ChoiceByNameOrByItself) {
  std::istringstream in;
  std::ostringstream out;
  struct Case {
    const char* wanted;
    bool answers;
    const char* chosen;  // "" when none
    const char* error;   // part of the error
  } cases[] = {
      {"foo", false, "", "there is no backend foo; the backends are tty, qt or script"},
      {"script", false, "script", ""},
      // Answers for the script: the others are passed over without a word.
      {"", true, "script", ""},
  };
  for (const auto& c : cases) {
    BackendSetting s;
    s.wanted = c.wanted;
    s.answers = &in;
    s.transcript = &out;
    s.answersGiven = c.answers;
    BackendChoice got = chooseBackend(s);
    EXPECT_EQ(got.name, c.chosen) << c.wanted;
    EXPECT_EQ(got.backend != nullptr, *c.chosen != '\0') << c.wanted;
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    EXPECT_EQ(got.unknown, std::string(c.wanted) == "foo");
    if (*c.wanted == '\0') {
      ASSERT_EQ(got.skipped.size(), 2u);
      EXPECT_EQ(got.skipped[0].name, "tty");
      EXPECT_EQ(got.skipped[1].name, "qt");
      for (const auto& skip : got.skipped) {
        EXPECT_TRUE(skip.quiet) << skip.name;
        EXPECT_NE(skip.why.find("answers are given"), std::string::npos) << skip.why;
      }
    }
  }
}

TEST_F(UiBackends, ModuleThatDoesNotFitIsRefusedWithItsReason) {
  const std::string dir = KX_FAKE_MODULE_DIR;
  struct Case {
    std::string module;
    std::string why;
  } cases[] = {
      {"relative/kardonex_qt.so", "must be given as an absolute path"},
      {dir + "/nothing-here.so", "cannot be loaded"},
      {dir + "/kx_fake_ui_module_999.so",
       "was built for interface 999, this program speaks " + std::to_string(KX_UI_MODULE_ABI)},
      {dir + "/kx_fake_ui_module_current.so", "cannot start: refused by the fake module"},
      // Its libraries bind lazily, its own names at load: a name no library has stops
      // the load, never a call the module makes later.
      {dir + "/kx_fake_ui_module_unbound.so", "undefined symbol: kx_fake_nowhere"},
      // Built against headers where a request has one member more: refused before a
      // request could be misread, whatever number a hand would have kept.
      {dir + "/kx_fake_ui_module_other.so",
       "was built for interface " + std::to_string(KX_UI_MODULE_OTHER_ABI) +
           ", this program speaks " + std::to_string(KX_UI_MODULE_ABI)},
  };
  // The desktop and the terminal backend are both modules, loaded the same way.
  for (const std::string backend : {"qt", "tty"})
    for (const auto& c : cases) {
      BackendSetting s;
      s.wanted = backend;
      (backend == "qt" ? s.qtModule : s.ttyModule) = c.module;
      BackendChoice got = chooseBackend(s);
      EXPECT_EQ(got.backend, nullptr) << c.module;
      EXPECT_NE(got.error.find("the " + backend + " backend cannot be used here: "),
                std::string::npos);
      EXPECT_NE(got.error.find(c.why), std::string::npos) << got.error;
    }
}

}  // namespace
}  // namespace kx::ui
