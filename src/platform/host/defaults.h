// The default implementations of the host's operations, installed into the table
// at first use and again by resetOperations.
#pragma once

#include <map>
#include <string>

#include "platform/host/host.h"

namespace kx::host {

void installDefaults(std::map<std::string, Op>& table);
// The operations around the database: DBE_STARI, BAZA, REMOVE_FOLDER.
void installSuiteDefaults(std::map<std::string, Op>& table);
// The operations the year list needs: FONT_CODEPAGE.
void installYearsDefaults(std::map<std::string, Op>& table);
void installAdsDefaults(std::map<std::string, Op>& table);
// C__SIFRA: the administrator code checked against its salted hash.
void installAdminCodeDefaults(std::map<std::string, Op>& table);
// The main window's host views and drawings.
void installWindowDefaults(std::map<std::string, Op>& table);

}  // namespace kx::host
