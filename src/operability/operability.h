// What an administrator asks of a client from a shell: what the next start would decide
// (status), what to do about it and the library's own repairs (doctor), the journal
// (log), and who works where (users).
#pragma once

#include <iosfwd>
#include <string>

namespace kx::operability {

// The next start as a dry run, and the facts it stands on. Writes nothing, leaves no
// session open, shows nothing, and puts the process's variables back as they were.
// *exit: 0 the start goes through with no box, 1 it would fall back, make, rebuild or
// upgrade something, 3 it would stop.
std::string statusJson(int* exit);
std::string statusText(int* exit);

// The checks of status, with what to do for each that fails; with repair the library's
// own repairs, one line each; resetting a gone active address only with yes. Returns the
// exit status of status afterwards (0, 1 or 3).
int doctor(bool repair, bool yes, std::ostream& out);

// The journal: the last n entries (all for 0), as lines for people or one JSON object a
// line. Returns 0, or 1 when there is no journal yet.
int log(size_t n, bool json, std::ostream& out);

// Every user folder of the base folder and, in mode ADS, of the server: who, on which
// computer, which firm and year at which address, and since when.
int users(bool json, std::ostream& out);

}  // namespace kx::operability
