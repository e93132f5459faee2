// The overlay: changes go to a tree in memory laid over the volume below, so a dry run
// sees its own changes while the files below stay exactly as they were.
#include <cerrno>
#include <map>

#include "platform/fs/overlay.h"

namespace kx::fs::overlay {
namespace {

// Lays a tree in memory over a volume that is only read or opened for reading, and decides path by
// path which of the two answers. The decision rests on a map of states: a path is served from
// memory, reported missing, or passed below. A change is checked against the merged view, gets its
// parent folders made in memory, has the old file copied up where its contents matter, and is then
// carried out in memory. The state is recorded after that, because lookups go by the state and not
// by what the memory tree happens to hold.
std::string key(const Parts& p, size_t n) {
  std::string k;
  for (size_t i = 0; i < n; ++i) k += (i ? "\\" : "") + p[i];
  return k;
}
std::string key(const Parts& p) { return key(p, p.size()); }

// The root counts as its own parent, so an empty path needs no special case here.
Parts parentOf(const Parts& p) { return Parts(p.begin(), p.end() - (p.empty() ? 0 : 1)); }

Parts child(const Parts& p, const std::string& name) {
  Parts c = p;
  c.push_back(name);
  return c;
}

// A file in the memory tree; its first write and first truncation are noted.
class OverlayFile : public File {
 public:
  OverlayFile(std::unique_ptr<File> f, std::shared_ptr<Changes> changes, std::string path)
      : f_(std::move(f)), changes_(std::move(changes)), path_(std::move(path)) {}
  int read(void* buf, size_t n, uint64_t at) override { return f_->read(buf, n, at); }
  int write(const void* buf, size_t n, uint64_t at) override {
    // The flag belongs to the handle, so many writes through one open make one entry, and a second
    // open of the same file notes its own.
    if (!wrote_) changes_->push_back({"write", path_});
    wrote_ = true;
    return f_->write(buf, n, at);
  }
  int size(uint64_t* out) override { return f_->size(out); }
  int truncate(uint64_t size) override {
    if (!truncated_) changes_->push_back({"truncate", path_});
    truncated_ = true;
    return f_->truncate(size);
  }
  int lock(bool exclusive, uint64_t start, uint64_t len) override {
    return f_->lock(exclusive, start, len);
  }
  int unlock(uint64_t start, uint64_t len) override { return f_->unlock(start, len); }
  int sync() override { return f_->sync(); }
  uint64_t id() override { return f_->id(); }

 private:
  std::unique_ptr<File> f_;
  std::shared_ptr<Changes> changes_;
  std::string path_;
  bool wrote_ = false, truncated_ = false;
};

class Overlay : public Volume {
 public:
  Overlay(std::shared_ptr<Volume> below, std::shared_ptr<Changes> changes, std::string name)
      : below_(std::move(below)),
        mem_(memoryVolume()),
        changes_(std::move(changes)),
        prefix_(std::move(name)) {}

  std::optional<std::string> findEntry(const Parts& dir, const std::string& name) override {
    switch (where(dir)) {
      case kNone:
        return std::nullopt;
      case kMem:
        return mem_->findEntry(dir, name);
      case kBelow:
        break;
    }
    std::optional<std::string> m = mem_->findEntry(dir, name);
    // Memory also holds bare parent folders made only to carry a change deeper down. They have no
    // state and still belong to the volume below, so a match on one is dropped here.
    if (m && where(child(dir, *m)) != kMem) m.reset();
    std::optional<std::string> b = below_->findEntry(dir, name);
    // A name that still exists below but was removed here must not be found again.
    if (b && where(child(dir, *b)) == kNone) b.reset();
    // An exact spelling from either side beats a match that differs in case; between two inexact
    // ones, memory wins.
    if (m && *m == name) return m;
    if (b && *b == name) return b;
    return m ? m : b;
  }

