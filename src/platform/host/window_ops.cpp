// The host operations the main administration window calls: the firm's views, the
// location of the program and its database, and the drawings.
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/defaults.h"
#include "platform/host/host.h"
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

// Editing the firm's marks: the name goes into the firm table of the active database,
// where BAZA reads it back for the record repair that follows.
Value kedit(Args&) {
  const std::string folder = txt::alltrim(var("DB_adresa"));
  if (!fs::folderExists(folder)) {
    ui::message("XC_KEDIT", "Nema foldera baze podataka:;" + folder + "; ", "FIRMA", {Value(13)});
    return Value(false);
  }
  auto name = ui::input("XC_KEDIT", "FIRMA - naziv firme",
                        "Naziv firme:", txt::alltrim(var("DB_naziv")), 60);
  if (!name || txt::alltrim(*name).empty()) return Value(false);

  dbf::SelectGuard keep;
  dbf::EngineGuard engine;
  Value old = rt::setErrorBlock(Value::block([](Args&) { return Value(false); }));
  bool ok = fs::fileExists(firmaTable()) ||
            dbf::create(firmaTable(), {{"NAZIV", 'C', 60, 0}}, dbf::kDbfNtx);
  int area = ok ? dbf::use(firmaTable(), "KXFIRMA", /*shared=*/false) : 0;
  if (area) {
    dbf::AreaGuard close(area);
    if (dbf::recCount() == 0) dbf::appendBlank();
    dbf::goTop();
    ok = dbf::fieldPos("NAZIV") > 0 && dbf::put("NAZIV", Value(txt::alltrim(*name))) &&
         dbf::commit();
  }
  rt::setErrorBlock(old);
  if (!area || !ok) {
    ui::message("XC_KEDIT", "Naziv firme nije upisan u:;" + firmaTable() + "; ", "FIRMA",
                {Value(13)});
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
