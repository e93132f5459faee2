// The host calls outside Windows paths, on Linux: descriptors, the two checked opens,
// the durable replace, shared objects, the standard descriptors and who we are.
#include "platform/os/os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

namespace kx::os {

Fault Error::fault() const {
  switch (code) {
    case 0:
      return Fault::None;
    case ENOENT:
      return Fault::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return Fault::Denied;
    case EEXIST:
    case ENOTEMPTY:
      return Fault::Exists;
    case ENOTDIR:
      return Fault::NotFolder;
    case EISDIR:
      return Fault::IsFolder;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case EIO:
      return Fault::Busy;
    case ENOSPC:
    case EDQUOT:
      return Fault::NoSpace;
    default:
      return Fault::Other;
  }
}

std::string Error::text() const { return code ? std::strerror(code) : "no error"; }

Error lastError() { return Error{errno}; }

namespace {

void put(Error* err, int code) {
  if (err) err->code = code;
}

bool fail(Error* err) {
  put(err, errno);
  return false;
}

// The kernel's own files (/proc, /sys and the like) look regular but hold no secret.
bool onPseudoFileSystem(int fd) {
  struct statfs sfs;
  if (fstatfs(fd, &sfs) != 0) return true;
  switch (static_cast<unsigned long>(sfs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
      return true;
    default:
      return false;
  }
}

Opened refused(Refusal why, int code = 0, unsigned mode = 0) {
  Opened o;
  o.refusal = why;
  o.error.code = code;
  o.mode = mode;
  return o;
}

// Who may change a file or folder: we and root may, nobody else.
bool ownedSafely(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == geteuid()) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

std::string folderOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace

Fd::~Fd() { close(); }

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.release();
  }
  return *this;
}

bool Fd::close(Error* err) {
  if (fd_ < 0) return true;
  const int fd = release();
  return ::close(fd) == 0 || fail(err);
}

Opened openOwnerOnly(const std::string& path, bool followLink) {
  // Found first without opening it for reading, checked through that descriptor, then
  // opened through it. Not following, a link is found as itself, and is no regular file.
  Fd at(::open(path.c_str(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  if (!at) return refused(errno == ENOENT ? Refusal::Missing : Refusal::Unreachable, errno);
  struct stat st;
  if (fstat(at.get(), &st) != 0 || !S_ISREG(st.st_mode) || onPseudoFileSystem(at.get()))
    return refused(Refusal::NotRegular);
  Opened o;
  o.fd = Fd(::open(("/proc/self/fd/" + std::to_string(at.get())).c_str(),
                   O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  if (!o.fd || fstat(o.fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino)
    return refused(Refusal::NotRegular);
  o.mode = st.st_mode & 07777;
  if (st.st_uid != geteuid()) return refused(Refusal::OtherOwner, 0, o.mode);
  if (st.st_mode & 077) return refused(Refusal::OpenToOthers, 0, o.mode);
  o.resolved = path;
  return o;
}

Opened openTrusted(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return refused(Refusal::Missing, errno);
  const std::string real = resolved;
  free(resolved);
  struct stat st {};
  if (stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refused(Refusal::NotRegular);
  const std::string folder = folderOf(real), name = real.substr(real.rfind('/') + 1);
  Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir || fstat(dir.get(), &st) != 0) return refused(Refusal::Missing, errno);
  if (!ownedSafely(st)) {
    Opened o = refused(Refusal::FolderOpenToOthers);
    o.resolved = real;
    return o;
  }
  Opened o;
  o.fd = Fd(name.empty() ? -1
                         : openat(dir.get(), name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!o.fd) return refused(errno == ELOOP ? Refusal::Swapped : Refusal::NotRegular, errno);
  if (fstat(o.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refused(Refusal::NotRegular);
  o.mode = st.st_mode & 07777;
  if (st.st_uid != 0 && st.st_uid != geteuid()) return refused(Refusal::OtherOwner, 0, o.mode);
  if (!ownedSafely(st)) return refused(Refusal::OpenToOthers, 0, o.mode);
  o.resolved = real;
  return o;
}

bool readAll(int fd, std::string* out, size_t limit, Error* err) {
  out->clear();
  char buf[4096];
  while (out->size() <= limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      wipe(buf, sizeof buf);
      return fail(err);
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  wipe(buf, sizeof buf);
  if (out->size() > limit + 1) out->resize(limit + 1);
  return true;
}

bool readFile(const std::string& path, std::string* out, size_t limit, Error* err) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(err);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return fail(err);
  if (S_ISDIR(st.st_mode)) {
    put(err, EISDIR);
    return false;
  }
  return readAll(fd.get(), out, limit, err);
}

bool replaceFile(const std::string& path, const std::string& data, unsigned mode, Error* err) {
  // mkstemp makes the new file readable by its owner alone; it gets its rights before
  // the first byte is in it.
  std::string temp = path + ".XXXXXX";
  Fd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return fail(err);
  bool ok = fchmod(fd.get(), mode) == 0;
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd.get()) == 0;
  int code = ok ? 0 : errno;
  Error closing;
  if (!fd.close(&closing) && ok) ok = false, code = closing.code;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, code = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    put(err, code);
    return false;
  }
  // The rename itself is durable only once the folder that holds the name is.
  Fd dir(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || fsync(dir.get()) != 0) return fail(err);
  return true;
}

void wipe(void* data, size_t n) {
  if (data && n) explicit_bzero(data, n);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool makeFolders(const std::string& path, Error* err) {
  if (path.empty()) {
    put(err, ENOENT);
    return false;
  }
  std::string made;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    made = path.substr(0, slash);
    from = slash + 1;
    if (made.empty()) continue;
    if (::mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) return fail(err);
  }
  if (!isFolder(path)) {
    put(err, ENOTDIR);
    return false;
  }
  return true;
}

std::unique_ptr<std::istream> openInput(const std::string& path, std::string* why) {
  if (isFolder(path)) {
    if (why) *why = "it is a folder";
    return nullptr;
  }
  auto in = std::make_unique<std::ifstream>(path);
  if (!*in) {
    if (why) *why = std::strerror(errno);
    return nullptr;
  }
  return in;
}

std::string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string codeFolder(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  char* real = realpath(info.dli_fname, nullptr);
  if (!real) return "";
  const std::string path = real;
  free(real);
  return folderOf(path);
}

namespace {

// The file an object the loader holds was mapped from, by the mapping that holds its
// dynamic section.
bool loadedFrom(void* handle, const struct stat& file) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
  const auto at = reinterpret_cast<uintptr_t>(map->l_ld);
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return false;
  bool same = false;
  char line[4096];
  while (fgets(line, sizeof line, maps)) {
    unsigned long start, end, major, minor, inode;
    if (sscanf(line, "%lx-%lx %*s %*s %lx:%lx %lu", &start, &end, &major, &minor, &inode) != 5)
      continue;
    if (at < start || at >= end) continue;
    same = inode == file.st_ino && makedev(major, minor) == file.st_dev;
    break;
  }
  fclose(maps);
  return same;
}

// The name a descriptor is loaded by. The loader gives an object it already holds under
// that name instead of reading the file, and a descriptor number comes back once closed
// (the loader also keeps such a name for a file it had under another one): a number
// whose name leads to another file is moved to a fresh one first. "" when no fresh
// number was found.
std::string descriptorPath(Fd& fd) {
  struct stat file {};
  if (fstat(fd.get(), &file) != 0) return "";
  for (int tries = 0; tries < 64; ++tries) {
    std::string path = "/proc/self/fd/" + std::to_string(fd.get());
    void* held = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!held) return path;
    const bool ours = loadedFrom(held, file);
    dlclose(held);
    if (ours) return path;  // the very file, loaded before: the loader gives it again
    Fd moved(fcntl(fd.get(), F_DUPFD_CLOEXEC, fd.get() + 1));
    if (!moved) return "";
    fd = std::move(moved);
  }
  return "";
}

std::string loaderError(const std::string& fallback) {
  const char* e = dlerror();
  return e ? e : fallback;
}

}  // namespace

Library::~Library() {
  if (handle_) dlclose(handle_);
}

Library& Library::operator=(Library&& o) noexcept {
  if (this != &o) {
    if (handle_) dlclose(handle_);
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

bool Library::nothingStandsInFront() {
  // A sanitizer's runtime stands in front of the allocator, and refuses such a load.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  const char* preload = std::getenv("LD_PRELOAD");
  if ((preload && *preload) || access("/etc/ld.so.preload", F_OK) == 0) return false;
  // An allocator linked into the program or a host: libraries that looked among
  // themselves first would free its blocks with the C library's free.
  void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!libc) return false;
  bool own = true;
  for (const char* name : {"malloc", "free", "calloc", "realloc"})
    own = own && dlsym(RTLD_DEFAULT, name) == dlsym(libc, name);
  dlclose(libc);
  return own;
#endif
}

Library Library::open(const std::string& path, std::string* why, Bind bind, Lookup lookup) {
  Library lib;
  int flags = (bind == Bind::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL;
  if (lookup == Lookup::OwnFirst && nothingStandsInFront()) flags |= RTLD_DEEPBIND;
  lib.handle_ = dlopen(path.c_str(), flags);
  if (!lib.handle_ && why) *why = loaderError(path);
  return lib;
}

Library Library::openDescriptor(Fd& fd, const std::string& shown, std::string* why) {
  Library lib;
  const std::string path = descriptorPath(fd);
  if (path.empty()) {
    if (why) *why = "no free descriptor";
    return lib;
  }
  lib.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle_ && why) {
    std::string cause = loaderError("?");
    // The loader names the descriptor; the user knows the file.
    if (size_t at = cause.find(path); at != std::string::npos)
      cause.replace(at, path.size(), shown);
    *why = cause;
  }
  return lib;
}

void* Library::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool onTerminal() { return isTerminal(STDIN_FILENO) && isTerminal(STDOUT_FILENO); }

bool holdStandardDescriptors(bool* outputClosed) {
  if (outputClosed) *outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO && outputClosed) *outputClosed = true;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

bool readSecretLine(const char* prompt, std::string& line) {
  const bool tty = isTerminal(STDIN_FILENO);
  termios saved{};
  if (tty) {
    standardError() << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(standardInput(), line));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    standardError() << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return got;
}

std::string hostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string accountName() {
  for (const char* name : {"USER", "LOGNAME"})
    if (const char* u = std::getenv(name); u && *u) return u;
  if (const char* l = getlogin()) return l;
  // No login session (a container, cron, a service): the account this process runs as.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

long processId() { return static_cast<long>(::getpid()); }

bool appendLine(const std::string& path, const std::string& bytes, size_t rotateAt) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<size_t>(st.st_size) >= rotateAt)
    std::rename(path.c_str(), (path + ".1").c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace kx::os
