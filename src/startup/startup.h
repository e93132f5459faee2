// Server location and start-up: the mode and the server and client roots, the server
// name in server.net, this computer's name from the registry, the access check of the
// server folders and the switch of the working database between ADS and LOC.
#pragma once

#include <chrono>
#include <string>

#include "runtime/value.h"

namespace kx::startup {

// Fills APLIKACIJA, Server, Server_DRIVE, Klijent and Klijent_DRIVE anew; returns
// Server_DRIVE.
Value SERVER_DRIVE();
// The share the server exposes the base folder under, by the number in kardonex.ini.
std::string shareName();
// The server computer's name from server.net (mode 0 or NIL); any other mode lets the
// user change it and ends the program.
Value SERVER_NETNAME(Value mode);
// The small input dialog (_ZADAJ): the entered text, trimmed.
Value X_ZADAJ(Value title, Value value, Value length, Value hidden);
// The position {x, y} that centres a window of size {w, h} in an area {w, h}; used by
// the input dialog only, not exported.
Value CENTERPOS(Value size, Value area);

// This computer's name as the registry stores it; the empty text when unreadable.
Value NETNAME();
// The text of a registry value, or the empty text.
Value QUERYREGISTRY(Value root, Value keypath, Value valuename);
// The registry calls: each returns the system's result code and writes its by-reference
// arguments as the system does.
Value REGOPENKEYEXA(Value root, Value keypath, Value reserved, Value access, Value& handle);
Value REGQUERYVALUEEXA(Value handle, Value valuename, Value reserved, Value& type, Value& data,
                       Value& size);
Value REGCLOSEKEY(Value handle);

// True when the server's zero data folder is there; otherwise tells the user what to do,
// tries to make the folders once, and ends the program.
Value PROVERI_PRISTUP_SERVERU();
// Makes the server's folders and the marker file and reports what is there now.
Value NAPRAVI_SERVER_DRIVE_FOLDER();
// How long NAPRAVI_SERVER_DRIVE_FOLDER lets a share settle before it looks again;
// tests set it to zero. Returns the wait it replaces.
std::chrono::milliseconds setFolderSettle(std::chrono::milliseconds wait);

// Moves the working database to the zero data folder of the current tree when it lies
// outside it: true when moved.
Value NAPRAVI_PRELAZ_ADS_LOC_ADS();
Value NAPRAVI_PRELAZ_SA_LOC_NA_ADS();
Value NAPRAVI_PRELAZ_SA_ADS_NA_LOC();

}  // namespace kx::startup
