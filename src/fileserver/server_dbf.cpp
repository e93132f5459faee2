// SERVER.DBF: creating the table, writing its one record, resetting it to the zero
// data folder, loading the DB_ variables from it, and the view of its content.
#include <cmath>

#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::fileserver {

std::string userName() {
  std::string cUser = txt::alltrim(host::call("USER_NAME").str());
  std::string why;
  if (!host::checkUserName(cUser, &why)) {
    host::call("C__GRESKA", {Value(why), Value("Windows UserName"), Value(13), Value("V")});
    rt::quit(why);
  }
  return cUser;
}

std::string serverDbfPath(const std::string& folder) {
  return folder + "\\" + userName() + "\\SERVER.DBF";
}

namespace {

// The zero data folder under the root that the installation works from: the program
// folder's, the client root's instead, and the server root's in mode ADS.
std::string defaultAddress() {
  std::string cAdresa = "*";
  std::string cExe = host::exeFolder();
  startup::SERVER_DRIVE();  // Klijent_DRIVE and Server_DRIVE fresh

  if (fs::folderExists(cExe + kNultiFolder)) cAdresa = cExe + kNultiFolder;
  std::string klijentDrive = rt::peek("Klijent_DRIVE").str();
  if (fs::folderExists(klijentDrive + kNultiFolder)) cAdresa = klijentDrive + kNultiFolder;
  std::string serverDrive = rt::peek("Server_DRIVE").str();
  if (fs::fileExists(cExe + "\\ADS") && fs::folderExists(serverDrive + kNultiFolder))
    cAdresa = serverDrive + kNultiFolder;
  if (cAdresa == "*") cAdresa = cExe + kNultiFolder;
  return cAdresa;
}

// Cut to the field's width a longer address would name another folder.
bool addressFits(const Value& address, const Value& file) {
  if (txt::len(txt::trim(address.str())) <= kAdresaWidth) return true;
  host::call("C__GRESKA", {Value("Adresa baze podataka je duža od 140 znakova:;" + address.str() +
                                 "; ;Adresa NIJE upisana u " + file.str() + "; "),
                           Value("SERVER.DBF :: adresa preduga"), Value(13), Value("V")});
  return false;
}

dbf::Record serverRecord(const Value& address, const Value& firm, const Value& name,
                         const Value& year, const Value& object, const Value& objectName,
                         const Value& objectType) {
  return {{"DB_ADRESA_", address}, {"DB_NAZIV_", name},    {"DB_FIRMA_", firm},
          {"DB_GODINA_", year},    {"DB_OBJEKT_", object}, {"DB_OBJEKO_", objectName},
          {"DB_ZEMO_", objectType}};
}

}  // namespace

Value X_CREATE_SERVER(Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = serverDbfPath(gdeExe());
  // The table comes into being with its default record, in one step: no other program
  // ever meets it empty, and a kill leaves the old table or the new one.
  Value address(defaultAddress());
  if (!addressFits(address, file)) return Value(false);
  EngineSwitch dbe;
  const std::vector<dbf::Record> records = {serverRecord(address, Value("01"), Value(kDefaultNaziv),
                                                         Value("2001"), Value("00"),
                                                         Value(kDefaultObjeko), Value("00"))};
  // Another program may be reading the table it has just made: wait for it as writers do.
  if (!whileLocked([&] { return dbf::create(file.str(), serverFields(), dbf::kDbfNtx, records); }))
    return Value(false);
  return Value();
}

Value X_CREATE_SERVER_UPIS(Value address, Value firm, Value name, Value year, Value object,
                           Value objectName, Value objectType, Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  std::string cUser = userName();
  std::string cExe = host::exeFolder();
  std::string cAdresa = defaultAddress();

  if (file.isNil()) file = Value(cExe + "\\" + cUser + "\\SERVER.DBF");
  if (address.isNil()) address = Value(cAdresa);
  if (firm.isNil()) firm = Value("01");
  if (name.isNil()) name = Value(kDefaultNaziv);
  if (year.isNil()) year = Value("2001");
  if (object.isNil()) object = Value("00");
  if (objectName.isNil()) objectName = Value(kDefaultObjeko);
  if (objectType.isNil()) objectType = Value("00");

  if (!addressFits(address, file)) return Value(false);

  EngineSwitch dbe;
  bool locked = false;
  int area = openExclusive(file.str(), "SERVER", &locked);
  if (!area) {
    if (locked)
      host::call("C__GRESKA", {Value("Fajl servera je zauzet u drugom programu:;" + file.str() +
                                     "; ;Adresa baze podataka NIJE upisana.;Pokušajte ponovo.; "),
                               Value("SERVER.DBF :: zauzet"), Value(13), Value("V")});
    return Value(false);
  }
  dbf::AreaGuard area_(area);
  if (dbf::recCount() == 0) dbf::appendBlank();
  dbf::goTop();
  // All seven fields in one write of the record: a reader, or the next start after a
  // kill, finds the old record or the new one, never a mix.
  bool ok = dbf::putFields(serverRecord(address, firm, name, year, object, objectName, objectType));
  // On the disk before we say it is written: a power cut after this keeps the record.
  ok = ok && dbf::commit();
  dbf::close();
  ok = dbf::commitAll() && ok;
  return ok ? Value() : Value(false);
}

