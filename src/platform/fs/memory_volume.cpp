// A file tree in memory for tests: folders, files, renames, opens whose shares and
// byte-range locks meet each other as those of real files do, and what a power cut keeps.
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/fs/volume.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

// Serves path calls and open handles from one tree of shared nodes. A path call walks down from
// the root by exact name; an open returns a handle that holds the node itself, so the handle keeps
// working after the name is removed or replaced. A node has a live side and a durable side:
// ordinary changes touch the live side, syncs copy it to the durable one, and a crash image is
// built from the durable side alone. Locks sit on the node and are keyed by the handle that took
// them, which is how separate opens of one file meet.
constexpr uint64_t kShareSpan = uint64_t(1) << 62;

struct Lock {
  const void* owner;
  bool exclusive;
  uint64_t start, len;
  // Ranges are half-open, so neighbours do not meet: a lock at 0 of length 10 against a request at
  // 10 of length 5 passes 0 < 15 but fails 10 < 10.
  bool overlaps(uint64_t s, uint64_t l) const { return start < s + l && s < start + len; }
};

struct Node {
  bool folder = false;
  std::string data;
  std::map<std::string, std::shared_ptr<Node>> children;
  // What a power cut keeps: the data at the last sync, the entries at the last folder sync.
  std::string durableData;
  std::map<std::string, std::shared_ptr<Node>> durableChildren;
  timespec modified{};
  uint64_t id = 0;
  std::vector<Lock> locks;

  // All locks are checked before one is changed, so a refusal with EAGAIN leaves the owner's own
  // locks as they were. Shared locks of different owners may overlap; an exclusive one on either
  // side conflicts.
  int lock(const void* owner, bool exclusive, uint64_t start, uint64_t len) {
    for (const Lock& l : locks)
      if (l.owner != owner && l.overlaps(start, len) && (exclusive || l.exclusive)) return EAGAIN;
    // The new lock takes the place of whatever the owner held on this range, which is how a hold
    // turns from shared to exclusive and back. With a share over the whole span, an exclusive
    // request at 100 of length 10 leaves the share on 0 to 100 and from 110 on.
    unlock(owner, start, len);
    locks.push_back({owner, exclusive, start, len});
    return 0;
  }
  void unlock(const void* owner, uint64_t start, uint64_t len) {
    std::vector<Lock> kept;
    for (const Lock& l : locks) {
      if (l.owner != owner || !l.overlaps(start, len)) {
        kept.push_back(l);
        continue;
      }
      // What sticks out on either side keeps its mode. Cutting 40 of length 20 out of a lock at 0
      // of length 100 keeps 0 of length 40 and 60 of length 40 (0 + 100 - 40 - 20).
      if (l.start < start) kept.push_back({owner, l.exclusive, l.start, start - l.start});
      if (l.start + l.len > start + len)
        kept.push_back({owner, l.exclusive, start + len, l.start + l.len - start - len});
    }
    locks = std::move(kept);
  }
  void dropLocks(const void* owner) {
    std::erase_if(locks, [&](const Lock& l) { return l.owner == owner; });
  }
};

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::shared_ptr<Node> n, bool write) : node_(std::move(n)), write_(write) {}
  // The node can outlive the handle, so locks left on it would go on blocking other handles with
  // no owner left to release them.
  ~MemoryFile() override { node_->dropLocks(this); }
  int read(void* buf, size_t n, uint64_t at) override {
    // A read is all or nothing: with 10 bytes of data, 4 bytes at 8 would end at 12 and fail with
    // EIO instead of returning the 2 that exist.
    if (at + n > node_->data.size()) return EIO;
    std::memcpy(buf, node_->data.data() + at, n);
    return 0;
  }
  int write(const void* buf, size_t n, uint64_t at) override {
    if (!write_) return EBADF;
    // A write past the end fills the gap with zeros: 4 bytes at 12 in a file of 10 make it 16
    // long, with bytes 10 and 11 zero.
    if (node_->data.size() < at + n) node_->data.resize(at + n, '\0');
    std::memcpy(node_->data.data() + at, buf, n);
    node_->modified = now();
    return 0;
  }
  int size(uint64_t* out) override {
    *out = node_->data.size();
    return 0;
  }
  int truncate(uint64_t size) override {
    if (!write_) return EBADF;
    node_->data.resize(size, '\0');
    return 0;
  }
  int lock(bool exclusive, uint64_t start, uint64_t len) override {
    return node_->lock(this, exclusive, start, len);
  }
  int unlock(uint64_t start, uint64_t len) override {
    node_->unlock(this, start, len);
    return 0;
  }
  int sync() override {
    // This keeps the contents only. The name of a new file survives a crash once its folder is
    // synced too, because the crash image follows durable entries.
    node_->durableData = node_->data;
    return 0;
  }
  uint64_t id() override { return node_->id; }

 private:
  std::shared_ptr<Node> node_;
  bool write_;
};

