// A machine root of the fuzz run's own, in memory where the host has a RAM folder, and
// the settings every target starts from: the user "tester", the test backend with no
// answers, and an error handler that makes a failed operation fail back to its caller.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/test/test_ui.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/vars.h"

namespace kx::fuzz {

inline const std::string& root() {
  static const std::string r = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string dir = base + "/kx-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    fs::setRoot(dir);
    fs::ensureRoot();
    std::atexit([] { std::filesystem::remove_all(fs::root()); });
    return dir;
  }();
  return r;
}

// The host path of a path under drive C.
inline std::string onC(const std::string& rel) { return root() + "/drives/c/" + rel; }

inline void writeBytes(const std::string& hostPath, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A fresh start for one input: nothing of the last one is left but the root folder.
inline void freshStart() {
  std::error_code ec;
  std::filesystem::remove_all(root() + "/drives/c", ec);
  std::filesystem::create_directories(root() + "/drives/c/KARDONEX");
  host::resetOperations();
  host::config() = host::Config();
  host::config().user = "tester";
  host::config().computer = "PC7";
  rt::resetVariables();
  rt::resetSettings();
  rt::setErrorBlock(Value::block([](Args&) { return Value(false); }));
  rt::declarePublic("APLIKACIJA", Value("LOC"));
  rt::declarePublic("P_NAZIV", Value(""));
  rt::declarePublic("ch", Value(";"));
  ui::useTest();
}

}  // namespace kx::fuzz
