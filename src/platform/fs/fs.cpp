// Windows paths on this host: parsing against the current drive and folder, the map
// through the machine root, case-insensitive lookup, and every file operation on them.
#include "platform/fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fs/smb.h"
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

// Adds the components of a relative text to parts. Only the last component loses its
// trailing blanks and dots, as in Win32; "." and ".." stay relative components there.
void applyComponents(std::vector<std::string>& parts, std::string_view rest) {
  auto tokens = splitSeps(rest);
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string t = tokens[i];
    if (i + 1 == tokens.size() && t != "." && t != "..") t = trimBlanksDots(t);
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
  bool shareIsLast = rest->find_first_not_of("\\/") == std::string_view::npos;
  if (shareIsLast) w.share = trimBlanksDots(w.share);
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

bool lexists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir named name: the exact name when there is one, else the first (by
// byte order, so the choice never depends on the folder's order) that matches it
// ignoring case; nullopt when there is neither.
std::optional<std::string> findEntry(const std::string& dir, const std::string& name) {
  if (lexists(dir + "/" + name)) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  const std::string want = txt::upper(name);
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (txt::upper(n) == want && (!best || n < *best)) best = n;
  }
  closedir(d);
  return best;
}

// The host folder of a drive or share; nullopt when it is not mapped.
std::optional<std::string> mapRoot(const WinPath& w) {
  const std::string& r = root();
  std::string dir;
  if (w.drive) {
    dir = r + "/drives";
    auto letter = findEntry(dir, std::string(1, static_cast<char>(w.drive - 'A' + 'a')));
    if (!letter) return std::nullopt;
    dir += "/" + *letter;
  } else {
    dir = r + "/unc";
    for (const auto* n : {&w.server, &w.share}) {
      auto found = findEntry(dir, *n);
      if (!found) return std::nullopt;
      dir += "/" + *found;
    }
  }
  if (!isDir(dir)) return std::nullopt;
  return dir;
}

std::optional<std::string> mapHost(const WinPath& w) {
  auto dir = mapRoot(w);
  if (!dir) return std::nullopt;
  std::string host = *dir;
  bool found = true;
  for (const auto& p : w.parts) {
    if (found) {
      auto e = findEntry(host, p);
      found = e.has_value();
      host += "/" + (found ? *e : p);
    } else {
      host += "/" + p;
    }
  }
  return host;
}

struct Resolved {
  WinPath win;
  std::string host;
};

std::optional<Resolved> resolve(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w) return std::nullopt;
  auto h = mapHost(*w);
  if (!h) return std::nullopt;
  return Resolved{*w, *h};
}

// A path on a share that is not mapped under the machine root: the share is reached over
// SMB. A mapped share wins.
std::optional<smb::Target> remote(const std::string& winPath) {
  auto w = parse(winPath);
  if (!w || w->drive || mapRoot(*w)) return std::nullopt;
  return smb::Target{w->server, w->share, w->parts};
}

// A server that cannot be reached is a share that is not there.
int notThere(int err) { return err == EHOSTUNREACH ? ENOENT : err; }

// A name Windows would refuse to create; lookups of such names simply find nothing.
bool badNewName(const std::vector<std::string>& parts) {
  if (parts.empty()) return true;
  for (unsigned char ch : parts.back())
    if (ch < 32 || std::strchr("<>:\"|?*", ch)) return true;
  return false;
}
bool badNewName(const WinPath& w) { return badNewName(w.parts); }

