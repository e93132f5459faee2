// The map from a Windows path to the volume that serves it: the machine root (a host
// folder, or the volume a test sets) with its drives/ and unc/ folders, the shares reached
// over SMB, one volume each, the wrapper put around every volume handed out, and the
// case-insensitive lookup of a path's components on its volume.
#include "platform/fs/volume_map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/fs/fault.h"
#include "platform/fs/fs.h"
#include "platform/fs/replace.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

std::string& rootSlot() {
  static std::string r;
  return r;
}

struct Volumes {
  std::shared_ptr<Volume> machine;  // set by a test, else the host folder root()
  std::shared_ptr<Volume> local;    // over root(), made when the root changes
  std::string localRoot;
  Wrapper wrapper;
  bool faultsRead = false;
  std::map<std::string, std::shared_ptr<Volume>> shares;  // by upper-case \\SRV\SHARE
};

Volumes& volumes() {
  static Volumes v;
  return v;
}

// A run of the program may ask, through the environment, for a fault at the N-th call of
// an operation (see fault.h): the kill tests of the table writes use it.
void readFaultPlan() {
  auto& v = volumes();
  if (v.faultsRead) return;
  v.faultsRead = true;
  if (fault::armFromEnvironment()) v.wrapper = fault::wrap;
}

std::shared_ptr<Volume> wrapped(std::shared_ptr<Volume> v) {
  readFaultPlan();
  auto& w = volumes().wrapper;
  return w ? w(std::move(v)) : v;
}

Volume& machine() {
  auto& v = volumes();
  readFaultPlan();
  if (v.machine) return *v.machine;
  if (!v.local || v.localRoot != root()) {
    v.localRoot = root();
    v.local = wrapped(localVolume(v.localRoot));
    forgetSweeps();
  }
  return *v.local;
}

std::shared_ptr<Volume> machinePtr() {
  machine();
  auto& v = volumes();
  return v.machine ? v.machine : v.local;
}

std::shared_ptr<Volume> shareVolume(const WinPath& w) {
  auto& shares = volumes().shares;
  const std::string key = txt::upper("\\\\" + w.server + "\\" + w.share);
  auto it = shares.find(key);
  if (it == shares.end()) it = shares.emplace(key, wrapped(smbVolume(w.server, w.share))).first;
  return it->second;
}

bool isFolder(Volume& v, const Parts& p) {
  Stat st;
  return v.stat(p, &st) == 0 && st.folder;
}

// Where a drive or share lies in the machine volume; nullopt when it is not mapped.
std::optional<Parts> mapRoot(const WinPath& w) {
  Volume& m = machine();
  Parts dir;
  if (w.drive) {
    dir = {"drives"};
    auto letter = m.findEntry(dir, std::string(1, static_cast<char>(w.drive - 'A' + 'a')));
    if (!letter) return std::nullopt;
    dir.push_back(*letter);
  } else {
    dir = {"unc"};
    for (const auto* n : {&w.server, &w.share}) {
      auto found = m.findEntry(dir, *n);
      if (!found) return std::nullopt;
      dir.push_back(*found);
    }
  }
  if (!isFolder(m, dir)) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<Resolved> locate(const WinPath& w) {
  Resolved r;
  r.win = w;
  // Most paths are spelled as they are on disk: one look at the exact spelling settles
  // them, and only a miss walks the folders one component at a time.
  // Drives and shares are mapped in lower case: drives/c, unc/srv/kardonex.
  Parts exact = w.drive ? Parts{"drives", std::string(1, static_cast<char>(w.drive - 'A' + 'a'))}
                        : Parts{"unc", txt::lower(w.server), txt::lower(w.share)};
  exact.insert(exact.end(), w.parts.begin(), w.parts.end());
  if (Stat st; machine().stat(exact, &st) == 0) {
    r.vol = machinePtr();
    r.parts = std::move(exact);
    r.known = st;
    return r;
  }
  // Most of the rest are not there at all, or differ in their last component only: when
  // the folder above is there as spelled, only that component is looked up in it.
  if (!w.parts.empty()) {
    Parts parent(exact.begin(), exact.end() - 1);
    if (Stat st; machine().stat(parent, &st) == 0 && st.folder) {
      auto e = machine().findEntry(parent, w.parts.back());
      r.vol = machinePtr();
      r.parts = std::move(parent);
      r.parts.push_back(e ? *e : w.parts.back());
      r.missing = !e;
      return r;
    }
  }
  if (auto base = mapRoot(w)) {
    r.vol = machinePtr();
    r.parts = *base;
  } else if (w.drive) {
    return std::nullopt;  // an unmapped drive is not there
  } else {
    r.vol = shareVolume(w);
    r.remote = true;
  }
  bool found = true;
  for (const auto& p : w.parts) {
    if (found) {
      auto e = r.vol->findEntry(r.parts, p);
      found = e.has_value();
      r.parts.push_back(found ? *e : p);
    } else {
      r.parts.push_back(p);
    }
  }
  r.missing = !found && !r.remote;
  return r;
}

std::optional<Resolved> resolve(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w) return std::nullopt;
  return locate(*w);
}

void setMachineVolume(std::shared_ptr<Volume> v) {
  auto& vs = volumes();
  vs.machine = v ? vs.wrapper ? vs.wrapper(std::move(v)) : std::move(v) : nullptr;
  vs.local.reset();
  vs.shares.clear();
  forgetSweeps();
}

std::shared_ptr<Volume> machineVolume() { return volumes().machine; }

void setVolumeWrapper(Wrapper w) {
  auto& vs = volumes();
  readFaultPlan();
  vs.wrapper = std::move(w);
  vs.local.reset();
  vs.shares.clear();
  forgetSweeps();
}

void setRoot(const std::string& hostDir) {
  std::string r = hostDir;
  if (!r.empty() && r[0] != '/') r = host::currentDirectory() + "/" + r;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  rootSlot() = r;
}

const std::string& root() {
  if (rootSlot().empty()) setRoot(defaultRoot());
  return rootSlot();
}

std::string defaultRoot() {
  // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
  if (const char* x = getenv("XDG_DATA_HOME"); x && x[0] == '/')
    return std::string(x) + "/kardonex";
  return host::homeDirectory() + "/.local/share/kardonex";
}

bool ensureRoot(std::string* why) {
  if (!volumes().machine && !host::makeFolders(root(), why)) return false;
  Volume& m = machine();
  auto fail = [&](const std::string& what, int err) {
    if (why) *why = "cannot create " + root() + "/" + what + ": " + std::strerror(err);
    return false;
  };
  if (int e = m.makeFolder({"drives"}); e && e != EEXIST) return fail("drives", e);
  if (!m.findEntry({"drives"}, "c")) {
    if (int e = m.makeFolder({"drives", "c"}); e && e != EEXIST) return fail("drives/c", e);
  }
  return true;
}

std::string shareProblem(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w || w->drive || mapRoot(*w)) return "";
  return shareVolume(*w)->problem();
}

}  // namespace kx::fs
