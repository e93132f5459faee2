// The file server table SERVER.DBF: creating it, writing and loading its record,
// opening it with recovery, preparing the database at start, and the repair.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::fileserver {

Value X_CREATE_SERVER(Value file);  // __CREATE_SERVER
Value X_CREATE_SERVER_UPIS(Value address, Value firm, Value name, Value year, Value object,
                           Value objectName, Value objectType, Value file);  // __CREATE_SERVER_UPIS
Value SERVERDBF_NULTA_ADRESA(Value address);
Value X_CREATE_SERVER_VARIJABLE(Value file);  // __CREATE_SERVER_VARIJABLE
Value X_CREATE_SERVER_SADRZAJ(Value file);    // __CREATE_SERVER_SADRZAJ
Value X_P_SERVER(Value file);                 // __P_SERVER
Value X_CREATE_SERVER_IZMENI(Value file);     // __CREATE_SERVER_IZMENI
Value X_DB_PUT();                             // __DB_PUT
Value X_NAPRAVI_FOLDER(Value folder);         // __NAPRAVI_FOLDER
Value X_BAZA();                               // __BAZA
Value SREDI_SERVER(Value file, Value show);
Value X_X_SERVER(Value file);  // __X_SERVER

// The default path of the table: folder + "\" + the trimmed user name + "\SERVER.DBF".
std::string serverDbfPath(const std::string& folder);
// The trimmed Windows user name; a name that cannot be a folder name ends the program
// with a box saying why, before any folder is touched.
std::string userName();

}  // namespace kx::fileserver
