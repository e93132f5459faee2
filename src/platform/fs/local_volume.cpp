// The host's own file system below a host folder: the one place where POSIX file calls
// live. Locks are open-file-description locks, so two opens in one process meet too.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/fs/volume.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

// The lock an open's share takes covers every byte a file can reach.
constexpr off_t kShareSpan = off_t(1) << 62;

// The file is made before its share is locked, and another program may open it in that
// moment, find it empty and go: the maker waits that long for its lock at most.
constexpr int kMadeFileWaitMs = 2000;

uint64_t identity(const struct stat& st) {
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

void fill(Stat* out, const struct stat& st) {
  out->folder = S_ISDIR(st.st_mode);
  out->regular = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
  out->readOnly = !(st.st_mode & S_IWUSR);
  out->size = out->folder ? 0 : static_cast<double>(st.st_size);
  out->modified = st.st_mtim;
  out->created = st.st_ctim;
  out->accessed = st.st_atim;
  out->id = identity(st);
}

int lockRange(int fd, short type, off_t start, off_t len) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// The signal that cuts a blocking wait for a lock at its deadline: a real-time signal
// whose handler does nothing, set without SA_RESTART so that the wait returns EINTR. 0
// when the program has a use of its own for it.
int wakeSignal() {
  static const int sig = [] {
    const int s = SIGRTMIN + 5;
    struct sigaction old = {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return 0;
    struct sigaction sa = {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    return sigaction(s, &sa, nullptr) == 0 ? s : 0;
  }();
  return sig;
}

// Waits in the kernel for the lock, up to waitMs: a timer of this thread interrupts the
// wait at the deadline, and every few milliseconds after it, so that a signal that came
// just before the wait began is not the only one. -1 when no such timer can be had.
int lockRangeWaiting(int fd, short type, off_t start, off_t len, int waitMs) {
  const int sig = wakeSignal();
  sigset_t mask;
  if (!sig || pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, sig)) return -1;
  sigevent sev = {};
  sev.sigev_notify = SIGEV_THREAD_ID;
  sev.sigev_signo = sig;
  sev._sigev_un._tid = gettid();  // sigev_notify_thread_id where the headers name it
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &sev, &timer) != 0) return -1;
  itimerspec when = {};
  when.it_value = {waitMs / 1000, (waitMs % 1000) * 1'000'000L};
  when.it_interval = {0, 5'000'000L};
  timer_settime(timer, 0, &when, nullptr);
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  timespec end = {};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += waitMs / 1000;
  end.tv_nsec += (waitMs % 1000) * 1'000'000L;
  if (end.tv_nsec >= 1'000'000'000L) end.tv_sec += 1, end.tv_nsec -= 1'000'000'000L;
  int err;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) {
      err = 0;
      break;
    }
    err = errno;
    if (err != EINTR) break;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
      err = EAGAIN;
      break;
    }
  }
  timer_delete(timer);
  return err == EACCES ? EAGAIN : err;
}

int lockRangeFor(int fd, short type, off_t start, off_t len, int waitMs) {
  int err = lockRange(fd, type, start, len);
  if (err != EAGAIN || waitMs <= 0) return err;
  return lockRangeWaiting(fd, type, start, len, waitMs);
}

off_t span(uint64_t len) {
  return len > static_cast<uint64_t>(kShareSpan) ? kShareSpan : static_cast<off_t>(len);
}

class LocalFile : public File {
 public:
  LocalFile(int fd, uint64_t id) : fd_(fd), id_(id) {}
  ~LocalFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void release() { fd_ = -1; }  // the descriptor stays open, no longer ours

