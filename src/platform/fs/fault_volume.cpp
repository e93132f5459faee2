// The fault plan, armed by a test or read from KARDONEX_FAULT, and the wrapper that
// applies it to every call of a volume and of the files it opens.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/fs/fault.h"
#include "runtime/text.h"

namespace kx::fs::fault {
namespace {

// Counts the calls made through a wrapped volume and its files, and makes one chosen call fail,
// end the process or run a callback first. Each counted method passes its operation to check()
// before it touches the inner object, so a call failed by the plan has changed nothing beneath.
// All wrappers share the single plan held by plan(), so counts run across volumes and open files
// together. Arming or disarming replaces that plan and its counts, so arm first, then make the
// calls, and read calls() before the next arm or disarm.
struct Named {
  Op op;
  const char* name;
};
// The names the fault plan takes, one for each operation, in the enum's order.
constexpr Named kNames[] = {
    {Op::kStat, "stat"},
    {Op::kMakeFolder, "makefolder"},
    {Op::kRemoveFolder, "removefolder"},
    {Op::kRemove, "remove"},
    {Op::kRename, "rename"},
    {Op::kReadFile, "readfile"},
    {Op::kReplaceFile, "replacefile"},
    {Op::kList, "list"},
    {Op::kRemoveTree, "removetree"},
    {Op::kOpen, "open"},
    {Op::kRead, "read"},
    {Op::kWrite, "write"},
    {Op::kSize, "size"},
    {Op::kTruncate, "truncate"},
    {Op::kLock, "lock"},
    {Op::kUnlock, "unlock"},
    {Op::kSync, "sync"},
    {Op::kSyncFolder, "syncfolder"},
    {Op::kAnyChange, "anychange"},
};
// Entry i must hold the operation whose value is i, because name() indexes the table by that value
// without searching.
constexpr bool namedInOrder() {
  for (int i = 0; i < kOpCount; ++i)
    if (static_cast<int>(kNames[i].op) != i) return false;
  return true;
}
static_assert(std::size(kNames) == kOpCount && namedInOrder(),
              "a new operation needs its name here, in the enum's order");

// With op empty nothing fires, but check() still fills seen, so calls() works with no plan armed.
struct Plan {
  std::optional<Op> op;
  long nth = 0;
  int err = 0;
  std::function<void()> at;  // run at the nth call, which then goes through
  std::map<Op, long> seen;
};

// Built on first use, so arming works even from another static object's initializer.
Plan& plan() {
  static Plan p;
  return p;
}

}  // namespace

// An operation not listed here falls to the default and is left out of the kAnyChange count.
// kAnyChange itself gives false, and so does kOpen, even for an open that creates a file.
bool changes(Op op) {
  switch (op) {
    case Op::kWrite:
    case Op::kTruncate:
    case Op::kSync:
    case Op::kRename:
    case Op::kRemove:
    case Op::kReplaceFile:
    case Op::kMakeFolder:
    case Op::kRemoveFolder:
    case Op::kRemoveTree:
    case Op::kSyncFolder:
      return true;
    default:
      return false;
  }
}

namespace {

// 0 to let the call through, else the errno value it gives instead.
int check(Op op) {
  Plan& p = plan();
  // Counted before any decision, so the call that fails is in the count too.
  long n = ++p.seen[op];
  if (changes(op)) {
    long c = ++p.seen[Op::kAnyChange];
    // Under an anychange plan the position among all changes decides. With "anychange:3:EIO", the
    // calls write, read, sync, rename give the changes 1, 2 and 3, so the rename fails and the
    // read is not counted.
    if (p.op == Op::kAnyChange) n = c;
  }
  // Equality, not "at least": call nth alone is hit, and the later ones pass again.
  if (!p.op || (*p.op != op && !(*p.op == Op::kAnyChange && changes(op))) || n != p.nth) return 0;
  if (p.at) {
    // Run from a copy, since the callback may arm or disarm, which would destroy the function held
    // in the plan while it runs. Wrapped calls it makes are counted as well, but with higher
    // numbers, so they do not fire it again.
    auto at = p.at;
    at();
    return 0;
  }
  if (p.err == kEnd) {
    // For an anychange plan the name is that of the actual operation, while the number counts all
    // changes.
    std::fprintf(stderr, "kardonex: ended on purpose at %s call %ld\n", name(op), n);
    std::_Exit(kExitStatus);
  }
  return p.err;
}

// Owns the inner file. id() passes straight through, uncounted.
class FaultFile : public File {
 public:
  explicit FaultFile(std::unique_ptr<File> f) : f_(std::move(f)) {}
  int read(void* buf, size_t n, uint64_t at) override {
    if (int e = check(Op::kRead)) return e;
    return f_->read(buf, n, at);
  }
  int write(const void* buf, size_t n, uint64_t at) override {
    if (int e = check(Op::kWrite)) return e;
    return f_->write(buf, n, at);
  }
  int size(uint64_t* out) override {
    if (int e = check(Op::kSize)) return e;
    return f_->size(out);
  }
  int truncate(uint64_t size) override {
    if (int e = check(Op::kTruncate)) return e;
    return f_->truncate(size);
  }
  int lock(bool exclusive, uint64_t start, uint64_t len) override {
    if (int e = check(Op::kLock)) return e;
    return f_->lock(exclusive, start, len);
  }
  int lockWait(bool exclusive, uint64_t start, uint64_t len, int waitMs) override {
    // Shares the count of lock(), and a planned failure returns at once without waiting.
    if (int e = check(Op::kLock)) return e;
    return f_->lockWait(exclusive, start, len, waitMs);
  }
  int unlock(uint64_t start, uint64_t len) override {
    if (int e = check(Op::kUnlock)) return e;
    return f_->unlock(start, len);
  }
  int sync() override {
    if (int e = check(Op::kSync)) return e;
    return f_->sync();
  }
  uint64_t id() override { return f_->id(); }

