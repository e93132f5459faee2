// The journal's file: one append a line, so that the lines of several processes stay whole
// and in the order they were written; the rename that rotates it is one step.
#include "platform/host/journal_file.h"

#include "platform/os/os.h"

namespace kx::host {

bool appendLine(const std::string& hostPath, const std::string& bytes, size_t rotateAt) {
  return os::appendLine(hostPath, bytes, rotateAt);
}

long processId() { return os::processId(); }

}  // namespace kx::host
