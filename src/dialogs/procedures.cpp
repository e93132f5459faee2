// The administration dialogs' entries of the procedure table, in the order of the
// family: the main window and its hidden keys, the file-server menu, the zero-folder resets, the
// address entry and its views.
#include "dialogs/procedures.h"

#include "dialogs/dialogs.h"

namespace kx::dialogs {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(FI_SERVER_DBADRESA_MENI));
  table.push_back(KX_PROC(IZMENA_SLIKE));
  table.push_back(KX_PROC(IZMENA_CRTE));
  table.push_back(KX_PROC(FI_SERVER_SERVERDBF_MENI));
  table.push_back(KX_PROC(KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA));
  table.push_back(KX_PROC(KONEKTUJ_DBASE_NULTIFOLDER_SERVERA));
  table.push_back(KX_PROC(KONEKTUJ_DBASE_NULTIFOLDER));
  table.push_back(KX_PROC(EEUPIS0));
  table.push_back(KX_PROC(VIDI_SERVER_DBF));
  table.push_back(KX_PROC(VIDI_SERVER_NET));
}

}  // namespace kx::dialogs
