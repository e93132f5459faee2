// Work areas over DBF files: opening with locks between processes, reading and checking
// the header, records written whole with positioned writes, and the errors raised.
#include "platform/dbf/dbf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "platform/dbf/format.h"
#include "platform/fs/fs.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::dbf {
namespace {

using ErrorPtr = std::shared_ptr<rt::Error>;

// The share of an open covers every byte a table can reach; the byte above it is taken,
// only for the moment of one read or write, by the areas that share the file, so that a
// writer in one process and a reader in another never meet inside a record. A volume
// without byte-range locks (an SMB share) keeps each write whole by itself.
constexpr uint64_t kRecordLockByte = uint64_t(1) << 62;
// The writer in another process holds the record lock for one write only; waiting
// longer than this means it has stopped, and the wait becomes a lock error.
constexpr int kRecordLockWaitMs = 5000;

// What a LockWait asks of the opens now.
int& openWaitMs() {
  static int ms = 0;
  return ms;
}

struct Table {
  std::unique_ptr<fs::File> file;
  uint64_t id = 0;
  std::string winPath;
  std::string alias;
  std::string driver;
  bool shared = true;
  bool readOnly = false;
  Layout layout;
  uint32_t count = 0;
  long recNo = 1;
  bool eof = true;
  bool bof = true;
  std::string record;  // the current record's bytes; blank at the end of the file
  std::string opened;  // record 1 as the open read it with the header, when it did
};

struct State {
  std::map<int, std::shared_ptr<Table>> areas;  // shared: an operation keeps its table
                                                // alive if a handler closes the area
  int selected = 1;
  uint64_t nextId = 1;
  std::string engine = kDbfNtx;
};

State& state() {
  static State s;
  return s;
}

ErrorPtr error(int genCode, int subCode, std::string description, std::string operation,
               std::string file, int osCode = 0, bool canRetry = false) {
  auto e = rt::makeError(genCode, subCode, std::move(description), std::move(operation),
                         std::move(file));
  e->subSystem = state().engine;
  e->osCode = osCode;
  e->canRetry = canRetry;
  return e;
}

// Raises and tells whether the handler asked for another try.
bool retry(const ErrorPtr& e) {
  Value answer = rt::raise(e);
  return e->canRetry && answer.isLog() && answer.log();
}

// Runs op until it succeeds (no error) or the handler lets the failure stand.
template <class Op>
bool attempt(Op&& op) {
  for (;;) {
    ErrorPtr e = op();
    if (!e) return true;
    if (!retry(e)) return false;
  }
}

void report(ErrorPtr e) { rt::raise(std::move(e)); }

// Every byte moves or the call fails; errno holds the cause for the error object.
bool readFull(const Table& t, char* buf, size_t n, uint64_t off) {
  int e = t.file->read(buf, n, off);
  errno = e;
  return e == 0;
}

bool writeFull(const Table& t, const char* buf, size_t n, uint64_t off) {
  int e = t.file->write(buf, n, off);
  errno = e;
  return e == 0;
}

// Holds the record lock of a shared area for one read or write; exclusive areas need
// none, as no other open of the file exists.
class RecordLock {
 public:
  RecordLock(const Table& t, bool write) : file_(t.shared ? t.file.get() : nullptr) {
    if (!file_) return;
    err_ = file_->lockWait(write, kRecordLockByte, 1, kRecordLockWaitMs);
    if (err_ == 0) held_ = true;
    if (err_ == ENOTSUP)
      file_ = nullptr;  // a volume without byte-range locks keeps each
                        // write whole
  }
  ~RecordLock() {
    if (held_) file_->unlock(kRecordLockByte, 1);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // The error to raise when the lock could not be had.
  ErrorPtr failure(const Table& t, const char* op) const {
    if (!file_ || held_) return nullptr;
    if (err_ == EAGAIN || err_ == EACCES || err_ == 0)
      return error(rt::EG_LOCK, kLocked, "File is in use by another process", op, t.winPath, EAGAIN,
                   true);
    return error(rt::EG_LOCK, kLockFailed, "File cannot be locked", op, t.winPath, err_, true);
  }

 private:
  fs::File* file_;
  int err_ = 0;
  bool held_ = false;
};

bool isBareName(const std::string& f) { return f.find_first_of("\\/:") == std::string::npos; }

std::string withExtension(const std::string& f) {
  size_t slash = f.find_last_of("\\/:");
  std::string last = slash == std::string::npos ? f : f.substr(slash + 1);
  return last.find('.') == std::string::npos ? f + ".DBF" : f;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char end = folder.back();
  if (end == '\\' || end == '/' || end == ':') return folder + name;
  return folder + "\\" + name;
}

// The Windows path a new table gets.
std::string pathForCreate(const std::string& file) {
  std::string f = withExtension(file);
  return isBareName(f) ? inFolder(rt::settings().defaultFolder, f) : f;
}

// The Windows path an existing table is opened by: the default folder (or the current
// one), then each folder of the search path; the first place when none holds it.
std::string pathForOpen(const std::string& file) {
  std::string f = withExtension(file);
  if (!isBareName(f)) return f;
  std::string first = inFolder(rt::settings().defaultFolder, f);
  if (fs::fileExists(first)) return first;
  for (const std::string& raw : txt::split(rt::settings().searchPath, ";")) {
    std::string folder = txt::alltrim(raw);
    if (folder.empty()) continue;
    std::string candidate = inFolder(folder, f);
    if (fs::fileExists(candidate)) return candidate;
  }
  return first;
}

std::string defaultAlias(const std::string& file) {
  size_t slash = file.find_last_of("\\/:");
  std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.erase(dot);
  return txt::upper(txt::alltrim(last));
}

ErrorPtr openError(int err, const char* op, const std::string& file) {
  if (err == EACCES || err == EPERM || err == EROFS)
    return error(rt::EG_OPEN, kAccessDenied, "Access denied", op, file, err, true);
  return error(rt::EG_OPEN, kOpenFailed, "Open error", op, file, err, true);
}

ErrorPtr lockError(int err, const char* op, const std::string& file) {
  if (err == EAGAIN || err == EACCES)
    return error(rt::EG_LOCK, kLocked, "File is in use by another process", op, file, err, true);
  return error(rt::EG_LOCK, kLockFailed, "File cannot be locked", op, file, err, true);
}

// A read that the file system refuses because another program holds a lock there (a
// server says so for a lock on its own disk too) is busy, not broken.
ErrorPtr readError(const char* op, const std::string& file) {
  int err = errno;
  if (err == EAGAIN || err == EBUSY)
    return error(rt::EG_LOCK, kLocked, "File is in use by another process", op, file, err, true);
  return error(rt::EG_READ, kReadFailed, "Read error", op, file, err, true);
}

ErrorPtr corruptError(const std::string& why, const char* op, const std::string& file) {
  return error(rt::EG_CORRUPTION, kCorrupt, "Corruption detected (" + why + ")", op, file);
}

ErrorPtr openChecked(const std::string& win, bool shared, bool readOnly, const char* op, Table& t) {
  fs::OpenMode mode;
  mode.write = !(readOnly && shared);
  mode.share = shared ? fs::OpenMode::kShared : fs::OpenMode::kExclusive;
  mode.waitMs = openWaitMs();
  // Whoever waited for the lock may find that the file was replaced meanwhile (a table
  // is replaced by a rename): it locks the file that is at the path now.
  for (int tries = 0;; ++tries) {
    std::unique_ptr<fs::File> file;
    int err = fs::open(win, mode, &file);
    if (err && readOnly && (err == EACCES || err == EROFS || err == EPERM)) {
      // A read-only exclusive open of a file we may not write: it still keeps writers out.
      fs::OpenMode ro = mode;
      ro.write = false;
      err = fs::open(win, ro, &file);
    }
    // The file system may refuse to lock at all (ENOLCK): that is not a missing file.
    if (err == EAGAIN || err == ENOLCK) return lockError(err, op, win);
    if (err) return openError(err, op, win);
    fs::Stat now;
    uint64_t id = file->id();
    if (tries < 10 && id != 0 && fs::stat(win, &now) == 0 && now.id != 0 && now.id != id) continue;
    t.file = std::move(file);
    break;
  }
  t.winPath = win;
  t.shared = shared;
  t.readOnly = readOnly;
  // A writer that shares the file may be in the middle of an append: read the header
  // and the size between its writes.
  RecordLock lock(t, false);
  if (auto e = lock.failure(t, op)) return e;
  uint64_t size = 0;
  if (int err = t.file->size(&size)) return openError(err, op, win);
  std::string header;
  size_t want = std::min(size, uint64_t{kMaxHeader});
  header.resize(want);
  if (want > 0 && !readFull(t, header.data(), want, 0)) return readError(op, win);
  std::string why;
  if (!parseHeader(header, size, t.layout, t.count, why)) return corruptError(why, op, win);
  // A small table came whole with its header: its first record, read under the same
  // lock, is where the open stands, and need not be read again.
  if (t.count > 0 && t.layout.recordOffset(1) + t.layout.recordLen <= header.size())
    t.opened = header.substr(t.layout.recordOffset(1), t.layout.recordLen);
  return nullptr;
}

// Opens, locks and checks one table; the caller gives it an area. A table that fails is
// closed before the error is raised, so the handler finds the file free.
ErrorPtr openTable(const std::string& win, bool shared, bool readOnly, const char* op, Table& t) {
  ErrorPtr e = openChecked(win, shared, readOnly, op, t);
  if (e) t.file.reset();
  return e;
}

std::shared_ptr<Table> current() {
  auto& s = state();
  auto it = s.areas.find(s.selected);
  return it == s.areas.end() ? nullptr : it->second;
}

std::shared_ptr<Table> need(const char* op) {
  auto t = current();
  if (!t)
    report(error(rt::EG_ARG, kNoTable, "Work area not in use", op,
                 "area " + std::to_string(state().selected)));
  return t;
}

std::shared_ptr<Table> needWritable(const char* op) {
  auto t = need(op);
  if (t && t->readOnly) {
    report(error(rt::EG_WRITE, kReadOnly, "Table is open read-only", op, t->winPath));
    return nullptr;
  }
  return t;
}

// The count other processes left in the header; the caller holds the record lock.
ErrorPtr readCount(Table& t, const char* op) {
  char h[8];
  uint64_t size = 0;
  if (!readFull(t, h, sizeof h, 0) || (errno = t.file->size(&size)) != 0)
    return readError(op, t.winPath);
  uint32_t count = le32(h + 4);
  if (!fitsRecords(t.layout, count, size))
    return corruptError("more records than the file holds", op, t.winPath);
  t.count = count;
  return nullptr;
}

// A shared area learns the count other processes left in the header.
ErrorPtr refreshCount(Table& t, const char* op) {
  if (!t.shared) return nullptr;
  RecordLock lock(t, false);
  if (auto e = lock.failure(t, op)) return e;
  return readCount(t, op);
}

void toEnd(Table& t) {
  t.recNo = static_cast<long>(t.count) + 1;
  t.eof = true;
  t.record = t.layout.blankRecord();
}

// Positions on record n (1-based), or at the end when n lies outside the table.
void position(Table& t, long n, const char* op) {
  attempt([&] { return refreshCount(t, op); });
  if (n < 1 || n > static_cast<long>(t.count)) {
    toEnd(t);
    return;
  }
  std::string rec(t.layout.recordLen, ' ');
  bool ok = attempt([&]() -> ErrorPtr {
    RecordLock lock(t, false);
    if (auto e = lock.failure(t, op)) return e;
    if (!readFull(t, rec.data(), rec.size(), t.layout.recordOffset(n)))
      return readError(op, t.winPath);
    return nullptr;
  });
  if (!ok) {
    toEnd(t);
    return;
  }
  t.recNo = n;
  t.eof = false;
  t.record = std::move(rec);
}

void stampDate(char* out) {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  out[0] = static_cast<char>(lt.tm_year);  // years since 1900, as the format counts them
  out[1] = static_cast<char>(lt.tm_mon + 1);
  out[2] = static_cast<char>(lt.tm_mday);
}

// The date of the last change and the record count: bytes 1 to 7 of the header.
bool writeHeaderState(const Table& t) {
  char h[7];
  stampDate(h);
  putLe32(h + 3, t.count);
  return writeFull(t, h, sizeof h, 1);
}

ErrorPtr writeError(const Table& t, const char* op) {
  return error(rt::EG_WRITE, kWriteFailed, "Write error", op, t.winPath, errno, true);
}

// Appends one whole record: the record and the end mark in one write, the count after
// it, so the header never counts a record that is not there.
bool appendRecord(Table& t, const std::string& rec, const char* op) {
  return attempt([&]() -> ErrorPtr {
    RecordLock lock(t, true);
    if (auto e = lock.failure(t, op)) return e;
    // Under the write lock already: taking the read lock here would replace it.
    if (t.shared) {
      if (auto e = readCount(t, op)) return e;
    }
    if (t.count == UINT32_MAX)
      return error(rt::EG_WRITE, kTooLarge, "Table is full", op, t.winPath);
    std::string bytes = rec + '\x1A';
    if (!writeFull(t, bytes.data(), bytes.size(), t.layout.recordOffset(t.count + 1)))
      return writeError(t, op);
    ++t.count;
    if (!writeHeaderState(t)) return writeError(t, op);
    t.recNo = static_cast<long>(t.count);
    t.eof = false;
    t.bof = false;
    t.record = rec;
    return nullptr;
  });
}

int findField(const Layout& l, const std::string& name) {
  std::string want = txt::upper(txt::alltrim(name));
  for (size_t i = 0; i < l.fields.size(); ++i)
    if (l.fields[i].name == want) return static_cast<int>(i);
  return -1;
}
int findField(const Table& t, const std::string& name) { return findField(t.layout, name); }

int fieldOrRaise(const Table& t, const std::string& name, const char* op) {
  int i = findField(t, name);
  if (i < 0) report(error(rt::EG_NOVAR, kNoField, "Field does not exist", op, name));
  return i;
}

bool knownEngine(const std::string& upperName) {
  return upperName == kDbfNtx || upperName == kAdsDbe;
}

// The engine a call names, or the default; raises for an unknown one.
bool engineFor(const std::string& driver, const char* op, const std::string& file,
               std::string& out) {
  out = driver.empty() ? state().engine : txt::upper(txt::alltrim(driver));
  if (knownEngine(out)) return true;
  report(error(rt::EG_ARG, kUnknownDriver, "Unknown table engine " + out, op, file));
  return false;
}

int lowestFree() {
  auto& areas = state().areas;
  int n = 1;
  while (areas.count(n)) ++n;
  return n;
}

// Puts field i's bytes for value into the record; raises kBadValue for a value of the
// wrong kind.
bool encodeInto(const Layout& l, int i, const Value& value, std::string& rec, const char* op) {
  const Field& f = l.fields[i];
  std::string bytes, why;
  if (!encodeField(f, value, bytes, why)) {
    report(error(rt::EG_ARG, kBadValue, "Data type error (" + why + ")", op, f.name));
    return false;
  }
  rec.replace(l.offsets[i], f.width, bytes);
  return true;
}

// A record of one layout as a record of another, field by field name; the deletion mark
// travels with it.
std::string convertRecord(const Layout& from, const std::string& src, const Layout& to) {
  std::string rec = to.blankRecord();
  rec[0] = src[0] == '*' ? '*' : ' ';
  for (size_t i = 0; i < to.fields.size(); ++i) {
    int j = findField(from, to.fields[i].name);
    if (j < 0) continue;
    const Field& sf = from.fields[j];
    std::string bytes = convertField(sf, src.substr(from.offsets[j], sf.width), to.fields[i]);
    rec.replace(to.offsets[i], bytes.size(), bytes);
  }
  return rec;
}

std::string siblingTemp(const std::string& win) {
  size_t cut = win.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? "" : win.substr(0, cut + 1);
  static std::mt19937_64 rng(std::random_device{}());
  static const char* hex = "0123456789abcdef";
  std::string name = ".kx-";
  uint64_t r = rng();
  for (int i = 0; i < 12; ++i, r >>= 4) name += hex[r & 15];
  return dir + name + ".tmp";
}

ErrorPtr createError(int err, const char* op, const std::string& win) {
  if (err == EACCES || err == EPERM || err == EROFS)
    return error(rt::EG_CREATE, kAccessDenied, "Access denied", op, win, err, true);
  return error(rt::EG_CREATE, kCreateFailed, "Create error", op, win, err, true);
}

// A whole table written beside the old one, made durable, and renamed over it while the
// old one is held exclusively (held, or opened here), so that nobody meets a table half
// made, and a kill at any point leaves the old table or the new one.
ErrorPtr replaceTable(const std::string& win, const Layout& layout,
                      const std::vector<std::string>& records, std::unique_ptr<fs::File> mine,
                      const char* op) {
  if (!mine) {
    fs::OpenMode m;
    m.write = true;
    m.share = fs::OpenMode::kExclusive;
    m.waitMs = openWaitMs();
    int err = fs::open(win, m, &mine);
    if (err == EAGAIN) return lockError(err, op, win);
    if (err && err != ENOENT) return createError(err, op, win);
  }
  if (records.size() > UINT32_MAX) return error(rt::EG_WRITE, kTooLarge, "Table is full", op, win);
  char date[3];
  stampDate(date);
  std::string bytes = layout.headerBytes(date);
  putLe32(bytes.data() + 4, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) bytes += r;
  bytes += '\x1A';

  const std::string tmp = siblingTemp(win);
  {
    std::unique_ptr<fs::File> out;
    fs::OpenMode m;
    m.write = true;
    m.mustCreate = true;
    m.share = fs::OpenMode::kExclusive;
    if (int err = fs::open(tmp, m, &out)) return createError(err, op, win);
    int err = out->write(bytes.data(), bytes.size(), 0);
    if (!err) err = out->sync();
    if (err) {
      out.reset();
      fs::deleteFile(tmp);
      if (err == EFBIG) return error(rt::EG_WRITE, kTooLarge, "Table is too large", op, win, err);
      return createError(err, op, win);
    }
  }
  // A server renames no file that is open, even by us: the old table is let go at the
  // last moment, and the new one takes its place in the steps of fs::rename.
  if (!fs::renamesOver(win)) mine.reset();
  int err = fs::rename(tmp, win);
  if (mine && (err == EACCES || err == EPERM || err == EBUSY || err == EAGAIN || err == EEXIST)) {
    // A server may refuse to replace a file that is open, even by us: let go, then again.
    // (The SMB client then removes the old file and renames, two steps on the server.)
    mine.reset();
    err = fs::rename(tmp, win);
  }
  if (err) {
    fs::deleteFile(tmp);
    // Another program has the table open on a server that will not replace it then.
    if (err == EAGAIN || err == EBUSY) return lockError(EAGAIN, op, win);
    return createError(err, op, win);
  }
  return nullptr;
}

}  // namespace

LockWait::LockWait(int ms) : old_(openWaitMs()) { openWaitMs() = ms < 0 ? 0 : ms; }
LockWait::~LockWait() { openWaitMs() = old_; }

// ---- engines ----

const std::string& defaultEngine() { return state().engine; }

bool setDefaultEngine(const std::string& name) {
  std::string e = txt::upper(txt::alltrim(name));
  if (!knownEngine(e)) {
    report(error(rt::EG_ARG, kUnknownDriver, "Unknown table engine " + e, "dbSetDriver", ""));
    return false;
  }
  state().engine = e;
  return true;
}

// ---- create and open ----

namespace {
// The layout of a table to be written, for a known engine; raises when it cannot be.
bool newLayout(const std::string& file, const std::vector<Field>& fields, const std::string& driver,
               const char* op, Layout& layout) {
  std::string engine, why;
  if (!engineFor(driver, op, file, engine)) return false;
  if (makeLayout(fields, layout, why)) return true;
  report(error(rt::EG_ARG, kBadStructure, "Bad table structure (" + why + ")", op, file));
  return false;
}
}  // namespace

bool create(const std::string& file, const std::vector<Field>& fields, const std::string& driver,
            const std::vector<Record>& records) {
  const char* op = "dbCreate";
  Layout layout;
  if (!newLayout(file, fields, driver, op, layout)) return false;
  std::vector<std::string> bytes;
  for (const Record& r : records) {
    std::string rec = layout.blankRecord();
    for (const auto& [name, value] : r) {
      int i = findField(layout, name);
      if (i < 0) {
        report(error(rt::EG_NOVAR, kNoField, "Field does not exist", op, name));
        return false;
      }
      if (!encodeInto(layout, i, value, rec, op)) return false;
    }
    bytes.push_back(std::move(rec));
  }
  std::string win = pathForCreate(file);
  return attempt([&] { return replaceTable(win, layout, bytes, nullptr, op); });
}

bool restructure(const std::string& file, const std::vector<Field>& fields,
                 const std::string& driver) {
  const char* op = "dbRestructure";
  Layout layout;
  if (!newLayout(file, fields, driver, op, layout)) return false;
  // The old table stays open exclusively until the new one has taken its place.
  Table old;
  const std::string win = pathForOpen(file);
  if (!attempt([&] { return openTable(win, false, false, op, old); })) return false;
  std::vector<std::string> records;
  std::string rec(old.layout.recordLen, ' ');
  for (uint32_t n = 1; n <= old.count; ++n) {
    if (!attempt([&]() -> ErrorPtr {
          if (!readFull(old, rec.data(), rec.size(), old.layout.recordOffset(n)))
            return readError(op, win);
          return nullptr;
        }))
      return false;
    records.push_back(convertRecord(old.layout, rec, layout));
  }
  return attempt([&] { return replaceTable(win, layout, records, std::move(old.file), op); });
}

int use(const std::string& file, const std::string& alias, bool shared, bool readOnly,
        const std::string& driver) {
  const char* op = "dbUseArea";
  auto& s = state();
  int area = lowestFree();
  s.selected = area;
  std::string engine;
  if (!engineFor(driver, op, file, engine)) return 0;
  std::string name = alias.empty() ? defaultAlias(file) : txt::upper(txt::alltrim(alias));
  for (const auto& [n, t] : s.areas) {
    if (t->alias == name) {
      report(error(rt::EG_ARG, kAliasInUse, "Alias already in use", op, name));
      return 0;
    }
  }
  auto t = std::make_shared<Table>();
  bool ok = attempt([&] { return openTable(pathForOpen(file), shared, readOnly, op, *t); });
  if (!ok) return 0;
  t->id = s.nextId++;
  t->alias = name;
  t->driver = engine;
  s.areas[area] = t;
  s.selected = area;
  if (t->count == 0) {
    toEnd(*t);
  } else if (!t->opened.empty()) {
    t->recNo = 1;
    t->eof = false;
    t->record = std::move(t->opened);
  } else {
    position(*t, 1, op);
  }
  t->opened.clear();
  t->bof = t->eof;
  return area;
}

Kept keep() { return current(); }

int useKept(const Kept& kept, const std::string& alias) {
  const char* op = "dbUseArea";
  if (!kept) return 0;
  auto& s = state();
  const std::string name = txt::upper(txt::alltrim(alias));
  for (const auto& [n, t] : s.areas) {
    if (t->alias == name) {
      report(error(rt::EG_ARG, kAliasInUse, "Alias already in use", op, name));
      return 0;
    }
  }
  // The handle came from keep(), which hands out nothing but tables.
  auto t = std::const_pointer_cast<Table>(std::static_pointer_cast<const Table>(kept));
  int area = lowestFree();
  t->id = s.nextId++;
  t->alias = name;
  s.areas[area] = t;
  s.selected = area;
  return area;
}

// ---- areas ----

int selected() { return state().selected; }

void select(int area) {
  if (area == 0) area = lowestFree();
  if (area > 0) state().selected = area;
}

int select(const std::string& alias) {
  std::string name = txt::upper(txt::alltrim(alias));
  for (const auto& [n, t] : state().areas) {
    if (t->alias == name) {
      state().selected = n;
      return n;
    }
  }
  return 0;
}

bool isOpen(int area) { return state().areas.count(area) != 0; }
bool used() { return current() != nullptr; }

std::string alias() {
  auto t = current();
  return t ? t->alias : "";
}
std::string driver() {
  auto t = current();
  return t ? t->driver : "";
}
std::string fileName() {
  auto t = current();
  return t ? t->winPath : "";
}
bool isReadOnly() {
  auto t = current();
  return t && t->readOnly;
}

uint64_t tableId(int area) {
  auto& areas = state().areas;
  auto it = areas.find(area);
  return it == areas.end() ? 0 : it->second->id;
}

void close() { state().areas.erase(state().selected); }
void closeArea(int area) { state().areas.erase(area); }
void closeAll() {
  state().areas.clear();
  state().selected = 1;
}

AreaGuard::~AreaGuard() {
  if (id_ != 0 && tableId(area_) == id_) closeArea(area_);
}

// ---- structure ----

int fieldCount() {
  auto t = current();
  return t ? static_cast<int>(t->layout.fields.size()) : 0;
}

std::vector<std::string> fieldNames() {
  std::vector<std::string> out;
  if (auto t = current())
    for (const Field& f : t->layout.fields) out.push_back(f.name);
  return out;
}

std::vector<Field> structure() {
  auto t = current();
  return t ? t->layout.fields : std::vector<Field>{};
}

int fieldPos(const std::string& name) {
  auto t = current();
  return t ? findField(*t, name) + 1 : 0;
}

// ---- navigation ----

long recCount() {
  auto t = current();
  if (!t) return 0;
  attempt([&] { return refreshCount(*t, "recCount"); });
  return static_cast<long>(t->count);
}

long knownCount() {
  auto t = current();
  return t ? static_cast<long>(t->count) : 0;
}

long recNo() {
  auto t = current();
  return t ? t->recNo : 0;
}

bool goTop() {
  auto t = need("dbGoTop");
  if (!t) return false;
  position(*t, 1, "dbGoTop");
  t->bof = t->eof;
  return true;
}

bool goTo(long record) {
  auto t = need("dbGoto");
  if (!t) return false;
  position(*t, record, "dbGoto");
  t->bof = t->eof;
  return true;
}

bool skip(long n) {
  auto t = need("dbSkip");
  if (!t) return false;
  long target = t->recNo + n;
  if (n > 0 && t->eof) target = t->recNo;
  bool before = target < 1;
  position(*t, before ? 1 : target, "dbSkip");
  t->bof = before || (t->eof && t->count == 0);
  return true;
}

bool eof() {
  auto t = current();
  return !t || t->eof;
}

bool bof() {
  auto t = current();
  return !t || t->bof;
}

bool deleted() {
  auto t = current();
  return t && !t->eof && !t->record.empty() && t->record[0] == '*';
}

// ---- fields ----

Value get(const std::string& name) {
  auto t = need("fieldGet");
  if (!t) return Value();
  int i = fieldOrRaise(*t, name, "fieldGet");
  if (i < 0) return Value();
  return decodeField(t->layout.fields[i],
                     t->record.substr(t->layout.offsets[i], t->layout.fields[i].width));
}

bool put(const std::string& name, const Value& value) { return putFields({{name, value}}); }

bool putFields(const Record& values) {
  const char* op = "fieldPut";
  auto t = needWritable(op);
  if (!t) return false;
  std::vector<std::pair<int, const Value*>> fields;
  for (const auto& [name, value] : values) {
    int i = fieldOrRaise(*t, name, op);
    if (i < 0) return false;
    fields.emplace_back(i, &value);
  }
  if (t->eof) {
    report(
        error(rt::EG_ARG, kNoRecord, "No record to assign at the end of the file", op, t->winPath));
    return false;
  }
  // Each value is checked before anything is written.
  std::string probe = t->layout.blankRecord();
  for (const auto& [i, v] : fields)
    if (!encodeInto(t->layout, i, *v, probe, op)) return false;
  return attempt([&]() -> ErrorPtr {
    RecordLock lock(*t, true);
    if (auto e = lock.failure(*t, op)) return e;
    std::string rec = t->record;
    uint64_t at = static_cast<uint64_t>(t->layout.recordOffset(t->recNo));
    // Other processes that share the file may have changed other fields of this record.
    if (t->shared && !readFull(*t, rec.data(), rec.size(), at)) return readError(op, t->winPath);
    for (const auto& [i, v] : fields) {
      const Field& f = t->layout.fields[i];
      rec.replace(t->layout.offsets[i], f.width, probe.substr(t->layout.offsets[i], f.width));
    }
    // The whole record in one write: a reader, or a kill, meets the old record or the new.
    if (!writeFull(*t, rec.data(), rec.size(), at)) return writeError(*t, op);
    t->record = std::move(rec);
    char date[3];
    stampDate(date);
    if (!writeFull(*t, date, sizeof date, 1)) return writeError(*t, op);
    return nullptr;
  });
}

// ---- whole-table changes ----

bool appendBlank() {
  auto t = needWritable("dbAppend");
  if (!t) return false;
  return appendRecord(*t, t->layout.blankRecord(), "dbAppend");
}

bool zap() {
  const char* op = "__dbZap";
  auto t = needWritable(op);
  if (!t) return false;
  if (t->shared) {
    report(error(rt::EG_LOCK, kExclusiveNeeded, "Exclusive open required", op, t->winPath));
    return false;
  }
  bool ok = attempt([&]() -> ErrorPtr {
    // The count goes first, so a crash part-way leaves an empty table, never a count
    // beyond the data.
    uint32_t was = t->count;
    t->count = 0;
    if (!writeHeaderState(*t)) {
      t->count = was;
      return writeError(*t, op);
    }
    char mark = '\x1A';
    if ((errno = t->file->truncate(t->layout.headerLen)) != 0 ||
        !writeFull(*t, &mark, 1, t->layout.headerLen))
      return writeError(*t, op);
    return nullptr;
  });
  toEnd(*t);
  t->bof = true;
  return ok;
}

bool appendFrom(const std::string& file, const std::string& driver) {
  const char* op = "__dbApp";
  auto t = needWritable(op);
  if (!t) return false;
  std::string engine;
  if (!engineFor(driver, op, file, engine)) return false;
  Table src;
  if (!attempt([&] { return openTable(pathForOpen(file), true, true, op, src); })) return false;

  std::string srcRec(src.layout.recordLen, ' ');
  for (uint32_t n = 1; n <= src.count; ++n) {
    bool read = attempt([&]() -> ErrorPtr {
      RecordLock lock(src, false);
      if (auto e = lock.failure(src, op)) return e;
      if (!readFull(src, srcRec.data(), srcRec.size(), src.layout.recordOffset(n)))
        return readError(op, src.winPath);
      return nullptr;
    });
    if (!read) return false;
    std::string rec = convertRecord(src.layout, srcRec, t->layout);
    if (!appendRecord(*t, rec, op)) return false;
  }
  return true;
}

bool commit() {
  auto t = need("dbCommit");
  if (!t) return false;
  return attempt([&]() -> ErrorPtr {
    if ((errno = t->file->sync()) != 0) return writeError(*t, "dbCommit");
    return nullptr;
  });
}

bool commitAll() {
  // A snapshot: the handler may close areas while an error is raised.
  std::vector<std::shared_ptr<Table>> tables;
  for (auto& [n, t] : state().areas) tables.push_back(t);
  bool ok = true;
  for (auto& t : tables) {
    ok = attempt([&]() -> ErrorPtr {
           if ((errno = t->file->sync()) != 0) return writeError(*t, "dbCommitAll");
           return nullptr;
         }) &&
         ok;
  }
  return ok;
}

}  // namespace kx::dbf
