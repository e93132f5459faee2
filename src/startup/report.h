// The mode notices and the start-up report: which engine the program works with, the
// root of the active database address, and the full report of the location settings.
#pragma once

#include <vector>

#include "runtime/procedure.h"
#include "runtime/value.h"

namespace kx::startup {

Value ADS_SERVER();
Value LOC_SERVER();
// The part of DB_adresa (reloaded from SERVER.DBF) before "\FIRME\"; "" without one.
Value SERVER_DRIVE_DB_ADRESA();
Value TEST_SERVER_DRIVE();

void addReportProcedures(std::vector<Procedure>& table);

}  // namespace kx::startup
