// The folder-picking family's entries of the procedure table.
// Every entry is a procedure of folders.h under its own name.
#pragma once

#include <vector>

#include "runtime/procedure.h"

namespace kx::folders {

void addProcedures(std::vector<Procedure>& table);

}  // namespace kx::folders
