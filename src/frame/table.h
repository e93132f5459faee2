// The procedure table: every exported procedure that is built, gathered from the
// subsystems, and the lookup by name.
#pragma once

#include <string>
#include <vector>

#include "runtime/procedure.h"

namespace kx {

// The whole table, in the order of the families.
const std::vector<Procedure>& procedures();
const Procedure* findProcedure(const std::string& name);  // name in any case

}  // namespace kx
