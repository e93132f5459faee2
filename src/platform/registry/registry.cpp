// The in-memory registry that answers the three calls, the default provider with
// this computer's name, and the switch between providers.
#include "platform/registry/registry.h"

#include <cstdio>

#include "platform/os/os.h"
#include "runtime/text.h"

namespace kx::registry {
namespace {

// The root keys are a range of fixed numbers, so openKey can tell them from handles it gave out
// without a look-up.
bool isRoot(std::uint32_t key) { return key >= kHkeyClassesRoot && key <= 0x80000006u; }

std::string rootName(std::uint32_t root) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", root);
  return buf;
}

// Only the added part is upper-cased, so the base must already be a stored path; an empty subKey
// leaves the base as it is.
std::string join(const std::string& base, const std::string& subKey) {
  return subKey.empty() ? base : base + "\\" + txt::upper(subKey);
}

std::shared_ptr<Provider>& current() {
  static std::shared_ptr<Provider> p = std::make_shared<SystemRegistry>();
  return p;
}

}  // namespace

void MemoryRegistry::addKey(std::uint32_t root, const std::string& keyPath) {
  std::string path = rootName(root);
  for (const auto& part : txt::split(keyPath, "\\")) {
    path = join(path, part);
    // Naming the entry creates it and leaves the values of an existing one alone. Each level is
    // entered, so for root 0x80000002 and "Software\Abc" both "80000002\SOFTWARE" and
    // "80000002\SOFTWARE\ABC" can be opened.
    keys_[path];
  }
}

void MemoryRegistry::setString(std::uint32_t root, const std::string& keyPath,
                               const std::string& name, const std::string& text) {
  addKey(root, keyPath);
  // Look-ups go by the upper-cased name; Stored keeps the spelling given. A second call with the
  // same name replaces the text.
  keys_[join(rootName(root), keyPath)][txt::upper(name)] = Stored{name, text};
}

long MemoryRegistry::openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
                             std::uint32_t access, std::uint32_t& handle) {
  handle = 0;
  if (options != 0) return kErrorInvalidParameter;
  // Nothing here can be written, so only the reading rights are granted.
  if (access & ~(kKeyRead | kKeyWow64Mask | kMaximumAllowed)) return kErrorAccessDenied;

  std::string path;
  if (isRoot(base)) {
    path = rootName(base);
  } else if (auto it = open_.find(base); it != open_.end()) {
    path = it->second;
  } else {
    return kErrorInvalidHandle;
  }
  path = join(path, subKey);
  // An empty subKey reopens the base itself and skips this check, so a root opens even when
  // nothing was entered under it; queryValue then answers kErrorFileNotFound.
  if (!subKey.empty() && !keys_.count(path)) return kErrorFileNotFound;

  handle = next_++;
  // The handle stands for a path, not for the key's entry, so values set after the open are seen
  // through it.
  open_[handle] = path;
  return kErrorSuccess;
}

long MemoryRegistry::queryValue(std::uint32_t handle, const std::string& valueName,
                                std::uint32_t reserved, std::uint32_t& type, std::string& data,
                                std::uint32_t& size) {
  if (reserved != 0) return kErrorInvalidParameter;
  auto open = open_.find(handle);
  if (open == open_.end()) return kErrorInvalidHandle;
  auto key = keys_.find(open->second);
  if (key == keys_.end()) return kErrorFileNotFound;
  auto value = key->second.find(txt::upper(valueName));
  if (value == key->second.end()) return kErrorFileNotFound;

  // One byte a character, as the code page of the narrow calls holds the text.
  auto needed = static_cast<std::uint32_t>(txt::len(value->second.text) + 1);
  type = kRegSz;
  // A short buffer leaves data untouched and reports the size to come back with: "ABC" needs 4,
  // the closing null included.
  if (size < needed) {
    size = needed;
    return kErrorMoreData;
  }
  data = value->second.text;
  size = needed;
  return kErrorSuccess;
}

long MemoryRegistry::closeKey(std::uint32_t handle) {
  return open_.erase(handle) ? kErrorSuccess : kErrorInvalidHandle;
}

namespace {
std::string (*computerNameSource)() = nullptr;
}  // namespace

void setComputerNameSource(std::string (*source)()) { computerNameSource = source; }

long SystemRegistry::openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
                             std::uint32_t access, std::uint32_t& handle) {
  // Written anew at each open and before the look-up, so the key exists by then and a changed name
  // source shows at the next open.
  setString(kHkeyLocalMachine, kComputerNameKey, kComputerNameValue,
            computerNameSource ? computerNameSource() : os::hostName());
  return MemoryRegistry::openKey(base, subKey, options, access, handle);
}

// The reference holds no share: it lasts only while the provider is installed or someone keeps
// what setProvider returned.
Provider& provider() { return *current(); }

std::shared_ptr<Provider> setProvider(std::shared_ptr<Provider> p) {
  auto old = std::move(current());
  // Null installs a fresh SystemRegistry, so provider() has an object to return; handing the old
  // one back later restores it with its open handles.
  current() = p ? std::move(p) : std::make_shared<SystemRegistry>();
  return old;
}

}  // namespace kx::registry
