// The engine switch, the guarded exclusive open and the table's field list.
#include "fileserver/common.h"

#include <chrono>
#include <thread>

#include "platform/host/host.h"

namespace kx::fileserver {

const std::vector<dbf::Field>& serverFields() {
  static const std::vector<dbf::Field> fields = {
      {"DB_ADRESA_", 'C', 140, 0}, {"DB_FIRMA_", 'C', 2, 0},  {"DB_GODINA_", 'C', 4, 0},
      {"DB_NAZIV_", 'C', 140, 0},  {"DB_OBJEKT_", 'C', 2, 0}, {"DB_OBJEKO_", 'C', 70, 0},
      {"DB_ZEMO_", 'C', 2, 0},
  };
  return fields;
}

EngineSwitch::EngineSwitch() { host::call("DBE_STARI", {Value(1)}); }
EngineSwitch::~EngineSwitch() {
  try {
    host::call("DBE_STARI", {Value(0)});
  } catch (...) {
    // the way out goes on; the switch back cannot fail in a way worth stopping for
  }
}

int& lockWaitMs() {
  static int ms = 3000;
  return ms;
}

int openExclusive(const std::string& file, const std::string& alias, bool* locked) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(lockWaitMs());
  for (int attempt = 0;; ++attempt) {
    bool busy = false;
    int area = 0;
    {
      Value callers = rt::errorBlock();
      ErrorBlockGuard guard(Value::block([&busy, callers](Args& a) -> Value {
        auto e = a.empty() ? nullptr : a[0].as<rt::Error>();
        if (e && e->subCode == dbf::kLocked) {
          busy = true;
          return Value(false);
        }
        // Anything else is the caller's to handle, as if we were not here.
        ErrorBlockGuard back(callers);
        return e ? rt::raise(e) : Value(false);
      }));
      area = dbf::use(file, alias, /*shared=*/false);
    }
    if (area || !busy || Clock::now() >= deadline) {
      if (locked) *locked = busy && !area;
      return area;
    }
    // A writer holds the table for a few milliseconds; wait a little longer each time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * std::min(attempt, 9)));
  }
}

bool whileLocked(const std::function<bool()>& op) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(lockWaitMs());
  for (int attempt = 0;; ++attempt) {
    bool busy = false;
    bool ok;
    {
      Value callers = rt::errorBlock();
      ErrorBlockGuard guard(Value::block([&busy, callers, deadline](Args& a) -> Value {
        auto e = a.empty() ? nullptr : a[0].as<rt::Error>();
        if (e && e->subCode == dbf::kLocked && Clock::now() < deadline) {
          busy = true;
          return Value(false);
        }
        ErrorBlockGuard back(callers);
        return e ? rt::raise(e) : Value(false);
      }));
      ok = op();
    }
    if (ok || !busy) return ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * std::min(attempt, 9)));
  }
}

std::string gdeExe() { return host::call("GDE_EXE").str(); }

}  // namespace kx::fileserver