  int stat(const Parts& path, Stat* out) override {
    switch (where(path)) {
      case kMem:
        return mem_->stat(path, out);
      case kNone:
        return ENOENT;
      default:
        break;
    }
    int e = below_->stat(path, out);
    if (e && path.empty() && prefix_.empty()) {  // a machine root that is not there yet is made in
                                                 // memory, as the host would
      *out = Stat{};
      out->folder = true;
      return 0;
    }
    return e;
  }

  bool canEnter(const Parts& path) override {
    // Only the volume below can refuse entry. Paths in memory, and missing ones, answer true.
    return where(path) == kBelow ? below_->canEnter(path) : true;
  }

  int makeFolder(const Parts& path) override {
    if (path.empty()) return EEXIST;
    Stat st;
    if (stat(path, &st) == 0) return EEXIST;
    if (int e = folderThere(parentOf(path))) return e;
    shadow(parentOf(path));
    // EEXIST is accepted because memory may already hold this folder as a bare parent without a
    // state; the state set below turns it into a folder made here.
    if (int e = mem_->makeFolder(path); e && e != EEXIST) return e;
    forget(path);
    states_[key(path)] = kMemState;
    note("mkdir", path);
    return 0;
  }

  int removeFolder(const Parts& path) override {
    if (path.empty()) return EBUSY;
    Stat st;
    if (int e = stat(path, &st)) return e;
    if (!st.folder) return ENOTDIR;
    std::vector<Item> items;
    if (int e = list(path, &items, {})) return e;
    for (const Item& i : items)
      if (i.name != "." && i.name != "..") return ENOTEMPTY;
    // Marking the path as gone is what hides a folder that still stands below; dropping it from
    // memory alone would let it show through again.
    gone(path);
    note("rmdir", path);
    return 0;
  }

  int remove(const Parts& path) override {
    Stat st;
    if (int e = stat(path, &st)) return e;
    if (st.folder) return EISDIR;
    gone(path);
    note("delete", path);
    return 0;
  }

  int rename(const Parts& from, const Parts& to) override {
    Stat st;
    if (int e = stat(from, &st)) return e;
    if (st.folder) return EXDEV;  // no start moves a folder; a dry run need not either
    if (int e = folderThere(parentOf(to))) return e;
    // The rename happens in the memory tree alone, so the source has to be there first with its
    // contents and time.
    if (int e = copyUp(from)) return e;
    shadow(parentOf(to));
    if (int e = mem_->rename(from, to)) return e;
    // The node has already moved, so only the state is set here, to hide the old name below. The
    // target's state must come after it: renaming a file to its own name would otherwise leave it
    // marked as gone.
    gone(from, /*dropInMemory=*/false);
    forget(to);
    states_[key(to)] = kMemState;
    note("rename", from, " -> " + key(to));
    return 0;
  }

  int readFile(const Parts& path, std::string* out) override {
    switch (where(path)) {
      case kMem:
        return mem_->readFile(path, out);
      case kNone:
        return ENOENT;
      default:
        return below_->readFile(path, out);
    }
  }

  int replaceFile(const Parts& path, const std::string& bytes, const timespec* modified) override {
    if (path.empty()) return EISDIR;
    Stat st;
    if (stat(path, &st) == 0 && st.folder) return EISDIR;
    if (int e = folderThere(parentOf(path))) return e;
    // No copy up is needed, since the old contents are replaced whole; the parents are enough.
    shadow(parentOf(path));
    if (int e = mem_->replaceFile(path, bytes, modified)) return e;
    states_[key(path)] = kMemState;
    note("replace", path);
    return 0;
  }

