// The database-server client: a session for an engine and a connection path, served by a
// client library loaded by name where one is installed, else by the built-in client.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/value.h"

namespace kx::adsclient {

// The property that names the kind of server a connection is served by. The built-in
// client answers 3 for a local server and 2 for a remote one; a session that is not
// connected answers NIL.
inline constexpr long kServerKindProperty = 65536;
enum ServerKind { kKindRemote = 2, kKindLocal = 3 };

// Connection types as the client reports them for a connection handle; 0 for a handle
// it does not know.
enum ConnectionType { kTypeNone = 0, kTypeLocal = 1, kTypeRemote = 2, kTypeInternet = 4 };

// The servers a connection may use, as bits of ADS_SERVER_TYPE in section [SETTINGS] of
// ADS.INI in the base folder: 1 local, 2 remote, 4 internet (3 is remote and local).
// A missing file or key, 0, or a value without any of these bits allows remote and local.
// The built-in client reaches a drive path through the local server only, so a value
// without bit 1 (2, 4 or 6) refuses a drive path; a share goes to the remote server when
// bit 2 is set, else to the local server reading the share; 4 alone refuses everything,
// since the built-in client has no internet server.
enum ServerTypes { kAllowLocal = 1, kAllowRemote = 2, kAllowInternet = 4 };
int serverTypes();
// Where serverTypes reads ADS_SERVER_TYPE: the host, a layer above this one, installs the
// reader of the base folder's ADS.INI. Without one the usual types serve.
void setServerTypeSource(std::optional<std::string> (*source)());

// What serves the sessions. The built-in client and a loaded library look the same from
// above: the session code cannot tell which it has.
class Client {
 public:
  virtual ~Client() = default;
  // "built-in", or the host path of the library.
  virtual std::string where() const = 0;
  // The version text; nullopt when the client does not say.
  virtual std::optional<std::string> version() const = 0;
  // A connection to the folder `path` (Windows form); 0 on failure, with a text for the
  // user in *error.
  virtual uint64_t connect(const std::string& path, int serverTypes, std::string* error) = 0;
  virtual bool disconnect(uint64_t handle, std::string* error) = 0;
  // NIL for a property the client does not know.
  virtual Value property(uint64_t handle, long number) const = 0;
  virtual int connectionType(uint64_t handle) const = 0;
  virtual void setDateFormat(const std::string& format) = 0;
};

// The client library the administrator configured (the host reads KARDONEX_ADS_CLIENT
// into its options and sets it here before the first connection); "" for none.
void setConfiguredLibrary(const std::string& path);
const std::string& configuredLibrary();

// The process's client, chosen at first use: the configured library (an absolute path; any other
// value makes every connection fail with the reason), else a client library installed under the
// system's library path (libace64.so or ace64.so in a 64-bit build, as loadLibrary finds them),
// else the built-in client.
std::shared_ptr<Client> processClient();
// The client for local DBF files (mode LOC), where no server library is needed: the
// process's client when it has been chosen already, else the built-in client. Nothing is
// looked for.
std::shared_ptr<Client> localClient();
// Gives the date format to the process's client if one has been chosen (loader.cpp).
void passDateFormat(const std::string& format);

// The client library a Windows program would load by this name ("ACE32.DLL"): the
// configured library when there is one, else lib<name>.so or <name>.so
// (the name in lower case without ".DLL") found in an absolute folder of LD_LIBRARY_PATH
// or a standard system library folder, never in the current folder or through a
// relative path. The file must be a regular file that only its owner (root or this user)
// can write. A library is loaded once and never released. Null when there is none, with
// the reason in *why.
std::shared_ptr<Client> findLibrary(const std::string& dllName, std::string* why = nullptr);
// What a program that loads this name gets: the library when installed, else the
// process's client standing in for it.
std::shared_ptr<Client> loadLibrary(const std::string& dllName);
// The version text of the client library of that name: the library's own when
// installed; the built-in client's for the name of this build's width (ACE64.DLL in a
// 64-bit build, ACE32.DLL in a 32-bit one), which it stands in for; nullopt otherwise.
std::optional<std::string> libraryVersion(const std::string& dllName);
std::shared_ptr<Client> builtinClient();

// A loaded library as a value, as the runtime's dynamic load gives it to the caller.
struct Library : Object {
  std::shared_ptr<Client> client;
  std::string className() const override { return "DLL"; }
};

// The entry points of a client library, with C linkage; each returns 0 when done:
//   uint32_t kxads_connect(const char* path, uint32_t server_types, uintptr_t* handle);
//   uint32_t kxads_disconnect(uintptr_t handle);
//   uint32_t AdsGetConnectionType(uintptr_t handle, uint16_t* type);
// and, where the library has them:
//   uint32_t kxads_last_error(uint32_t* code, char* text, uint32_t* length);
//   uint32_t kxads_get_property(uintptr_t handle, uint32_t number, int64_t* value);
//   uint32_t kxads_set_date_format(const char* format);
//   uint32_t kxads_version(char* text, uint32_t* length);
// Texts are UTF-8; *length holds the buffer's size on the way in and the text's length
// on the way out. The path passed is the host path of the connection folder.
struct Entries {
  uint32_t (*connect)(const char*, uint32_t, uintptr_t*) = nullptr;
  uint32_t (*disconnect)(uintptr_t) = nullptr;
  uint32_t (*connectionType)(uintptr_t, uint16_t*) = nullptr;
  uint32_t (*lastError)(uint32_t*, char*, uint32_t*) = nullptr;
  uint32_t (*getProperty)(uintptr_t, uint32_t, int64_t*) = nullptr;
  uint32_t (*setDateFormat)(const char*) = nullptr;
  uint32_t (*version)(char*, uint32_t*) = nullptr;
};
// The client over a library's entries; the loader and the tests build it.
std::shared_ptr<Client> libraryClient(const Entries& entries, std::string where);

// The client's date format (what __DB_PUT sets by the runtime's rule). It is kept for
// clients loaded later and passed on to the process's client once one is chosen; setting
// it does not look for a client library.
void setDateFormat(const std::string& format);
const std::string& dateFormat();
// For tests: no date format kept, as at start; no client is told.
void forgetDateFormat();

// The session of the runtime for an engine and a connection path. It connects when made;
// a session that goes while still connected disconnects first.
class Session : public Object {
 public:
  // Null client: the process's client.
  Session(std::string engine, std::string path, std::shared_ptr<Client> client = nullptr);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string className() const override { return "SESSION"; }
  const std::string& engine() const { return engine_; }
  const std::string& path() const { return path_; }

  bool isConnected() const { return handle_ != 0; }
  // True when the session is no longer connected; a failure keeps it connected, with
  // the reason as the last error.
  bool disconnect();
  // The property by number (setProperty with the number only); NIL when not connected.
  Value property(long number) const;
  // The text of the last error; "" when there was none.
  const std::string& lastError() const { return lastError_; }
  // 0 when not connected.
  uint64_t connectionHandle() const { return handle_; }
  int connectionType() const;
  const std::shared_ptr<Client>& client() const { return client_; }

 private:
  std::string engine_;
  std::string path_;
  std::shared_ptr<Client> client_;
  uint64_t handle_ = 0;
  std::string lastError_;
};

// Disconnects every session of the process that is still connected; the host calls it
// at its stop, and it also runs when the process exits. Returns how many it disconnected.
int disconnectAll();
// Sessions of the process that are connected now.
int connectedSessions();

// For tests: the client that processClient() gives from now on (null: choose anew).
void setProcessClient(std::shared_ptr<Client> client);

}  // namespace kx::adsclient
