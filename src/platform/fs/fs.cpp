// Windows paths on this host: parsing against the current drive and folder, the map
// through the machine root onto a volume, case-insensitive lookup, and every file
// operation on them. The volumes do the work; nothing here talks to the system itself.
#include "platform/fs/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <set>

#include "platform/fs/fault.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

// Win32's answer when the last component of a folder to enter is a file.
constexpr int kErrorDirectory = 267;

std::string& rootSlot() {
  static std::string r;
  return r;
}

// A Windows path taken apart: a drive letter or a share, and the components below
// it with "." and ".." already resolved, so no component ever climbs.
struct WinPath {
  char drive = 0;  // upper case; 0 for a share
  std::string server, share;
  std::vector<std::string> parts;

  bool isRoot() const { return parts.empty(); }
  std::string text() const {
    std::string out = drive ? std::string(1, drive) + ":" : "\\\\" + server + "\\" + share;
    for (const auto& p : parts) out += "\\" + p;
    if (drive && parts.empty()) out += "\\";
    return out;
  }
};

bool isSep(char c) { return c == '\\' || c == '/'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> splitSeps(std::string_view s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (isSep(c))
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string trimBlanksDots(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

// Adds the components of a relative text to parts. Every component loses its trailing
// blanks and dots, as Windows drops them ("a.\b" is "a\b"); "." and ".." stay relative
// components.
void applyComponents(std::vector<std::string>& parts, std::string_view rest) {
  auto tokens = splitSeps(rest);
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string t = tokens[i];
    if (t != "." && t != "..") t = trimBlanksDots(t);
    if (t.empty() || t == ".") continue;
    if (t == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(t);
  }
}

// "\\SRV\SHARE" and what follows it; nullopt when either name is missing or is a
// relative component.
std::optional<WinPath> parseShare(std::string_view afterSlashes, std::string_view* rest) {
  size_t a = 0;
  while (a < afterSlashes.size() && !isSep(afterSlashes[a])) ++a;
  size_t b = a < afterSlashes.size() ? a + 1 : a;
  size_t e = b;
  while (e < afterSlashes.size() && !isSep(afterSlashes[e])) ++e;
  WinPath w;
  w.server = std::string(afterSlashes.substr(0, a));
  w.share = std::string(afterSlashes.substr(b, e - b));
  *rest = afterSlashes.substr(e);
  if (w.share != "." && w.share != "..") w.share = trimBlanksDots(w.share);
  for (const auto* n : {&w.server, &w.share})
    if (n->empty() || *n == "." || *n == "..") return std::nullopt;
  return w;
}

// The current drive and folder as a WinPath; a damaged setting falls back to C:\.
WinPath currentPath() {
  const auto& s = rt::settings();
  WinPath w;
  const std::string& d = s.currentDrive;
  if (d.size() >= 2 && isSep(d[0]) && isSep(d[1])) {
    std::string_view rest;
    if (auto share = parseShare(std::string_view(d).substr(2), &rest)) w = *share;
  } else if (!d.empty() && isLetter(d[0])) {
    w.drive = upperLetter(d[0]);
  }
  if (!w.drive && w.server.empty()) w.drive = 'C';
  applyComponents(w.parts, s.currentFolder);
  return w;
}

std::optional<WinPath> parse(const std::string& in) {
  if (in.find('\0') != std::string::npos) return std::nullopt;
  std::string_view s(in);
  WinPath cur = currentPath();
  WinPath w;
  std::string_view rest;
  if (s.size() >= 2 && isSep(s[0]) && isSep(s[1])) {
    auto share = parseShare(s.substr(2), &rest);
    if (!share) return std::nullopt;
    w = *share;
  } else if (s.size() >= 2 && isLetter(s[0]) && s[1] == ':') {
    w.drive = upperLetter(s[0]);
    rest = s.substr(2);
    if ((rest.empty() || !isSep(rest[0])) && cur.drive == w.drive) w.parts = cur.parts;
  } else {
    w = cur;
    rest = s;
    if (!rest.empty() && isSep(rest[0])) w.parts.clear();
  }
  applyComponents(w.parts, rest);
  return w;
}

// ---- volumes ----

struct Volumes {
  std::shared_ptr<Volume> machine;  // set by a test, else the host folder root()
  std::shared_ptr<Volume> local;    // over root(), made when the root changes
  std::string localRoot;
  Wrapper wrapper;
  bool faultsRead = false;
  std::map<std::string, std::shared_ptr<Volume>> shares;  // by upper-case \\SRV\SHARE
  std::set<std::pair<const Volume*, std::string>> swept;  // folders cleared of leftovers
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
  const char* plan = getenv("KARDONEX_FAULT");
  if (!plan || !*plan) return;
  if (fault::armFromText(plan))
    v.wrapper = fault::wrap;
  else
    fprintf(stderr, "kardonex: KARDONEX_FAULT ignored: %s\n", plan);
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
    v.swept.clear();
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

// A Windows path on its volume: the volume and the path's components on it, spelled as
// they are there (a component that does not exist yet as the caller spelled it).
struct Resolved {
  WinPath win;
  std::shared_ptr<Volume> vol;
  Parts parts;
  bool remote = false;        // a share reached over SMB
  std::optional<Stat> known;  // what the lookup already found there
  bool missing = false;       // the lookup on this machine found nothing there
};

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

// A name Windows would refuse to create; lookups of such names simply find nothing.
bool badNewName(const WinPath& w) {
  if (w.parts.empty()) return true;
  for (unsigned char ch : w.parts.back())
    if (ch < 32 || std::strchr("<>:\"|?*", ch)) return true;
  return false;
}

// ---- replacing a file ----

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

// On a volume that cannot rename over a file, for a name found missing: a kept copy
// beside it means a replacement is between its first two steps, or was cut off there.
// Once its writer's turn is over (or was never taken, by a program that ended), the kept
// copy goes back. True when the name is there now.
bool putBackKept(Volume& v, const Parts& p) {
  if (p.empty() || v.renamesOver()) return false;
  const Parts kept = beside(p, keptName(p.back()));
  if (!present(v, kept)) return present(v, p);  // the writer may have just finished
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
  if (!volumes().swept.insert({&v, key}).second) return;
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

// The local date of a moment, with its time of day left in tm; false when it has none.
bool localMoment(const timespec& ts, Date& date, struct tm& tm) {
  time_t t = ts.tv_sec;
  if (!localtime_r(&t, &tm)) return false;
  date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return true;
}

std::string timeOfDay(const struct tm& tm) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void stamp(const timespec& ts, Date& date, std::string& time) {
  struct tm tm;
  if (localMoment(ts, date, tm)) time = timeOfDay(tm);
}

// The characters of a UTF-8 text, one string each, counted as every text is counted.
std::vector<std::string_view> chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = txt::decodeAt(s, i).len;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool glob(std::string_view mask, std::string_view name) {
  auto p = chars(mask), n = chars(name);
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] != "*" && (p[pi] == "?" || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == "*") {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  return pi == p.size();
}

// The Win32 reading of a mask: a final ".*" may also match nothing (so "*.*" is every
// name), and a final "." matches names without an extension.
bool maskMatches(const std::string& upperMask, const std::string& name) {
  const std::string& m = upperMask;
  if (m == "*" || m == "*.*") return true;  // every name, as a whole listing asks
  const std::string n = txt::upper(name);
  if (glob(m, n)) return true;
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0)
    return glob(std::string_view(m).substr(0, m.size() - 2), n);
  if (!m.empty() && m.back() == '.' && n.find('.') == std::string::npos)
    return glob(trimBlanksDots(m), n);
  return false;
}

// An entry's attributes: "D" a folder, "RA" a file that cannot be written, "A" any other
// file, each after an "H" for a hidden entry.
constexpr const char* kAttributes[] = {"D", "RA", "A", "HD", "HRA", "HA"};
size_t attributesOf(const Item& it) {
  return (it.hidden ? 3 : 0) + (it.folder ? 0 : it.readOnly ? 1 : 2);
}

Entry makeEntry(Item&& it) {
  Entry e;
  e.name = std::move(it.name);
  e.size = it.folder ? 0 : it.size;
  stamp(it.modified, e.date, e.time);
  stamp(it.created, e.created, e.createdTime);
  stamp(it.accessed, e.accessed, e.accessedTime);
  e.attributes = kAttributes[attributesOf(it)];
  return e;
}

// The texts a large listing repeats, made once and shared by every entry that holds them:
// the times of day and the attributes.
class TextPool {
 public:
  // The date of a moment, and its time of day as "hh:mm:ss".
  Value stamp(const timespec& ts, Date& date) {
    struct tm tm;
    if (!localMoment(ts, date, tm)) return Value("");
    // A leap second is the 86,401st of its day.
    if (times_.empty()) times_.resize(86401);
    const int second = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    Value& v = times_[static_cast<size_t>(std::min(second, 86400))];
    if (v.isNil()) v = Value(timeOfDay(tm));
    return v;
  }
  Value attributes(const Item& it) {
    Value& v = attributes_[attributesOf(it)];
    if (v.isNil()) v = Value(kAttributes[attributesOf(it)]);
    return v;
  }

 private:
  std::vector<Value> times_;
  Value attributes_[std::size(kAttributes)];
};

// The ten-element array of an entry: name, size, date, time, attributes, ea size (always
// 0), creation date and time, last access date and time. Built in place: a list of
// initial values would copy every element once more.
Value tenElements(Value name, double size, Date date, Value time, Value attributes, Date created,
                  Value createdTime, Date accessed, Value accessedTime) {
  Array a;
  a.reserve(10);
  a.emplace_back(std::move(name));
  a.emplace_back(size);
  a.emplace_back(date);
  a.emplace_back(std::move(time));
  a.emplace_back(std::move(attributes));
  a.emplace_back(0);
  a.emplace_back(created);
  a.emplace_back(std::move(createdTime));
  a.emplace_back(accessed);
  a.emplace_back(std::move(accessedTime));
  return Value::array(std::move(a));
}

Value entryValue(Item&& it, TextPool& pool) {
  Date date, created, accessed;
  Value time = pool.stamp(it.modified, date);
  Value createdTime = pool.stamp(it.created, created);
  Value accessedTime = pool.stamp(it.accessed, accessed);
  return tenElements(Value(std::move(it.name)), it.folder ? 0 : it.size, date, std::move(time),
                     pool.attributes(it), created, std::move(createdTime), accessed,
                     std::move(accessedTime));
}

// "." and ".." first, then by name ignoring case; the items change places where they are,
// so a large folder is never held twice.
void sortListing(std::vector<Item>& items) {
  const size_t n = items.size();
  std::vector<uint32_t> from(n);
  {
    // Each name is upper-cased once, not at every comparison.
    struct Key {
      int rank;
      std::string upper;
      uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const std::string& nm = items[i].name;
      keys.push_back({nm == "."    ? 0
                      : nm == ".." ? 1
                                   : 2,
                      txt::upper(nm), static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
      if (x.rank != y.rank) return x.rank < y.rank;
      if (x.upper != y.upper) return x.upper < y.upper;
      return items[x.at].name < items[y.at].name;
    });
    for (size_t i = 0; i < n; ++i) from[i] = keys[i].at;
  }
  // Place i takes the item at from[i]: follow each cycle of the permutation once.
  std::vector<bool> placed(n);
  for (size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    Item first = std::move(items[i]);
    size_t j = i;
    for (;;) {
      placed[j] = true;
      const size_t k = from[j];
      if (k == i) {
        items[j] = std::move(first);
        break;
      }
      items[j] = std::move(items[k]);
      j = k;
    }
  }
}

}  // namespace

// In steps that grow from a millisecond to a few: a lock held for one record write goes
// within the first of them.
int File::lockWait(bool exclusive, uint64_t start, uint64_t len, int waitMs) {
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += waitMs / 1000;
  end.tv_nsec += (waitMs % 1000) * 1'000'000L;
  if (end.tv_nsec >= 1'000'000'000L) end.tv_sec += 1, end.tv_nsec -= 1'000'000'000L;
  long stepNs = 500'000;
  for (;;) {
    int e = lock(exclusive, start, len);
    if (e != EAGAIN) return e;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec))
      return EAGAIN;
    timespec pause{0, stepNs};
    nanosleep(&pause, nullptr);
    stepNs = std::min(stepNs * 2, 4'000'000L);
  }
}

int Volume::tallyFiles(const Parts& path, FileTally* out) {
  std::vector<Item> items;
  if (int e = list(path, &items, {})) return e;
  for (const auto& it : items) {
    if (it.folder || !it.regular || it.hidden || it.name.empty() || it.name[0] == '.') continue;
    ++out->files;
    out->bytes += it.size;
  }
  return 0;
}

void Volume::tallyFolders(const Parts& dir, const std::vector<std::string>& names,
                          std::vector<FileTally>* out, const Progress& progress) {
  out->assign(names.size(), FileTally{});
  for (size_t i = 0; i < names.size(); ++i) {
    Parts p = dir;
    p.push_back(names[i]);
    tallyFiles(p, &(*out)[i]);
    if (progress) progress(i + 1);
  }
}

void setMachineVolume(std::shared_ptr<Volume> v) {
  auto& vs = volumes();
  vs.machine = v ? vs.wrapper ? vs.wrapper(std::move(v)) : std::move(v) : nullptr;
  vs.local.reset();
  vs.shares.clear();
  vs.swept.clear();
}

std::shared_ptr<Volume> machineVolume() { return volumes().machine; }

void setVolumeWrapper(Wrapper w) {
  auto& vs = volumes();
  readFaultPlan();
  vs.wrapper = std::move(w);
  vs.local.reset();
  vs.shares.clear();
  vs.swept.clear();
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

std::optional<std::string> toHost(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r) return std::nullopt;
  return r->vol->hostPath(r->parts);
}

std::string absolute(const std::string& winPath) {
  auto w = parse(winPath);
  return w ? w->text() : "";
}

int stat(const std::string& winPath, Stat* out) {
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->known) {
    *out = *r->known;
    return 0;
  }
  // A miss the folder's listing already told, unless a replacement's kept copy stands there.
  if (r->missing && !putBackKept(*r->vol, r->parts)) return ENOENT;
  int e = r->vol->stat(r->parts, out);
  if (e == ENOENT && putBackKept(*r->vol, r->parts)) e = r->vol->stat(r->parts, out);
  return e;
}

bool exists(const std::string& winPath) {
  Stat st;
  return stat(winPath, &st) == 0;
}

bool fileExists(const std::string& winPath) {
  Stat st;
  return stat(winPath, &st) == 0 && !st.folder;
}

bool folderExists(const std::string& winPath) {
  Stat st;
  return stat(winPath, &st) == 0 && st.folder;
}

int makeFolder(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->win.isRoot()) {
    Stat st;
    int e = r->vol->stat(r->parts, &st);
    return e == 0 ? EEXIST : e;
  }
  if (badNewName(r->win)) return EINVAL;
  if (int e = r->vol->makeFolder(r->parts)) return e;
  // A folder made is there after a power cut too, with what is written into it later;
  // a parent we may not open to sync it still holds it now.
  r->vol->syncFolder(folderPart(r->parts));
  return 0;
}

int removeFolder(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->win.isRoot()) return EACCES;
  return r->vol->removeFolder(r->parts);
}

