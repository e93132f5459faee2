// What the file-server procedures share: the table's fields and defaults, the engine
// switch around every access to SERVER.DBF, and the exclusive open that waits a little
// for another process to let go of the table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace kx::fileserver {

inline constexpr const char* kNultiFolder = "\\FIRME\\FIRMA-01\\2001";
inline constexpr const char* kDefaultNaziv = "DEMO FIRMA ZA PROBNI RAD";
inline constexpr const char* kDefaultObjeko = "Centralni šifarnik artikala";
inline constexpr size_t kAdresaWidth = 140;

// The seven fields of SERVER.DBF, in their order.
const std::vector<dbf::Field>& serverFields();

// DBE_STARI(1) now and DBE_STARI(0) on every way out.
class EngineSwitch {
 public:
  EngineSwitch();
  ~EngineSwitch();
  EngineSwitch(const EngineSwitch&) = delete;
  EngineSwitch& operator=(const EngineSwitch&) = delete;
};

// Installs an error block for as long as it lives and puts the previous one back on
// every way out.
class ErrorBlockGuard {
 public:
  explicit ErrorBlockGuard(Value block) : old_(rt::setErrorBlock(std::move(block))) {}
  ~ErrorBlockGuard() { rt::setErrorBlock(old_); }
  ErrorBlockGuard(const ErrorBlockGuard&) = delete;
  ErrorBlockGuard& operator=(const ErrorBlockGuard&) = delete;
  const Value& previous() const { return old_; }

 private:
  Value old_;
};

// Opens the table exclusively under an alias. While another process holds it the open
// is tried again for a few seconds; `locked` tells whether it was still held at the end.
// Every other failure goes to the caller's error handler as a plain open would.
int openExclusive(const std::string& file, const std::string& alias, bool* locked);

// Runs op (an open, a create) and runs it again, for a few seconds, while it fails only
// because another process holds the table for a moment; the error of the last try, and
// every other error, goes to the caller's error handler as it would without us.
bool whileLocked(const std::function<bool()>& op);

// How long an exclusive open waits for another process (milliseconds); tests shorten it.
int& lockWaitMs();

std::string gdeExe();

}  // namespace kx::fileserver
