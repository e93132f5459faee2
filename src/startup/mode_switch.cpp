// The switch of the working database between ADS and LOC: an active address left in
// the old data tree is moved to the zero data folder of the current one.
#include <string>

#include "fileserver/fileserver.h"
#include "operability/journal.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

// The folder the data tree hangs from, as the user knows the installation by:
// KARDONEX out of C:\KARDONEX\FIRME\FIRMA-01\2001; empty without a FIRME folder.
// Addresses typed by hand come in any case.
std::string baseName(const std::string& cAddress) {
  long nAt = txt::at("\\FIRME\\", txt::upper(cAddress));
  if (nAt == 0) return "";
  return txt::lastToken(txt::left(cAddress, nAt - 1), "\\");
}

}  // namespace

Value NAPRAVI_PRELAZ_ADS_LOC_ADS() {
  rt::Frame frame;
  std::string cDrive = rt::get("Server_DRIVE").str();
  if (txt::at(txt::upper(cDrive) + "\\", txt::upper(rt::get("DB_adresa").str())) > 0) return false;

  std::string cOld = rt::get("DB_adresa").str();
  journal::note("NAPRAVI_PRELAZ_ADS_LOC_ADS", journal::kMode, cOld,
                cDrive + "\\FIRME\\FIRMA-01\\2001",
                "adresa nije u " + cDrive + " režima " + rt::get("APLIKACIJA").str());

  fileserver::SERVERDBF_NULTA_ADRESA(cDrive + "\\FIRME\\FIRMA-01\\2001");
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  fileserver::X_DB_PUT();
  fileserver::X_BAZA();

  std::string cNew = rt::get("DB_adresa").str();
  std::string cOldBase = baseName(cOld);
  std::string cNewBase = baseName(cNew);

  host::call("EC_K");

  bool lAds = txt::left(rt::get("APLIKACIJA").str(), 3) == "ADS";
  std::string cLast = lAds ? "R" : "B";
  std::string cServer = rt::get("server").str();

  std::string cText = "SERVER JE RAČUNAR : " + cServer + ";" + "DATABASE STARA    : " + cOldBase +
                      ";" + "DATABASE NOVA     : " + cNewBase + ";";
  Value nChoice = host::call("ALERTBOX", {Value(), cText, Value::array({"Nastavi", "Detalji"}), 11,
                                          "PROMENA BAZE PODATAKA", "VB", cLast});

  if (nChoice.isNum() && nChoice.num() == 2) {
    if (lAds) {
      host::call("C__PORUKA",
                 {"SERVER DATABASE JE NA RAČUNARU: " + cServer + ";" +
                      "Aplikacija je sa baze podataka  " + ";" + "     " + cOld + ";" +
                      "prebačena na ADS serversku bazu podataka" + ";" + "     " + cNew + ";",
                  "Konekcija na ADS mrežnu serversku bazu podataka", 11, "V", cLast});
    } else {
      host::call(
          "C__PORUKA",
          {"LOCAL DATABASE JE NA RAČUNARU: " + rt::get("klijent").str() + ";" +
               "Aplikacija je sa serverske ADS mrežne baze podataka" + ";" + "     " + cOld + ";" +
               "prebačena i konektovana na LOC lokalnu bazu podataka" + ";" + "     " + cNew + ";",
           "Konekcija na LOC lokalnu bazu podataka", 11, "V", cLast});
    }
  }
  return true;
}

Value NAPRAVI_PRELAZ_SA_LOC_NA_ADS() {
  rt::Frame frame;
  return NAPRAVI_PRELAZ_ADS_LOC_ADS();
}

Value NAPRAVI_PRELAZ_SA_ADS_NA_LOC() {
  rt::Frame frame;
  return NAPRAVI_PRELAZ_ADS_LOC_ADS();
}

}  // namespace kx::startup