  int read(void* buf, size_t n, uint64_t at) override {
    return transfer(static_cast<char*>(buf), n, at,
                    [](int fd, char* b, size_t k, off_t o) { return ::pread(fd, b, k, o); });
  }
  int write(const void* buf, size_t n, uint64_t at) override {
    return transfer(const_cast<char*>(static_cast<const char*>(buf)), n, at,
                    [](int fd, char* b, size_t k, off_t o) { return ::pwrite(fd, b, k, o); });
  }
  int size(uint64_t* out) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *out = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  int truncate(uint64_t size) override {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }
  int lock(bool exclusive, uint64_t start, uint64_t len) override {
    return lockRange(fd_, exclusive ? F_WRLCK : F_RDLCK, static_cast<off_t>(start), span(len));
  }
  int lockWait(bool exclusive, uint64_t start, uint64_t len, int waitMs) override {
    int err = lockRangeFor(fd_, exclusive ? F_WRLCK : F_RDLCK, static_cast<off_t>(start), span(len),
                           waitMs);
    return err == -1 ? File::lockWait(exclusive, start, len, waitMs) : err;
  }
  int unlock(uint64_t start, uint64_t len) override {
    return lockRange(fd_, F_UNLCK, static_cast<off_t>(start), span(len));
  }
  int sync() override { return fsync(fd_) == 0 ? 0 : errno; }
  uint64_t id() override { return id_; }  // a descriptor keeps its file

 private:
  // Repeats a positioned transfer until all n bytes have moved; a transfer that moves
  // nothing is an I/O error.
  template <class Io>
  int transfer(char* buf, size_t n, uint64_t at, Io io) {
    off_t off = static_cast<off_t>(at);
    while (n > 0) {
      ssize_t r = io(fd_, buf, n, off);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno;
      if (r == 0) return EIO;
      buf += r;
      n -= static_cast<size_t>(r);
      off += r;
    }
    return 0;
  }
  int fd_;
  uint64_t id_;
};

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string parentOf(const std::string& host) {
  size_t p = host.rfind('/');
  return p == 0 ? "/" : host.substr(0, p);
}

// Removes the folder name inside the open folder parentFd with what it holds, walking
// by descriptors so that no link, and no rename under our feet, leads elsewhere; nor
// does it enter another file system mounted inside.
bool removeTreeAt(int parentFd, const std::string& name, dev_t dev, size_t* done,
                  const Progress& progress) {
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return unlinkat(parentFd, name.c_str(), 0) == 0;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != dev) {
    ::close(fd);
    return false;
  }
  DIR* d = fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  bool ok = true;
  for (const auto& n : names) {
    struct stat cst;
    if (fstatat(fd, n.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = ok && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(cst.st_mode)) {
      ok = removeTreeAt(fd, n, dev, done, progress) && ok;
    } else {
      bool gone = unlinkat(fd, n.c_str(), 0) == 0;
      ok = gone && ok;
      if (gone && progress) progress(++*done);
    }
  }
  closedir(d);
  // Only files count: the year list's count the progress is measured against is of files.
  bool gone = unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
  return ok && gone;
}

// The names in one folder, read when a lookup there missed its exact spelling: the start
// looks for several files that are not there (kardonex.ini, ADS, ADS.INI), in one folder.
// It is read again when the folder's times show a change, and dropped when this process
// changes anything there.
struct Listing {
  std::vector<std::string> names;  // by byte order, "." and ".." left out
  std::vector<std::string> upper;  // the same names upper-cased, at the same places
  struct stat folder {};           // the folder itself when it was read
  bool racy = false;  // the folder changed just before it was read: its times prove nothing
  // When a stat of the folder last found it unchanged: a lookup that follows at once (the
  // folder is asked for, then a name in it) needs no second one.
  std::chrono::steady_clock::time_point checked;

  // The exact spelling, else the first by byte order that matches ignoring case.
  std::optional<std::string> find(const std::string& name) const {
    if (std::binary_search(names.begin(), names.end(), name)) return name;
    const std::string want = txt::upper(name);
    for (size_t i = 0; i < names.size(); ++i)
      if (upper[i] == want) return names[i];
    return std::nullopt;
  }
  bool has(const std::string& name) const {
    return std::binary_search(names.begin(), names.end(), name);
  }
};