  int list(const Parts& path, std::vector<Item>* out, const Progress& progress) override {
    switch (where(path)) {
      case kMem:
        return mem_->list(path, out, progress);
      case kNone:
        return ENOENT;
      case kBelow:
        break;
    }
    std::vector<Item> items;
    // A missing machine root is listed as empty. Other errors return before *out is cleared.
    if (int e = below_->list(path, &items, progress);
        e && !(path.empty() && prefix_.empty() && e == ENOENT))
      return e;
    out->clear();
    std::map<std::string, bool> seen;
    for (Item& i : items) {
      if (i.name != "." && i.name != "..") {
        const Where w = where(child(path, i.name));
        if (w == kNone) continue;
        if (w == kMem) {
          Stat st;
          if (mem_->stat(child(path, i.name), &st) != 0) continue;
          // The entry keeps its place and name from below but takes size, times and id from
          // memory, so a file changed here shows its new values.
          static_cast<Stat&>(i) = st;
        }
        seen[i.name] = true;
      }
      out->push_back(std::move(i));
    }
    std::vector<Item> mine;
    // Adds what exists only in memory. Files copied up were already seen in the listing from
    // below, and bare parent folders fail the state check, so neither is listed twice.
    if (mem_->list(path, &mine, {}) == 0)
      for (Item& i : mine)
        if (i.name != "." && i.name != ".." && !seen.count(i.name) &&
            where(child(path, i.name)) == kMem)
          out->push_back(std::move(i));
    return 0;
  }

  int removeTree(const Parts& path, const Progress& progress) override {
    if (path.empty()) return EACCES;
    Stat st;
    if (int e = stat(path, &st)) return e == ENOENT ? 0 : e;
    if (!st.folder) return ENOTDIR;
    size_t done = 0;
    // The files are counted while the path is still visible; once it is marked as gone, listing it
    // gives ENOENT and nothing would be reported.
    countFiles(path, &done, progress);
    gone(path);
    note("removetree", path);
    return 0;
  }

  int open(const Parts& path, const OpenMode& mode, std::unique_ptr<File>* out) override {
    const Where w = where(path);
    if (!mode.write && !mode.create && !mode.mustCreate) {
      if (w == kNone) return ENOENT;
      // An open that neither writes nor creates has nothing to note, so the handle is returned
      // without a wrapper.
      return w == kMem ? mem_->open(path, mode, out) : below_->open(path, mode, out);
    }
    bool created = false;
    if (w == kBelow) {
      Stat st;
      int e = below_->stat(path, &st);
      if (e == 0) {
        if (st.folder) return EISDIR;
        if (mode.mustCreate) return EEXIST;
        // Another process's hold on the file stays a hold: the volume below answers.
        if (mode.share != OpenMode::kNone) {
          OpenMode probe = mode;
          // The probe asks for the same share but neither writes nor creates, so it can meet a
          // foreign lock without changing anything below. Its handle closes at the end of this
          // block, before the copy is made.
          probe.write = probe.create = probe.mustCreate = false;
          std::unique_ptr<File> f;
          if (int pe = below_->open(path, probe, &f)) return pe;
        }
        // The old bytes must be in memory before the open, or a partial write would land in an
        // empty file.
        if (int ce = copyUp(path)) return ce;
      } else if (e == ENOENT) {
        if (!mode.create && !mode.mustCreate) return ENOENT;
        created = true;
      } else {
        return e;
      }
    } else if (w == kNone) {
      if (!mode.create && !mode.mustCreate) return ENOENT;
      created = true;
    }
    if (created) {
      if (int e = folderThere(parentOf(path))) return e;
      shadow(parentOf(path));
    }
    std::unique_ptr<File> f;
    // Runs with the caller's full mode: a file copied up is found there, a missing one is created,
    // and one already in memory with mustCreate set gives EEXIST.
    if (int e = mem_->open(path, mode, &f)) return e;
    states_[key(path)] = kMemState;
    if (created) note("create", path);
    *out = std::make_unique<OverlayFile>(std::move(f), changes_, prefix_ + key(path));
    return 0;
  }

  std::string problem() override { return below_->problem(); }
  std::optional<std::string> hostPath(const Parts& path) override {
    // A path changed or removed here has no host path, since the file on the host would not match
    // what this volume shows.
    return where(path) == kBelow ? below_->hostPath(path) : std::nullopt;
  }

 private:
  enum Where { kBelow, kMem, kNone };
  enum State { kMemState, kGoneState };

