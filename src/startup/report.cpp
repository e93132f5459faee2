// The notices that say which engine the program works with, the root of the active
// database address, and the diagnostic report of the location variables and files.
#include "startup/report.h"

#include <string>
#include <vector>

#include "ads/ads.h"
#include "fileserver/fileserver.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

using txt::join;

// The vendor's address is the installation's to give: the web address of the marker,
// where the suite's support pages name the server software in use.
std::string vendorLine() {
  std::string cWeb = txt::split(txt::alltrim(host::config().marker), " ")[0];
  return "firme - Sybase Inc. USA - " + cWeb;
}

// A name file as the report shows it: without line ends and end-of-file marks, which
// would break the report's lines.
std::string fileLine(const std::string& file) {
  std::string cText;
  for (char c : fs::readText(file).value_or(""))
    if (c != '\r' && c != '\n' && c != '\x1a') cText += c;
  return txt::alltrim(cText);
}

// A report reads what is there: a table that cannot be opened is noted, not an error that
// ends the program. The handler before it comes back on every way out.
class QuietErrors {
 public:
  QuietErrors() : old_(rt::setErrorBlock(Value::block([](Args&) { return Value(false); }))) {}
  ~QuietErrors() { rt::setErrorBlock(old_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  Value old_;
};

// The record of the user's SERVER.DBF as the report lists it, its texts trimmed on both
// sides as the content view shows them. A table that is missing or cannot be read leaves
// its values empty and says so beside the path (and in `why`); it is a report, and nothing
// it finds ends the program.
std::vector<std::string> recordBlock(const std::string& cPath, std::string* why) {
  std::vector<std::string> aValues(7);
  std::string cNote;
  if (!fs::fileExists(cPath)) {
    cNote = " (ne postoji)";
  } else {
    dbf::SelectGuard keep;
    dbf::EngineGuard engine;
    QuietErrors quiet;
    dbf::select(0);
    int area = dbf::use(cPath, "", /*shared=*/true, /*readOnly=*/true, dbf::kDbfNtx);
    if (!area) {
      cNote = " (ne može da se otvori)";
    } else {
      dbf::AreaGuard close(area);
      dbf::goTop();
      const char* names[] = {"DB_ADRESA_", "DB_FIRMA_",  "DB_NAZIV_", "DB_GODINA_",
                             "DB_OBJEKT_", "DB_OBJEKO_", "DB_ZEMO_"};
      for (size_t i = 0; i < 7; ++i)
        if (dbf::fieldPos(names[i]) > 0) aValues[i] = ads::asText(dbf::get(names[i]));
    }
  }
  *why = cNote;
  return {
      "SERVER.DBF path: " + cPath + cNote,
      " ",
      "Adresa Baze podataka  : " + txt::alltrim(aValues[0]),
      "Šifra firme klijenta  : " + aValues[1],
      "Naziv firme klijenta  : " + txt::alltrim(aValues[2]),
      "Poslovna godina firme : " + aValues[3],
      "Aktivni objekat firme : " + aValues[4],
      "Naziv objekta firme   : " + txt::alltrim(aValues[5]),
      "Tip objekta firme     : " + aValues[6],
  };
}

}  // namespace

Value ADS_SERVER() {
  rt::Frame frame;
  const std::string ch = ";";
  std::string cServer = ads::CADS_VIDISERVER(rt::peek("oSession"), Value()).str();

  const std::string cExe = host::call("GDE_EXE").str();
  if (!fs::fileExists(cExe + "\\ADSVER.BAT"))
    fs::writeText(cExe + "\\ADSVER.BAT", "ADSVER.EXE %1 > verzija.txt\r\n");

  Value a32 = host::call("PROCITAJ_ADS__VERZIJU", {"ACE32.DLL"});
  Value a64 = host::call("PROCITAJ_ADS__VERZIJU", {"ACE64.DLL"});
  std::string cVersion;
  if (txt::exactlyEqual(ads::asText(a32.at(2)), "ACE32.DLL"))
    cVersion = "64 bit | " + ads::asText(a64.at(2));
  else
    cVersion = "32 bit | " + ads::asText(a32.at(2));

  host::call("ALERTBOX", {Value(),
                          join({"Program radi sa ADS Advantage Database Serverom",
                                "i radi sa FreeWare ALS Advantage Local Serverom", vendorLine(),
                                " ", "Trenutno je u radu: " + cServer, cVersion},
                               ch),
                          Value::array({"   OK   "}), Value(), "Verzija ADS | ALS Server", Value(),
                          Value(), Value(), Value(), 11044});
  return Value();
}

Value LOC_SERVER() {
  rt::Frame frame;
  const std::string ch = ";";
  host::call("ALERTBOX",
             {Value(),
              join({"Program ne radi sa ADS Advantage Database Serverom",
                    "i ne radi sa FreeWare ALS Advantage Local Serverom", vendorLine(),
                    "Program je u lokalnom računaru kao Standalone Software", " ",
                    "Trenutno je u radu: LOCAL FILE SYSTEM"},
                   ch),
              Value::array({"   OK   "}), Value(), "Verzija LOC | Lokalna Standalone aplikacija",
              Value(), Value(), Value(), Value(), 11045});
  return Value();
}

Value SERVER_DRIVE_DB_ADRESA() {
  rt::Frame frame;
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  const std::string cAdresa = rt::get("DB_adresa").str();
  long p = txt::at("FIRME\\", txt::upper(cAdresa));
  return p == 0 ? std::string() : txt::left(cAdresa, p - 2);
}

Value TEST_SERVER_DRIVE() {
  rt::Frame frame;
  dbf::SelectGuard keep;
  const std::string ch = ";";

  std::string cServerDrive = SERVER_DRIVE().str();
  std::string cShare = shareName();

  const std::string cExe = host::call("GDE_EXE").str();
  const std::string cIni = cExe + "\\ADS.INI";
  Value nServerType = host::call("INI_READ", {"N", "SETTINGS", "ADS_SERVER_TYPE", cIni});
  Value cIndexType = host::call("INI_READ", {"C", "SETTINGS", "ADS_INDEX_TYPE", cIni});

  std::string cNotRead;
  std::vector<std::string> aRecord =
      recordBlock(cExe + "\\" + fileserver::userName() + "\\SERVER.DBF", &cNotRead);
  // Reloading the DB_ variables from a table that is not there would put the zero data
  // folder in place of what the program works with: a report changes nothing.
  std::string cDbAdresa;
  if (cNotRead.empty()) {
    QuietErrors quiet;
    cDbAdresa = SERVER_DRIVE_DB_ADRESA().str();
  }

  std::vector<std::string> lines = {
      "CHARSET         = ŠĐČĆŽ šđčćž",
      "DATUM           = " + rt::dtoc(rt::today()),
      " ",
      "Fajl ADS        = " + std::string(fs::fileExists(cExe + "\\ADS") ? "YES" : "NO"),
      "APLIKACIJA      = " + ads::asText(rt::peek("APLIKACIJA")),
      " ",
      "Klijentski računar (ovaj lokalni računar) u kome je aplikacija:",
      "---------------------------------------------------------------",
      "--- PUBLIC Klijent (ComputerShareName) = " + ads::asText(rt::peek("Klijent")),
      "--- PUBLIC Klijent_DRIVE (ADS server)  = " + ads::asText(rt::peek("Klijent_DRIVE")),
      " ",
      "Serverski računar (ovaj lokalni ili remote) u kome je database:",
      "---------------------------------------------------------------",
      "start --- Koristi se samo kod APLIKACIJA = 'ADS' moda rada:",
      "  naziv računara servera učitano iz fajla 'server.net'",
      "    ComputerName    = " + fileLine(cExe + "\\server.net"),
      "  naziv database foldera učitan iz fajla 'kardonex.ini'",
      "    database_folder = " + cShare,
      "end --- Koristi se samo kod APLIKACIJA = 'ADS' moda rada",
      " ",
      "--- PUBLIC Server (ComputerShareName)  = " + ads::asText(rt::peek("Server")),
      "--- PUBLIC Server_DRIVE (ADS server)   = " + cServerDrive,
      " ",
      "Serverski softver konfigurisan je u ADS.INI na sledeći način:",
      "---------------------------------------------------------------",
      "Fajl ADS.INI    = " + std::string(fs::fileExists(cIni) ? "YES" : "NO"),
      "ADS.INI         = ADS_SERVER_TYPE = " + ads::asText(nServerType),
      "ADS.INI         = ADS_INDEX_TYPE  = " + ads::asText(cIndexType),
      " ",
      "PODACI KOJI SU UPISANI U SERVER.DBF A KOJE UČITAVA APLIKACIJA:",
      "---------------------------------------------------------------",
  };
  lines.insert(lines.end(), aRecord.begin(), aRecord.end());
  lines.push_back(" ");
  if (cNotRead.empty()) {
    lines.push_back("Učitano iz fajla SERVER.DBF putem poziva funkcije: ");
    lines.push_back("--- Server_DRIVE_DB_adresa   = " + cDbAdresa);
  } else {
    lines.push_back("Nije učitano iz fajla SERVER.DBF:" + cNotRead);
    lines.push_back("--- Server_DRIVE_DB_adresa   = ");
  }
  lines.push_back(" ");

  host::call("C__PROCITAJ", {join(lines, ch), "Server_DRIVE:", Value(), "V"});
  return Value();
}

void addReportProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC(ADS_SERVER));
  table.push_back(KX_PROC(LOC_SERVER));
  table.push_back(KX_PROC(SERVER_DRIVE_DB_ADRESA));
  table.push_back(KX_PROC(TEST_SERVER_DRIVE));
}

}  // namespace kx::startup
