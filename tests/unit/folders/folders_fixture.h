// The file-server machine root with a firm tree to walk, and helpers to build browse
// states by hand and to drive the directory browser's window from a list of events.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fileserver/fileserver_fixture.h"
#include "fileserver/network.h"
#include "folders/folders.h"
#include "platform/ui/grid.h"
#include "platform/ui/window.h"

namespace kx::folders {

// What the user does in the browser's window.
inline ui::Event row(size_t n) { return ui::Event::ofMark(n); }
inline ui::Event key(long k) { return ui::Event::ofKey(k); }
inline ui::Event press(const char* caption) { return ui::Event::ofActivate(caption); }
inline ui::Event close() { return ui::Event::ofClose(); }
inline ui::Event menu(const char* item) { return ui::Event::ofMenu(0, item); }

class FoldersTest : public fileserver::FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    host::config().dataFolder = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";
    for (const char* d : {"KARDONEX/FIRME/FIRMA-01/2001", "KARDONEX/FIRME/FIRMA-07/2005",
                          "KARDONEX/FIRME/FIRMA-07/2010", "KARDONEX/FIRME/FIRMA-07/DBF",
                          "KARDONEX/FIRME/FIRMA-07/3000", "KARDONEX/DBF"})
      std::filesystem::create_directories(host(d));
  }

  void file(const std::string& rel, size_t bytes) {
    std::ofstream(host(rel), std::ios::binary) << std::string(bytes, 'x');
  }

  // The events the window gets, one each time it waits; then it is closed.
  void events(std::vector<ui::Event> list) {
    queue_ = std::deque<ui::Event>(list.begin(), list.end());
    ui_->onWindow = [this](ui::Window& w) {
      window_ = &w;
      if (queue_.empty()) return ui::Event{};
      ui::Event e = queue_.front();
      queue_.pop_front();
      if (e.kind == ui::Event::Menu && w.grid) e.row = w.grid->row();
      if (onEvent) onEvent(w, e);
      return e;
    };
  }

  // The names of the grid's rows in display order (the name is its second column).
  static std::vector<std::string> names(ui::Grid& g) {
    std::vector<std::string> out;
    for (const auto& r : g.rows()) out.push_back(r.at(1));
    return out;
  }

  // Called with the window before each event is handed to it.
  std::function<void(ui::Window&, const ui::Event&)> onEvent;
  ui::Window* window_ = nullptr;

 private:
  std::deque<ui::Event> queue_;
};

// One hand-made listing entry: name, size, date (y, m, d), time, attributes.
inline Value entry(const std::string& name, double size, int y, int m, int d,
                   const std::string& time, const std::string& attr = "A") {
  Date dt = Date::fromYmd(y, m, d);
  return Value::array({Value(name), Value(size), Value(dt), Value(time), Value(attr), Value(0),
                       Value(dt), Value(time), Value(dt), Value(time)});
}

// A browse state over these entries, in listing order, shown as this folder.
inline Value state(std::vector<Value> entries, const std::string& folder = "C:\\X\\") {
  Array order;
  for (size_t i = 1; i <= entries.size(); ++i) order.push_back(Value(static_cast<double>(i)));
  size_t n = entries.size();
  return Value::array({Value::array(std::move(entries)), Value(n ? 1 : 0),
                       Value::array(std::move(order)), Value(1), Value(folder)});
}

}  // namespace kx::folders
