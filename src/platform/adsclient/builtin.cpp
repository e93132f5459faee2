// The built-in client: it connects to a connection path that is a reachable folder, a
// drive path through the local server and a share (mapped, or over SMB) through the remote one.
#include <map>

#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
#include "runtime/text.h"

namespace kx::adsclient {
namespace {

constexpr const char* kVersion = "KARDONEX ugrađeni klijent 1.0";

struct Connection {
  std::string path;
  int type = kTypeNone;
};

class BuiltinClient : public Client {
 public:
  std::string where() const override { return "built-in"; }
  std::optional<std::string> version() const override {
    return std::string(kVersion) + (sizeof(void*) == 8 ? " (64 bit)" : " (32 bit)");
  }

  uint64_t connect(const std::string& path, int types, std::string* error) override {
    auto fail = [error](std::string why) -> uint64_t {
      if (error) *error = std::move(why);
      return 0;
    };
    if (txt::alltrim(path).empty()) return fail("Putanja za konekciju nije zadata.");
    const std::string cPath = fs::absolute(path);
    if (cPath.empty()) return fail("Putanja " + path + " ne imenuje nijedan folder.");

    const bool lShare = cPath.rfind("\\\\", 0) == 0;
    const std::string cTypes = "U ADS.INI je [SETTINGS] ADS_SERVER_TYPE = " + std::to_string(types);
    int nType = kTypeNone;
    if (lShare)
      nType = (types & kAllowRemote) ? kTypeRemote : (types & kAllowLocal) ? kTypeLocal : kTypeNone;
    else
      nType = (types & kAllowLocal) ? kTypeLocal : kTypeNone;
    if (nType == kTypeNone) {
      if (!lShare && (types & kAllowRemote))
        return fail(cTypes + ": local server nije dozvoljen, a putanja " + cPath +
                    " je na lokalnom disku.");
      return fail(cTypes + ": internet server nije dostupan ovom klijentu.");
    }

    // Name the part that is missing: the drive or share itself, or the folder on it.
    const std::string cRoot = rootOf(cPath, lShare);
    if (!fs::folderExists(cRoot)) {
      // A share reached over the network knows why it could not be reached.
      if (lShare) {
        std::string cWhy = fs::shareProblem(cRoot);
        if (cWhy.empty()) cWhy = "server nije u mreži ili folder nije deljen";
        return fail("Deljeni folder " + cRoot + " nije dostupan: " + cWhy + ".");
      }
      return fail("Disk " + cRoot + " nije dostupan.");
    }
    if (!fs::folderExists(cPath)) {
      if (std::string cWhy = lShare ? fs::shareProblem(cPath) : ""; !cWhy.empty())
        return fail("Deljeni folder " + cRoot + " nije dostupan: " + cWhy + ".");
      if (fs::fileExists(cPath)) return fail("Putanja " + cPath + " je datoteka, a ne folder.");
      return fail("Folder " + cPath + " ne postoji.");
    }

    const uint64_t handle = next_++;
    open_[handle] = Connection{cPath, nType};
    return handle;
  }

  bool disconnect(uint64_t handle, std::string* error) override {
    if (open_.erase(handle) == 0) {
      if (error) *error = "Veza " + std::to_string(handle) + " nije otvorena.";
      return false;
    }
    return true;
  }

  Value property(uint64_t handle, long number) const override {
    auto it = open_.find(handle);
    if (it == open_.end() || number != kServerKindProperty) return Value();
    // A local server that reads a share is still a local server.
    return Value(it->second.type == kTypeLocal ? kKindLocal : kKindRemote);
  }

  int connectionType(uint64_t handle) const override {
    auto it = open_.find(handle);
    return it == open_.end() ? kTypeNone : it->second.type;
  }

  void setDateFormat(const std::string& format) override { dateFormat_ = format; }

 private:
  // "\\SRV\SHARE" of a share path, "X:\" of a drive path.
  static std::string rootOf(const std::string& path, bool share) {
    if (!share) return path.substr(0, 2) + "\\";
    auto parts = txt::split(path.substr(2), "\\");
    return "\\\\" + parts[0] + (parts.size() > 1 ? "\\" + parts[1] : "");
  }

  std::map<uint64_t, Connection> open_;
  uint64_t next_ = 1;
  std::string dateFormat_;
};

}  // namespace

std::shared_ptr<Client> builtinClient() {
  static auto client = std::make_shared<BuiltinClient>();
  return client;
}

}  // namespace kx::adsclient
