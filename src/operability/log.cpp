// kardonex log: the journal's last entries, as lines for people or one JSON object a line.
#include <ostream>

#include "operability/journal.h"
#include "operability/operability.h"

namespace kx::operability {

int log(size_t n, bool json, std::ostream& out) {
  const auto entries = journal::last(n);
  if (entries.empty()) {
    if (!json) out << "Dnevnik odluka je prazan: " << journal::logPath() << "\n";
    return 1;
  }
  for (const auto& e : entries) out << (json ? journal::toJson(e) : journal::toText(e)) << "\n";
  return 0;
}

}  // namespace kx::operability
