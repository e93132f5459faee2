// Setting up the host stand-in: the options a host gives (machine root, base folder,
// user, computer, data folder, backend), the host's public variables, the first use.
#pragma once

#include <iosfwd>
#include <string>

namespace kx {

struct HostOptions {
  std::string root;        // the machine root; empty: the default under the user's data folder
  std::string base;        // GDE_EXE, Windows form
  std::string exeFolder;   // the running program's folder
  std::string user;        // the Windows user name
  std::string computer;    // this computer's name
  std::string dataFolder;  // what GDE_SAM returns
  std::string marker;      // web and e-mail written into the server's marker file
  std::string ui;          // the backend's name; empty: the first that can be used
  std::string answers;     // the script backend's answers file; empty: standard input
  std::string snapshot;    // a folder for a PNG of every desktop window
  std::string resources;   // the bitmaps' folder (KARDONEX_RESOURCES); empty: as installed
  std::string qtModule;    // the desktop module's absolute path (KARDONEX_QT_MODULE)
  std::string adsClient;   // the server client library to load (KARDONEX_ADS_CLIENT)
  std::string qtAnswers;   // answers the desktop backend plays (KARDONEX_QT_ANSWERS)
};

// Options from the environment (KARDONEX_ROOT, KARDONEX_BASE, ...), for the fields
// that are still empty, as the option table names them.
void optionsFromEnvironment(HostOptions& o);

// A machine root given by the user (not the default) must exist or have an existing
// folder to be made in: a mistyped path makes no new tree. 0, or 2 with the reason.
int checkGivenRoot(const std::string& root, std::string* why);

// Applies the options: makes the machine root when missing, fills the host's
// configuration, checks the user name. 0 when done; otherwise a one-line reason and
// 2 for a user name that cannot be a folder name or a given root that is not there, 1 for
// a machine root that cannot be made. With make false nothing is made: a report that must
// write nothing takes the machine as it is.
int applyOptions(const HostOptions& o, std::string* why, bool make = true);

// How to give a user name that can be used, for the message about one that cannot.
std::string userNameHint();

// The host's public variables as a host declares them before its first call.
void declareHostPublics();

// The script backend reads its answers from here and writes its transcript there.
void useScriptBackend(std::istream& answers, std::ostream& transcript);

}  // namespace kx
