// The business-year family's entries of the procedure table.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::years {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::years