bool deleteFile(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r || r->win.isRoot()) return false;
  return r->vol->remove(r->parts) == 0;
}

bool copyFile(const std::string& from, const std::string& to) {
  auto src = resolve(from);
  auto dst = resolve(to);
  if (!src || !dst || src->win.isRoot() || badNewName(dst->win)) return false;
  Stat st;
  if (src->vol->stat(src->parts, &st) != 0 || st.folder || !st.regular) return false;
  std::string bytes;
  if (src->vol->readFile(src->parts, &bytes) != 0) return false;
  return replaceWhole(*dst->vol, dst->parts, bytes, &st.modified) == 0;
}

std::optional<std::string> readBytes(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r || r->win.isRoot()) return std::nullopt;
  std::string out;
  int e = r->vol->readFile(r->parts, &out);
  if (e == ENOENT && putBackKept(*r->vol, r->parts)) e = r->vol->readFile(r->parts, &out);
  if (e != 0) return std::nullopt;
  return out;
}

bool writeBytes(const std::string& winPath, const std::string& bytes) {
  auto r = resolve(winPath);
  if (!r || badNewName(r->win)) return false;
  return replaceWhole(*r->vol, r->parts, bytes, nullptr) == 0;
}

std::optional<std::string> readText(const std::string& winPath) {
  auto bytes = readBytes(winPath);
  if (!bytes) return std::nullopt;
  if (!bytes->empty() && bytes->back() == '\x1A') bytes->pop_back();
  return txt::fromCp1250(*bytes);
}