// A listing found unchanged this long ago counts as found unchanged now.
constexpr auto kJustChecked = std::chrono::milliseconds(1);
// A larger folder is scanned at every miss, as before, rather than held.
constexpr size_t kListingMaxNames = 4096;
bool sameFolder(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// File times come from the kernel's coarse clock, which advances by its tick: a folder
// changed in the tick it was read in may change again without its times showing it.
bool changedJustNow(const struct stat& st) {
  static const long long tick = [] {
    timespec res{};
    clock_getres(CLOCK_REALTIME_COARSE, &res);
    return static_cast<long long>(res.tv_sec) * 1'000'000'000 + res.tv_nsec;
  }();
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  auto ns = [](const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return std::max(ns(st.st_mtim), ns(st.st_ctim)) + tick >= ns(now);
}

class LocalVolume : public Volume {
 public:
  explicit LocalVolume(std::string root) : root_(std::move(root)) {}

  std::optional<std::string> findEntry(const Parts& dir, const std::string& name) override {
    const std::string d = host(dir);
    // Only the stat that came just before, of this folder, vouches for its listing: one
    // from an earlier call proves nothing of what other programs made there since.
    const bool vouched = statted_ == d;
    statted_.clear();
    if (const Listing* l = heldListing(d, vouched)) return l->find(name);
    struct stat st;
    // The stat of a lookup that has just missed the exact spelling need not be asked
    // again.
    const std::string exact = d + "/" + name;
    const bool missed = justMissed(exact);
    missed_.first.clear();
    if (!missed && lstat(exact.c_str(), &st) == 0) return name;
    Listing fresh;
    if (!readListing(d, &fresh)) return std::nullopt;
    std::optional<std::string> found = fresh.find(name);
    if (fresh.names.size() <= kListingMaxNames) listings_[d] = std::move(fresh);
    return found;
  }

  int stat(const Parts& path, Stat* out) override {
    const std::string h = host(path);
    struct stat st;
    statted_.clear();
    // A lookup that missed a name asks for the folder next: the stat that has just found
    // the folder unchanged answers it.
    Seen seen = std::move(seen_);
    seen_.folder.clear();
    if (seen.folder == h && std::chrono::steady_clock::now() - seen.at < kJustChecked) {
      st = seen.st;
      statted_ = h;
    } else if (int e = statAbsent(path, h)) {
      return e;
    } else if (::stat(h.c_str(), &st) != 0) {
      const int err = errno;
      if (err == ENOENT) missed_ = {h, std::chrono::steady_clock::now()};
      return err;
    } else if (S_ISDIR(st.st_mode) && checkListing(h, st)) {
      statted_ = h;
    }
    fill(out, st);
    out->hidden = !path.empty() && !path.back().empty() && path.back()[0] == '.';
    return 0;
  }

  bool canEnter(const Parts& path) override { return access(host(path).c_str(), X_OK) == 0; }

  int makeFolder(const Parts& path) override {
    forget(host(path));
    return mkdir(host(path).c_str(), 0777) == 0 ? 0 : errno;
  }

  int removeFolder(const Parts& path) override {
    const std::string h = host(path);
    forget(h);
    struct stat st;
    if (lstat(h.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ENOTDIR;
    return rmdir(h.c_str()) == 0 ? 0 : errno;
  }

  int remove(const Parts& path) override {
    const std::string h = host(path);
    forget(h);
    struct stat st;
    if (lstat(h.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return unlink(h.c_str()) == 0 ? 0 : errno;
  }

  int rename(const Parts& from, const Parts& to) override {
    forget(host(from));
    forget(host(to));
    return ::rename(host(from).c_str(), host(to).c_str()) == 0 ? 0 : errno;
  }

  int syncFolder(const Parts& dir) override { return syncHostFolder(host(dir)); }

  int readFile(const Parts& path, std::string* out) override {
    // O_NONBLOCK: a FIFO must not hang us.
    int fd = ::open(host(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return err;
    }
    out->clear();
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        ::close(fd);
        return err;
      }
      if (n == 0) break;
      out->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
  }

  // The target's mode is kept; a link is written through, not replaced.
  int replaceFile(const Parts& path, const std::string& bytes, const timespec* modified) override {
    std::string dest = host(path);
    forget(dest);
    struct stat lst;
    if (lstat(dest.c_str(), &lst) == 0) {
      if (S_ISLNK(lst.st_mode)) {
        if (char* real = realpath(dest.c_str(), nullptr)) {
          dest = real;
          free(real);
        }
      }
      struct stat st;
      if (::stat(dest.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    forget(dest);  // where a link led
    std::string tmp = parentOf(dest) + "/.kx-XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    tmp = tmpl.data();
    // Held while it is written, so that the next writer of the folder knows it is no
    // leftover.
    lockRange(fd, F_WRLCK, 0, kShareSpan);
    struct stat old;
    mode_t mode = ::stat(dest.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    int err = 0;
    if (!writeAll(fd, bytes) || fchmod(fd, mode) != 0) err = errno ? errno : EIO;
    if (!err && modified) {
      struct timespec ts[2] = {*modified, *modified};
      if (futimens(fd, ts) != 0) err = errno;
    }
    if (!err && fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), dest.c_str()) != 0) err = errno;
    if (err) {
      unlink(tmp.c_str());
      return err;
    }
    syncHostFolder(parentOf(dest));
    return 0;
  }

  int list(const Parts& path, std::vector<Item>* out, const Progress& progress) override {
    int fd;
    DIR* d;
    if (int err = openFolder(path, &fd, &d)) return err;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    out->clear();
    out->reserve(names.size());
    for (auto& n : names) {
      struct statx sx;
      // A broken link has nothing to give.
      if (statx(fd, n.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
      Item it;
      it.folder = S_ISDIR(sx.stx_mode);
      it.regular = it.folder || S_ISREG(sx.stx_mode);
      it.readOnly = !(sx.stx_mode & S_IWUSR);
      it.hidden = n[0] == '.' && n != "." && n != "..";
      it.size = it.folder ? 0 : static_cast<double>(sx.stx_size);
      auto ts = [](const struct statx_timestamp& t) { return timespec{t.tv_sec, t.tv_nsec}; };
      it.modified = ts(sx.stx_mtime);
      it.created = ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
      it.accessed = ts(sx.stx_atime);
      it.name = std::move(n);
      out->push_back(std::move(it));
      if (progress) progress(out->size());
    }
    closedir(d);
    return 0;
  }

  int removeTree(const Parts& path, const Progress& progress) override {
    if (path.empty()) return EACCES;
    const std::string h = host(path);
    forget(h);
    int parent = ::open(parentOf(h).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return errno == ENOENT ? 0 : errno;
    const std::string name = path.back();
    struct stat st;
    int err = 0;
    size_t done = 0;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      err = errno == ENOENT ? 0 : errno;
    else if (S_ISLNK(st.st_mode))
      err = unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
    else if (!S_ISDIR(st.st_mode))
      err = ENOTDIR;
    else if (!removeTreeAt(parent, name, st.st_dev, &done, progress))
      err = errno ? errno : EIO;
    ::close(parent);
    return err;
  }

  int open(const Parts& path, const OpenMode& mode, std::unique_ptr<File>* out) override {
    const std::string h = host(path);
    int flags = (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (mode.create) flags |= O_CREAT;
    if (mode.mustCreate) flags |= O_CREAT | O_EXCL;
    if (flags & O_CREAT) forget(h);
    int fd = ::open(h.c_str(), flags, 0666);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return err;
    }
    if (mode.share != OpenMode::kNone) {
      // A read-only open may still keep others out: a read lock does that as well as a
      // write lock, as long as nobody else holds one.
      short type = mode.share == OpenMode::kExclusive && mode.write ? F_WRLCK : F_RDLCK;
      const int waitMs = mode.mustCreate ? std::max(mode.waitMs, kMadeFileWaitMs) : mode.waitMs;
      int err = lockRangeFor(fd, type, 0, kShareSpan, waitMs);
      if (err == -1) {  // no timer to cut a wait: in short steps
        LocalFile probe(fd, 0);
        err = probe.File::lockWait(type == F_WRLCK, 0, uint64_t(kShareSpan), waitMs);
        probe.release();
      }
      if (err) {
        ::close(fd);
        return err;
      }
      if (mode.share == OpenMode::kExclusive && !mode.write) {
        // Shared read locks meet each other: an exclusive read-only open asks whether a
        // write lock would be granted, which tells that no other open is there.
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = kShareSpan;
        if (fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
          ::close(fd);
          return EAGAIN;
        }
      }
    }
    *out = std::make_unique<LocalFile>(fd, identity(st));
    return 0;
  }

  // One pass over the entries with one stat of each file, and none of a folder whose
  // entry type the directory already gives.
  int tallyFiles(const Parts& path, FileTally* t) override {
    int fd;
    DIR* d;
    if (int err = openFolder(path, &fd, &d)) return err;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;  // ".", ".." and the hidden entries
      if (e->d_type == DT_DIR || e->d_type == DT_FIFO || e->d_type == DT_SOCK ||
          e->d_type == DT_CHR || e->d_type == DT_BLK)
        continue;
      struct stat st;
      if (fstatat(fd, e->d_name, &st, 0) != 0) continue;  // a broken link, or gone meanwhile
      if (!S_ISREG(st.st_mode)) continue;
      ++t->files;
      t->bytes += static_cast<double>(st.st_size);
    }
    closedir(d);
    return 0;
  }

  std::optional<std::string> hostPath(const Parts& path) override { return host(path); }

 private:
  // The listing of folder d held from an earlier miss, while the folder's times show
  // that it has not changed since; one stat of the folder instead of reading it again.
  // vouched: the stat just before this lookup, of d, found the listing unchanged.
  const Listing* heldListing(const std::string& d, bool vouched) {
    auto it = listings_.find(d);
    if (it == listings_.end()) return nullptr;
    if (vouched && std::chrono::steady_clock::now() - it->second.checked < kJustChecked)
      return &it->second;
    struct stat st;
    if (::stat(d.c_str(), &st) == 0 && checkListing(d, st)) return &listings_.at(d);
    return nullptr;
  }
  // ENOENT for a name that the held listing of its folder does not have, the folder found
  // unchanged by one stat of it now; 0 when only a stat of the name itself can tell. The
  // start's misses (kardonex.ini, ADS, ADS.INI, each several times) cost one look so.
  int statAbsent(const Parts& path, const std::string& h) {
    if (path.empty()) return 0;
    const std::string d = parentOf(h);
    auto it = listings_.find(d);
    if (it == listings_.end() || it->second.has(path.back())) return 0;
    struct stat st;
    if (::stat(d.c_str(), &st) != 0 || !checkListing(d, st)) return 0;
    seen_ = {d, st, std::chrono::steady_clock::now()};
    return ENOENT;
  }
  // Whether a stat of host path h found nothing there a moment ago.
  bool justMissed(const std::string& h) const {
    return missed_.first == h && std::chrono::steady_clock::now() - missed_.second < kJustChecked;
  }
  // Whether the listing of folder d still holds, as the folder's stat st shows; one that
  // does not is dropped.
  bool checkListing(const std::string& d, const struct stat& st) {
    auto it = listings_.find(d);
    if (it == listings_.end()) return false;
    if (!it->second.racy && sameFolder(st, it->second.folder)) {
      it->second.checked = std::chrono::steady_clock::now();
      return true;
    }
    listings_.erase(it);
    return false;
  }
  // By the folder's descriptor: opendir would ask for the folder's stat once more.
  bool readListing(const std::string& d, Listing* out) {
    const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fstat(fd, &out->folder) == 0;
    alignas(8) char buf[32768];
    for (ssize_t n; ok && (n = getdents64(fd, buf, sizeof buf)) != 0;) {
      if (n < 0) {
        ok = errno == EINTR;
        continue;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        std::string name = e->d_name;
        if (name != "." && name != "..") out->names.push_back(std::move(name));
        at += e->d_reclen;
      }
    }
    ::close(fd);
    if (!ok) return false;
    std::sort(out->names.begin(), out->names.end());
    out->upper.reserve(out->names.size());
    for (const auto& n : out->names) out->upper.push_back(txt::upper(n));
    out->racy = changedJustNow(out->folder);
    return true;
  }
  // What this process changes at host path h: the folder that holds it, and h itself with
  // everything below it, are read again when next needed.
  void forget(const std::string& h) {
    missed_.first.clear();
    seen_.folder.clear();
    listings_.erase(parentOf(h));
    listings_.erase(h);
    const std::string below = h + "/";
    auto it = listings_.lower_bound(below);
    while (it != listings_.end() && it->first.compare(0, below.size(), below) == 0)
      it = listings_.erase(it);
  }

  // The folder for reading its entries by name relative to fd; 0 or an errno value.
  int openFolder(const Parts& path, int* fd, DIR** d) const {
    *fd = ::open(host(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*fd < 0) return errno;
    *d = fdopendir(*fd);
    if (*d) return 0;
    int err = errno;
    ::close(*fd);
    return err;
  }
  std::string host(const Parts& parts) const {
    std::string h = root_;
    for (const auto& p : parts) h += "/" + p;
    return h;
  }
  // A rename is durable once the folder that holds it is.
  static int syncHostFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot sync a folder (EINVAL) keeps its entries by itself.
    return err == EINVAL ? 0 : err;
  }
  std::string root_;
  std::map<std::string, Listing> listings_;  // by the folder's host path
  std::string statted_;  // the folder the last stat found unchanged, until the next lookup
  // The last host path a stat found missing, and when; for the lookup's next step only.
  std::pair<std::string, std::chrono::steady_clock::time_point> missed_;
  // The folder a miss has just found unchanged, for the very next stat only.
  struct Seen {
    std::string folder;
    struct stat st {};
    std::chrono::steady_clock::time_point at;
  } seen_;
};

}  // namespace

std::shared_ptr<Volume> localVolume(const std::string& hostRoot) {
  return std::make_shared<LocalVolume>(hostRoot);
}

namespace host {

std::string currentDirectory() {
  std::string out;
  if (char* cwd = getcwd(nullptr, 0)) {
    out = cwd;
    free(cwd);
  }
  return out;
}

std::string homeDirectory() {
  if (const char* h = getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

bool makeFolders(const std::string& hostPath, std::string* why) {
  std::string path;
  auto fail = [&](const std::string& p, int err) {
    if (why) *why = "cannot create " + p + ": " + std::strerror(err);
    return false;
  };
  struct stat st;
  if (::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;  // made before
  for (const auto& part : txt::split(hostPath, "/")) {
    if (part.empty()) continue;
    path += "/" + part;
    // What we make is the owner's alone, whatever the umask: the machine root keeps the
    // administrator code and the share passwords' settings.
    if (mkdir(path.c_str(), 0700) == 0) {
      if (chmod(path.c_str(), 0700) != 0) return fail(path, errno);
    } else if (errno != EEXIST) {
      return fail(path, errno);
    }
  }
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(hostPath, ENOTDIR);
  return true;
}

std::optional<std::string> realPath(const std::string& hostPath) {
  char* r = ::realpath(hostPath.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string out = r;
  free(r);
  return out;
}

}  // namespace host
}  // namespace kx::fs
