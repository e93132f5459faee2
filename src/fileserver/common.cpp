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

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Between two tries where the open could not wait by itself (a table replaced while we
// waited, a volume without waits): a moment, a little longer each time.
void pause(int attempt) {
  std::this_thread::sleep_for(std::chrono::microseconds(500 << std::min(attempt, 4)));
}

}  // namespace

int openExclusive(const std::string& file, const std::string& alias, bool* locked) {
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
      // The open itself waits for the other program, up to what is left of our time.
      dbf::LockWait wait(remainingMs(deadline));
      area = dbf::use(file, alias, /*shared=*/false);
    }
    if (area || !busy || Clock::now() >= deadline) {
      if (locked) *locked = busy && !area;
      return area;
    }
    pause(attempt);
  }
}

bool whileLocked(const std::function<bool()>& op) {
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
      dbf::LockWait wait(remainingMs(deadline));
      ok = op();
    }
    if (ok || !busy) return ok;
    pause(attempt);
  }
}

std::string gdeExe() { return host::call("GDE_EXE").str(); }

namespace {
StartRead*& waiting() {
  static StartRead* read = nullptr;
  return read;
}
}  // namespace

StartRead::StartRead() {
  if (!waiting()) waiting() = this;
}

StartRead::~StartRead() {
  if (waiting() == this) waiting() = nullptr;
}

void StartRead::release() {
  kept_.reset();
  file_.clear();
  if (waiting() == this) waiting() = nullptr;
}

bool StartRead::holding() const { return kept_ != nullptr; }

void StartRead::offer(const std::string& file) {
  StartRead* r = waiting();
  if (!r || r->kept_) return;
  r->kept_ = dbf::keep();
  if (r->kept_) r->file_ = file;
}

int StartRead::take(const std::string& file, const std::string& alias) {
  StartRead* r = waiting();
  if (!r || !r->kept_ || r->file_ != file) return 0;
  dbf::Kept kept = std::move(r->kept_);
  r->release();
  return dbf::useKept(kept, alias);
}

}  // namespace kx::fileserver
