// The one form in which an address is stored: absolute, with the server's tree spelled
// as SERVER_DRIVE gives it and every folder below it spelled as it is on disk.
#include <optional>
#include <string>
#include <vector>

#include "address/address.h"
#include "platform/fs/fs.h"
#include "runtime/text.h"

namespace kx::address {
namespace {

// An absolute Windows path as its root ("C:" or "\\SRV\SHARE") and its folder names.
struct Split {
  std::string head;
  std::vector<std::string> names;
};

std::optional<Split> split(const std::string& absolute) {
  Split s;
  size_t from = 0;
  if (absolute.rfind("\\\\", 0) == 0) {
    size_t server = absolute.find('\\', 2);
    if (server == std::string::npos) return std::nullopt;
    size_t share = absolute.find('\\', server + 1);
    s.head = absolute.substr(0, share);
    from = share == std::string::npos ? absolute.size() : share + 1;
  } else if (absolute.size() >= 2 && absolute[1] == ':') {
    s.head = absolute.substr(0, 2);
    from = absolute.size() > 2 ? 3 : 2;
  } else {
    return std::nullopt;
  }
  while (from < absolute.size()) {
    size_t end = absolute.find('\\', from);
    if (end == std::string::npos) end = absolute.size();
    if (end > from) s.names.push_back(absolute.substr(from, end - from));
    from = end + 1;
  }
  return s;
}

bool sameName(const std::string& a, const std::string& b) { return txt::upper(a) == txt::upper(b); }

// The name of the entry of `folder` that `name` stands for, spelled as on disk; nullopt
// when there is none. A name with a wildcard names no entry: it is never matched.
std::optional<std::string> onDisk(const std::string& folder, const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& e : fs::list(folder + "\\" + name, "DH")) {
    if (e.name == name) return name;
    if (!found && sameName(e.name, name)) found = e.name;
  }
  return found;
}

}  // namespace

std::string canonicalAddress(const std::string& typed, const std::string& serverDrive) {
  // An empty text would name the current folder.
  if (txt::alltrim(typed).empty()) return "";
  const std::string cAbsolute = fs::absolute(txt::alltrim(typed));
  auto a = split(cAbsolute);
  if (!a || a->names.empty()) return cAbsolute;

  std::string cOut = a->head;
  size_t nFrom = 0;
  const std::string cTree = serverDrive + "\\FIRME";
  if (auto t = split(fs::absolute(cTree));
      t && !t->names.empty() && sameName(t->head, a->head) && t->names.size() <= a->names.size()) {
    bool lInside = true;
    for (size_t i = 0; i < t->names.size() && lInside; ++i)
      lInside = sameName(t->names[i], a->names[i]);
    if (lInside) {
      cOut = cTree;
      nFrom = t->names.size();
    }
  }
  // Below the first folder that is not there yet, nothing is on disk to follow.
  bool lLook = true;
  for (size_t i = nFrom; i < a->names.size(); ++i) {
    std::string cName = a->names[i];
    if (lLook) {
      auto cDisk = onDisk(cOut, cName);
      if (cDisk)
        cName = *cDisk;
      else
        lLook = false;
    }
    cOut += "\\" + cName;
  }
  return cOut;
}

bool startupAccepts(const std::string& address, const std::string& serverDrive) {
  return !serverDrive.empty() && txt::at(serverDrive + "\\FIRME", address) > 0;
}

}  // namespace kx::address
