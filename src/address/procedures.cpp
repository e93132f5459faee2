// The address model's entries of the procedure table, in the order of the family:
// the parser, its two shortcuts, its self-report and the location check.
#include "address/procedures.h"

#include "address/address.h"

namespace kx::address {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(FI_SERVER_PARSIRAJ));
  table.push_back(KX_PROC(FI_GODINA));
  table.push_back(KX_PROC(FI_FIRMA));
  table.push_back(KX_PROC(TEST_FI_SERVER_PARSIRAJ));
  table.push_back(KX_PROC(FLOKACIJA));
}

}  // namespace kx::address