class MemoryVolume : public Volume {
 public:
  explicit MemoryVolume(bool renamesOver) : root_(std::make_shared<Node>()), over_(renamesOver) {
    root_->folder = true;
    root_->id = nextId_++;
  }

  bool renamesOver() override { return over_; }

  int syncFolder(const Parts& dir) override {
    int err;
    auto d = find(dir, &err);
    if (!d) return err;
    if (!d->folder) return ENOTDIR;
    // The map is copied but the nodes are shared, so this fixes which names exist and leaves each
    // child's own durable data alone.
    d->durableChildren = d->children;
    return 0;
  }

  // Everything as it stands now, as if every file and folder had been synced.
  void checkpoint() { checkpoint(*root_); }

  // Builds separate nodes and leaves this volume untouched, so a test can take an image and carry
  // on. The id counter goes along so that files made in the image do not reuse the id of a copied
  // node.
  std::shared_ptr<MemoryVolume> crashImage() const {
    auto out = std::make_shared<MemoryVolume>(over_);
    std::map<const Node*, std::shared_ptr<Node>> copied;
    out->root_ = survivor(root_, copied);
    out->nextId_ = nextId_;
    return out;
  }

  std::optional<std::string> findEntry(const Parts& dir, const std::string& name) override {
    auto d = find(dir);
    if (!d || !d->folder) return std::nullopt;
    if (d->children.count(name)) return name;
    // An exact name wins over one that differs in case. If only "Abc" and "aBC" exist, a search
    // for "ABC" returns "Abc", since 'A' sorts before 'a'.
    const std::string want = txt::upper(name);
    for (const auto& [n, child] : d->children)  // in byte order
      if (txt::upper(n) == want) return n;
    return std::nullopt;
  }

  int stat(const Parts& path, Stat* out) override {
    int err;
    auto n = find(path, &err);
    if (!n) return err;
    *out = Stat{};
    out->folder = n->folder;
    out->size = n->folder ? 0 : static_cast<double>(n->data.size());
    out->modified = out->created = out->accessed = n->modified;
    out->hidden = !path.empty() && path.back()[0] == '.';
    out->id = n->id;
    return 0;
  }

  int makeFolder(const Parts& path) override {
    if (path.empty()) return EEXIST;
    int err;
    auto parent = folderOf(path, &err);
    if (!parent) return err;
    if (parent->children.count(path.back())) return EEXIST;
    auto n = fresh(true);
    parent->children[path.back()] = n;
    return 0;
  }

  int removeFolder(const Parts& path) override {
    if (path.empty()) return EBUSY;
    int err;
    auto n = find(path, &err);
    if (!n) return err;
    if (!n->folder) return ENOTDIR;
    if (!n->children.empty()) return ENOTEMPTY;
    folderOf(path, &err)->children.erase(path.back());
    return 0;
  }

  int remove(const Parts& path) override {
    int err;
    auto n = find(path, &err);
    if (!n) return err;
    if (n->folder) return EISDIR;
    // Only the live entry goes. Until the folder is synced its durable entry remains, so a crash
    // brings the file back; open handles keep the node alive.
    folderOf(path, &err)->children.erase(path.back());
    return 0;
  }

