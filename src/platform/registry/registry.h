// The registry calls in their system shape: open a key, query a value (the size asked
// first, then the data), close the key, answered by a replaceable provider.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kx::registry {

// Root keys, access rights, value types and result codes as the system numbers them.
constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;  // 2147483650
constexpr std::uint32_t kHkeyUsers = 0x80000003u;
constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005u;

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWow64Mask = 0x0300;
constexpr std::uint32_t kMaximumAllowed = 0x02000000;

constexpr std::uint32_t kRegSz = 1;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorMoreData = 234;

// The computer-name key and value the library reads.
inline constexpr const char* kComputerNameKey =
    "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kComputerNameValue = "ComputerName";

// The three calls. A handle is never 0; `base` is a root key or an open handle.
class Provider {
 public:
  virtual ~Provider() = default;
  // Opens base\subKey for reading; handle receives the key, 0 when it fails.
  virtual long openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
                       std::uint32_t access, std::uint32_t& handle) = 0;
  // size holds the room the caller offers, in bytes with the terminating zero; it
  // receives what the value needs, and data receives the text only when it fits.
  virtual long queryValue(std::uint32_t handle, const std::string& valueName,
                          std::uint32_t reserved, std::uint32_t& type, std::string& data,
                          std::uint32_t& size) = 0;
  virtual long closeKey(std::uint32_t handle) = 0;
};

// A read-only registry held in memory. Key paths and value names match ignoring case,
// as the system matches them; the keys above a stored value exist too.
class MemoryRegistry : public Provider {
 public:
  void setString(std::uint32_t root, const std::string& keyPath, const std::string& name,
                 const std::string& text);
  void addKey(std::uint32_t root, const std::string& keyPath);

  long openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
               std::uint32_t access, std::uint32_t& handle) override;
  long queryValue(std::uint32_t handle, const std::string& valueName, std::uint32_t reserved,
                  std::uint32_t& type, std::string& data, std::uint32_t& size) override;
  long closeKey(std::uint32_t handle) override;

  size_t openHandles() const { return open_.size(); }

 private:
  struct Stored {
    std::string name;  // as spelt when stored
    std::string text;
  };
  std::map<std::string, std::map<std::string, Stored>> keys_;  // upper-case path, values
  std::map<std::uint32_t, std::string> open_;                  // handle, upper-case path
  std::uint32_t next_ = 0x100;
};

// The default: this computer's name under the computer-name key, read at each open so
// that it follows the --computer setting.
class SystemRegistry : public MemoryRegistry {
 public:
  long openKey(std::uint32_t base, const std::string& subKey, std::uint32_t options,
               std::uint32_t access, std::uint32_t& handle) override;
};

// Where the system registry's computer-name key takes its value: the host's setting, else
// the host name. The host, a layer above this one, installs its own source.
void setComputerNameSource(std::string (*source)());

// The provider the calls go to. setProvider returns the one it replaces; null puts
// the default back.
Provider& provider();
std::shared_ptr<Provider> setProvider(std::shared_ptr<Provider> p);

}  // namespace kx::registry
