// Preparing the database at start (folders, the table, the DB_ variables, the fall-back
// to the zero data folder) and repairing the record after the address has changed.
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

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
namespace {

// The tail of an address under the other mode's "\FIRME" ("FIRMA-03\2012"), when that is
// where it lies; nullopt otherwise. The other tree of mode ADS is the local one (the
// program folder's or the base folder's), that of mode LOC any server's share of our
// share name. The caller has run SERVER_DRIVE.
std::optional<std::string> underOtherMode(const std::string& address) {
  const std::string cAdresa = fs::absolute(txt::alltrim(address));
  auto tail = [&](const std::string& root) -> std::optional<std::string> {
    const std::string cTree = txt::upper(root) + "\\FIRME";
    if (root.empty() || txt::upper(cAdresa).rfind(cTree, 0) != 0) return std::nullopt;
    if (cAdresa.size() == cTree.size()) return std::string();
    if (cAdresa[cTree.size()] != '\\') return std::nullopt;
    return cAdresa.substr(cTree.size() + 1);
  };
  if (txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS")) {
    if (auto t = tail(host::exeFolder())) return t;
    return tail(gdeExe());
  }
  const std::string cShare = shareRoot(cAdresa);
  if (cShare.empty() || !txt::exactlyEqual(txt::upper(txt::lastToken(cShare, "\\")),
                                           txt::upper(startup::shareName())))
    return std::nullopt;
  return tail(cShare);
}

// What the record of DB_adresa holds besides the address: the firm and the year its
// folder names give, and the name the host's database gives that firm.
struct Derived {
  std::string firma, godina, naziv;
};

Derived derive() {
  Derived d;
  d.godina = address::FI_SERVER_PARSIRAJ(Value("GODINA"), Value(1)).str();
  d.firma = address::FI_SERVER_PARSIRAJ(Value("FIRMA"), Value(1)).str();
  if (double n = txt::val(d.firma); !(n > 0 && n <= 99)) d.firma = "01";
  if (double n = txt::val(d.godina); !(n >= 2001 && n <= 9999)) d.godina = "2001";
  if (fs::folderExists(rt::get("DB_adresa").str())) {
    X_BAZA();
    d.naziv = rt::peek("P_NAZIV").str();
    X_BAZA();
  } else {
    d.naziv = "THE COMPANY NO NAME";
  }
  return d;
}

}  // namespace

bool writeAddressRecord(const Value& file) {
  rt::Frame frame;
  dbf::SelectGuard keep;
  const Derived d = derive();
  return writeServerRecord(rt::get("DB_adresa"), Value(d.firma), Value(d.naziv), Value(d.godina),
                           Value("00"), Value(kDefaultObjeko), Value("00"), file);
}

