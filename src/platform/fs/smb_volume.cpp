// A share reached over SMB as a volume: each call goes to the share's server through the
// client in smb.cpp, whose failures become errno values and the share's problem.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/fs/smb.h"
#include "platform/fs/volume.h"

namespace kx::fs {
namespace {

// A server that cannot be reached holds nothing, as an unmapped share.
int notThere(int err) { return err == EHOSTUNREACH ? ENOENT : err; }

void convert(const smb::Stat& in, Stat* out) {
  *out = Stat{};
  out->folder = in.folder;
  out->readOnly = in.readOnly;
  out->hidden = in.hidden;
  out->size = in.size;
  out->modified = in.modified;
  out->created = in.created;
  out->accessed = in.accessed;
  out->id = in.id;
}

class SmbVolume : public Volume {
 public:
  SmbVolume(std::string server, std::string share)
      : server_(std::move(server)), share_(std::move(share)) {}

  // The server ignores case itself.
  std::optional<std::string> findEntry(const Parts&, const std::string& name) override {
    return name;
  }
  int stat(const Parts& p, Stat* out) override {
    smb::Stat st;
    if (int e = smb::stat(target(p), &st)) return notThere(e);
    convert(st, out);
    return 0;
  }
  int makeFolder(const Parts& p) override {
    if (p.empty()) return exists(p) ? EEXIST : ENOENT;
    return notThere(smb::makeFolder(target(p)));
  }
  int removeFolder(const Parts& p) override {
    if (p.empty()) return EACCES;
    return notThere(smb::removeFolder(target(p)));
  }
  int remove(const Parts& p) override {
    smb::Stat st;
    if (int e = smb::stat(target(p), &st)) return notThere(e);
    if (st.folder) return EISDIR;
    return notThere(smb::unlinkFile(target(p)));
  }
  int rename(const Parts& from, const Parts& to) override {
    return notThere(smb::rename(target(from), target(to)));
  }
  // libsmbclient removes a file at the new name before it renames.
  bool renamesOver() override { return false; }
  int readFile(const Parts& p, std::string* out) override {
    auto bytes = smb::readFile(target(p));
    if (!bytes) return exists(p) ? EIO : ENOENT;
    *out = std::move(*bytes);
    return 0;
  }
  int replaceFile(const Parts& p, const std::string& bytes, const timespec* modified) override {
    if (p.empty()) return EISDIR;
    return smb::writeFile(target(p), bytes, modified) ? 0 : EIO;
  }
  int list(const Parts& p, std::vector<Item>* out, const Progress& progress) override {
    auto items = smb::listFolder(target(p), progress);
    if (!items) return exists(p) ? EIO : ENOENT;
    out->clear();
    for (auto& it : *items) {
      Item i;
      convert(it, &i);
      i.name = std::move(it.name);
      out->push_back(std::move(i));
    }
    return 0;
  }
  int removeTree(const Parts& p, const Progress& progress) override {
    if (p.empty()) return EACCES;
    return smb::removeTree(target(p), progress) ? 0 : EIO;
  }
  void tallyFolders(const Parts& dir, const std::vector<std::string>& names,
                    std::vector<FileTally>* out, const Progress& progress) override {
    smb::tallyFolders(target(dir), names, out, progress);
  }
  // The server refuses an open that another's share mode keeps out at once, and offers
  // no wait for it: we ask again in short steps until the wait is over.
  int open(const Parts& p, const OpenMode& mode, std::unique_ptr<File>* out) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(mode.waitMs);
    auto step = std::chrono::microseconds(1000);
    for (;;) {
      int e = notThere(smb::open(target(p), mode, out));
      if (e != EAGAIN || std::chrono::steady_clock::now() >= end) return e;
      std::this_thread::sleep_for(step);
      step = std::min(step * 2, std::chrono::microseconds(8000));
    }
  }
  std::string problem() override { return smb::problem(server_, share_); }

 private:
  smb::Target target(const Parts& p) const { return smb::Target{server_, share_, p}; }
  bool exists(const Parts& p) {
    smb::Stat st;
    return smb::stat(target(p), &st) == 0;
  }
  std::string server_, share_;
};

}  // namespace

std::shared_ptr<Volume> smbVolume(const std::string& server, const std::string& share) {
  return std::make_shared<SmbVolume>(server, share);
}

}  // namespace kx::fs
