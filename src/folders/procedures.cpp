// The folder-picking family's entries of the procedure table, in the order of the
// family: the adoption, the browser's dialog, then the array browse model.
#include "folders/procedures.h"

#include "folders/folders.h"

namespace kx::folders {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(FI_SERVER_FILEDIALOG));
  table.push_back(KX_PROC(FAJL_DIALOGBOX));
  table.push_back(KX_PROC(DIRECTORYBROWSER));
  table.push_back(KX_PROC(DIRECTORY_BROWSER));
  table.push_back(KX_PROC(DIRARRAY));
  table.push_back(KX_PROC(GUIARRAYBROWSE));
  table.push_back(KX_PROC(CONTEXTMENU));
  table.push_back(KX_PROC(DIRBLOCK));
  table.push_back(KX_PROC(ICONBLOCK));
  table.push_back(KX_PROC(SKIPARRAY));
  table.push_back(KX_PROC(SORTFILES));
  table.push_back(KX_PROC(READNAMEDIRECTORY));
  table.push_back(KX_PROC(CHANGEDIRECTORY));
  table.push_back(KX_PROC(GUISTDDIALOG));
  table.push_back(KX_PROC(FULLPATH));
}

}  // namespace kx::folders
