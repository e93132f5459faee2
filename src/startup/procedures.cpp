// The start-up family's entries of the procedure table, in the order of the family:
// the server roots and name, the computer name and its registry calls, the access
// check of the server folders and the switch between ADS and LOC.
#include "startup/procedures.h"

#include "startup/startup.h"

namespace kx::startup {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(SERVER_DRIVE));
  table.push_back(KX_PROC(SERVER_NETNAME));
  table.push_back(KX_PROC_AS("_ZADAJ", X_ZADAJ));
  table.push_back(KX_PROC(NETNAME));
  table.push_back(KX_PROC(QUERYREGISTRY));
  table.push_back(KX_PROC(REGOPENKEYEXA));
  table.push_back(KX_PROC(REGQUERYVALUEEXA));
  table.push_back(KX_PROC(REGCLOSEKEY));
  table.push_back(KX_PROC(PROVERI_PRISTUP_SERVERU));
  table.push_back(KX_PROC(NAPRAVI_SERVER_DRIVE_FOLDER));
  table.push_back(KX_PROC(NAPRAVI_PRELAZ_ADS_LOC_ADS));
  table.push_back(KX_PROC(NAPRAVI_PRELAZ_SA_LOC_NA_ADS));
  table.push_back(KX_PROC(NAPRAVI_PRELAZ_SA_ADS_NA_LOC));
}

}  // namespace kx::startup