bool writeText(const std::string& winPath, const std::string& utf8) {
  return writeBytes(winPath, txt::toCp1250(utf8));
}

bool removeTree(const std::string& winPath, const Progress& progress) {
  auto r = resolve(winPath);
  if (!r) return true;
  if (r->win.isRoot()) return false;
  return r->vol->removeTree(r->parts, progress) == 0;
}

int open(const std::string& winPath, const OpenMode& mode, std::unique_ptr<File>* out) {
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->win.isRoot()) return EISDIR;
  if ((mode.create || mode.mustCreate) && badNewName(r->win)) return EINVAL;
  if (mode.write) sweepLeftovers(*r->vol, folderPart(r->parts));
  int e = r->vol->open(r->parts, mode, out);
  if (e == ENOENT && putBackKept(*r->vol, r->parts)) e = r->vol->open(r->parts, mode, out);
  // Missing while other writers take their turns at replacing it: busy, not gone.
  if (e == ENOENT && !r->vol->renamesOver() && !r->parts.empty() &&
      present(*r->vol, beside(r->parts, keptName(r->parts.back()))))
    e = EAGAIN;
  return e;
}

bool renamesOver(const std::string& winPath) {
  auto r = resolve(winPath);
  return !r || r->vol->renamesOver();
}

int rename(const std::string& from, const std::string& to) {
  auto a = resolve(from);
  auto b = resolve(to);
  if (!a || !b) return ENOENT;
  if (a->win.isRoot() || b->win.isRoot()) return EACCES;
  if (a->vol != b->vol) return EXDEV;
  if (badNewName(b->win)) return EINVAL;
  Volume& v = *a->vol;
  sweepLeftovers(v, folderPart(b->parts));
  if (int e = renameOver(v, a->parts, b->parts)) return e;
  // The new name is durable once its folder is; so is the old one's going.
  if (folderPart(a->parts) != folderPart(b->parts)) syncedFolder(v, folderPart(a->parts));
  return syncedFolder(v, folderPart(b->parts));
}

