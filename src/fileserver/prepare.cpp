// Preparing the database at start (folders, the table, the DB_ variables, the fall-back
// to the zero data folder) and repairing the record after the address has changed.
#include <cerrno>

#include "address/address.h"
#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "operability/journal.h"
#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::fileserver {

Value X_DB_PUT() {
  rt::Frame frame;
  const char* cFormat = rt::settings().century ? "DD.MM.YYYY" : "DD.MM.YY";
  rt::setDateFormat(cFormat);
  adsclient::setDateFormat(cFormat);
  rt::setCentury(true);

  for (const char* name : {"DB_adresa", "DB_firma", "DB_naziv", "DB_godina", "DB_objekt"})
    if (!rt::isPublic(name)) rt::declarePublic(name, Value(""));

  X_P_SERVER(Value());

  const std::string cUser = userName();
  const std::string cExe = gdeExe();
  const std::string cUserFolder = cExe + "\\" + cUser;
  // A plain file of the user folder's name would keep the folder from being made; a
  // folder that is there is no such file.
  const bool lUserFolder = fs::folderExists(cUserFolder);
  if (!lUserFolder && fs::fileExists(cUserFolder)) fs::deleteFile(cUserFolder);
  // With the zero data folder there, its parents are there too. Every look-up saved
  // counts: on a network file system each is a round trip.
  const bool lZero = fs::folderExists(cExe + kNultiFolder);

  const struct {
    std::string folder;
    bool there;
  } aFolders[] = {{cUserFolder, lUserFolder},   {cExe + "\\DBF", false},
                  {cExe + "\\FIRME", lZero},    {cExe + "\\FIRME\\FIRMA-01", lZero},
                  {cExe + kNultiFolder, lZero}, {cExe + "\\HLP", false},
                  {cExe + "\\TXT", false},      {cExe + "\\ZIP", false},
                  {cExe + "\\REPORT", false}};
  for (const auto& f : aFolders)
    if (!f.there) X_NAPRAVI_FOLDER(Value(f.folder));

  rt::set("DB_adresa", Value(cExe + kNultiFolder));

  const std::string cServer = cExe + "\\" + cUser + "\\SERVER.DBF";
  if (!fs::fileExists(cServer)) {
    X_CREATE_SERVER(Value(cServer));
    if (!fs::fileExists(cServer)) {
      ui::confirmBox("OSTEĆEN SERVER BAZE PODATAKA", "STOP PREKID PROGRAMA", Value(0),
                     Value(69648));
      rt::quit("OSTEĆEN SERVER BAZE PODATAKA");
    }
  }

  X_CREATE_SERVER_VARIJABLE(Value(cServer));

  const std::string cAdresa = rt::get("DB_adresa").str();
  if (!fs::folderExists(cAdresa)) {
    // The server being down is not a database that is gone: the stored address waits for
    // the next start. An address on another share than the server's own the start
    // refuses anyway; kept, it would stop every start for a server that is no more.
    if (auto fault = shareFault(cAdresa);
        fault && sameShare(cAdresa, startup::SERVER_DRIVE().str()))
      endOnShareFault(*fault, cAdresa);
    const std::string ch = ";";
    host::call("C__GRESKA",
               {Value("Nemoguć pristup podacima firme" + ch +
                      "na učitanoj adresi (u folderu):" + ch + cAdresa + ch + " " + ch +
                      "Formira se Nulti Data folder" + ch + "sa Nultom Bazom podataka na" + ch +
                      "koju se aplikacija konektuje:" + ch + cExe + kNultiFolder + ch + " "),
                Value("Baza podataka :: Nulti Data folder:"), Value(13), Value("V"), Value("R")});
    journal::note("__DB_PUT", journal::kFallback, cAdresa, cExe + kNultiFolder,
                  "folder ne postoji");
    rt::set("DB_adresa", Value(cExe + kNultiFolder));
    // Into the table checked above: with the program apart from the base folder the
    // default path would name a table that nothing made.
    X_CREATE_SERVER_UPIS(rt::get("DB_adresa"), Value(), Value(), Value(), Value(), Value(), Value(),
                         Value(cServer));
    const std::string cXZemo = rt::get("DB_adresa").str() + "\\XZemo.SYS";
    if (fs::fileExists(cXZemo)) fs::deleteFile(cXZemo);
  }

  rt::settings().defaultFolder = rt::get("DB_adresa").str();
  rt::settings().searchPath = rt::get("DB_adresa").str();
  return Value();
}

Value X_NAPRAVI_FOLDER(Value folder) {
  rt::Frame frame;
  const std::string cFolder = folder.str();
  if (fs::folderExists(cFolder)) return Value();
  // Another program starting at the same moment may have made it meanwhile.
  if (int rc = fs::makeFolder(cFolder); rc == 0 || (rc == EEXIST && fs::folderExists(cFolder)))
    return Value();
  ui::confirmBox(
      "* Error: \rNemoguće kreiranje foldera\rpotrebnog za rad programa:\r" + cFolder + "\r ",
      "STOP: restartujte program ", Value(0), Value(69648));
  rt::quit("Nemoguće kreiranje foldera " + cFolder);
}

Value X_BAZA() {
  rt::Frame frame;
  host::call("BAZA");
  return Value();
}

Value SREDI_SERVER(Value file, Value show) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  if (file.isNil()) file = serverDbfPath(gdeExe());
  if (show.isNil()) show = Value(0);
  const int nArea = dbf::selected();

  if (!fs::fileExists(file.str())) {
    host::call("C_GRESKA", {file, Value("Nema fajla:")});
    return Value();
  }

  X_P_SERVER(Value());
  X_DB_PUT();
  X_BAZA();
  dbf::select(nArea);

  std::string cGodina = address::FI_SERVER_PARSIRAJ(Value("GODINA"), Value(1)).str();
  std::string cFirma = address::FI_SERVER_PARSIRAJ(Value("FIRMA"), Value(1)).str();
  if (double n = txt::val(cFirma); !(n > 0 && n <= 99)) cFirma = "01";
  if (double n = txt::val(cGodina); !(n >= 2001 && n <= 9999)) cGodina = "2001";

  std::string cNaziv;
  if (fs::folderExists(rt::get("DB_adresa").str())) {
    X_BAZA();
    cNaziv = rt::peek("P_NAZIV").str();
    X_BAZA();
  } else {
    cNaziv = "THE COMPANY NO NAME";
  }

  X_CREATE_SERVER_UPIS(rt::get("DB_adresa"), Value(cFirma), Value(cNaziv), Value(cGodina),
                       Value("00"), Value(kDefaultObjeko), Value("00"), file);

  X_P_SERVER(Value());
  X_DB_PUT();
  X_BAZA();
  dbf::select(nArea);

  if (show.num() == 1) {
    std::string ch = rt::peek("ch").str();
    if (ch.empty()) ch = ";";
    std::string text;
    for (const char* name :
         {"DB_adresa", "DB_firma", "DB_naziv", "DB_godina", "DB_objekt", "DB_objeko", "DB_zemo"})
      text += txt::padr(name, 11) + rt::peek(name).str() + ch;
    text += txt::padr("DB_server", 11) + file.str() + ch + " ";
    host::call("C__PROCITAJ", {Value(text), Value("SERVER.DBF PUBLIC DB_variable")});
  }
  return Value();
}

Value X_X_SERVER(Value file) {
  rt::Frame frame;
  SREDI_SERVER(file, Value());
  return Value();
}

}  // namespace kx::fileserver
