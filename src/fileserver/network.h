// The passive address in SERVER.NET beside the programs, the procedures that view, enter,
// check and activate the two addresses, and the rebuild of the user's SERVER.DBF.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace kx::fileserver {

// Declares DB_SERVER_FO (the user folder) and DB_SERVER_FA (its SERVER.DBF).
Value FIKSIRAJ_ADRESU_SERVERA();
// The passive address; SERVER.NET is made with DB_adresa first when it is missing.
Value VIDI_DBASE_MREZNU_ADRESU();
// "SERVER.NET" edits the passive address, "SERVER.DBF" the active one; anything else
// only declares DB_SERVER_FO and DB_SERVER_FA.
Value ZADAJ_DBASE_MREZNUADRESU(Value which);
// True when the address is an existing folder; the user is told either way, with a hint
// of what to set up when it is not.
Value PROVERI_DBASE_MREZNU_ADRESU(Value address);
// Makes the passive address the active one, after the user agrees.
Value KONEKTUJ_DBASE_MREZNUADRESU();
// Rebuilds the user's SERVER.DBF and takes the active address anew from the user.
Value FI_SERVER_SERVER_DBF_INIT();

// base folder + "\DBF\SERVER.NET"
std::string serverNetPath();
// The passive address as SERVER.NET holds it: blanks, line ends and end-of-file marks
// at either end dropped; the empty text when the file cannot be read.
std::string readServerNet();
// Writes the address as the whole file; a write that fails is shown to the user.
bool writeServerNet(const std::string& address);
// SERVER.NET with DB_adresa in it when it is missing; false when it could not be made.
bool ensureServerNet();

// Whether the address, "." and ".." resolved, lies at or under working root + "\FIRME"
// or C:\KARDONEX\FIRME, component by component and ignoring case.
bool allowedLocation(const std::string& address, const std::string& workRoot);
// The working root of the current mode: Server_DRIVE in ADS, Klijent_DRIVE otherwise.
// The caller has run SERVER_DRIVE.
std::string workRoot();
// Whether the start's location check lets the address through: Server_DRIVE + "\FIRME" as
// an exact part of it, or in mode LOC also the base folder's "\FIRME", where the start
// makes the tree when the program runs from another folder. Runs SERVER_DRIVE.
bool startAccepts(const std::string& address);
// The form an address is stored in (see address::canonicalAddress), against the server
// root SERVER_DRIVE gives; the trimmed text when it names no folder at all.
std::string storedForm(const std::string& typed);
// An address that is to become active, in its stored form; nullopt, the user told why,
// when the next start would refuse it (it lies outside SERVER_DRIVE + "\FIRME") or
// SERVER.DBF cannot hold it (too long, a letter outside code page 1250). Asks for no code.
std::optional<std::string> activeForm(const std::string& typed);
// An address that is to become active: true when its stored form passes activeForm and
// lies in an allowed location of the working root, or the administrator code passes;
// otherwise the user is told why. The caller writes activeForm's result.
bool admitActiveAddress(const std::string& address, const std::string& workRoot);

// The share a path lies on ("\\SRV\KARDONEX" out of "\\srv\KARDONEX\FIRME"), as spelled;
// empty for a path on a drive.
std::string shareRoot(const std::string& path);
// Whether both lie on one share (ignoring case); false when the first is on no share.
bool sameShare(const std::string& a, const std::string& b);

// A share that cannot be reached: "\\SRV\KARDONEX", why in words for the user, and what
// the user can do about it.
struct ShareFault {
  enum class Cause {
    kDown,      // the server does not answer, or its name or address is not known
    kLogin,     // the server refuses our user, or guests
    kNoShare,   // the server answers but has no such share
    kSettings,  // servers.ini, the password file or the SMB client cannot be used
  };
  std::string share, why;
  Cause cause = Cause::kDown;
};
// The cause of a problem as fs::shareProblem words it.
ShareFault::Cause causeOf(const std::string& why);
// The lines that tell the user what to do about the fault; `stop`: the program ends.
std::vector<std::string> shareAdvice(const ShareFault& fault, bool stop);
// Set when the folder is not there because the share it lies on cannot be reached (the
// server is down, does not answer, refuses us, has no such share); nullopt for a folder
// that is there, one on a drive or a mapped share, and one missing on a server that answers.
std::optional<ShareFault> shareFault(const std::string& folder);
// The box that names the share and the cause. `stop`: the program ends after it (the
// caller ends it), and the stored address is said to stay.
void showShareFault(const ShareFault& fault, const std::string& folder, bool stop);
// The box and the end of the program: a start that cannot reach the database's share
// leaves SERVER.DBF as it is, for the next start once the server is back.
[[noreturn]] void endOnShareFault(const ShareFault& fault, const std::string& folder);

}  // namespace kx::fileserver