  int rename(const Parts& from, const Parts& to) override {
    int err;
    auto n = find(from, &err);
    if (!n) return err;
    auto dst = folderOf(to, &err);
    if (!dst) return err;
    if (auto there = dst->children.find(to.back()); there != dst->children.end()) {
      // The refusals come before the first change, so a failed check leaves both names in place.
      if (there->second->folder != n->folder) return n->folder ? ENOTDIR : EISDIR;
      if (there->second->folder && !there->second->children.empty()) return ENOTEMPTY;
      if (there->second == n) return 0;
      // As libsmbclient does it: the file there is removed first, in a step of its own
      // that a crash may keep alone.
      if (!over_) {
        // Erasing the durable entry as well makes the removal survive by itself: a crash before
        // the next folder sync shows the old name still there and the target missing. When renames
        // replace in one step, the same crash shows both names as they were last synced.
        dst->durableChildren.erase(to.back());
        dst->children.erase(there);
      }
    }
    folderOf(from, &err)->children.erase(from.back());
    dst->children[to.back()] = n;
    return 0;
  }

  int readFile(const Parts& path, std::string* out) override {
    int err;
    auto n = find(path, &err);
    if (!n) return err;
    if (n->folder) return EISDIR;
    *out = n->data;
    return 0;
  }

  int replaceFile(const Parts& path, const std::string& bytes, const timespec* modified) override {
    if (path.empty()) return EISDIR;
    int err;
    auto parent = folderOf(path, &err);
    if (!parent) return err;
    if (auto there = parent->children.find(path.back());
        there != parent->children.end() && there->second->folder)
      return EISDIR;
    // A new node is made instead of changing the old one, so handles already open keep the old
    // contents and their locks, and the file gets a new id.
    auto n = fresh(false);
    n->data = n->durableData = bytes;
    if (modified) n->modified = *modified;
    parent->children[path.back()] = n;
    parent->durableChildren[path.back()] = n;  // replaced whole and durably
    return 0;
  }

  int list(const Parts& path, std::vector<Item>* out, const Progress& progress) override {
    int err;
    auto d = find(path, &err);
    if (!d) return err;
    if (!d->folder) return ENOTDIR;
    out->clear();
    auto add = [&](const std::string& name, const Node& n) {
      Item it;
      it.name = name;
      it.folder = n.folder;
      it.size = n.folder ? 0 : static_cast<double>(n.data.size());
      it.modified = it.created = it.accessed = n.modified;
      it.hidden = name[0] == '.' && name != "." && name != "..";
      it.id = n.id;
      out->push_back(std::move(it));
      if (progress) progress(out->size());
    };
    if (!path.empty()) {
      add(".", *d);
      add("..", *d);
    }
    for (const auto& [name, child] : d->children) add(name, *child);
    return 0;
  }

  int removeTree(const Parts& path, const Progress& progress) override {
    if (path.empty()) return EACCES;
    int err;
    auto n = find(path, &err);
    if (!n) return err == ENOENT ? 0 : err;
    if (!n->folder) return ENOTDIR;
    size_t done = 0;
    // Counting has to come before the erase, because it walks the children to report each file.
    count(*n, &done, progress);
    folderOf(path, &err)->children.erase(path.back());
    return 0;
  }

  int open(const Parts& path, const OpenMode& mode, std::unique_ptr<File>* out) override {
    int err;
    auto n = find(path, &err);
    if (n && mode.mustCreate) return EEXIST;
    if (!n) {
      if (err != ENOENT || !(mode.create || mode.mustCreate)) return err;
      auto parent = folderOf(path, &err);
      if (!parent) return err;
      n = fresh(false);
      parent->children[path.back()] = n;
    }
    if (n->folder) return EISDIR;
    auto f = std::make_unique<MemoryFile>(n, mode.write);
    if (mode.share != OpenMode::kNone) {
      // A share is an ordinary lock over the range from 0 to 2^62, so it meets both the shares and
      // the byte-range locks of other handles. On a conflict the handle is dropped here and *out
      // is not set. An open with kNone takes no lock and is not refused for one.
      if (int e = f->lock(mode.share == OpenMode::kExclusive, 0, kShareSpan)) return e;
    }
    *out = std::move(f);
    return 0;
  }

