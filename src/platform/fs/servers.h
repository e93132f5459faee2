// Where a file server is and who we are to it: the sections of servers.ini in the machine
// root, and the password file each may name, which only its owner may read.
#pragma once

#include <optional>
#include <string>

namespace kx::fs {

// One server as servers.ini describes it:
//
//   [SRV]                        the server's name, as in \\SRV\KARDONEX (case ignored)
//   address = 192.168.1.20       host name or IP address; default the server's name
//   port = 445                   default 445
//   user = OFFICE\marko          "DOMAIN\name" or a name; default guest
//   credentials = srv.password   the file that holds the password, its first line;
//                                relative to the machine root, "~/" for the home folder
//
// With no user the server is asked for guest access; a user without a credentials file
// signs on with an empty password.
struct ServerSettings {
  std::string name;
  std::string address;
  int port = 445;
  std::string user;         // empty: guest
  std::string domain;       // the part before "\" in user
  std::string credentials;  // the host path of the password file; empty: none
  bool operator==(const ServerSettings&) const = default;
};

// The settings of server `name` in an INI text; a server without a section gets the
// defaults. nullopt with the reason in *problem (never holding a password) when the
// section is unusable: a port that is not a number from 1 to 65535, or an address with
// blanks in it.
std::optional<ServerSettings> parseServerSettings(const std::string& iniText,
                                                  const std::string& name, std::string* problem);

// The same read from ROOT/servers.ini; a missing file gives the defaults.
std::optional<ServerSettings> serverSettings(const std::string& name, std::string* problem);

// The password in a credentials file: its first line, without the line end. Refused, as
// ssh refuses a key that others may read, unless the file is a regular file owned by this
// user that neither group nor others may read or write; nullopt with the reason (the
// file's name and mode, what to do) in *problem.
std::optional<std::string> readPassword(const std::string& hostPath, std::string* problem);

}  // namespace kx::fs
