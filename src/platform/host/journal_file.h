// The journal's file on the host: appending one line in one write, moving a full file
// aside once, and the process id that each line names.
#pragma once

#include <string>

namespace kx::host {

// Appends the bytes with one write at the end of the file (made when missing). A file
// that has reached rotateAt bytes is first renamed to path + ".1", replacing the older
// one. False when it could not be written; nothing is shown and nothing is thrown.
bool appendLine(const std::string& hostPath, const std::string& bytes, size_t rotateAt);

// The id of this process.
long processId();

}  // namespace kx::host
