// The administrator code of this machine: only a salted hash of it is kept, in a file of
// the machine root readable by its owner alone; the host's C__SIFRA checks against it.
#pragma once

#include <string>

namespace kx::host {

// config().adminCodeFile, else ROOT/admin-code.
std::string adminCodeFile();
// Replaces the code. The code itself is never written; false (with the reason) for an
// empty code or a file that cannot be written.
bool setAdminCode(const std::string& code, std::string* why);
// Whether a code is set (a readable, well-formed hash file).
bool adminCodeSet();
// Whether the code is the one set; false when none is set. The comparison takes the same
// time wherever the hashes differ.
bool checkAdminCode(const std::string& code);

}  // namespace kx::host
