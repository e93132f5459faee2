// Who works where, for the procedures: publishing this user's state to the server, and
// the users whose active database lies in a folder.
#pragma once

#include <string>
#include <vector>

namespace kx::operability {

struct UserState {
  std::string user, computer, firm, year, address;
  std::string changed;  // when the record last changed
  std::string where;    // "local": a user folder of this base folder; "server": published
};

// In mode ADS, writes the user's record, this computer, the time and the last journal
// entries to Server_DRIVE\<user>\kardonex-user.json, replacing it durably. Never fails the
// caller; does nothing in mode LOC and during a dry run.
void publishUserState(const std::string& address, const std::string& firm, const std::string& year);

// Every user folder of the base folder and, in mode ADS, every state published on the server.
// dry: every volume keeps its changes in memory meanwhile (for a look before any start).
std::vector<UserState> listUsers(bool dry);
// The users other than this one (on this computer) whose active address lies in the folder.
std::vector<UserState> othersIn(const std::string& folder);
// True when nobody else works in the folder, or the user agrees, asked once more with
// those users and their computers named.
bool confirmYearInUse(const std::string& folder);

}  // namespace kx::operability
