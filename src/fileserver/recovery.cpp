// Opening SERVER.DBF with recovery: a damaged or empty table is deleted and the program
// ends; a busy table or one we may not open is kept. And the upgrade of an old table.

#include <cstring>
#include <ctime>

#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "operability/journal.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::fileserver {
namespace {

// The box of the first open's error handler: both causes a user should consider,
// whatever the sub-code says.
Value MYERRORHANDLER(const Value& error) {
  auto e = error.as<rt::Error>();
  ui::confirmBox("8999: OŠTEĆEN JE FAJL SERVER.DBF\r8034: ZAUZET U MREŽI SERVER.DBF",
                 "Greška: " + std::to_string(e ? e->subCode : 0), Value(0), Value(16));
  return Value(false);
}

// Only a table that was read and found malformed is damaged. A table another process
// holds, one we may not open, and one that a passing fault kept us from (out of
// descriptors or memory, interrupted, an I/O error) is the user's chosen database:
// deleting it would lose that.
bool damaged(const std::shared_ptr<rt::Error>& e) { return e && e->subCode == dbf::kCorrupt; }

// What kept the check from the table, in words for the user.
std::string cause(const rt::Error& e) {
  std::string why = e.description;
  if (e.osCode) why += " (OS " + std::to_string(e.osCode) + ": " + std::strerror(e.osCode) + ")";
  return why;
}

// A copy of a table about to be deleted as damaged, beside it, for support to look at:
// SERVER.DBF.damaged-YYYYMMDD-HHMMSS.
void keepDamagedCopy(const std::string& file) {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &lt);
  fs::copyFile(file, file + ".damaged-" + stamp);
}

}  // namespace

Value X_P_SERVER(Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = serverDbfPath(gdeExe());
  EngineSwitch dbe;
  const int nArea = dbf::selected();

  if (!fs::fileExists(file.str())) return Value();

  rt::declarePrivate("xxx");
  std::shared_ptr<rt::Error> failure;
  {
    // A table held by another process is waited for a little before it counts; what
    // still fails then goes to the handler that decides about the table.
    ErrorBlockGuard handler(Value::block([&](Args& a) -> Value {
      failure = a.empty() ? nullptr : a[0].as<rt::Error>();
      // The handler's box names a damaged file and a busy one; a fault of the moment
      // gets a box of its own that names it.
      if (damaged(failure) || (failure && failure->subCode == dbf::kLocked)) {
        Value r = MYERRORHANDLER(a.empty() ? Value() : a[0]);
        rt::set("xxx", r);
        return r;
      }
      rt::set("xxx", Value(false));
      return Value(false);
    }));
    // A check only reads: it meets the other readers and waits only for a writer.
    whileLocked(
        [&] { return dbf::use(file.str(), "SERVER", /*shared=*/true, /*readOnly=*/true) != 0; });
  }
  // The open that checked the table also counted its records: one open, not two.
  long nRecords = -1;
  if (dbf::alias() == "SERVER") {
    nRecords = dbf::knownCount();
    if (nRecords > 0) StartRead::offer(file.str());
    dbf::close();
  }
  dbf::select(nArea);

  Value xxx = rt::get("xxx");
  if (xxx.isLog() && !xxx.log()) {
    if (!damaged(failure)) {
      const std::string why = failure ? cause(*failure) : "";
      journal::note("__P_SERVER", journal::kTableRefused, file.str(), "",
                    failure ? failure->message() : why);
      if (failure && failure->subCode != dbf::kLocked)
        ui::confirmBox("SERVER.DBF se ne može pročitati:\r" + file.str() + "\r" + why +
                           "\r \rFajl nije menjan. Pokrenite program ponovo.",
                       "SERVER.DBF :: greška " + std::to_string(failure->subCode), Value(0),
                       Value(16));
      rt::quit("SERVER.DBF se ne može otvoriti: " + (failure ? failure->message() : why));
    }
    journal::note("__P_SERVER", journal::kTableDeleted, file.str(), "",
                  "oštećen: " + (failure ? failure->message() : std::string()));
    keepDamagedCopy(file.str());
    fs::deleteFile(file.str());
    ui::confirmBox("* PONOVO STARTUJTE PROGRAM *", "SERVER JE REPARIRAN", Value(0), Value(16));
    rt::quit("SERVER JE REPARIRAN");
  }

  if (nRecords < 0) {  // not opened above: once more, under the caller's handler
    int area = 0;
    whileLocked([&] {
      return (area = dbf::use(file.str(), "SERVER", /*shared=*/true, /*readOnly=*/true)) != 0;
    });
    if (!area) return Value();  // the caller's handler has let it pass
    dbf::AreaGuard area_(area);
    nRecords = dbf::knownCount();
    dbf::close();
    dbf::select(nArea);
  }
  if (nRecords == 0) {
    journal::note("__P_SERVER", journal::kTableDeleted, file.str(), "", "tabela bez zapisa");
    keepDamagedCopy(file.str());
    fs::deleteFile(file.str());
    ui::confirmBox("* PONOVO STARTUJTE PROGRAM *", "SERVER JE REKONSTRUISAN", Value(0), Value(16));
    rt::quit("SERVER JE REKONSTRUISAN");
  }
  return Value();
}

Value X_CREATE_SERVER_IZMENI(Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = serverDbfPath(gdeExe());
  EngineSwitch dbe;
  const int nArea = dbf::selected();

  // No table is no old table: the start makes a new one.
  if (!fs::fileExists(file.str())) return Value();

  std::string cMenjaj;
  int nOpened = 0;
  whileLocked([&] { return (nOpened = dbf::use(file.str(), "SERVER", /*shared=*/true)) != 0; });
  if (int area = nOpened) {
    dbf::AreaGuard area_(area);
    if (dbf::fieldCount() < 7) cMenjaj = "DA";
    dbf::close();
  }
  dbf::select(nArea);

  if (cMenjaj == "DA") {
    // One full path for the copy and for reading it back, whatever the default folder
    // and the search path point to.
    const std::string cStari = fs::absolute("server_stari.dbf");
    if (!fs::copyFile(file.str(), cStari)) {
      host::call("C__GRESKA", {Value("Kopija starog fajla servera se ne može napraviti:;" + cStari +
                                     "; ;SERVER.DBF NIJE izmenjen.; "),
                               Value("SERVIS"), Value(13), Value("V")});
      return Value();
    }
    // The new structure with the old records is written beside the table and takes its
    // place in one step, so the table holds the old records at every moment; the copy
    // is the user's to keep.
    whileLocked([&] { return dbf::restructure(file.str(), serverFields(), dbf::kDbfNtx); });
    dbf::select(nArea);
    journal::note("__CREATE_SERVER_IZMENI", journal::kTableUpgraded, cStari, file.str(),
                  "manje od sedam polja");
    ui::confirmBox("SERVER.DBF IZMENJEN", "SERVIS", Value(0), Value(69648));
  }
  return Value();
}

}  // namespace kx::fileserver
