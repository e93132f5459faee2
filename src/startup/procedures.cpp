// The start-up family's entries of the procedure table, in the order of the family;
// the computer name and its registry calls so far.
#include "startup/procedures.h"

#include "startup/startup.h"

namespace kx::startup {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(NETNAME));
  table.push_back(KX_PROC(QUERYREGISTRY));
  table.push_back(KX_PROC(REGOPENKEYEXA));
  table.push_back(KX_PROC(REGQUERYVALUEEXA));
  table.push_back(KX_PROC(REGCLOSEKEY));
}

}  // namespace kx::startup
