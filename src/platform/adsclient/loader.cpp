// Finding and loading a client library by name, only from absolute system folders or a
// configured absolute path, and the client over the library's entry points.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
#include "platform/os/os.h"
#include "runtime/text.h"

namespace kx::adsclient {
namespace {

constexpr const char* kConfigVariable = "KARDONEX_ADS_CLIENT";

// A text from a library buffer: the length it reports is never trusted past the buffer.
std::string bufferText(const char* buf, uint32_t length, uint32_t size) {
  if (length > size) length = size;
  return std::string(buf, strnlen(buf, length));
}

class LibraryClient : public Client {
 public:
  LibraryClient(const Entries& e, std::string where) : e_(e), where_(std::move(where)) {}

  std::string where() const override { return where_; }

  std::optional<std::string> version() const override {
    if (!e_.version) return std::nullopt;
    char buf[256] = {};
    uint32_t length = sizeof buf - 1;
    if (e_.version(buf, &length) != 0) return std::nullopt;
    std::string text = txt::alltrim(bufferText(buf, length, sizeof buf - 1));
    if (text.empty()) return std::nullopt;
    return text;
  }

  uint64_t connect(const std::string& path, int types, std::string* error) override {
    // The library runs on this host: it gets the folder the Windows path maps to.
    const std::string cHost = fs::toHost(path).value_or(path);
    uintptr_t handle = 0;
    uint32_t rc = e_.connect(cHost.c_str(), static_cast<uint32_t>(types), &handle);
    if (rc == 0 && handle != 0) return handle;
    if (error) *error = lastError(rc, "Konekcija na " + path + " nije uspela");
    return 0;
  }

  bool disconnect(uint64_t handle, std::string* error) override {
    uint32_t rc = e_.disconnect(static_cast<uintptr_t>(handle));
    if (rc == 0) return true;
    if (error) *error = lastError(rc, "Veza sa serverom nije prekinuta");
    return false;
  }

  Value property(uint64_t handle, long number) const override {
    if (!e_.getProperty || number < 0 || number > UINT32_MAX) return Value();
    int64_t value = 0;
    if (e_.getProperty(static_cast<uintptr_t>(handle), static_cast<uint32_t>(number), &value) != 0)
      return Value();
    return Value(static_cast<double>(value));
  }

  int connectionType(uint64_t handle) const override {
    // Room for a wider number than the entry promises: a library that writes more than
    // 16 bits does not write past our storage.
    uint64_t storage = 0;
    if (e_.connectionType(static_cast<uintptr_t>(handle), reinterpret_cast<uint16_t*>(&storage)) !=
        0)
      return kTypeNone;
    uint16_t type;
    std::memcpy(&type, &storage, sizeof type);
    return type;
  }

  void setDateFormat(const std::string& format) override {
    if (e_.setDateFormat) e_.setDateFormat(format.c_str());
  }

 private:
  std::string lastError(uint32_t rc, const std::string& fallback) const {
    if (e_.lastError) {
      uint32_t code = 0;
      char buf[512] = {};
      uint32_t length = sizeof buf - 1;
      if (e_.lastError(&code, buf, &length) == 0) {
        std::string text = txt::alltrim(bufferText(buf, length, sizeof buf - 1));
        if (!text.empty()) return std::to_string(code) + " " + text;
      }
    }
    return fallback + " (" + std::to_string(rc) + ").";
  }

  Entries e_;
  std::string where_;
};

// Every connection fails with the reason the configured library could not be used:
// the administrator asked for that library, another one must not serve in its place.
class UnusableClient : public Client {
 public:
  explicit UnusableClient(std::string why) : why_(std::move(why)) {}
  std::string where() const override { return "none"; }
  std::optional<std::string> version() const override { return std::nullopt; }
  uint64_t connect(const std::string&, int, std::string* error) override {
    if (error) *error = why_;
    return 0;
  }
  bool disconnect(uint64_t, std::string* error) override {
    if (error) *error = why_;
    return false;
  }
  Value property(uint64_t, long) const override { return Value(); }
  int connectionType(uint64_t) const override { return kTypeNone; }
  void setDateFormat(const std::string&) override {}

