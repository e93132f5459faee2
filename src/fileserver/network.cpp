// The passive address in SERVER.NET and the procedures that view, enter, check and
// activate the addresses of the working database, with the guard on active addresses.
#include "fileserver/network.h"

#include <vector>

#include "address/address.h"
#include "dialogs/dialogs.h"
#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "operability/journal.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/host/ini.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::fileserver {
namespace {

using txt::join;

bool isEdge(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\x1a'; }

std::string text(const Value& v) { return v.isChar() ? v.str() : ""; }

// The position of the next "\" from `from` on, or one past the end when there is none,
// so that the last name of a short address ("\\SRV\KARDONEX") still counts.
long nextBackslash(const std::string& s, long from) {
  if (from < 1) from = 1;
  // One pass: a "\" byte is never part of a longer character, so the search may run
  // over bytes and count characters only up to what it found.
  std::string before = txt::left(s, from - 1);
  size_t p = before.size() < s.size() ? s.find('\\', before.size()) : std::string::npos;
  if (p == std::string::npos) return static_cast<long>(txt::len(s)) + 1;
  return from +
         static_cast<long>(txt::len(std::string_view(s).substr(before.size(), p - before.size())));
}

}  // namespace

std::string serverNetPath() { return gdeExe() + "\\DBF\\SERVER.NET"; }

std::string readServerNet() {
  std::string cText = host::readSettingsFile(serverNetPath()).value_or("");
  size_t b = 0, e = cText.size();
  while (b < e && isEdge(cText[b])) ++b;
  while (e > b && isEdge(cText[e - 1])) --e;
  return cText.substr(b, e - b);
}

bool writeServerNet(const std::string& address) {
  // The file holds code page 1250: a letter outside it would come back as "?", another
  // address than the one typed.
  if (txt::fromCp1250(txt::toCp1250(address)) != address) {
    host::call("C__GRESKA",
               {Value("Adresa sadrži znak koji se ne može upisati u fajl SERVER.NET:;     " +
                      address + "; ;Pasivna adresa je ostala nepromenjena.; "),
                Value("SERVER.NET :: upis nije uspeo"), Value(13), Value("V")});
    return false;
  }
  const std::string cOld = readServerNet();
  if (fs::writeText(serverNetPath(), address)) {
    journal::note("SERVER.NET", journal::kPassiveAddress, cOld, address, serverNetPath());
    return true;
  }
  host::call("C__GRESKA", {Value("Adresa Pasivne Radne Baze Podataka nije upisana u fajl:;     " +
                                 serverNetPath() + "; ;Pasivna adresa je ostala nepromenjena.; "),
                           Value("SERVER.NET :: upis nije uspeo"), Value(13), Value("V")});
  return false;
}

bool ensureServerNet() {
  if (fs::fileExists(serverNetPath())) return true;
  return writeServerNet(storedForm(text(rt::peek("DB_adresa"))));
}

std::string storedForm(const std::string& typed) {
  std::string cForm = address::canonicalAddress(typed, startup::SERVER_DRIVE().str());
  return cForm.empty() ? txt::alltrim(typed) : cForm;
}

namespace {

bool adsMode() { return txt::exactlyEqual(text(rt::peek("APLIKACIJA")), "ADS"); }

// In mode LOC the program may run from another folder than the base folder, whose tree
// the start makes and accepts as well.
bool baseTreeToo(const std::string& drive) {
  return !adsMode() && !txt::exactlyEqual(txt::upper(gdeExe()), txt::upper(drive));
}

}  // namespace

bool startAccepts(const std::string& address) {
  const std::string cDrive = startup::SERVER_DRIVE().str();
  return address::startupAccepts(address, cDrive) ||
         (baseTreeToo(cDrive) && address::startupAccepts(address, gdeExe()));
}

std::optional<std::string> activeForm(const std::string& typed) {
  const std::string cDrive = startup::SERVER_DRIVE().str();
  std::string cForm = address::canonicalAddress(typed, cDrive);
  if (!cForm.empty() && !address::startupAccepts(cForm, cDrive) && baseTreeToo(cDrive)) {
    std::string cBase = address::canonicalAddress(typed, gdeExe());
    if (address::startupAccepts(cBase, gdeExe())) cForm = cBase;
  }
  const std::string cShown = cForm.empty() ? txt::alltrim(typed) : cForm;
  auto refuse = [&](std::vector<std::string> lines) -> std::optional<std::string> {
    host::call("C__GRESKA", {Value(join(lines, ";")), Value("SERVER.DBF :: adresa nije upisana"),
                             Value(13), Value("V"), Value("R")});
    return std::nullopt;
  };
  // The start checks exactly this: anything else would have the next start delete the
  // table and fall back to the zero data folder.
  if (cForm.empty() || !startAccepts(cForm)) {
    std::vector<std::string> aLines = {"Adresa Aktivne Radne Baze Podataka:", "     " + cShown,
                                       "mora se nalaziti u folderu:", "     " + cDrive + "\\FIRME"};
    if (baseTreeToo(cDrive)) aLines.insert(aLines.end(), {"ili:", "     " + gdeExe() + "\\FIRME"});
    aLines.insert(aLines.end(),
                  {" ", "Adresa nije upisana, program i dalje radi sa",
                   "Aktivnom Bazom Podataka:", "     " + text(rt::peek("DB_adresa")), " "});
    return refuse(aLines);
  }
  // SERVER.DBF holds code page 1250 in a field of 140 characters: anything else would
  // come back as another address.
  if (txt::fromCp1250(txt::toCp1250(cForm)) != cForm)
    return refuse({"Adresa sadrži znak koji se ne može upisati u fajl SERVER.DBF:", "     " + cForm,
                   " ", "Aktivna adresa je ostala nepromenjena.", " "});
  if (txt::len(cForm) > kAdresaWidth)
    return refuse({"Adresa je duža od " + std::to_string(kAdresaWidth) +
                       " znakova i ne može se upisati u fajl SERVER.DBF:",
                   "     " + cForm, " ", "Aktivna adresa je ostala nepromenjena.", " "});
  return cForm;
}

std::string shareRoot(const std::string& path) {
  const std::string cPath = fs::absolute(txt::alltrim(path));
  if (cPath.rfind("\\\\", 0) != 0) return "";
  size_t nServer = cPath.find('\\', 2);
  size_t nShare = nServer == std::string::npos ? nServer : cPath.find('\\', nServer + 1);
  return cPath.substr(0, nShare);
}

bool sameShare(const std::string& a, const std::string& b) {
  return !a.empty() && txt::upper(shareRoot(a)) == txt::upper(shareRoot(b));
}

ShareFault::Cause causeOf(const std::string& why) {
  auto has = [&](const char* words) { return why.find(words) != std::string::npos; };
  if (has(" nema deljeni folder ")) return ShareFault::Cause::kNoShare;
  if (has(" ne pušta goste ") || has(" ne prihvata korisnika ")) return ShareFault::Cause::kLogin;
  if (why.rfind("datotek", 0) == 0 || why.rfind("SMB klijent", 0) == 0 ||
      why.rfind("u servers.ini", 0) == 0)
    return ShareFault::Cause::kSettings;
  return ShareFault::Cause::kDown;
}

std::optional<ShareFault> shareFault(const std::string& folder) {
  const std::string cShare = shareRoot(folder);
  if (cShare.empty() || fs::folderExists(folder)) return std::nullopt;
  std::string cWhy = fs::shareProblem(folder);
  if (cWhy.empty()) return std::nullopt;
  return ShareFault{cShare, cWhy, causeOf(cWhy)};
}

std::vector<std::string> shareAdvice(const ShareFault& fault, const bool stop) {
  const std::string cThen = stop ? "pa ponovo startujte program." : "pa pokušajte ponovo.";
  const std::string cServer =
      txt::substr(fault.share, 3, txt::at("\\", txt::substr(fault.share, 3)) - 1);
  const std::string cName = txt::lastToken(fault.share, "\\");
  switch (fault.cause) {
    case ShareFault::Cause::kLogin:
      return {"Proverite korisnika i lozinku za server " + cServer + " u servers.ini",
              "i prava pristupa deljenom folderu " + cName + " na serveru,", cThen};
    case ShareFault::Cause::kNoShare:
      return {"Na računaru serveru " + cServer + " šerujte folder " + cName,
              "za FULL PRISTUP (Permissions for Everyone = Full Control),", cThen};
    case ShareFault::Cause::kSettings:
      return {"Ispravite podešavanje servera " + cServer + " (servers.ini, lozinka),", cThen};
    case ShareFault::Cause::kDown:
      break;
  }
  return {stop ? "Kada server bude dostupan, ponovo startujte program."
               : "Kada server bude dostupan, pokušajte ponovo."};
}

void showShareFault(const ShareFault& fault, const std::string& folder, bool stop) {
  std::vector<std::string> aLines = {"Deljeni folder " + fault.share + " nije dostupan:",
                                     "     " + fault.why,
                                     " ",
                                     "Folder:",
                                     "     " + folder,
                                     " "};
  if (stop) aLines.emplace_back("Adresa Aktivne Radne Baze Podataka ostaje upisana u SERVER.DBF.");
  for (auto& line : shareAdvice(fault, stop)) aLines.push_back(std::move(line));
  aLines.emplace_back(" ");
  if (stop) aLines.insert(aLines.end(), {"        PREKID PROGRAMA", " "});
  // Waiting helps a server that is down; a share that is not there, or a login that is
  // refused, needs the user: the title says which.
  const bool lDown = fault.cause == ShareFault::Cause::kDown;
  std::string cTitle = lDown ? "SERVER NIJE DOSTUPAN" : "DELJENI FOLDER NIJE DOSTUPAN";
  if (stop) cTitle += " - PREKID PROGRAMA";
  host::call("C__GRESKA", {Value(join(aLines, ";")), Value(cTitle), Value(13), Value("V")});
}

void endOnShareFault(const ShareFault& fault, const std::string& folder) {
  journal::note("__DB_PUT", journal::kShareStop, folder, "", fault.share + ": " + fault.why);
  showShareFault(fault, folder, true);
  rt::quit("Deljeni folder " + fault.share + " nije dostupan");
}

bool allowedLocation(const std::string& address, const std::string& root) {
  // Resolved first: C:\KARDONEX\FIRME\..\..\X only spells its way through FIRME.
  std::string cAdresa = txt::upper(fs::absolute(txt::alltrim(address)));
  if (cAdresa.empty()) return false;
  for (const std::string& allowed : {root + "\\FIRME", std::string("C:\\KARDONEX\\FIRME")}) {
    std::string cAllowed = txt::upper(fs::absolute(allowed));
    if (cAllowed.empty()) continue;
    if (cAdresa == cAllowed) return true;
    // C:\KARDONEX\FIRME2 is another folder than C:\KARDONEX\FIRME.
    if (cAdresa.size() > cAllowed.size() && cAdresa.compare(0, cAllowed.size(), cAllowed) == 0 &&
        cAdresa[cAllowed.size()] == '\\')
      return true;
  }
  return false;
}

std::string workRoot() {
  bool lAds = txt::exactlyEqual(text(rt::peek("APLIKACIJA")), "ADS");
  return text(rt::peek(lAds ? "Server_DRIVE" : "Klijent_DRIVE"));
}

bool admitActiveAddress(const std::string& typed, const std::string& root) {
  auto form = activeForm(typed);
  if (!form) return false;
  const std::string& address = *form;
  if (allowedLocation(address, root)) return true;
  Value lSifra = host::call("C__SIFRA", {Value(3), Value("NEDOZVOLJENA ADRESA")});
  if (lSifra.isLog() && lSifra.log()) return true;
  host::call("C__GRESKA",
             {Value(join({"Nije dozvoljena upotreba zadate adrese baze podataka:", "    " + address,
                          "bez posebnog ovlašćenja odnosno šifre administratora.",
                          "Dozvoljena mrežna i lokalna adresa baze podataka je:",
                          R"(\\SERVER\KARDONEX\FIRME\FIRMA-01\2001... 2099)",
                          R"(C:\KARDONEX\FIRME\FIRMA-01\2001... 2099)"},
                         ";")),
              Value("STOP"), Value(), Value("H"), Value("R")});
  return false;
}

Value FIKSIRAJ_ADRESU_SERVERA() {
  rt::Frame frame;
  std::string cUser = userName();
  rt::declarePublic("DB_SERVER_FO", Value(gdeExe() + "\\" + cUser));
  rt::declarePublic("DB_SERVER_FA", Value(rt::get("DB_SERVER_FO").str() + "\\SERVER.DBF"));
  return Value();
}

Value VIDI_DBASE_MREZNU_ADRESU() {
  rt::Frame frame;
  ensureServerNet();
  return Value(readServerNet());
}

Value ZADAJ_DBASE_MREZNUADRESU(Value which) {
  rt::Frame frame;
  FIKSIRAJ_ADRESU_SERVERA();
  const std::string cWhich = text(which);

  if (txt::exactlyEqual(cWhich, "SERVER.NET")) {
    ensureServerNet();
    std::string cStara = readServerNet();
    std::string cNova = txt::alltrim(
        dialogs::EEUPIS0(cStara, "Unos Adrese Pasivne Baze Podataka programa", Value()).str());
    if (cNova.empty()) return Value();
    cNova = storedForm(cNova);
    if (!writeServerNet(cNova)) return Value();
    PROVERI_DBASE_MREZNU_ADRESU(cNova);
  }

  if (txt::exactlyEqual(cWhich, "SERVER.DBF")) {
    std::string cStara = text(rt::peek("DB_adresa"));
    std::string cNova = txt::alltrim(
        dialogs::EEUPIS0(cStara, "Unos Adrese Aktivne Baze Podataka programa", Value()).str());
    if (cNova.empty()) return Value();
    // The address is stored as the next start will read it, or not at all. It moves into
    // the allowed locations only, as it does through the passive one; keeping the
    // address it already has is no move.
    auto form = activeForm(cNova);
    if (!form) return Value();
    cNova = *form;
    if (cNova != txt::alltrim(cStara) && !admitActiveAddress(cNova, workRoot())) return Value();
    rt::set("DB_adresa", Value(cNova));
    if (!writeAddressRecord(rt::get("DB_SERVER_FA"))) {
      // The record has told the user why; the program stays on the address it has.
      rt::set("DB_adresa", Value(cStara));
      return Value();
    }
    SREDI_SERVER(rt::get("DB_SERVER_FA"), Value());
    PROVERI_DBASE_MREZNU_ADRESU(cNova);
  }
  return Value();
}

Value PROVERI_DBASE_MREZNU_ADRESU(Value address) {
  rt::Frame frame;
  const std::string cAdresa = text(address);
  const std::string cr = "\r";  // the short boxes break lines at carriage returns

  bool lPostoji;
  {
    host::NoticeGuard notice("Kontrola adrese...");
    // An empty address would name the current folder: it names no database.
    lPostoji = !txt::alltrim(cAdresa).empty() && fs::folderExists(cAdresa);
  }

  if (lPostoji) {
    host::call("TON_PORUKE");
    host::call("C_PORUKA", {Value(join({"MREŽA JE U RADU - I PRONAĐENA JE U MREŽI",
                                        "NA RAČUNARU KLIJENTU | RAČUNARU SERVERU",
                                        "LOKACIJA - FOLDER BAZE PODATAKA NA ADRESI:", " ", cAdresa},
                                       cr)),
                            Value("KONEKCIJA NA OVU BAZU PODATAKA JE MOGUĆA")});
    return Value(true);
  }

  long p1 = nextBackslash(cAdresa, 3);
  long p2 = nextBackslash(cAdresa, p1 + 1);
  std::vector<std::string> aHint;
  if (txt::at("\\\\", cAdresa) > 0) {
    std::string cComputer = txt::substr(cAdresa, 3, p1 - 3);
    std::string cShare = txt::substr(cAdresa, p1 + 1, p2 - p1 - 1);
    aHint = {"Postavi ime računara SERVER na: " + cComputer, "Postavi SERVEROV folder: " + cShare,
             "kao deljeni (shared) folder bez ograničenja pristupa"};
  } else {
    std::string cDisk = txt::left(cAdresa, 3);
    std::string cFolder = txt::substr(cAdresa, 4, p2 - p1 - 1);
    aHint = {"Postavi ime lokalnog računara na: " + startup::NETNAME().str(),
             "Lokalni Računar mora da ima hard disk ili particiju " + cDisk,
             "Podeli (shared), bez ograničenja pristupa, folder   " + cFolder,
             "Lokalni računar mora da ima bazu podataka u folderu:", cAdresa};
  }

  std::vector<std::string> aLines = {"MREŽA JE U PREKIDU ILI NE POSTOJI U MREŽI",
                                     "NA LOKALNOM RAČUNARU ILI RAČUNARU SERVERU",
                                     "LOKACIJA - FOLDER BAZE PODATAKA NA ADRESI:",
                                     " ",
                                     cAdresa,
                                     " "};
  aLines.insert(aLines.end(), aHint.begin(), aHint.end());
  // A server known to be down is said as well: the hints above do not bring it back. A
  // name the network does not know is what the first hint is about already.
  if (auto fault = shareFault(cAdresa);
      fault && fault->why.find(" nije poznato") == std::string::npos)
    for (const std::string& line :
         {std::string(" "),
          "Deljeni folder " + fault->share + " nije dostupan:", "     " + fault->why})
      aLines.push_back(line);
  host::call("TON_GRESKE");
  host::call("C_GRESKA",
             {Value(join(aLines, cr)), Value("KONEKCIJA NA OVU BAZU PODATAKA NIJE MOGUĆA")});
  return Value(false);
}

Value KONEKTUJ_DBASE_MREZNUADRESU() {
  rt::Frame frame;
  dbf::SelectGuard keep;
  FIKSIRAJ_ADRESU_SERVERA();
  std::string cPasivna = VIDI_DBASE_MREZNU_ADRESU().str();

  bool lDa =
      host::call(
          "C__NEDA",
          {Value(join({"Adresa Pasivne Radne Baze Podataka:", " ", cPasivna, " ",
                       "preuzima se i postavlja se kao nova", "adresa Aktivne Radne Baze Podataka",
                       "sa kojom će program na dalje raditi."},
                      ";")),
           Value("Promena Aktivne Radne Baze Podataka")})
          .log();
  if (!lDa) return Value();

  // SERVER.NET may hold an address written before it was kept in its stored form.
  auto form = activeForm(cPasivna);
  if (!form) return Value();
  cPasivna = *form;
  if (!admitActiveAddress(cPasivna, workRoot())) return Value();

  if (!PROVERI_DBASE_MREZNU_ADRESU(cPasivna).log()) return Value();

  std::string cStara = text(rt::peek("DB_adresa"));
  rt::set("DB_adresa", Value(cPasivna));
  if (!writeAddressRecord(rt::get("DB_SERVER_FA"))) {
    // Nothing was written: the program goes on with the database it had.
    rt::set("DB_adresa", Value(cStara));
    host::call("C__GRESKA",
               {Value(join({"PRIKLJUČIVANJE NIJE USPELO", " ",
                            "Adresa Aktivne Radne Baze Podataka nije upisana u:",
                            rt::get("DB_SERVER_FA").str(), " ",
                            "Program i dalje radi sa Aktivnom Bazom Podataka:", cStara, " "},
                           ";")),
                Value("Priključivanje na Aktivnu Radnu Bazu Podataka"), Value(13), Value("V")});
    return Value();
  }
  SREDI_SERVER(rt::get("DB_SERVER_FA"), Value());

  host::call(
      "C__PORUKA",
      {Value(
           join({"PRIKLJUČIVANJE JE USPELO", " ", "Izvršena je uspešna konekcija - priključivanje",
                 "na Aktivnu Bazu Podataka na mrežnoj adresi:", " ", text(rt::peek("DB_adresa")),
                 " ", "Program na dalje radi sa ovom Bazom podataka",
                 "koja je od sada Aktivna Radna Baza Podataka."},
                ";")),
       Value("Priključivanje na Aktivnu Radnu Bazu Podataka")});
  return Value();
}

}  // namespace kx::fileserver
