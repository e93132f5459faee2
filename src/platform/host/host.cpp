// The table of the host's named operations: lookup, replacement by name, and the
// configuration the default implementations read.
#include "platform/host/host.h"

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/host/defaults.h"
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
  if (const char* u = getenv("USER"); u && *u) return u;
  if (const char* u = getenv("LOGNAME"); u && *u) return u;
  if (const char* l = getlogin()) return l;
  // No login session (a container, cron, a service): the account this process runs as.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

std::string computerName() {
  if (!config().computer.empty()) return config().computer;
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace kx::host
