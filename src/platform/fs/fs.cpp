// Every file operation by Windows path: the path is read (win_path), its volume found
// (volume_map), and the volume does the work; a write replaces a file whole (replace).
// Nothing here talks to the system itself.
#include "platform/fs/fs.h"

#include <cerrno>

#include "platform/fs/replace.h"
#include "platform/fs/volume_map.h"
#include "platform/fs/win_path.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

// Win32's answer when the last component of a folder to enter is a file.
constexpr int kErrorDirectory = 267;

}  // namespace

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
  // A file opened is one to be used: a miss is worth a sure answer.
  if (e == ENOENT && putBackKept(*r->vol, r->parts, /*inTurn=*/true))
    e = r->vol->open(r->parts, mode, out);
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

}  // namespace kx::fs
