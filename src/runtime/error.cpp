// Error objects and the replaceable handler block; the program end as an exception
// that only the library's face catches.
#include "runtime/error.h"

namespace kx::rt {
namespace {
// Created on first use, so code running during static initialisation can already reach it; until a
// block is set, raise passes it over.
Value& currentBlock() {
  static Value b;
  return b;
}
std::function<Value(std::shared_ptr<Error>)>& defaultHandler() {
  static std::function<Value(std::shared_ptr<Error>)> h;
  return h;
}
}  // namespace

std::string Error::message() const {
  std::string m = subSystem + "/" + std::to_string(subCode);
  if (!description.empty()) m += " " + description;
  if (!operation.empty()) m += ": " + operation;
  // The file follows an operation after a space, otherwise it takes the colon itself: sub-code 5,
  // "Open error", operation "USE", file "A.DBF" and osCode 2 give "KX/5 Open error: USE A.DBF (OS
  // 2)".
  if (!filename.empty()) m += (operation.empty() ? ": " : " ") + filename;
  if (osCode) m += " (OS " + std::to_string(osCode) + ")";
  return m;
}

std::shared_ptr<Error> makeError(int genCode, int subCode, std::string description,
                                 std::string operation, std::string filename) {
  auto e = std::make_shared<Error>();
  e->genCode = genCode;
  e->subCode = subCode;
  e->description = std::move(description);
  e->operation = std::move(operation);
  e->filename = std::move(filename);
  return e;
}

Value errorBlock() { return currentBlock(); }

Value setErrorBlock(Value block) {
  Value old = currentBlock();
  currentBlock() = std::move(block);
  return old;
}

void setDefaultErrorHandler(std::function<Value(std::shared_ptr<Error>)> handler) {
  defaultHandler() = std::move(handler);
}

// Tries the installed block, then the host's handler, then quit, which throws and so never returns
// here. Any value that is not a block, not only NIL, falls through to the host's handler. The last
// step dereferences error, so it must not be null.
Value raise(std::shared_ptr<Error> error) {
  if (currentBlock().isBlock())
    return eval(currentBlock(), {Value(std::shared_ptr<Object>(error))});
  if (defaultHandler()) return defaultHandler()(error);
  quit(error->message());
}

void quit(std::string reason) { throw ProgramEnd(std::move(reason)); }

}  // namespace kx::rt
