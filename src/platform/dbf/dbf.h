// The table engine: dBASE III DBF files in code page 1250, numbered work areas with
// aliases, shared and exclusive opens locked between processes, and the two engine names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace kx::dbf {

// Sub-codes of the error objects this engine raises (Error::subCode). The general code
// is given beside each; osCode holds errno where a system call failed.
enum SubCode {
  kOpenFailed = 1001,       // EG_OPEN: missing file, unmapped drive or share, a folder
  kAccessDenied = 1002,     // EG_OPEN / EG_CREATE: the system refused access
  kLocked = 1003,           // EG_LOCK: another open, in any process, holds the file
  kCreateFailed = 1004,     // EG_CREATE: the file could not be made
  kReadFailed = 1005,       // EG_READ
  kWriteFailed = 1006,      // EG_WRITE, also a failed commit (fsync)
  kReadOnly = 1007,         // EG_WRITE: a write to an area opened read-only
  kUnknownDriver = 1008,    // EG_ARG: an engine name other than DBFNTX and ADSDBE
  kLockFailed = 1009,       // EG_LOCK: the file system refused to lock at all
  kBadStructure = 1010,     // EG_ARG: a field list that create cannot write
  kAliasInUse = 1011,       // EG_ARG: the alias names an area that is open
  kCorrupt = 1012,          // EG_CORRUPTION: damaged or not a DBF file
  kNoField = 1013,          // EG_NOVAR: no field of that name
  kNoTable = 1014,          // EG_ARG: the selected area has no table
  kBadValue = 1015,         // EG_ARG: a value of the wrong kind for the field
  kNoRecord = 1016,         // EG_ARG: an assignment at the end of the file
  kExclusiveNeeded = 1017,  // EG_LOCK: zap on a table opened shared
  kTooLarge = 1018,         // EG_WRITE: the table cannot hold another record
};

// One column of a table. Names are stored upper case, up to 10 characters. Types that
// can be written: C (text), N (number), L (logical), D (date, width 8).
struct Field {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// Engine names. Both read and write the same DBF files on this host.
inline constexpr const char* kDbfNtx = "DBFNTX";
inline constexpr const char* kAdsDbe = "ADSDBE";
const std::string& defaultEngine();
// An unknown name raises kUnknownDriver and leaves the default as it was (false).
bool setDefaultEngine(const std::string& name);

// File names are Windows paths. A name without any folder or drive ("TEST.DBF") lies in
// the runtime's default folder when one is set, otherwise in the current folder; open
// also searches the search path after that. A name without an extension gets ".DBF".

// Every failure below raises an error object through rt::raise. When the handler
// answers true and the error allows a retry, the operation is tried again; any other
// answer makes it fail back: false, 0, or a blank value.

// Field values by name, as one record takes them.
using Record = std::vector<std::pair<std::string, Value>>;

// Creates the table with the records given, replacing a file of that name, and leaves it
// closed. The new table is written whole beside the old one, made durable and renamed
// over it while the old one is held exclusively: a table open anywhere else is refused
// (kLocked), nobody meets a table half made, and a failure or a kill at any moment
// leaves the old table or the new one. An empty driver means the default engine.
bool create(const std::string& file, const std::vector<Field>& fields,
            const std::string& driver = "", const std::vector<Record>& records = {});
// Gives the table a new structure with its records (each field whose name both structures
// have, as appendFrom takes it), replacing it as create does; the old table is held
// exclusively throughout.
bool restructure(const std::string& file, const std::vector<Field>& fields,
                 const std::string& driver = "");

// While one lives, an open (and a table's replacement) that another process's lock or
// share keeps out waits up to ms milliseconds for it before it raises kLocked; without
// one it raises at once. They nest; the innermost counts.
class LockWait {
 public:
  explicit LockWait(int ms);
  ~LockWait();
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

