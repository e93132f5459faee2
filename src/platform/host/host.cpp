// The table of the host's named operations: lookup, replacement by name, and the
// configuration the default implementations read.
#include "platform/host/host.h"

#include <map>
#include <vector>

#include "platform/adsclient/adsclient.h"
#include "platform/host/defaults.h"
#include "platform/host/ini.h"
#include "platform/os/os.h"
#include "platform/registry/registry.h"
#include "runtime/error.h"
#include "runtime/text.h"

namespace kx::host {
namespace {

std::map<std::string, Op>& table() {
  static std::map<std::string, Op> t = [] {
    std::map<std::string, Op> fresh;
    installDefaults(fresh);
    return fresh;
  }();
  return t;
}

// The default error handler is in force from the library's start: an error in the very
// first call of a process shows its box like any later one.
const bool kErrorHandlerInstalled = (installErrorHandler(), true);

// The client's ADS_SERVER_TYPE, from ADS.INI in the base folder.
std::optional<std::string> adsServerType() {
  return iniFileValue(call("GDE_EXE").str() + "\\ADS.INI", "SETTINGS", "ADS_SERVER_TYPE");
}

// The layers below read the host's settings through the sources it gives them.
const bool kSourcesInstalled = (registry::setComputerNameSource(computerName),
                                adsclient::setServerTypeSource(adsServerType), true);

}  // namespace

Value call(const std::string& name, Args args) {
  auto& t = table();
  auto it = t.find(txt::upper(name));
  if (it == t.end() || !it->second) {
    rt::raise(rt::makeError(rt::EG_UNSUPPORTED, 1001, "Unknown host operation", name));
    return Value();
  }
  return it->second(args);
}

Op replace(const std::string& name, Op op) {
  auto& slot = table()[txt::upper(name)];
  Op old = std::move(slot);
  slot = std::move(op);
  return old;
}

bool has(const std::string& name) {
  auto& t = table();
  auto it = t.find(txt::upper(name));
  return it != t.end() && it->second;
}

void resetOperations() {
  auto& t = table();
  t.clear();
  installDefaults(t);
}

Config& config() {
  static Config c;
  return c;
}

std::string exeFolder() { return config().exeFolder.empty() ? config().base : config().exeFolder; }

std::string loginName() {
  if (!config().user.empty()) return config().user;
  return os::accountName();
}

std::string computerName() {
  if (!config().computer.empty()) return config().computer;
  return os::hostName();
}

}  // namespace kx::host