Value Entry::toValue() const& { return Entry(*this).toValue(); }

Value Entry::toValue() && {
  return tenElements(Value(std::move(name)), size, date, Value(std::move(time)),
                     Value(std::move(attributes)), created, Value(std::move(createdTime)), accessed,
                     Value(std::move(accessedTime)));
}

namespace {

// The items that a mask at the end of the path matches, in listing order, each marked
// hidden as the listing shows it.
std::vector<Item> listedItems(const std::string& winPathWithMask, const std::string& attributes,
                              const Progress& progress) {
  const std::string& in = winPathWithMask;
  size_t cut = in.find_last_of("\\/");
  if (cut == std::string::npos && in.size() >= 2 && isLetter(in[0]) && in[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? "" : in.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? in : in.substr(cut + 1);
  while (!mask.empty() && mask.back() == ' ') mask.pop_back();
  if (mask.empty()) mask = "*.*";
  mask = txt::upper(mask);

  std::vector<Item> items;
  const std::string attrs = txt::upper(attributes);
  const bool wantDirs = attrs.find('D') != std::string::npos;
  const bool wantHidden = attrs.find('H') != std::string::npos;
  auto r = resolve(folder);
  if (!r) return items;
  if (r->vol->list(r->parts, &items, progress) != 0) return {};
  // The ones to keep move to the front, in the order they came.
  size_t kept = 0;
  for (auto& it : items) {
    const std::string& n = it.name;
    bool dots = n == "." || n == "..";
    if (dots && r->win.isRoot()) continue;
    bool hidden = !dots && (it.hidden || n.empty() || n[0] == '.');
    if (hidden && !wantHidden) continue;
    if (it.folder ? !wantDirs : !it.regular) continue;
    if (!maskMatches(mask, n)) continue;
    it.hidden = hidden;
    if (&items[kept] != &it) items[kept] = std::move(it);
    ++kept;
  }
  items.resize(kept);
  sortListing(items);
  return items;
}

}  // namespace

std::vector<Entry> list(const std::string& winPathWithMask, const std::string& attributes,
                        const Progress& progress) {
  std::vector<Item> items = listedItems(winPathWithMask, attributes, progress);
  std::vector<Entry> out;
  out.reserve(items.size());
  for (auto& it : items) out.push_back(makeEntry(std::move(it)));
  return out;
}

Value listing(const std::string& winPathWithMask, const std::string& attributes,
              const Progress& progress) {
  std::vector<Item> items = listedItems(winPathWithMask, attributes, progress);
  const size_t n = items.size();
  Array rows(n);
  TextPool pool;
  // From the back, so each item is let go once it is converted.
  for (size_t i = n; i-- > 0;) {
    rows[i] = entryValue(std::move(items.back()), pool);
    items.pop_back();
    if (items.size() < items.capacity() / 2) items.shrink_to_fit();
  }
  return Value::array(std::move(rows));
}

FileTally tallyFiles(const std::string& winFolder) {
  FileTally t;
  auto r = resolve(winFolder);
  if (r) r->vol->tallyFiles(r->parts, &t);
  return t;
}

std::vector<FileTally> tallyFolders(const std::string& winFolder,
                                    const std::vector<std::string>& names,
                                    const Progress& progress) {
  std::vector<FileTally> out(names.size());
  // Each path is looked up as tallyFiles looks it up; those that lie side by side in one
  // folder of one volume, as a firm's years do, go to the volume together.
  std::vector<std::optional<Resolved>> paths;
  bool together = true;
  for (const auto& name : names) {
    paths.push_back(resolve(winFolder + "\\" + name));
    const auto& r = paths.back();
    const auto& first = paths.front();
    together = together && r && !r->parts.empty() && r->vol == first->vol &&
               std::equal(r->parts.begin(), r->parts.end() - 1, first->parts.begin(),
                          first->parts.end() - 1);
  }
  if (together && !paths.empty()) {
    Parts dir(paths.front()->parts.begin(), paths.front()->parts.end() - 1);
    std::vector<std::string> lasts;
    for (const auto& r : paths) lasts.push_back(r->parts.back());
    paths.front()->vol->tallyFolders(dir, lasts, &out, progress);
    return out;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i]) paths[i]->vol->tallyFiles(paths[i]->parts, &out[i]);
    if (progress) progress(i + 1);
  }
  return out;
}

std::string currentDrive() {
  WinPath c = currentPath();
  return c.drive ? std::string(1, c.drive) : "";
}

std::string currentFolder() {
  WinPath c = currentPath();
  if (!c.drive) return c.text();
  std::string t = c.text();
  return t.size() <= 3 ? "" : t.substr(3);
}

int changeFolder(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w) return -3;
  auto r = locate(*w);
  if (!r) return -3;
  Stat st;
  if (int e = r->known ? 0 : r->vol->stat(r->parts, &st)) return e == EACCES ? -5 : -3;
  if (r->known) st = *r->known;
  if (!st.folder) return -kErrorDirectory;
  if (!r->vol->canEnter(r->parts)) return -5;
  auto& s = rt::settings();
  s.currentDrive = w->drive ? std::string(1, w->drive) : "\\\\" + w->server + "\\" + w->share;
  s.currentFolder.clear();
  for (const auto& p : w->parts) s.currentFolder += (s.currentFolder.empty() ? "" : "\\") + p;
  return 0;
}

std::string shareProblem(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w || w->drive || mapRoot(*w)) return "";
  return shareVolume(*w)->problem();
}

}  // namespace kx::fs
