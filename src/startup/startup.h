// Server location and start-up: this computer's name from the registry, and the
// registry calls it is read through.
#pragma once

#include "runtime/value.h"

namespace kx::startup {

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

}  // namespace kx::startup
