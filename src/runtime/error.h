// Error objects, the replaceable error handler, and the program end.
// A failing platform operation raises an error object through the handler block.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/value.h"

namespace kx::rt {

// General codes of the error object, as the host runtime numbers them.
enum GenCode {
  EG_ARG = 1,
  EG_NOVAR = 14,
  EG_CREATE = 20,
  EG_OPEN = 21,
  EG_CLOSE = 22,
  EG_READ = 23,
  EG_WRITE = 24,
  EG_CORRUPTION = 32,
  EG_LOCK = 33,
  EG_UNSUPPORTED = 30,
};

struct Error : Object {
  int genCode = 0;
  int subCode = 0;  // the numeric sub-code that the messages show
  int osCode = 0;   // errno of the failing system call, 0 when none
  std::string subSystem = "KX";
  std::string description;
  std::string operation;
  std::string filename;
  bool canRetry = false;
  bool canDefault = true;

  std::string className() const override { return "ERROR"; }
  // One line for a user: "DBFNTX/1012 Corruption detected: C:\X\SERVER.DBF".
  std::string message() const;
};

std::shared_ptr<Error> makeError(int genCode, int subCode, std::string description,
                                 std::string operation = "", std::string filename = "");

// The handler is a code block that receives the error object. Setting returns the
// block that was active. NIL restores the default handler.
Value errorBlock();
Value setErrorBlock(Value block);

// The default handler, used while no block is installed: the host installs its own
// (a box, then the program end); without one the program ends with the message.
void setDefaultErrorHandler(std::function<Value(std::shared_ptr<Error>)> handler);

// Raises the error through the active handler and returns what it answered.
// An answer of true asks for a retry (only meaningful when canRetry is set);
// anything else means the operation fails back to its caller.
Value raise(std::shared_ptr<Error> error);

// The program end. Only the library's face catches it; RAII guards restore
// work areas, engines and notices on the way out.
class ProgramEnd : public std::exception {
 public:
  explicit ProgramEnd(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

[[noreturn]] void quit(std::string reason);

}  // namespace kx::rt