 private:
  std::string why_;
};

// Opens a library file that nobody else could have put there or changed, or says why not.
// Links the administrator made are followed first; then the file is opened in its held
// folder without following a link, so the file checked is the very file that is loaded.
os::Opened openTrusted(const std::string& file, std::string* why) {
  os::Opened f = os::openTrusted(file);
  switch (f.refusal) {
    case os::Refusal::None:
      return f;
    case os::Refusal::Missing:
    case os::Refusal::Unreachable:
      *why = file + " ne postoji.";
      break;
    case os::Refusal::FolderOpenToOthers: {
      const std::string& real = f.resolved;
      const size_t cut = real.rfind('/');
      *why = "Folder " + (cut == 0 || cut == std::string::npos ? "/" : real.substr(0, cut)) +
             " u kome je " + file + " mogu da menjaju i drugi korisnici.";
      break;
    }
    case os::Refusal::Swapped:
      *why = file + " je zamenjen vezom dok je proveravan.";
      break;
    case os::Refusal::OtherOwner:
      *why = file + " pripada drugom korisniku.";
      break;
    case os::Refusal::OpenToOthers:
      *why = file + " mogu da menjaju i drugi korisnici.";
      break;
    case os::Refusal::NotRegular:
      *why = file + " nije datoteka.";
      break;
  }
  return f;
}

template <class F>
void entry(const os::Library& lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(lib.symbol(name));
}

// Loads the library at an absolute path once; the same path gives the same client.
std::shared_ptr<Client> loadFile(const std::string& file, std::string* why) {
  static std::map<std::string, std::shared_ptr<Client>> loaded;
  if (auto it = loaded.find(file); it != loaded.end()) return it->second;
  if (file.empty() || file[0] != '/') {
    if (why) *why = "Putanja klijentske biblioteke " + file + " nije apsolutna.";
    return nullptr;
  }
  std::string problem;
  os::Opened f = openTrusted(file, &problem);
  if (!f) {
    if (why) *why = problem;
    return nullptr;
  }
  // Loaded through the descriptor that was checked. Its names do not leak into what is
  // loaded after it.
  std::string cause;
  os::Library lib = os::Library::openDescriptor(f.fd, file, &cause);
  if (!lib) {
    if (why)
      *why = "Klijentska biblioteka " + file + " se ne učitava: " +
             (cause == "no free descriptor" ? "nema slobodnog opisnika." : cause);
    return nullptr;
  }
  Entries e;
  entry(lib, "kxads_connect", e.connect);
  entry(lib, "kxads_disconnect", e.disconnect);
  entry(lib, "AdsGetConnectionType", e.connectionType);
  entry(lib, "kxads_last_error", e.lastError);
  entry(lib, "kxads_get_property", e.getProperty);
  entry(lib, "kxads_set_date_format", e.setDateFormat);
  entry(lib, "kxads_version", e.version);
  if (!e.connect || !e.disconnect || !e.connectionType) {
    if (why) *why = file + " nije klijentska biblioteka servera baze podataka.";
    return nullptr;
  }
  lib.keep();  // the client's code lives there for the rest of the process
  auto client = libraryClient(e, file);
  if (!dateFormat().empty()) client->setDateFormat(dateFormat());
  loaded[file] = client;
  return client;
}

// The folders searched for a library by name: the absolute ones of LD_LIBRARY_PATH, as
// the system's loader takes them, then the standard ones. An empty or relative entry
// would mean the current folder and is passed over.
std::vector<std::string> searchFolders() {
  std::vector<std::string> out;
  if (const char* env = std::getenv("LD_LIBRARY_PATH"))
    for (const std::string& dir : txt::split(env, ":"))
      if (!dir.empty() && dir[0] == '/') out.push_back(dir);
  for (const char* dir : {"/usr/local/lib", "/usr/local/lib64", "/usr/lib/x86_64-linux-gnu",
                          "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                          "/lib/x86_64-linux-gnu", "/lib/aarch64-linux-gnu", "/lib64", "/lib"})
    out.push_back(dir);
  return out;
}

// "ACE32.DLL" gives the stem "ace32"; a name that could reach into folders gives none.
std::string stemOf(const std::string& dllName) {
  std::string stem = txt::lower(txt::alltrim(dllName));
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0)
    stem.resize(stem.size() - 4);
  if (stem.empty() || stem[0] == '.') return "";
  for (unsigned char c : stem)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return "";
  return stem;
}

std::string nativeName() { return sizeof(void*) == 8 ? "ACE64.DLL" : "ACE32.DLL"; }

std::string& configured() {
  static std::string path;
  return path;
}

std::shared_ptr<Client>& chosen() {
  static std::shared_ptr<Client> client;
  return client;
}

}  // namespace

void setConfiguredLibrary(const std::string& path) { configured() = path; }
const std::string& configuredLibrary() { return configured(); }

std::shared_ptr<Client> libraryClient(const Entries& entries, std::string where) {
  return std::make_shared<LibraryClient>(entries, std::move(where));
}

std::shared_ptr<Client> findLibrary(const std::string& dllName, std::string* why) {
  if (!configuredLibrary().empty()) return loadFile(configuredLibrary(), why);
  const std::string stem = stemOf(dllName);
  if (stem.empty()) {
    if (why) *why = "Ime klijentske biblioteke " + dllName + " nije ispravno.";
    return nullptr;
  }
  std::string firstProblem;
  for (const std::string& dir : searchFolders()) {
    for (const std::string& name : {"lib" + stem + ".so", stem + ".so"}) {
      const std::string file = dir + "/" + name;
      if (!os::exists(file)) continue;
      std::string problem;
      if (auto client = loadFile(file, &problem)) return client;
      if (firstProblem.empty()) firstProblem = problem;
    }
  }
  if (why) *why = firstProblem.empty() ? dllName + " nije instaliran." : firstProblem;
  return nullptr;
}

std::shared_ptr<Client> loadLibrary(const std::string& dllName) {
  if (auto client = findLibrary(dllName)) return client;
  // The client this process has already serves the name, so a handle it gave out is
  // known to the library the caller asks for.
  return processClient();
}

std::optional<std::string> libraryVersion(const std::string& dllName) {
  if (auto client = findLibrary(dllName)) {
    auto version = client->version();
    return version ? *version : txt::alltrim(dllName) + " (verzija nije poznata)";
  }
  if (txt::upper(txt::alltrim(dllName)) == nativeName()) return builtinClient()->version();
  return std::nullopt;
}

std::shared_ptr<Client> processClient() {
  auto& client = chosen();
  if (client) return client;
  std::string why;
  client = findLibrary(nativeName(), &why);
  if (!client) {
    client = !configuredLibrary().empty()
                 ? std::make_shared<UnusableClient>(kConfigVariable + std::string(": ") + why)
                 : builtinClient();
  }
  if (!dateFormat().empty()) client->setDateFormat(dateFormat());
  return client;
}

std::shared_ptr<Client> localClient() {
  if (auto& client = chosen()) return client;
  auto client = builtinClient();
  if (!dateFormat().empty()) client->setDateFormat(dateFormat());
  return client;
}

void passDateFormat(const std::string& format) {
  if (auto& client = chosen()) client->setDateFormat(format);
}

void setProcessClient(std::shared_ptr<Client> client) { chosen() = std::move(client); }

}  // namespace kx::adsclient
