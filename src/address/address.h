// The database address model: splitting a database address into its elements, the
// parser's self-report, and the check of where the administration may run.
#pragma once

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

}  // namespace kx::address