std::string hostParent(const std::string& host) {
  size_t p = host.rfind('/');
  return p == 0 ? "/" : host.substr(0, p);
}
std::string hostName(const std::string& host) { return host.substr(host.rfind('/') + 1); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> readAll(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not hang us
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes bytes to a hidden temporary file beside the target and renames it over the
// target once it is on the disk, so a failure leaves the old file whole. The target's
// mode is kept; a link is written through, not replaced.
bool replaceFile(const std::string& target, std::string_view bytes, const struct stat* times) {
  std::string dest = target;
  struct stat lst;
  if (lstat(target.c_str(), &lst) == 0) {
    if (S_ISLNK(lst.st_mode)) {
      char* real = realpath(target.c_str(), nullptr);
      if (real) {
        dest = real;
        free(real);
      }
    }
    struct stat st;
    if (stat(dest.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  }
  std::string tmp = hostParent(dest) + "/.kx-XXXXXX";
  std::vector<char> tmpl(tmp.begin(), tmp.end());
  tmpl.push_back('\0');
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  tmp = tmpl.data();
  struct stat old;
  mode_t mode = stat(dest.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
  bool ok = writeAll(fd, bytes) && fchmod(fd, mode) == 0;
  if (ok && times) {
    struct timespec ts[2] = {times->st_atim, times->st_mtim};
    ok = futimens(fd, ts) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(tmp.c_str(), dest.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Removes the folder name inside the open folder parentFd with what it holds, walking
// by descriptors so that no link, and no rename under our feet, leads elsewhere.
bool removeTreeAt(int parentFd, const std::string& name, dev_t dev) {
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return unlinkat(parentFd, name.c_str(), 0) == 0;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != dev) {
    close(fd);
    return false;
  }
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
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
    if (S_ISDIR(cst.st_mode))
      ok = removeTreeAt(fd, n, dev) && ok;
    else
      ok = unlinkat(fd, n.c_str(), 0) == 0 && ok;
  }
  closedir(d);
  return ok && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

void stamp(const struct timespec& ts, Date& date, std::string& time) {
  struct tm tm;
  time_t t = ts.tv_sec;
  if (!localtime_r(&t, &tm)) return;
  date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char buf[16];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  time = buf;
}

// The characters of a UTF-8 text, one string each; a stray byte is a character too.
std::vector<std::string_view> chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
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
  const std::string n = txt::upper(name);
  const std::string& m = upperMask;
  if (glob(m, n)) return true;
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0)
    return glob(std::string_view(m).substr(0, m.size() - 2), n);
  if (!m.empty() && m.back() == '.' && n.find('.') == std::string::npos)
    return glob(trimBlanksDots(m), n);
  return false;
}

std::optional<Entry> makeEntry(const struct statx& sx, const std::string& name, bool hidden) {
  Entry e;
  e.name = name;
  bool dir = S_ISDIR(sx.stx_mode);
  e.size = dir ? 0 : static_cast<double>(sx.stx_size);
  auto ts = [](const struct statx_timestamp& t) { return timespec{t.tv_sec, t.tv_nsec}; };
  stamp(ts(sx.stx_mtime), e.date, e.time);
  stamp(ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime), e.created, e.createdTime);
  stamp(ts(sx.stx_atime), e.accessed, e.accessedTime);
  if (dir)
    e.attributes = "D";
  else
    e.attributes = (sx.stx_mode & S_IWUSR) ? "A" : "RA";
  if (hidden) e.attributes = "H" + e.attributes;
  return e;
}

// "." and ".." first, then by name ignoring case.
void sortListing(std::vector<Entry>& out) {
  // Each name is upper-cased once, not at every comparison.
  struct Key {
    int rank;
    std::string upper;
    size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string& n = out[i].name;
    keys.push_back({n == "." ? 0 : n == ".." ? 1 : 2, txt::upper(n), i});
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.upper != b.upper) return a.upper < b.upper;
    return out[a.at].name < out[b.at].name;
  });
  std::vector<Entry> sorted;
  sorted.reserve(out.size());
  for (const Key& k : keys) sorted.push_back(std::move(out[k.at]));
  out = std::move(sorted);
}

// The records of a folder on a share over SMB; "." and ".." as the server gives them.
void listRemote(const smb::Target& t, const std::string& mask, bool wantDirs, bool wantHidden,
                std::vector<Entry>& out) {
  auto items = smb::listFolder(t);
  if (!items) return;
  for (const auto& it : *items) {
    bool dots = it.name == "." || it.name == "..";
    bool hidden = !dots && (it.hidden || it.name.empty() || it.name[0] == '.');
    if ((hidden && !wantHidden) || (it.folder && !wantDirs) || !maskMatches(mask, it.name))
      continue;
    Entry e;
    e.name = it.name;
    e.size = it.size;
    stamp(it.modified, e.date, e.time);
    stamp(it.created, e.created, e.createdTime);
    stamp(it.accessed, e.accessed, e.accessedTime);
    e.attributes = it.folder ? "D" : it.readOnly ? "RA" : "A";
    if (hidden) e.attributes = "H" + e.attributes;
    out.push_back(std::move(e));
  }
}

}  // namespace

void setRoot(const std::string& hostDir) {
  std::string r = hostDir;
  if (!r.empty() && r[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd) {
      r = std::string(cwd) + "/" + r;
      free(cwd);
    }
  }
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
  std::string home;
  if (const char* h = getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.local/share/kardonex";
}

bool ensureRoot(std::string* why) {
  auto fail = [&](const std::string& path) {
    if (why) *why = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  };
  const std::string& r = root();
  std::string path;
  for (const auto& part : splitSeps(r)) {
    if (part.empty()) continue;
    path += "/" + part;
    // What we create is the owner's alone, whatever the umask: the root keeps the
    // administrator code and the share passwords' settings.
    if (mkdir(path.c_str(), 0700) == 0) {
      if (chmod(path.c_str(), 0700) != 0) return fail(path);
    } else if (errno != EEXIST) {
      return fail(path);
    }
  }
  if (!isDir(r)) {
    errno = ENOTDIR;
    return fail(r);
  }
  std::string drives = r + "/drives";
  if (mkdir(drives.c_str(), 0777) != 0 && errno != EEXIST) return fail(drives);
  if (!findEntry(drives, "c") && mkdir((drives + "/c").c_str(), 0777) != 0 && errno != EEXIST)
    return fail(drives + "/c");
  return true;
}

std::optional<std::string> toHost(const std::string& winPath) {
  auto r = resolve(winPath);
  if (!r) return std::nullopt;
  return r->host;
}

std::string absolute(const std::string& winPath) {
  auto w = parse(winPath);
  return w ? w->text() : "";
}

bool exists(const std::string& winPath) {
  smb::Stat rs;
  if (auto t = remote(winPath)) return smb::stat(*t, &rs) == 0;
  auto h = toHost(winPath);
  struct stat st;
  return h && stat(h->c_str(), &st) == 0;
}

bool fileExists(const std::string& winPath) {
  smb::Stat rs;
  if (auto t = remote(winPath)) return smb::stat(*t, &rs) == 0 && !rs.folder;
  auto h = toHost(winPath);
  struct stat st;
  return h && stat(h->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& winPath) {
  smb::Stat rs;
  if (auto t = remote(winPath)) return smb::stat(*t, &rs) == 0 && rs.folder;
  auto h = toHost(winPath);
  return h && isDir(*h);
}

int makeFolder(const std::string& winPath) {
  if (auto t = remote(winPath)) {
    smb::Stat rs;
    if (t->isRoot()) {
      int e = smb::stat(*t, &rs);
      return e == 0 ? EEXIST : notThere(e);
    }
    return badNewName(t->parts) ? EINVAL : notThere(smb::makeFolder(*t));
  }
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->win.isRoot()) return EEXIST;
  if (badNewName(r->win)) return EINVAL;
  return mkdir(r->host.c_str(), 0777) == 0 ? 0 : errno;
}

int removeFolder(const std::string& winPath) {
  if (auto t = remote(winPath)) return t->isRoot() ? EACCES : notThere(smb::removeFolder(*t));
  auto r = resolve(winPath);
  if (!r) return ENOENT;
  if (r->win.isRoot()) return EACCES;
  struct stat st;
  if (lstat(r->host.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ENOTDIR;
  return rmdir(r->host.c_str()) == 0 ? 0 : errno;
}

bool deleteFile(const std::string& winPath) {
  if (auto t = remote(winPath)) {
    smb::Stat rs;
    return !t->isRoot() && smb::stat(*t, &rs) == 0 && !rs.folder && smb::unlinkFile(*t) == 0;
  }
  auto r = resolve(winPath);
  if (!r || r->win.isRoot()) return false;
  struct stat st;
  if (lstat(r->host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(r->host.c_str()) == 0;
}

bool copyFile(const std::string& from, const std::string& to) {
  auto rsrc = remote(from), rdst = remote(to);
  if (rsrc || rdst) {  // through memory, on either side
    struct stat st {};
    if (rsrc) {
      smb::Stat rs;
      if (smb::stat(*rsrc, &rs) != 0 || rs.folder) return false;
      st.st_mtim = st.st_atim = rs.modified;
    } else if (auto h = toHost(from); !h || stat(h->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return false;
    }
    auto bytes = readBytes(from);
    if (!bytes) return false;
    if (rdst) return !badNewName(rdst->parts) && smb::writeFile(*rdst, *bytes, &st.st_mtim);
    auto dst = resolve(to);
    return dst && !badNewName(dst->win) && replaceFile(dst->host, *bytes, &st);
  }
  auto src = toHost(from);
  auto dst = resolve(to);
  if (!src || !dst || badNewName(dst->win)) return false;
  struct stat st;
  if (stat(src->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto bytes = readAll(*src);
  return bytes && replaceFile(dst->host, *bytes, &st);
}

std::optional<std::string> readBytes(const std::string& winPath) {
  if (auto t = remote(winPath)) return smb::readFile(*t);
  auto h = toHost(winPath);
  if (!h) return std::nullopt;
  return readAll(*h);
}

bool writeBytes(const std::string& winPath, const std::string& bytes) {
  if (auto t = remote(winPath)) return !badNewName(t->parts) && smb::writeFile(*t, bytes, nullptr);
  auto r = resolve(winPath);
  if (!r || badNewName(r->win)) return false;
  return replaceFile(r->host, bytes, nullptr);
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

bool removeTree(const std::string& winPath) {
  if (auto t = remote(winPath)) return smb::removeTree(*t);
  auto r = resolve(winPath);
  if (!r) return true;
  if (r->win.isRoot()) return false;
  int parent = open(hostParent(r->host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return errno == ENOENT;
  std::string name = hostName(r->host);
  struct stat st;
  bool ok;
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    ok = errno == ENOENT;
  else if (S_ISLNK(st.st_mode))
    ok = unlinkat(parent, name.c_str(), 0) == 0;
  else if (!S_ISDIR(st.st_mode))
    ok = false;
  else
    ok = removeTreeAt(parent, name, st.st_dev);
  close(parent);
  return ok;
}

Value Entry::toValue() const {
  return Value::array({Value(name), Value(size), Value(date), Value(time), Value(attributes),
                       Value(0), Value(created), Value(createdTime), Value(accessed),
                       Value(accessedTime)});
}

std::vector<Entry> list(const std::string& winPathWithMask, const std::string& attributes) {
  const std::string& in = winPathWithMask;
  size_t cut = in.find_last_of("\\/");
  if (cut == std::string::npos && in.size() >= 2 && isLetter(in[0]) && in[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? "" : in.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? in : in.substr(cut + 1);
  while (!mask.empty() && mask.back() == ' ') mask.pop_back();
  if (mask.empty()) mask = "*.*";
  mask = txt::upper(mask);

  std::vector<Entry> out;
  const std::string attrs = txt::upper(attributes);
  const bool wantDirs = attrs.find('D') != std::string::npos;
  const bool wantHidden = attrs.find('H') != std::string::npos;
  if (auto t = remote(folder)) {
    listRemote(*t, mask, wantDirs, wantHidden, out);
    sortListing(out);
    return out;
  }
  auto r = resolve(folder);
  if (!r) return out;

  int fd = open(r->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return out;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  for (const auto& n : names) {
    bool dots = n == "." || n == "..";
    if (dots && r->win.isRoot()) continue;
    bool hidden = !dots && n[0] == '.';
    if (hidden && !wantHidden) continue;
    if (!maskMatches(mask, n)) continue;
    struct statx sx;
    if (statx(fd, n.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;  // a broken link
    if (S_ISDIR(sx.stx_mode) ? !wantDirs : !S_ISREG(sx.stx_mode)) continue;
    if (auto e = makeEntry(sx, n, hidden)) out.push_back(std::move(*e));
  }
  closedir(d);
  sortListing(out);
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
  if (auto t = remote(winPath)) {
    smb::Stat rs;
    int e = smb::stat(*t, &rs);
    if (e != 0) return e == EACCES ? -5 : -3;
    if (!rs.folder) return -kErrorDirectory;
  } else {
    auto r = resolve(winPath);
    if (!r) return -3;
    struct stat st;
    if (stat(r->host.c_str(), &st) != 0) return errno == EACCES ? -5 : -3;
    if (!S_ISDIR(st.st_mode)) return -kErrorDirectory;
    if (access(r->host.c_str(), X_OK) != 0) return -5;
  }
  auto& s = rt::settings();
  s.currentDrive = w->drive ? std::string(1, w->drive) : "\\\\" + w->server + "\\" + w->share;
  s.currentFolder.clear();
  for (const auto& p : w->parts) s.currentFolder += (s.currentFolder.empty() ? "" : "\\") + p;
  return 0;
}

std::string shareProblem(const std::string& winPath) {
  auto t = remote(winPath);
  return t ? smb::problem(t->server, t->share) : "";
}

}  // namespace kx::fs
