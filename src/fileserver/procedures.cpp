// The file-server family's entries of the procedure table, in the order of the family;
// the C++ spellings of the reserved names are those of fileserver.h.
#include "fileserver/procedures.h"

#include "fileserver/fileserver.h"
#include "fileserver/network.h"

namespace kx::fileserver {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC_AS("__CREATE_SERVER", X_CREATE_SERVER));
  table.push_back(KX_PROC_AS("__CREATE_SERVER_UPIS", X_CREATE_SERVER_UPIS));
  table.push_back(KX_PROC_AS("__CREATE_SERVER_VARIJABLE", X_CREATE_SERVER_VARIJABLE));
  table.push_back(KX_PROC_AS("__CREATE_SERVER_SADRZAJ", X_CREATE_SERVER_SADRZAJ));
  table.push_back(KX_PROC_AS("__P_SERVER", X_P_SERVER));
  table.push_back(KX_PROC_AS("__X_SERVER", X_X_SERVER));
  table.push_back(KX_PROC_AS("__CREATE_SERVER_IZMENI", X_CREATE_SERVER_IZMENI));
  table.push_back(KX_PROC_AS("__DB_PUT", X_DB_PUT));
  table.push_back(KX_PROC_AS("__NAPRAVI_FOLDER", X_NAPRAVI_FOLDER));
  table.push_back(KX_PROC_AS("__BAZA", X_BAZA));
  table.push_back(KX_PROC(SREDI_SERVER));
  table.push_back(KX_PROC(SERVERDBF_NULTA_ADRESA));
  table.push_back(KX_PROC(FIKSIRAJ_ADRESU_SERVERA));
  table.push_back(KX_PROC(ZADAJ_DBASE_MREZNUADRESU));
  table.push_back(KX_PROC(PROVERI_DBASE_MREZNU_ADRESU));
  table.push_back(KX_PROC(KONEKTUJ_DBASE_MREZNUADRESU));
  table.push_back(KX_PROC(VIDI_DBASE_MREZNU_ADRESU));
  table.push_back(KX_PROC(FI_SERVER_SERVER_DBF_INIT));
}

}  // namespace kx::fileserver
