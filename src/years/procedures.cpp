// The business-year family's entries of the procedure table, in the order of the family;
// _PROMENI_GODINU is spelt X_PROMENI_GODINU in C++.
#include "years/procedures.h"

#include "years/years.h"

namespace kx::years {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC_AS("_PROMENI_GODINU", X_PROMENI_GODINU));
  table.push_back(KX_PROC(PROMENI_GODINU));
  table.push_back(KX_PROC(LISTA_GODINA));
  table.push_back(KX_PROC(LISTA_GODINA_ARRAY));
  table.push_back(KX_PROC(PROVERI_SADRZAJ));
  table.push_back(KX_PROC(GDODAJ));
  table.push_back(KX_PROC(GUKLONI));
  table.push_back(KX_PROC(BRISANJE_FOLDERA));
  table.push_back(KX_PROC(BRISI_FOLDER));
  table.push_back(KX_PROC(OSVEZI_ARRAY));
  table.push_back(KX_PROC(AKTIVNA_POSLOVNA_GODINA));
  table.push_back(KX_PROC(FOLDER_BAZE_PODATAKA));
  table.push_back(KX_PROC(POSTOJI_LI_FOLDER));
}

}  // namespace kx::years
