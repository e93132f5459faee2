// Business years of a firm: the year list and its summaries, adding and removing a
// year, the year list dialog, and making another year the active working database.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::years {

// The year list: one row {name, summary} per entry of the firm folder, names descending.
Value LISTA_GODINA_ARRAY();
// "(12) 3.1 MB" for the plain files of firm folder + "\" + name, or "slobodno".
Value PROVERI_SADRZAJ(Value cName, Value cFolder);
// A fresh year list into aList; a browse handle gets it as its data and is redrawn.
Value OSVEZI_ARRAY(Value oBrowse, Value& aList, Value xUnused);
Value AKTIVNA_POSLOVNA_GODINA();  // "2007"
Value FOLDER_BAZE_PODATAKA();     // the firm folder: GDE_SAM() without its last component
// 0 when the folder can be entered, 1 when it is not there, 2 otherwise.
Value POSTOJI_LI_FOLDER(Value cFolder, Value lReport);

// Add and remove a year folder, behind the password and a confirmation.
Value GDODAJ(Value oBrowse, Value& aList);
Value GUKLONI(Value oBrowse, Value& aList, Value nRow);
Value BRISANJE_FOLDERA(Value cFolder);
Value BRISI_FOLDER(Value cFolder);

// The year list dialog: the year taken, or "*".
Value LISTA_GODINA();
// The dialog's help text in the viewer.
void HELP11(Value cTitle);

// Changes the business year: true when another year folder became the active database.
Value PROMENI_GODINU();
Value X_PROMENI_GODINU(Value aControls);  // _PROMENI_GODINU

// Whether a name from the firm folder's listing, put after the firm folder and "\",
// names exactly that entry: one component, no separator, not "." or "..", no trailing
// blank or dot (which Windows drops), no character Windows refuses in a name.
bool isEntryName(const std::string& name);
// The firm folder with its trailing backslash: GDE_SAM() up to its last backslash.
std::string firmPrefix();
// Gives a browse handle the list as its data and redraws it; the highlight stays on the
// year it was on while that year is listed, else inside the list. Other values: nothing.
void showYears(const Value& oBrowse, const Value& aList);

}  // namespace kx::years