 private:
  std::unique_ptr<File> f_;
};

// Questions that return no errno value, such as findEntry, renamesOver, canEnter and hostPath,
// pass uncounted.
class FaultVolume : public Volume {
 public:
  explicit FaultVolume(std::shared_ptr<Volume> v) : v_(std::move(v)) {}
  std::optional<std::string> findEntry(const Parts& dir, const std::string& name) override {
    return v_->findEntry(dir, name);
  }
  int stat(const Parts& p, Stat* out) override {
    if (int e = check(Op::kStat)) return e;
    return v_->stat(p, out);
  }
  int makeFolder(const Parts& p) override {
    if (int e = check(Op::kMakeFolder)) return e;
    return v_->makeFolder(p);
  }
  int removeFolder(const Parts& p) override {
    if (int e = check(Op::kRemoveFolder)) return e;
    return v_->removeFolder(p);
  }
  int remove(const Parts& p) override {
    if (int e = check(Op::kRemove)) return e;
    return v_->remove(p);
  }
  int rename(const Parts& from, const Parts& to) override {
    if (int e = check(Op::kRename)) return e;
    return v_->rename(from, to);
  }
  bool renamesOver() override { return v_->renamesOver(); }
  int syncFolder(const Parts& p) override {
    if (int e = check(Op::kSyncFolder)) return e;
    return v_->syncFolder(p);
  }
  int readFile(const Parts& p, std::string* out) override {
    if (int e = check(Op::kReadFile)) return e;
    return v_->readFile(p, out);
  }
  int replaceFile(const Parts& p, const std::string& bytes, const timespec* m) override {
    if (int e = check(Op::kReplaceFile)) return e;
    return v_->replaceFile(p, bytes, m);
  }
  int list(const Parts& p, std::vector<Item>* out, const Progress& progress) override {
    if (int e = check(Op::kList)) return e;
    return v_->list(p, out, progress);
  }
  int removeTree(const Parts& p, const Progress& progress) override {
    if (int e = check(Op::kRemoveTree)) return e;
    return v_->removeTree(p, progress);
  }
  int open(const Parts& p, const OpenMode& mode, std::unique_ptr<File>* out) override {
    if (int e = check(Op::kOpen)) return e;
    // Opened into a local first, so on failure *out stays as the caller left it; on success the
    // caller gets the wrapped file, whose calls go through the plan too.
    std::unique_ptr<File> f;
    if (int e = v_->open(p, mode, &f)) return e;
    *out = std::make_unique<FaultFile>(std::move(f));
    return 0;
  }
  bool canEnter(const Parts& p) override { return v_->canEnter(p); }
  int tallyFiles(const Parts& p, FileTally* out) override {
    // A tally counts as a list call, having no operation of its own.
    if (int e = check(Op::kList)) return e;
    return v_->tallyFiles(p, out);
  }
  std::string problem() override { return v_->problem(); }
  std::optional<std::string> hostPath(const Parts& p) override { return v_->hostPath(p); }

