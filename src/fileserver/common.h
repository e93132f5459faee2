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

// The start checks SERVER.DBF and loads it with nothing but folders made in between: the
// check's shared open is kept until the load, which takes the record the check read
// instead of opening the table again. Nobody writes the table but through an exclusive
// open, which the kept shared one keeps out, so what was read is what the table holds.
// One at a time; it ends when it goes, at the load, or at release() (before anything of
// this process may write the table, or wait for a user).
class StartRead {
 public:
  StartRead();
  ~StartRead();
  StartRead(const StartRead&) = delete;
  StartRead& operator=(const StartRead&) = delete;
  void release();
  // Whether the check has left its open here.
  bool holding() const;

  // For the check: keeps the selected area's table of `file`, read, for the load. Nothing
  // when no StartRead waits for it.
  static void offer(const std::string& file);
  // For the load: a new area, selected, on the kept table of `file`, standing on its first
  // record; 0 when none is kept for it (the caller opens the table itself).
  static int take(const std::string& file, const std::string& alias);

 private:
  std::string file_;
  dbf::Kept kept_;
};

}  // namespace kx::fileserver
