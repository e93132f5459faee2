// The way to a share that is not mapped under the machine root: SMB with libsmbclient,
// one client context per server, and time limits so that a dead server never hangs us.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/volume.h"

namespace kx::fs::smb {

// A path on a share: \\SERVER\SHARE and the components below it, already resolved.
struct Target {
  std::string server, share;
  std::vector<std::string> parts;
  bool isRoot() const { return parts.empty(); }
};

struct Stat {
  bool folder = false;
  bool readOnly = false;
  bool hidden = false;   // the DOS attribute; Samba gives it to names that begin with "."
  bool reparse = false;  // a link or junction the server keeps as a reparse point
  double size = 0;
  timespec modified{}, created{}, accessed{};  // created is modified where the server keeps none
  uint64_t id = 0;                             // the server's file index, where it gives one
};

struct Item : Stat {
  std::string name;
};

// Every call first reaches the server: servers.ini says where it is and who we are, and
// the share is asked for once per server session; that first request is also what tells
// whether the server answers, within short time limits (no connection of our own goes
// before it). A server that cannot be reached, or that refuses us, holds nothing: the
// calls fail as on a missing share, and problem() tells why. A server that failed, or a
// share that was missing, is not asked again in the same turn (rt::turn), and is asked
// again at the next; a share that refused our credentials is not asked again until
// servers.ini or the password file changes (an account must not lock because we kept
// trying). A connection made in an earlier turn that is found broken (the server was
// restarted) is made anew once, at once.

// The calls that give an errno value give EHOSTUNREACH when the server cannot be reached
// (servers.ini or the password file refused too), ENOENT for a missing share or path,
// EACCES when the server refuses us.

// 0 with *st filled, else an errno value.
int stat(const Target& t, Stat* st);
int makeFolder(const Target& t);    // 0 or an errno value
int removeFolder(const Target& t);  // an empty folder only; 0 or an errno value
int unlinkFile(const Target& t);    // 0 or an errno value
std::optional<std::string> readFile(const Target& t);
// To a new hidden file beside the target, which then takes the target's place; the time
// of last change is set when given.
bool writeFile(const Target& t, std::string_view bytes, const timespec* modified);
// The entries as the server gives them, "." and ".." included where it gives them;
// nullopt when the folder cannot be read.
std::optional<std::vector<Item>> listFolder(const Target& t, const Progress& progress = {});
// The folder and everything under it; a reparse point is removed, never entered. True
// when the folder is gone or was not there; false when the server cannot be reached.
bool removeTree(const Target& t, const Progress& progress = {});
// What the plain files of each folder `names` of `dir` add up to, hidden entries and
// folders left out, in the order of `names`; a folder that cannot be read holds nothing.
// A few folders are read on the one connection; more are spread over a handful of
// connections, each in a process of its own that is started for this call and ends with
// it, so that the server answers them side by side.
void tallyFolders(const Target& dir, const std::vector<std::string>& names,
                  std::vector<FileTally>* out, const Progress& progress = {});
// Within one share; replaces a file at `to`.
int rename(const Target& from, const Target& to);
// An open file on the share. An exclusive open denies the server every other open of the
// file, from any client; a shared one denies none but an exclusive one. A file that
// another open keeps us from gives EAGAIN. Byte-range locks are not offered (ENOTSUP).
int open(const Target& t, const OpenMode& mode, std::unique_ptr<File>* out);

// Why the share could not be reached at the last attempt, in words for the user; empty
// when it was reached, or never tried. It never holds a password.
std::string problem(const std::string& server, const std::string& share);

// For tests: forgets every server (contexts, failures, checked shares).
void forgetServers();

}  // namespace kx::fs::smb