 private:
  std::shared_ptr<Volume> v_;
};

}  // namespace

const char* name(Op op) { return kNames[static_cast<int>(op)].name; }

std::optional<Op> opNamed(const std::string& n) {
  const std::string want = txt::lower(n);
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (want == kNames[i].name) return kNames[i].op;
  return std::nullopt;
}

void arm(Op op, long nth, int err) {
  Plan& p = plan();
  // Drops the old counts and any callback left by armCall().
  p = Plan{};
  p.op = op;
  p.nth = nth;
  p.err = err;
}

void armCall(Op op, long nth, std::function<void()> at) {
  // arm() must come first, as it clears the callback. The error 0 means that an empty function
  // simply lets the call through.
  arm(op, nth, 0);
  plan().at = std::move(at);
}

void disarm() { plan() = Plan{}; }

long calls(Op op) {
  auto& seen = plan().seen;
  // Looked up with find, so asking about an operation never seen adds no entry.
  auto it = seen.find(op);
  return it == seen.end() ? 0 : it->second;
}

bool armFromText(const std::string& text) {
  auto parts = txt::split(text, ":");
  if (parts.size() != 3) return false;
  auto op = opNamed(parts[0]);
  char* end = nullptr;
  long nth = std::strtol(parts[1].c_str(), &end, 10);
  // Rejects an unknown operation, an empty number, trailing characters as in "3x", and counts
  // below 1, which no call could match.
  if (!op || end == parts[1].c_str() || *end || nth < 1) return false;
  static const std::map<std::string, int> errs = {
      {"END", kEnd},      {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
      {"EAGAIN", EAGAIN}, {"ENOENT", ENOENT}, {"EFBIG", EFBIG},   {"EROFS", EROFS},
  };
  int err;
  if (auto it = errs.find(txt::upper(parts[2])); it != errs.end()) {
    err = it->second;
  } else {
    err = static_cast<int>(std::strtol(parts[2].c_str(), &end, 10));
    // Only positive numbers pass, so "-1" cannot stand for kEnd; the word "end" is needed for
    // that.
    if (end == parts[2].c_str() || *end || err <= 0) return false;
  }
  // Reached only once the whole text is accepted, so a bad one leaves the current plan and its
  // counts alone.
  arm(*op, nth, err);
  return true;
}

bool armFromEnvironment() {
  const char* plan = getenv("KARDONEX_FAULT");
  // Unset and empty both mean no plan, and are passed over without a message.
  if (!plan || !*plan) return false;
  if (armFromText(plan)) return true;
  fprintf(stderr, "kardonex: KARDONEX_FAULT ignored: %s\n", plan);
  return false;
}

std::shared_ptr<Volume> wrap(std::shared_ptr<Volume> inner) {
  return std::make_shared<FaultVolume>(std::move(inner));
}

}  // namespace kx::fs::fault
