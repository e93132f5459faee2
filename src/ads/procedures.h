// The ADS session family's entries of the procedure table.
// The frame collects every family's entries through one such hook per subsystem.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::ads {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::ads
