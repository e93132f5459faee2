// The host operations the main administration window calls: the firm's views, the
// location of the program and its database, and the drawings.
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/defaults.h"
#include "platform/host/host.h"
#include "platform/os/os.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::host {
namespace {

std::string var(const char* name) {
  Value v = rt::peek(name);
  return v.isChar() ? v.str() : "";
}

// The share a path lies on, "\\SRV\KARDONEX"; the path itself when it names no more.
std::string shareOf(const std::string& path) {
  const std::string p = fs::absolute(path);
  size_t server = p.rfind("\\\\", 0) == 0 ? p.find('\\', 2) : std::string::npos;
  size_t share = server == std::string::npos ? server : p.find('\\', server + 1);
  return share == std::string::npos ? p : p.substr(0, share);
}

// The firm table of the host's database: FIRMA.DBF with the firm's name in NAZIV.
std::string firmaTable() { return txt::alltrim(var("DB_adresa")) + "\\FIRMA.DBF"; }

Value lokacija(Args&) {
  ui::message("LOKACIJA_PROGRAMA_DATABASE",
              "Program:;     " + exeFolder() + "; ;Baza podataka:;     " + var("DB_adresa") + "; ",
              "Lokacija programa i baze podataka", {Value(12), Value("V")});
  return Value();
}

Value kvidi(Args&) {
  const std::string text = "Šifra firme     : " + var("DB_firma") +
                           ";Naziv firme     : " + txt::alltrim(var("DB_naziv")) +
                           ";Poslovna godina : " + var("DB_godina") +
                           ";Objekat         : " + var("DB_objekt") + " " + var("DB_objeko") +
                           ";Baza podataka   : " + var("DB_adresa") + "; ";
  ui::view("XC_KVIDI", text, "FIRMA - podaci Aktivne Radne Baze podataka", {});
  return Value();
}

void notWritten(const std::string& table) {
  ui::message("XC_KEDIT", "Naziv firme nije upisan u:;" + table + "; ", "FIRMA", {Value(13)});
}

// Opens the firm table, waiting a while for another user who holds it or is still
// writing it whole; 0 when it cannot be had.
int openWhole(const std::string& table, bool shared) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(config().firmTableWaitMs);
  for (int attempt = 0;; ++attempt) {
    if (int area = dbf::use(table, "KXFIRMA", shared)) return area;
    if (Clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * std::min(attempt, 9)));
  }
}

enum class Made { Mine, Theirs, Failed };

// Writes the firm table with its one record into the file held open for it, whole; a
// file left half written is deleted, so that nobody is left with a table half made.
bool fillFirmTable(const std::string& table, std::unique_ptr<fs::File> file,
                   const std::string& cNaziv) {
  // The engine writes the table beside it under a name of this process's own.
  const std::string folder = table.substr(0, table.rfind('\\'));
  const std::string scratch = folder + "\\~KX" + std::to_string(os::processId()) + ".TMP";
  std::optional<std::string> bytes;
  if (dbf::create(scratch, {{"NAZIV", 'C', 60, 0}}, dbf::kDbfNtx, {{{"NAZIV", Value(cNaziv)}}}))
    bytes = fs::readBytes(scratch);
  fs::deleteFile(scratch);
  bool ok = bytes && file->write(bytes->data(), bytes->size(), 0) == 0 && file->sync() == 0;
  file.reset();
  if (!ok) fs::deleteFile(table);
  return ok;
}

// Makes the firm table with its one record only where there is none: the name is taken
// by a create that fails when the file is there, and held while the table is written
// into it whole, so that of two users making it at once one makes it and the other
// finds it made, never one replacing the table the other has just filled.
Made createFirmTable(const std::string& table, const std::string& cNaziv) {
  std::unique_ptr<fs::File> file;
  fs::OpenMode m;
  m.write = true;
  m.mustCreate = true;
  m.share = fs::OpenMode::kExclusive;
  if (int err = fs::open(table, m, &file)) return err == EEXIST ? Made::Theirs : Made::Failed;
  return fillFirmTable(table, std::move(file), cNaziv) ? Made::Mine : Made::Failed;
}

