// The administration dialogs' entries of the procedure table.
// The frame collects every family's entries through one such hook per subsystem.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::dialogs {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::dialogs
