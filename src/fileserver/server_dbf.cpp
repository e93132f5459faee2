// SERVER.DBF: creating the table, writing its one record, resetting it to the zero
// data folder, loading the DB_ variables from it, and the view of its content.
#include <cctype>
#include <cmath>

#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "operability/journal.h"
#include "operability/users.h"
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

// The zero data folder under the root that the installation works from. In mode ADS it is
// the server's, whether it is there yet or not: the start's access check makes it, and
// any other address would be refused by that start. Otherwise the program folder's, the
// client root's instead, and, when neither is there, the base folder's, where the start
// makes the tree.
std::string defaultAddress() {
  std::string cExe = host::exeFolder();
  startup::SERVER_DRIVE();  // APLIKACIJA, Klijent_DRIVE and Server_DRIVE fresh
  if (txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS"))
    return rt::peek("Server_DRIVE").str() + kNultiFolder;

  std::string cAdresa = "*";
  if (fs::folderExists(cExe + kNultiFolder)) cAdresa = cExe + kNultiFolder;
  std::string klijentDrive = rt::peek("Klijent_DRIVE").str();
  if (klijentDrive != cExe && fs::folderExists(klijentDrive + kNultiFolder))
    cAdresa = klijentDrive + kNultiFolder;
  if (cAdresa == "*") cAdresa = gdeExe() + kNultiFolder;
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

// A record written: a change of the active address goes to the journal, and in mode ADS
// the user's state on the server follows it.
void recordWritten(const std::string& file, const std::string& old, const std::string& address,
                   const std::string& firm, const std::string& year) {
  const std::string now = txt::alltrim(address);
  if (now != old) journal::note("__CREATE_SERVER_UPIS", journal::kActiveAddress, old, now, file);
  operability::publishUserState(now, firm, year);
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
  journal::note("__CREATE_SERVER", journal::kTableCreated, "", file.str(), address.str());
  return Value();
}

bool writeServerRecord(Value address, Value firm, Value name, Value year, Value object,
                       Value objectName, Value objectType, Value file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = Value(serverDbfPath(gdeExe()));
  if (address.isNil()) address = Value(defaultAddress());
  if (firm.isNil()) firm = Value("01");
  if (name.isNil()) name = Value(kDefaultNaziv);
  if (year.isNil()) year = Value("2001");
  if (object.isNil()) object = Value("00");
  if (objectName.isNil()) objectName = Value(kDefaultObjeko);
  if (objectType.isNil()) objectType = Value("00");

  // Every address that becomes the active one passes here: stored in the form the next
  // start reads, or not at all when that start would refuse it.
  if (!address.isChar()) address = Value("");
  auto form = activeForm(address.str());
  if (!form) return false;
  address = Value(*form);

  EngineSwitch dbe;
  bool locked = false;
  int area = openExclusive(file.str(), "SERVER", &locked);
  if (!area) {
    if (locked)
      host::call("C__GRESKA", {Value("Fajl servera je zauzet u drugom programu:;" + file.str() +
                                     "; ;Adresa baze podataka NIJE upisana.;Pokušajte ponovo.; "),
                               Value("SERVER.DBF :: zauzet"), Value(13), Value("V")});
    return false;
  }
  dbf::AreaGuard area_(area);
  if (dbf::recCount() == 0) dbf::appendBlank();
  dbf::goTop();
  const std::string cOld = dbf::recCount() > 0 ? txt::alltrim(dbf::get("DB_ADRESA_").str()) : "";
  // All seven fields in one write of the record: a reader, or the next start after a
  // kill, finds the old record or the new one, never a mix.
  bool ok = dbf::putFields(serverRecord(address, firm, name, year, object, objectName, objectType));
  // On the disk before we say it is written: a power cut after this keeps the record.
  ok = ok && dbf::commit();
  dbf::close();
  ok = dbf::commitAll() && ok;
  if (ok) recordWritten(file.str(), cOld, address.str(), firm.str(), year.str());
  return ok;
}

Value X_CREATE_SERVER_UPIS(Value address, Value firm, Value name, Value year, Value object,
                           Value objectName, Value objectType, Value file) {
  rt::Frame frame;
  // The caller learns nothing from the result: what was not written has been told.
  writeServerRecord(address, firm, name, year, object, objectName, objectType, file);
  return Value();
}

Value SERVERDBF_NULTA_ADRESA(Value address) {
  rt::Frame frame;
  return X_CREATE_SERVER_UPIS(address, Value("01"), Value(kDefaultNaziv), Value("2001"),
                              Value("00"), Value(kDefaultObjeko), Value("00"), Value());
}

namespace {
// A code is the whole number its leading digits make: "2.99" is 2, not 3. A sign is no
// digit: "-5" is no code at all, so it is the zero code.
std::string code(const Value& field, int width) {
  const std::string cCode = txt::alltrim(field.str());
  if (cCode.empty() || !std::isdigit(static_cast<unsigned char>(cCode[0])))
    return txt::strzero(0, width);
  return txt::strzero(std::trunc(txt::val(cCode)), width);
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
    // At the start the check has just read the table and kept it open. Otherwise: a
    // writer holds the table for a moment, and the reader waits for it as writers do.
    int area = StartRead::take(file.str(), "SERVER");
    if (!area)
      whileLocked([&] {
        return (area = dbf::use(file.str(), "SERVER", /*shared=*/true, /*readOnly=*/true)) != 0;
      });
    if (area) {
      dbf::AreaGuard area_(area);
      // The open stands on the first record.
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
