// The file-server family's entries of the procedure table.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::fileserver {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::fileserver
