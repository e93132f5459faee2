// The library's face for C++ hosts: call a procedure by name with positional
// arguments; a program end comes back as a result, never as an exception.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx {

struct CallResult {
  Value value;          // the procedure's result (NIL after a program end)
  bool found = true;    // false: no procedure of that name is in the table
  bool ended = false;   // the program ended during the call
  std::string reason;   // why it ended
};

// Arguments are positional; a by-reference argument comes back changed in args.
CallResult call(const std::string& name, Args& args);
CallResult call(const std::string& name, Args&& args = {});

}  // namespace kx
