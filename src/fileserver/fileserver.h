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

// The record write of __CREATE_SERVER_UPIS: true when the record is on disk. An address
// the next start would refuse is not written; the user is told why whenever nothing is.
bool writeServerRecord(Value address, Value firm, Value name, Value year, Value object,
                       Value objectName, Value objectType, Value file);
// The record of a new active address, written before anything else follows it: firm and
// year from its folder names, the name the host gives that folder's firm (DB_firma and
// DB_naziv still describe the old address), the object reset, as the repair writes it.
// DB_adresa holds the new address; false, the user told why, when nothing was written.
bool writeAddressRecord(const Value& file);

// The zero data folder that the next start accepts: the server's in mode ADS, the base
// folder's otherwise. Runs SERVER_DRIVE, unless told that the caller has just run it.
std::string zeroDataFolder(bool driveFresh = false);
// When the only thing wrong with DB_adresa is that it lies under the other mode's
// "\FIRME" (the ADS marker came or went): takes the same firm and year under this mode's
// root when that folder is there, else this mode's zero data folder, says so in one box,
// writes the record into `file` and reloads it; deletes nothing. True when it moved.
// Runs SERVER_DRIVE first; when it returns false, nothing has run after it.
bool takeOverFromOtherMode(const std::string& file);

// The default path of the table: folder + "\" + the trimmed user name + "\SERVER.DBF".
std::string serverDbfPath(const std::string& folder);
// The trimmed Windows user name; a name that cannot be a folder name ends the program
// with a box saying why, before any folder is touched.
std::string userName();

}  // namespace kx::fileserver
