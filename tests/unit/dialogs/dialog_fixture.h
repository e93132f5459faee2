// The file-server machine root with the dialogs driven step by step: each dialog that
// opens takes the next step of the test, and the administrator code check is a stand-in.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fileserver/fileserver_fixture.h"
#include "platform/ui/dialog.h"

namespace kx::dialogs {

class DlgTest : public fileserver::FileServerTest {
 protected:
  using Step = std::function<void(ui::Dialog&)>;

  void SetUp() override {
    FileServerTest::SetUp();
    ui_->onDialog = [this](ui::Dialog& d) {
      titles.push_back(d.title);
      if (steps.empty()) return;  // closed as by its close control
      Step s = steps.front();
      steps.pop_front();
      s(d);
    };
    host::replace("C__SIFRA", [this](Args& a) {
      sifra.push_back(a);
      return Value(codePasses);
    });
  }

  // What a user does in one dialog.
  static Step typeAndPress(std::string text, std::string button = "OK") {
    return [text, button](ui::Dialog& d) {
      EXPECT_EQ(d.type(text), ui::Dialog::Typed::Taken) << d.title;
      EXPECT_TRUE(d.press(button)) << d.title;
    };
  }
  static Step press(std::string button) {
    return [button](ui::Dialog& d) { EXPECT_TRUE(d.press(button)) << d.title; };
  }
  static Step key(std::string name) {
    return [name](ui::Dialog& d) { EXPECT_TRUE(d.key(name)) << d.title; };
  }

  // A folder under drive C of the machine root, made with its parents.
  void folder(const std::string& rel) { std::filesystem::create_directories(host(rel)); }
  // The prepared database with the active address set to `address` and loaded.
  // The table as a first start in mode LOC made it, holding the address as any start
  // may have left it (one of the other mode's tree too).
  void activeAt(const std::string& address) {
    if (!std::filesystem::exists(host("KARDONEX/tester/SERVER.DBF"))) {
      const std::string marker = host("KARDONEX/ADS");
      const bool ads = std::filesystem::exists(marker);
      std::filesystem::remove(marker);
      fileserver::X_DB_PUT();
      if (ads) std::ofstream(marker) << "";
    }
    storeRecord({{"DB_ADRESA_", Value(address)}});
    fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  }
  // ADS mode with the server SRV; its share KARDONEX is mapped when `shared`.
  void adsMode(bool shared) {
    std::ofstream(host("KARDONEX/ADS")) << "";
    std::ofstream(host("KARDONEX/server.net")) << "SRV";
    if (shared)
      std::filesystem::create_directories(root_ + "/unc/srv/kardonex/FIRME/FIRMA-01/2001");
  }
  std::string serverNet() const { return host("KARDONEX/DBF/SERVER.NET"); }
  std::string readHost(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The lines of the latest request of that op; empty when there was none.
  std::vector<std::string> lines(const std::string& op) const {
    const ui::Request* r = ui_->last(op);
    return r ? r->lines() : std::vector<std::string>{};
  }
  size_t count(const std::string& op) const {
    size_t n = 0;
    for (const auto& o : ui_->ops()) n += o == op;
    return n;
  }

  std::deque<Step> steps;
  std::vector<std::string> titles;  // of the dialogs, in the order they opened
  std::vector<Args> sifra;          // the arguments of each administrator code check
  bool codePasses = false;
};

}  // namespace kx::dialogs
