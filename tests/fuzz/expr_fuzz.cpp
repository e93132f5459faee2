// The expression reader over any text, and the numbers it reads: whatever parses, and
// every number printed, reads back as the same number.
#include <cmath>
#include <cstdlib>
#include <string>

#include "frame/expr.h"
#include "runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  (void)parses(text, &why);
  double n = txt::val(text);
  if (!std::isfinite(n)) std::abort();  // a text never reads as inf
  std::string printed = txt::numText(n);
  if (txt::val(printed) != n || printed.find_first_of("eE") != std::string::npos || printed == "-0")
    std::abort();
  if (!parses(printed, &why)) std::abort();
  return 0;
}
