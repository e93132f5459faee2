// The ADS session: opening and closing the client session kept in oSession, the notices
// about the outcome, and the diagnostics of the connection and of the table engine.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx::ads {

// Opening and closing. A `session` that is not a session object (NIL, or the text that
// ADS_OPEN_TEST leaves in oSession) counts as a session that is not connected.
Value ADS_X_OPEN_KARDONEX(Value drive, Value notify);                     // ADS__OPEN_KARDONEX
Value ADS_X_CLOSE_KARDONEX(Value drive, Value session, Value notify);     // ADS__CLOSE_KARDONEX
Value ADS_X_OPEN(Value drive, Value notify);                              // ADS__OPEN
Value ADS_X_CLOSE(Value drive, Value session, Value notify);              // ADS__CLOSE
Value ADS_X_VIDISERVER(Value session);                                    // ADS__VIDISERVER
Value CADS_X_YESCONNECT(Value drive, Value session, Value label);         // CADS__YESCONNECT
Value CADS_X_NOCONNECT(Value drive, Value session, Value label);          // CADS__NOCONNECT
Value CADS_X_YES_NO_DISCONNECT(Value drive, Value session, Value label);  // CADS__YES_NO_DISCONNECT
Value CADS_X_YESDISCONNECT(Value drive, Value session, Value label);      // CADS__YESDISCONNECT
Value CADS_X_NODISCONNECT(Value drive, Value session, Value label);       // CADS__NODISCONNECT

// Diagnostics.
Value ADS_OPEN_TEST();
Value ADS_X_INFO(Value show);  // ADS__INFO
Value CADS_VIDISERVER(Value session, Value show);
Value CADS_KOJISERVER32(Value session);
Value AX_GETCONNECTIONTYPE(Value handle, Value library);

// Disconnects the session when the value holds a connected one; true when it is not
// connected afterwards (a value that is no session never is).
bool disconnect(const Value& session);
// Disconnects every session of the process still connected: the host calls it when the
// program stops, a program end included. Returns how many it disconnected.
int disconnectAll();

// A value as the reports and notices write it: a text as it is, a number without
// needless decimals, NIL, .T. and .F., other values in their literal form.
std::string asText(const Value& v);

}  // namespace kx::ads
