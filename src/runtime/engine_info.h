// The runtime's engine information: the numbered settings of each table engine's data
// and order components, read by number or set to a new value with the old one given back.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::rt {

enum EngineComponent { kEngineData = 1, kEngineOrder = 2 };

// Setting 1 of each component is its name and cannot be changed: DBFNTX has the data
// component "DBF" and the order component "NTX", any other engine both under its own
// name. Every other number holds what was last set for that engine, NIL before.
// A component other than 1 or 2, or a setting that is not a positive number, reads as
// NIL and keeps nothing. Engine names ignore case.
Value engineInfo(const std::string& engine, const Value& component, const Value& setting);
// Sets the value and returns the one the setting had.
Value engineInfo(const std::string& engine, const Value& component, const Value& setting,
                 Value newValue);

// Forgets every value set; for tests and for a host that starts anew.
void resetEngineInfo();

}  // namespace kx::rt