 private:
  std::shared_ptr<Node> fresh(bool folder) {
    auto n = std::make_shared<Node>();
    n->folder = folder;
    n->modified = now();
    n->id = nextId_++;
    return n;
  }
  // Writes *err only on failure, so callers may read it only after a null result. An empty path
  // gives the root; a file in the middle of a path gives ENOTDIR, a missing name ENOENT.
  std::shared_ptr<Node> find(const Parts& path, int* err = nullptr) {
    auto n = root_;
    for (const auto& p : path) {
      if (!n->folder) {
        if (err) *err = ENOTDIR;
        return nullptr;
      }
      auto it = n->children.find(p);
      if (it == n->children.end()) {
        if (err) *err = ENOENT;
        return nullptr;
      }
      n = it->second;
    }
    return n;
  }
  // The root has no parent and gives EINVAL. Otherwise the result is an existing folder, but the
  // last name of the path is not looked up, so callers check that themselves.
  std::shared_ptr<Node> folderOf(const Parts& path, int* err) {
    if (path.empty()) {
      *err = EINVAL;
      return nullptr;
    }
    auto d = find(Parts(path.begin(), path.end() - 1), err);
    if (d && !d->folder) {
      *err = ENOTDIR;
      return nullptr;
    }
    return d;
  }
  static void count(const Node& n, size_t* done, const Progress& progress) {
    for (const auto& [name, child] : n.children) count(*child, done, progress);
    if (progress && !n.folder) progress(++*done);  // files count, as in the year list
  }

  // Follows the live entries, so nodes already removed from the tree are not reached and disappear
  // from the durable side with their names.
  static void checkpoint(Node& n) {
    n.durableData = n.data;
    n.durableChildren = n.children;
    for (auto& [name, child] : n.children) checkpoint(*child);
  }
  // A node as a power cut leaves it; one node reached by two durable entries stays one.
  static std::shared_ptr<Node> survivor(const std::shared_ptr<Node>& n,
                                        std::map<const Node*, std::shared_ptr<Node>>& copied) {
    if (auto it = copied.find(n.get()); it != copied.end()) return it->second;
    auto c = std::make_shared<Node>();
    // The copy is registered before its children are visited, so a node met again, even through a
    // loop of durable entries, resolves to the same copy. Two names can arise when a file moves
    // from one folder to another and only the target folder is synced: the source still lists it
    // durably.
    copied[n.get()] = c;
    c->folder = n->folder;
    c->modified = n->modified;
    c->id = n->id;
    c->data = c->durableData = n->durableData;
    for (const auto& [name, child] : n->durableChildren)
      c->children[name] = survivor(child, copied);
    // The image starts out fully synced: a second crash image taken from it at once would hold the
    // same tree.
    c->durableChildren = c->children;
    return c;
  }

  std::shared_ptr<Node> root_;
  // Ids are handed out upwards and not given back on removal, so a later file cannot be mistaken
  // for a removed one. The root takes 1.
  uint64_t nextId_ = 1;
  bool over_;
};

}  // namespace

std::shared_ptr<Volume> memoryVolume(bool renamesOver) {
  return std::make_shared<MemoryVolume>(renamesOver);
}

// Gives null when the volume is null or not of the in-memory kind.
std::shared_ptr<Volume> memoryCrashImage(const std::shared_ptr<Volume>& memory) {
  auto m = std::dynamic_pointer_cast<MemoryVolume>(memory);
  return m ? m->crashImage() : nullptr;
}

void memoryCheckpoint(const std::shared_ptr<Volume>& memory) {
  if (auto m = std::dynamic_pointer_cast<MemoryVolume>(memory)) m->checkpoint();
}

}  // namespace kx::fs