 private:
  int old_;
};

// Exclusive and shared hold between processes: the file is opened with the volume's
// exclusive or shared share (a lock of the open file description on this host, a share
// mode on an SMB server), so shared opens meet and nothing else gets past an exclusive
// one, not even a second open in the same process. A lock held elsewhere raises kLocked.
// An open checks that the file it holds is still the one at the path (a table replaced
// while the open waited is opened again).
// Opens the table in the lowest free work area and selects it; returns the area number,
// or 0 on failure. The alias defaults to the file's base name in upper case. On failure
// the new area stays selected and empty, so alias() is "" rather than the failed alias.
int use(const std::string& file, const std::string& alias = "", bool shared = true,
        bool readOnly = false, const std::string& driver = "");

// Work areas count from 1; area 1 is selected at start. select(0) selects the lowest free
// area. select(alias) gives the area number, or 0 (selection unchanged) when no open
// area has that alias.
int selected();
void select(int area);
int select(const std::string& alias);
bool isOpen(int area);
bool used();  // the selected area holds a table

// The selected area. alias() and driver() are "" for an empty area.
std::string alias();
std::string driver();
std::string fileName();  // the Windows path the table was opened by
bool isReadOnly();

// Closing releases the area's lock. closeAll() closes every area and selects area 1.
void close();
void closeArea(int area);
void closeAll();

// Structure of the selected table.
int fieldCount();
std::vector<std::string> fieldNames();
std::vector<Field> structure();
int fieldPos(const std::string& name);  // 1-based, case-insensitive; 0 when absent

// Navigation. recNo() is recCount() + 1 at the end of the file; goTop on an empty table
// gives eof() and bof() both true. recCount() reads the count other processes left in the
// header; knownCount() is the count as the area last read it (at its open, or its last
// move), without asking the file again.
long recCount();
long knownCount();
long recNo();
bool goTop();
bool goTo(long record);
bool skip(long n = 1);
bool eof();
bool bof();
bool deleted();

// Field values of the current record: C gives the text padded to the field's width,
// N a number, L a logical, D a date, other types their stored text. At the end of the
// file every field reads blank. An unknown name raises kNoField and gives NIL.
Value get(const std::string& name);
// Assignment cuts or pads a text to the width (characters that code page 1250 lacks
// become "?"); a number too wide for its field is stored as asterisks. The whole record
// is written at once, then the header.
bool put(const std::string& name, const Value& value);
// Several fields of the current record at once, in one write of the record; nothing is
// written when a name or a value is refused.
bool putFields(const Record& values);

// Appends a blank record and makes it the current one: the record and the end-of-file
// mark are written first, the count in the header last.
bool appendBlank();
// Removes every record; the table must be open exclusively.
bool zap();
// Appends every record of another table, taking each field whose name both tables have
// (fields of the same type are copied by value, any field into a text one as its stored
// text; others stay blank). The deletion mark travels with the record.
bool appendFrom(const std::string& file, const std::string& driver = "");

// Forces the selected area's file, or every open one, to the disk.
bool commit();
bool commitAll();

// An identity of the table open in an area (0 when empty); a new open never reuses one.
uint64_t tableId(int area);

// The table of the selected area, kept open for as long as the handle lives, even after
// its area is closed: its file, its share (so a shared one still keeps exclusive opens
// out) and the record it stood on. Empty when the area is empty.
using Kept = std::shared_ptr<const void>;
Kept keep();
// A new area (the lowest free one, selected) on a kept table, standing on the record the
// table stood on, with nothing read again; 0 when the handle is empty or the alias is in
// use (kAliasInUse is raised).
int useKept(const Kept& kept, const std::string& alias);

// Remembers the selected area and selects it again on every way out.
class SelectGuard {
 public:
  SelectGuard() : area_(selected()) {}
  ~SelectGuard() { select(area_); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  int area_;
};

// Closes the area it was given when it goes, unless that area has been closed (and
// perhaps reused by another table) in the meantime. The selection is left alone.
class AreaGuard {
 public:
  explicit AreaGuard(int area) : area_(area), id_(tableId(area)) {}
  ~AreaGuard();
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;
  int area() const { return area_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  int area_;
  uint64_t id_;
};

// Remembers the default engine and sets it again on every way out.
class EngineGuard {
 public:
  EngineGuard() : engine_(defaultEngine()) {}
  ~EngineGuard() { setDefaultEngine(engine_); }
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;

 private:
  std::string engine_;
};

}  // namespace kx::dbf