  // Where a path lives now: in memory (made or changed here), nowhere (removed here, or
  // under a folder that was removed or made here and has no such entry), or below.
  Where where(const Parts& p) const {
    // Walks from the full path up to the root, and the nearest state decides. With only "A" marked
    // as gone, "A\B\C" tries "A\B\C", "A\B" and "A" and is missing. A folder made here hides what
    // lies below it in the same way, so each entry under it needs a state of its own.
    for (size_t n = p.size() + 1; n-- > 0;) {
      auto it = states_.find(key(p, n));
      if (it == states_.end()) continue;
      if (n == p.size()) return it->second == kMemState ? kMem : kNone;
      return kNone;
    }
    return kBelow;
  }

  // The files a removal of the tree takes, reported one by one as a real removal would.
  void countFiles(const Parts& dir, size_t* done, const Progress& progress) {
    std::vector<Item> items;
    if (list(dir, &items, {}) != 0) return;
    for (const Item& i : items) {
      if (i.name == "." || i.name == "..") continue;
      if (i.folder)
        countFiles(child(dir, i.name), done, progress);
      else if (progress)
        progress(++*done);
    }
  }

  int folderThere(const Parts& dir) {
    Stat st;
    if (int e = stat(dir, &st)) return e;
    return st.folder ? 0 : ENOTDIR;
  }

  // The folders of a path below, made in memory so that a change can sit under them.
  void shadow(const Parts& dir) {
    // Goes from the top down because each folder needs its parent. Results are ignored, as folders
    // already there answer EEXIST. No state is set, so these folders go on being read from below,
    // together with their other entries.
    for (size_t n = 1; n <= dir.size(); ++n) mem_->makeFolder(Parts(dir.begin(), dir.begin() + n));
  }

  int copyUp(const Parts& path) {
    if (where(path) == kMem) return 0;
    std::string bytes;
    if (int e = below_->readFile(path, &bytes)) return e;
    Stat st;
    below_->stat(path, &st);
    shadow(parentOf(path));
    // The copy takes the time of the file below, so being opened for writing does not by itself
    // make it look newer.
    if (int e = mem_->replaceFile(path, bytes, &st.modified)) return e;
    states_[key(path)] = kMemState;
    return 0;
  }

  // The states of everything under a path, which a new state of the path replaces.
  void forget(const Parts& path) {
    // The trailing separator keeps neighbours out: forgetting "A" drops "A\x" but not "A" itself
    // or "AB\x". Keys with one prefix stand together in the sorted map, so the loop can stop at
    // the first that differs.
    const std::string k = key(path) + "\\";
    for (auto it = states_.lower_bound(k); it != states_.end() && it->first.rfind(k, 0) == 0;)
      it = states_.erase(it);
  }

  void gone(const Parts& path, bool dropInMemory = true) {
    forget(path);
    states_[key(path)] = kGoneState;
    // removeTree accepts a path that memory does not hold and answers ENOTDIR for a file, which
    // then goes through remove.
    if (dropInMemory && mem_->removeTree(path, {}) == ENOTDIR) mem_->remove(path);
  }

  void note(const char* op, const Parts& path, const std::string& more = "") {
    changes_->push_back({op, prefix_ + key(path) + more});
  }

  std::shared_ptr<Volume> below_;
  std::shared_ptr<Volume> mem_;
  std::shared_ptr<Changes> changes_;
  // Keys are paths joined by backslashes. Without an entry for the path or a folder above it, the
  // volume below answers.
  std::map<std::string, State> states_;
  // Stands directly before each noted path. An empty one also marks the machine root, which may be
  // missing below.
  std::string prefix_;
};

}  // namespace

std::shared_ptr<Volume> wrap(std::shared_ptr<Volume> below, std::shared_ptr<Changes> changes,
                             const std::string& name) {
  return std::make_shared<Overlay>(std::move(below), std::move(changes), name);
}

}  // namespace kx::fs::overlay
