// For tests of procedures that must end the program: runs one and tells whether the
// program end came out of it.
#pragma once

#include "runtime/error.h"

namespace kx {

template <class F>
bool endsProgram(F&& f) {
  try {
    f();
  } catch (const rt::ProgramEnd&) {
    return true;
  }
  return false;
}

}  // namespace kx
