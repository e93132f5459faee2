// Replacing a file whole on any volume: the volume's own durable replacement where it can
// rename over a file, else a temporary beside the file and three steps that can each be
// recovered, taken in the writer's turn; and the sweep of what cut-off replacements left.
#include "platform/fs/replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

namespace kx::fs {
namespace {

// What a replacement leaves beside a file for a moment: ".kx-<random>.tmp", the new file
// being written, and ".kx-<name>.kept", the old file while the new one takes the name on
// a volume that cannot rename over a file in one step, and ".kx-<name>.lock".
constexpr const char* kLeftoverPrefix = ".kx-";
constexpr const char* kKeptSuffix = ".kept";
// A replacement takes its next step within moments; a kept copy beside a missing name
// for longer than this belongs to one that was cut off.
constexpr int kKeptWaitMs = 3000;
// ".kx-<name>.lock": held, opened exclusively, by whoever takes a step of a replacement
// of <name> on such a volume, so that the writers of one file take turns.
constexpr const char* kTurnSuffix = ".lock";
// A leftover younger than this may be between two steps of a writer that holds nothing.
constexpr int kLeftoverAgeS = 30;

std::string newTempName() {
  static uint64_t seed = static_cast<uint64_t>(time(nullptr)) ^
                         (static_cast<uint64_t>(clock()) << 20) ^
                         reinterpret_cast<uintptr_t>(&seed);
  static const char* hex = "0123456789abcdef";
  std::string name = kLeftoverPrefix;
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL + static_cast<uint64_t>(t.tv_nsec);
  uint64_t r = seed ^ (seed >> 29);
  for (int i = 0; i < 12; ++i, r >>= 4) name += hex[r & 15];
  return name + ".tmp";
}

// The turn of one writer of the file at p: its lock file, opened exclusively, waiting up
// to waitMs for the writer before; false when the turn did not come. The lock file goes
// when the turn ends, unless the next writer holds it already.
class Turn {
 public:
  Turn(Volume& v, const Parts& p, int waitMs)
      : v_(v), lock_(beside(p, kLeftoverPrefix + p.back() + kTurnSuffix)) {
    OpenMode m;
    m.write = m.create = true;
    m.share = OpenMode::kExclusive;
    m.waitMs = waitMs;
    if (v_.open(lock_, m, &held_) != 0) held_.reset();
  }
  ~Turn() {
    if (!held_) return;
    held_.reset();
    v_.remove(lock_);
  }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  Volume& v_;
  Parts lock_;
  std::unique_ptr<File> held_;
};

// The folders cleared of leftovers by this process, by volume.
std::set<std::pair<const Volume*, std::string>>& sweptFolders() {
  static std::set<std::pair<const Volume*, std::string>> swept;
  return swept;
}

}  // namespace

Parts beside(const Parts& p, const std::string& name) {
  Parts s = p;
  s.back() = name;
  return s;
}

Parts folderPart(const Parts& p) { return Parts(p.begin(), p.end() - 1); }

std::string keptName(const std::string& name) { return kLeftoverPrefix + name + kKeptSuffix; }

bool present(Volume& v, const Parts& p) {
  Stat st;
  return v.stat(p, &st) == 0;
}

// On a volume that cannot rename over a file, for a name found missing: a kept copy
// beside it means a replacement is between its first two steps, or was cut off there.
// Once its writer's turn is over (or was never taken, by a program that ended), the kept
// copy goes back. True when the name is there now.
bool putBackKept(Volume& v, const Parts& p, bool inTurn) {
  if (p.empty() || v.renamesOver()) return false;
  const Parts kept = beside(p, keptName(p.back()));
  // The writer may have just finished; or, between these looks, one may have finished and
  // the next begun: only an answer taken in the turn is sure of that.
  if (!inTurn && !present(v, kept)) return present(v, p);
  Turn turn(v, p, kKeptWaitMs);
  if (!turn) return present(v, p);
  if (!present(v, p) && present(v, kept)) v.rename(kept, p);
  return present(v, p);
}

// `from` takes `to`'s place. Where the volume cannot do that in one step, in three that
// can each be recovered (see putBackKept), in the writer's turn: the old file to the kept
// name, the new one to the name, the kept one removed. A reader that holds the old file
// open keeps the server from moving it: we ask again a little later, and in the end the
// file is busy (EAGAIN).
int renameOver(Volume& v, const Parts& from, const Parts& to) {
  if (v.renamesOver()) return v.rename(from, to);
  Turn turn(v, to, kKeptWaitMs);
  if (!turn) return EAGAIN;
  const Parts kept = beside(to, keptName(to.back()));
  bool had = present(v, to);
  if (had) {
    // Beside a file at the name, a kept copy is what a cut-off replacement left after
    // its second step.
    if (present(v, kept)) v.remove(kept);
    for (int round = 1;; ++round) {
      int e = v.rename(to, kept);
      if (e == 0) break;
      if (e == ENOENT) {
        had = false;
        break;
      }
      if ((e != EAGAIN && e != EEXIST) || round == 40) return e == EEXIST ? EAGAIN : e;
      timespec pause{0, std::min(round, 10) * 5'000'000L};
      nanosleep(&pause, nullptr);
    }
  }
  if (int e = v.rename(from, to)) {
    if (had) v.rename(kept, to);
    return e == EEXIST ? EAGAIN : e;
  }
  if (had) v.remove(kept);
  return 0;
}

// A writer clears what earlier replacements in its folder left behind: a temporary or a
// stale kept copy (one whose file is there) that nobody holds open and that has not
// changed for a while. Once a folder a process.
void sweepLeftovers(Volume& v, const Parts& dir) {
  std::string key;
  for (const auto& p : dir) key += "/" + p;
  if (!sweptFolders().insert({&v, key}).second) return;
  std::vector<Item> items;
  if (v.list(dir, &items, {}) != 0) return;
  const time_t now = time(nullptr);
  for (const auto& it : items) {
    const std::string& n = it.name;
    if (it.folder || n.rfind(kLeftoverPrefix, 0) != 0) continue;
    if (n.size() > std::strlen(kTurnSuffix) &&
        n.compare(n.size() - std::strlen(kTurnSuffix), std::string::npos, kTurnSuffix) == 0)
      continue;  // a writer's turn
    if (now - it.modified.tv_sec < kLeftoverAgeS) continue;
    const size_t pre = std::strlen(kLeftoverPrefix), suf = std::strlen(kKeptSuffix);
    Parts p = dir;
    p.push_back(n);
    if (n.size() > pre + suf && n.compare(n.size() - suf, suf, kKeptSuffix) == 0) {
      // Without its file it is what putBackKept gives back, not a leftover.
      Parts owner = dir;
      owner.push_back(n.substr(pre, n.size() - pre - suf));
      if (!present(v, owner)) continue;
    }
    OpenMode m;
    m.share = OpenMode::kExclusive;
    std::unique_ptr<File> f;
    if (v.open(p, m, &f) != 0) continue;  // held by a program, or gone
    f.reset();
    v.remove(p);
  }
}

// The folder synced after a change in it: a folder we may not open to sync still holds
// the change; a failing disk does not (its error is the caller's).
int syncedFolder(Volume& v, const Parts& dir) {
  int e = v.syncFolder(dir);
  return e == EACCES || e == EPERM ? 0 : e;
}

// Writes bytes whole in place of the file at p: the volume's own durable replacement, or
// where it cannot rename over a file, a new file beside it and the three steps.
int replaceWhole(Volume& v, const Parts& p, const std::string& bytes, const timespec* modified) {
  sweepLeftovers(v, folderPart(p));
  if (v.renamesOver()) return v.replaceFile(p, bytes, modified);
  putBackKept(v, p);
  const Parts tmp = beside(p, newTempName());
  if (int e = v.replaceFile(tmp, bytes, modified)) return e;
  if (int e = renameOver(v, tmp, p)) {
    v.remove(tmp);
    return e;
  }
  return syncedFolder(v, folderPart(p));
}

void forgetSweeps() { sweptFolders().clear(); }

}  // namespace kx::fs
