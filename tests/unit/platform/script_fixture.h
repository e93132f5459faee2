// The script backend over strings, for tests that read the transcript it writes: the
// answers go in, the transcript comes out, and the backend is let go at the end.
#pragma once

#include <sstream>
#include <string>

#include "platform/host/host.h"
#include "platform/ui/ui.h"

namespace kx {

class Script {
 public:
  explicit Script(const std::string& answers = "") : in_(answers) {
    host::resetOperations();
    ui::useScript(in_, out_);
  }
  ~Script() { ui::useBackend(nullptr); }
  std::string out() const { return out_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
};

}  // namespace kx
