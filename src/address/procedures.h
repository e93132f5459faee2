// The address model's entries of the procedure table.
// The frame collects every family's entries through one such hook per subsystem.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::address {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::address
