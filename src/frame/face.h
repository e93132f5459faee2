// The library's face for C++ hosts: call a procedure by name with positional
// arguments; a program end comes back as a result, never as an exception.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx {

// A host that links the shared library sets its options and starts the library through
// the C entry points (kardonex.h: kx_set_option, then a first kx_eval or kx_call);
// kx::call then runs on the same state, under the same rule of one call at a time.
// The face needs C++20.

struct CallResult {
  Value value;         // the procedure's result (NIL after a program end)
  bool found = true;   // false: no procedure of that name is in the table
  bool ended = false;  // the program ended during the call
  std::string reason;  // why it ended
};

// Arguments are positional; a by-reference argument comes back changed in args.
CallResult call(const std::string& name, Args& args);
CallResult call(const std::string& name, Args&& args = {});

}  // namespace kx