Value SERVERDBF_NULTA_ADRESA(Value address) {
  rt::Frame frame;
  return X_CREATE_SERVER_UPIS(address, Value("01"), Value(kDefaultNaziv), Value("2001"),
                              Value("00"), Value(kDefaultObjeko), Value("00"), Value());
}

namespace {
// A code is the whole number its leading digits make: "2.99" is 2, not 3.
std::string code(const Value& field, int width) {
  return txt::strzero(std::trunc(txt::val(txt::alltrim(field.str()))), width);
}
}  // namespace

Value X_CREATE_SERVER_VARIJABLE(Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = serverDbfPath(gdeExe());
  for (const char* name : {"DB_adresa", "DB_firma", "DB_naziv", "DB_godina", "DB_objekt",
                           "DB_objeko", "DB_zemo", "FI_adresa"})
    rt::declarePublic(name, Value(""));
  {
    EngineSwitch dbe;
    // A writer holds the table for a moment: the reader waits for it as writers do.
    int area = 0;
    whileLocked([&] { return (area = dbf::use(file.str(), "SERVER", /*shared=*/true)) != 0; });
    if (area) {
      dbf::AreaGuard area_(area);
      dbf::goTop();
      rt::set("DB_adresa", Value(txt::alltrim(dbf::get("DB_ADRESA_").str())));
      rt::set("DB_firma", Value(code(dbf::get("DB_FIRMA_"), 2)));
      rt::set("DB_naziv", Value(txt::alltrim(dbf::get("DB_NAZIV_").str())));
      rt::set("DB_godina", Value(code(dbf::get("DB_GODINA_"), 4)));
      rt::set("DB_objekt", Value(code(dbf::get("DB_OBJEKT_"), 2)));
      rt::set("DB_objeko", Value(txt::alltrim(dbf::get("DB_OBJEKO_").str())));
      rt::set("DB_zemo", Value(dbf::get("DB_ZEMO_").str()));
      dbf::close();
    }
  }
  if (rt::get("DB_adresa").str().empty()) {
    rt::set("FI_adresa", Value(gdeExe() + kNultiFolder));
    rt::set("DB_adresa", rt::get("FI_adresa"));
  } else {
    rt::set("FI_adresa", rt::get("DB_adresa"));
  }
  return Value();
}

Value X_CREATE_SERVER_SADRZAJ(Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  const std::string ch = ";";
  if (file.isNil()) file = serverDbfPath(gdeExe());
  std::string text;
  {
    EngineSwitch dbe;
    int area = 0;
    whileLocked([&] { return (area = dbf::use(file.str(), "", /*shared=*/true)) != 0; });
    if (!area) return Value();
    dbf::AreaGuard area_(area);
    dbf::goTop();
    text = "SERVER: " + file.str() + ch + " " + ch +
           "Adresa Baze podataka  : " + txt::alltrim(dbf::get("DB_ADRESA_").str()) + ch +
           "Šifra firme klijenta  : " + dbf::get("DB_FIRMA_").str() + ch +
           "Naziv firme klijenta  : " + txt::alltrim(dbf::get("DB_NAZIV_").str()) + ch +
           "Poslovna godina firme : " + dbf::get("DB_GODINA_").str() + ch +
           "Aktivni objekat firme : " + dbf::get("DB_OBJEKT_").str() + ch +
           "Naziv objekta firme   : " + txt::alltrim(dbf::get("DB_OBJEKO_").str()) + ch +
           "Tip objekta firme     : " + dbf::get("DB_ZEMO_").str();
    dbf::close();
  }
  host::call("C__PROCITAJ",
             {Value(text), Value("SADRŽAJ SERVERSKOG FAJLA :: SERVER.DBF"), Value(11044)});
  return Value();
}

}  // namespace kx::fileserver
