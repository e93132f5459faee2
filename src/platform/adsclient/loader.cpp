// Finding and loading a client library by name, only from absolute system folders or a
// configured absolute path, and the client over the library's entry points.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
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

// Who may change a file or folder: we and root may, nobody else.
bool ownedSafely(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == geteuid()) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens a library file that nobody else could have put there or changed, and gives its
// descriptor, or -1 with the reason. Links the administrator made are followed first;
// then the folder is held open and checked, and the file opened in it without following
// a link, so the file checked is the very file that is loaded: a link swapped in after
// the check changes nothing.
int openTrusted(const std::string& file, std::string* why) {
  auto refuse = [&](const std::string& msg) {
    if (why) *why = msg;
    return -1;
  };
  char* resolved = realpath(file.c_str(), nullptr);
  if (!resolved) return refuse(file + " ne postoji.");
  std::string real = resolved;
  free(resolved);
  struct stat st {};
  if (stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(file + " nije datoteka.");
  size_t cut = real.rfind('/');
  std::string folder = cut == 0 ? "/" : real.substr(0, cut), name = real.substr(cut + 1);
  int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fstat(dir, &st) != 0) {
    if (dir >= 0) close(dir);
    return refuse(file + " ne postoji.");
  }
  if (!ownedSafely(st)) {
    close(dir);
    return refuse("Folder " + folder + " u kome je " + file +
                  " mogu da menjaju i drugi korisnici.");
  }
  int fd = name.empty() ? -1
                        : openat(dir, name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  int err = errno;
  close(dir);
  if (fd < 0)
    return refuse(err == ELOOP ? file + " je zamenjen vezom dok je proveravan."
                               : file + " nije datoteka.");
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse(file + " nije datoteka.");
  }
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    close(fd);
    return refuse(file + " pripada drugom korisniku.");
  }
  if (!ownedSafely(st)) {
    close(fd);
    return refuse(file + " mogu da menjaju i drugi korisnici.");
  }
  return fd;
}

// The file an object the loader holds was mapped from, by the mapping that holds its
// dynamic section.
bool loadedFrom(void* handle, const struct stat& file) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
  const auto at = reinterpret_cast<uintptr_t>(map->l_ld);
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return false;
  bool same = false;
  char line[4096];
  while (fgets(line, sizeof line, maps)) {
    unsigned long start, end, major, minor, inode;
    if (sscanf(line, "%lx-%lx %*s %*s %lx:%lx %lu", &start, &end, &major, &minor, &inode) != 5)
      continue;
    if (at < start || at >= end) continue;
    same = inode == file.st_ino && makedev(major, minor) == file.st_dev;
    break;
  }
  fclose(maps);
  return same;
}

// The name a descriptor is loaded by. The loader gives an object it already holds under
// that name instead of reading the file, and a descriptor number comes back once closed
// (the loader also keeps such a name for a file it had under another one): a number
// whose name leads to another file is moved to a fresh one first. fd may change; ""
// when no fresh number was found.
std::string descriptorPath(int& fd) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return "";
  for (int tries = 0; tries < 64; ++tries) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* held = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!held) return path;
    bool ours = loadedFrom(held, file);
    dlclose(held);
    if (ours) return path;  // the very file, loaded before: the loader gives it again
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    if (moved < 0) return "";
    close(fd);
    fd = moved;
  }
  return "";
}

template <class F>
void entry(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
}

// Loads the library at an absolute path once; the same path gives the same client.
std::shared_ptr<Client> loadFile(const std::string& file, std::string* why) {
  static std::map<std::string, std::shared_ptr<Client>> loaded;
  if (auto it = loaded.find(file); it != loaded.end()) return it->second;
  if (file.empty() || file[0] != '/') {
    if (why) *why = "Putanja klijentske biblioteke " + file + " nije apsolutna.";
    return nullptr;
  }
  int fd = openTrusted(file, why);
  if (fd < 0) return nullptr;
  // Loaded through the descriptor that was checked. RTLD_LOCAL: the library's names do
  // not leak into what is loaded after it.
  std::string path = descriptorPath(fd);
  void* lib = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (path.empty()) {
    if (why) *why = "Klijentska biblioteka " + file + " se ne učitava: nema slobodnog opisnika.";
    return nullptr;
  }
  if (!lib) {
    const char* e = dlerror();
    std::string cause = e ? e : "?";
    // The loader names the descriptor; the user knows the file.
    if (size_t at = cause.find(path); at != std::string::npos) cause.replace(at, path.size(), file);
    if (why) *why = "Klijentska biblioteka " + file + " se ne učitava: " + cause;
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
    dlclose(lib);
    if (why) *why = file + " nije klijentska biblioteka servera baze podataka.";
    return nullptr;
  }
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
      struct stat st {};
      if (lstat(file.c_str(), &st) != 0) continue;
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