std::string zeroDataFolder(bool driveFresh) {
  if (!driveFresh) startup::SERVER_DRIVE();
  if (txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS"))
    return rt::peek("Server_DRIVE").str() + kNultiFolder;
  return gdeExe() + kNultiFolder;
}

bool takeOverFromOtherMode(const std::string& file) {
  const std::string cStara = rt::get("DB_adresa").str();
  // The check runs SERVER_DRIVE: what follows reads the mode it found.
  if (startAccepts(cStara)) return false;
  auto tail = underOtherMode(cStara);
  if (!tail) return false;

  const bool lAds = txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS");
  std::vector<std::string> aRoots;
  if (lAds) {
    aRoots = {rt::peek("Server_DRIVE").str()};
  } else {
    aRoots = {host::exeFolder()};
    if (!txt::exactlyEqual(txt::upper(gdeExe()), txt::upper(host::exeFolder())))
      aRoots.push_back(gdeExe());
  }
  std::string cNova;
  for (const auto& root : aRoots) {
    if (tail->empty()) break;
    const std::string cIsta = root + "\\FIRME\\" + *tail;
    if (fs::folderExists(cIsta)) {
      cNova = cIsta;
      break;
    }
    // Whether the same year is on a server that cannot be reached nobody can tell: the
    // stored address waits for the next start.
    if (auto fault = shareFault(cIsta)) endOnShareFault(*fault, cIsta);
  }
  const bool lIsta = !cNova.empty();
  if (!lIsta) cNova = zeroDataFolder();

  std::vector<std::string> aLines = {
      "Adresa Aktivne Radne Baze Podataka:", "     " + cStara,
      std::string("nalazi se u bazi podataka ") + (lAds ? "LOC lokalnog rada," : "ADS servera,"),
      std::string("a program sada radi u modu ") + (lAds ? "ADS." : "LOC."), " "};
  if (lIsta) {
    aLines.insert(aLines.end(),
                  {"Program nastavlja sa istom firmom i poslovnom godinom:", "     " + cNova});
  } else {
    aLines.insert(aLines.end(), {"Te firme i poslovne godine ovde nema, pa",
                                 "program nastavlja sa Nultim Data folderom:", "     " + cNova});
  }
  aLines.insert(aLines.end(), {" ", "Nijedan fajl nije obrisan.", " "});
  host::call("C__PORUKA",
             {Value(txt::join(aLines, ";")),
              Value(std::string("PROMENA MODA RADA :: ") + (lAds ? "LOC -> ADS" : "ADS -> LOC")),
              Value(12), Value("V")});

  rt::set("DB_adresa", Value(cNova));
  writeAddressRecord(Value(file));
  // The record is what the next start reads; this one goes on with what it holds now.
  X_CREATE_SERVER_VARIJABLE(Value(file));
  rt::set("DB_adresa", Value(cNova));
  rt::set("FI_adresa", Value(cNova));
  return true;
}

Value X_DB_PUT() {
  rt::Frame frame;
  const char* cFormat = rt::settings().century ? "DD.MM.YYYY" : "DD.MM.YY";
  rt::setDateFormat(cFormat);
  adsclient::setDateFormat(cFormat);
  rt::setCentury(true);

  for (const char* name : {"DB_adresa", "DB_firma", "DB_naziv", "DB_godina", "DB_objekt"})
    if (!rt::isPublic(name)) rt::declarePublic(name, Value(""));

  // The check's read of the table serves the loading below as well.
  StartRead read;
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
  for (const auto& f : aFolders) {
    if (f.there || fs::folderExists(f.folder)) continue;
    read.release();  // a folder that cannot be made is a box for the user
    X_NAPRAVI_FOLDER(Value(f.folder));
  }

  rt::set("DB_adresa", Value(cExe + kNultiFolder));

  const std::string cServer = cExe + "\\" + cUser + "\\SERVER.DBF";
  // A table the check holds open is there.
  if (!read.holding() && !fs::fileExists(cServer)) {
    read.release();
    // A table that cannot be made (a folder of its name in the way, a full disk) is the
    // box below, not the table engine's error.
    std::string cWhy;
    {
      ErrorBlockGuard quiet(Value::block([&cWhy](Args& a) -> Value {
        if (auto e = a.empty() ? nullptr : a[0].as<rt::Error>()) cWhy = e->message();
        return Value(false);
      }));
      X_CREATE_SERVER(Value(cServer));
    }
    // Made, or being replaced by another start at this very moment (on a share the name
    // is missing between a replacement's steps): an open asks in the writers' turn.
    std::unique_ptr<fs::File> made;
    const int e = fs::open(cServer, fs::OpenMode{}, &made);
    made.reset();
    if (e != 0 && e != EAGAIN) {
      if (cWhy.empty()) cWhy = "Open error: " + cServer + " (OS " + std::to_string(e) + ")";
      ui::confirmBox("OSTEĆEN SERVER BAZE PODATAKA", "STOP PREKID PROGRAMA", Value(0),
                     Value(69648));
      rt::quit("OSTEĆEN SERVER BAZE PODATAKA" + (cWhy.empty() ? "" : ": " + cWhy));
    }
  }

  X_CREATE_SERVER_VARIJABLE(Value(cServer));
  read.release();
  // After a change of the ADS marker the address lies in the other mode's tree: the same
  // firm and year of this mode's tree are taken, and the start goes on.
  const bool lMoved = takeOverFromOtherMode(cServer);

  const std::string cAdresa = rt::get("DB_adresa").str();
  // The zero data folder that the next start accepts: the server's in mode ADS. Without a
  // move (and its box) the locations are as the check above has just found them.
  const std::string cNulti = zeroDataFolder(/*driveFresh=*/!lMoved);
  if (!fs::folderExists(cAdresa)) {
    // The server being down is not a database that is gone: the stored address waits for
    // the next start. An address on another share than the server's own the start
    // refuses anyway; kept, it would stop every start for a server that is no more.
    if (auto fault = shareFault(cAdresa);
        fault && sameShare(cAdresa, startup::SERVER_DRIVE().str()))
      endOnShareFault(*fault, cAdresa);
    // The server's own zero data folder, not made yet on a server that answers, is what
    // the access check of the start makes: there is nothing to fall back to.
    if (!txt::exactlyEqual(txt::upper(cAdresa), txt::upper(cNulti))) {
      const std::string ch = ";";
      host::call("C__GRESKA",
                 {Value("Nemoguć pristup podacima firme" + ch +
                        "na učitanoj adresi (u folderu):" + ch + cAdresa + ch + " " + ch +
                        "Formira se Nulti Data folder" + ch + "sa Nultom Bazom podataka na" + ch +
                        "koju se aplikacija konektuje:" + ch + cNulti + ch + " "),
                  Value("Baza podataka :: Nulti Data folder:"), Value(13), Value("V"), Value("R")});
      journal::note("__DB_PUT", journal::kFallback, cAdresa, cNulti, "folder ne postoji");
      rt::set("DB_adresa", Value(cNulti));
      // Into the table checked above: with the program apart from the base folder the
      // default path would name a table that nothing made.
      writeServerRecord(rt::get("DB_adresa"), Value(), Value(), Value(), Value(), Value(), Value(),
                        Value(cServer));
      const std::string cXZemo = rt::get("DB_adresa").str() + "\\XZemo.SYS";
      if (fs::fileExists(cXZemo)) fs::deleteFile(cXZemo);
    }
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

  const Derived d = derive();
  writeServerRecord(rt::get("DB_adresa"), Value(d.firma), Value(d.naziv), Value(d.godina),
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