// An empty firm table that nobody holds was left by a client that ended while making
// it: it is made with this user's name. One that another user still holds is theirs.
bool takeOverEmptyFirmTable(const std::string& table, const std::string& cNaziv) {
  std::unique_ptr<fs::File> file;
  fs::OpenMode m;
  m.write = true;
  m.share = fs::OpenMode::kExclusive;
  if (fs::open(table, m, &file) != 0) return false;
  uint64_t size = 1;
  if (file->size(&size) != 0 || size != 0) return false;
  return fillFirmTable(table, std::move(file), cNaziv);
}

// Editing the firm's marks: the name goes into the firm table of the active database,
// where BAZA reads it back for the record repair that follows.
Value kedit(Args&) {
  const std::string folder = txt::alltrim(var("DB_adresa"));
  if (!fs::folderExists(folder)) {
    // A folder on a server that is not reached is not a folder that is gone.
    if (const std::string why = fs::shareProblem(folder); !why.empty()) {
      ui::message("XC_KEDIT",
                  "Deljeni folder " + shareOf(folder) + " nije dostupan:;     " + why +
                      "; ;Folder:;     " + folder +
                      "; ;Kada server bude dostupan, pokušajte ponovo.; ",
                  "SERVER NIJE DOSTUPAN", {Value(13)});
      return Value(false);
    }
    ui::message("XC_KEDIT", "Nema foldera baze podataka:;" + folder + "; ", "FIRMA", {Value(13)});
    return Value(false);
  }
  // Whether the year had its table when the user began: two users who each begin
  // without one make it, and only one of them can.
  const bool lPostoji = fs::fileExists(firmaTable());
  auto name = ui::input("XC_KEDIT", "FIRMA - naziv firme",
                        "Naziv firme:", txt::alltrim(var("DB_naziv")), 60);
  if (!name || txt::alltrim(*name).empty()) return Value(false);
  const std::string cNaziv = txt::alltrim(*name);
  const std::string table = firmaTable();

  dbf::SelectGuard keep;
  dbf::EngineGuard engine;
  Value old = rt::setErrorBlock(Value::block([](Args&) { return Value(false); }));
  struct Restore {
    Value block;
    ~Restore() { rt::setErrorBlock(block); }
  } restore{old};

  // A year without the table: it is made with the name in it, unless another user has
  // made it in the meantime; then that name stands, and this user is told.
  bool lDrugi = false;
  if (!lPostoji) {
    switch (createFirmTable(table, cNaziv)) {
      case Made::Mine:
        return Value(true);
      case Made::Failed:
        notWritten(table);
        return Value(false);
      case Made::Theirs:
        lDrugi = true;
        break;
    }
  }
  int area = openWhole(table, /*shared=*/lDrugi);
  if (!area) {
    // Still not a table after the wait: a client that ended while making it left only
    // the name taken, and the table is made with this user's name; a client still
    // making it holds it, and its name stands.
    if (takeOverEmptyFirmTable(table, cNaziv)) return Value(true);
    notWritten(table);
    return Value(false);
  }
  dbf::AreaGuard close(area);
  if (lDrugi) {
    const std::string cNjihov = dbf::fieldPos("NAZIV") > 0 && dbf::goTop() && !dbf::eof()
                                    ? txt::alltrim(dbf::get("NAZIV").str())
                                    : "";
    ui::message("XC_KEDIT",
                "Drugi korisnik je u isto vreme upisao naziv firme:;     " + cNjihov + "; ;Naziv " +
                    cNaziv + " nije upisan.; ",
                "FIRMA", {Value(13)});
    return Value(false);
  }
  if (dbf::recCount() == 0) dbf::appendBlank();
  dbf::goTop();
  bool ok = dbf::fieldPos("NAZIV") > 0 && dbf::put("NAZIV", Value(cNaziv)) && dbf::commit();
  if (!ok) {
    notWritten(table);
    return Value(false);
  }
  return Value(true);
}

}  // namespace

void installWindowDefaults(std::map<std::string, Op>& t) {
  t["LOKACIJA_PROGRAMA_DATABASE"] = lokacija;
  t["XC_KVIDI"] = kvidi;
  t["XC_KEDIT"] = kedit;
  // The drawings of the window's frame; the stand-in draws nothing and answers that
  // nothing was drawn.
  t["TRICRTE0"] = [](Args&) { return Value(); };
  t["TRICRTE1"] = [](Args&) { return Value(); };
  t["TRICRTE2"] = [](Args&) { return Value(false); };
}

}  // namespace kx::host
