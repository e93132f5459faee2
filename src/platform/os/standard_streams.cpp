// The standard streams, set up on first use. libstdc++'s <iostream> gives every file that
// includes it an initializer that builds the C++ locale and all eight standard streams
// when the library is loaded, whether the process ever reads or writes them; that is a
// good part of what a short start costs. No file here includes <iostream>: the three
// streams we use are declared as it declares them, and made by the first ios_base::Init,
// as the standard provides for.
#include <atomic>
#include <ios>
#include <istream>
#include <ostream>

#include "platform/os/os.h"

#if defined(__GLIBCXX__)
namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
}  // namespace std
#else
#include <iostream>
#endif

namespace kx::os {
namespace {

std::atomic<bool> used{false};

void setUp() {
  static const std::ios_base::Init init;
  used.store(true, std::memory_order_relaxed);
}

}  // namespace

std::istream& standardInput() {
  setUp();
  return std::cin;
}

std::ostream& standardOutput() {
  setUp();
  return std::cout;
}

std::ostream& standardError() {
  setUp();
  return std::cerr;
}

bool standardStreamsUsed() { return used.load(std::memory_order_relaxed); }

}  // namespace kx::os
