// The database address model: splitting a database address into its elements, the
// parser's self-report, and the check of where the administration may run.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::address {

// One element of DB_adresa (mode 1) or of the host's current data folder (any other
// mode): "GODINA", "FIRMA", "DIRGODINE", "DIRFIRME", "DIRFIRMI", "DIRBAZE", "DIR" or
// "DRAJV", upper case. "*" when mode 1 finds no character DB_adresa.
Value FI_SERVER_PARSIRAJ(Value element, Value mode);
Value FI_GODINA(Value mode);
Value FI_FIRMA(Value mode);
// Shows both splits side by side in the long-text viewer.
Value TEST_FI_SERVER_PARSIRAJ();
// The folder of firms of the current data folder when the administration may run
// here, else the empty text; sets the public sistem.
Value FLOKACIJA();

// The form in which an address is stored, so that the next start reads what was meant:
// absolute with "." and ".." resolved; the part that matches serverDrive + "\FIRME"
// (ignoring case) spelled exactly so; every folder below spelled as it is on disk, and
// as typed from the first one that is not there yet. Empty when it names nothing.
std::string canonicalAddress(const std::string& typed, const std::string& serverDrive);
// Whether the check at the start (serverDrive + "\FIRME" as an exact, case-sensitive
// part of the address) lets the address through.
bool startupAccepts(const std::string& address, const std::string& serverDrive);

}  // namespace kx::address
