// What a support person reads about the connection: the mode, the computers and roots
// in use, the client's settings file, the kind of server, and the table engine settings.
#include <memory>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "platform/adsclient/adsclient.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/engine_info.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::ads {
namespace {

using txt::join;

// The name in a small text file, as a report shows it: without the line ends and the
// end-of-file mark that editors leave, which would break the report's lines.
std::string fileLine(const std::string& file) {
  std::string cText;
  for (char c : fs::readText(file).value_or(""))
    if (c != '\r' && c != '\n' && c != '\x1a') cText += c;
  return txt::alltrim(cText);
}

}  // namespace

Value CADS_VIDISERVER(Value session, Value show) {
  rt::Frame frame;
  auto oSession = session.as<adsclient::Session>();
  Value nKind = oSession ? oSession->property(adsclient::kServerKindProperty) : Value();
  std::string cText =
      nKind.isNum() && (nKind.num() == 3 || nKind.num() == 0) ? "LOCAL SERVER" : "REMOTE SERVER";
  if (show.isLog() && show.log()) host::call("C__PROCITAJ", {cText, "SERVER:", 11044, "A", "R"});
  return cText;
}

Value CADS_KOJISERVER32(Value session) {
  rt::Frame frame;
  // Kept by the client layer once loaded, as the library is never released.
  auto oLibrary = std::make_shared<adsclient::Library>();
  oLibrary->client = adsclient::loadLibrary("ACE32.DLL");
  auto oSession = session.as<adsclient::Session>();
  Value nHandle = oSession ? Value(static_cast<double>(oSession->connectionHandle())) : Value();
  double nType =
      AX_GETCONNECTIONTYPE(nHandle, Value(std::static_pointer_cast<Object>(oLibrary))).num();
  if (nType == 1) return "LOCAL SERVER";
  if (nType == 2) return "REMOTE SERVER";
  if (nType == 4) return "INTERNET SERVER";
  return "STOP SERVER";
}

Value AX_GETCONNECTIONTYPE(Value handle, Value library) {
  rt::Frame frame;
  auto oLibrary = library.as<adsclient::Library>();
  // Only a handle the client gave out reaches the library; anything else has no type.
  if (!oLibrary || !oLibrary->client || !handle.isNum() || handle.num() < 1) return 0;
  return oLibrary->client->connectionType(static_cast<uint64_t>(handle.num()));
}

Value ADS_OPEN_TEST() {
  rt::Frame frame;
  const std::string ch = ";";
  const std::string cExe = host::call("GDE_EXE").str();
  const bool lAds = fs::fileExists(cExe + "\\ADS");
  rt::set("APLIKACIJA", lAds ? "ADS" : "LOC");

  // Plain assignments: a name that did not exist lives in this frame only.
  if (!rt::peek("oSession").isObject()) rt::set("oSession", "Server nije konektovan");
  if (!rt::peek("Dbase_DIR").isChar()) rt::set("Dbase_DIR", "Server nije konektovan");
  if (!rt::peek("klijent").isChar()) {
    rt::set("klijent", startup::NETNAME());
    rt::set("klijent_DRIVE", "\\\\" + rt::get("klijent").str() + "\\KARDONEX");
  }
  if (!rt::peek("server").isChar()) {
    std::string cName = fileLine(cExe + "\\server.net");
    if (cName.empty()) cName = startup::NETNAME().str();
    rt::set("server", cName);
    rt::set("server_DRIVE", "\\\\" + cName + "\\KARDONEX");
  }
  // A root that is missing beside a name that is there is made from that name, so that
  // DB_adresa below never takes a value that is no text.
  auto shareOf = [](const std::string& cName) {
    size_t nFrom = cName.find_first_not_of('\\');
    return "\\\\" + (nFrom == std::string::npos ? "" : cName.substr(nFrom)) + "\\KARDONEX";
  };
  if (!rt::peek("klijent_DRIVE").isChar())
    rt::set("klijent_DRIVE", shareOf(rt::get("klijent").str()));
  if (!rt::peek("server_DRIVE").isChar()) rt::set("server_DRIVE", shareOf(rt::get("server").str()));

  Value dbAdresa = rt::peek("DB_adresa");
  const std::string cServerDrive = rt::get("server_DRIVE").str();
  if (!dbAdresa.isChar() || txt::at(cServerDrive, dbAdresa.str()) == 0)
    rt::set("DB_adresa", cServerDrive);

  const std::string cIni = cExe + "\\ADS.INI";
  Value nServerType = host::call("INI_READ", {"N", "SETTINGS", "ADS_SERVER_TYPE", cIni});
  Value cIndexType = host::call("INI_READ", {"C", "SETTINGS", "ADS_INDEX_TYPE", cIni});

  const std::vector<std::string> lines = {
      "Fajl ADS        = " + std::string(lAds ? "YES" : "NO"),
      "APLIKACIJA      = " + asText(rt::peek("APLIKACIJA")),
      " ",
      "Lokalni (ovaj) računar u kome je aplikacija:",
      "Klijent - ComputerName  = " + asText(rt::peek("Klijent")),
      "Klijent - Klijent_DRIVE = " + asText(rt::peek("Klijent_DRIVE")),
      " ",
      "Serverski računar u kome je baza podataka:",
      "Fajl server.net = " + fileLine(cExe + "\\server.net"),
      " ",
      "Server - ComputerName   = " + asText(rt::peek("Server")),
      "Server - Server_DRIVE   = " + asText(rt::peek("Server_DRIVE")),
      " ",
      "Serverski softver koji je aktiviran:",
      "Fajl ADS.INI    = " + std::string(fs::fileExists(cIni) ? "YES" : "NO"),
      "ADS.INI         = ADS_SERVER_TYPE = " + asText(nServerType),
      "ADS.INI         = ADS_INDEX_TYPE  = " + asText(cIndexType),
      " ",
      "Posle ADS_open():",
      "DB_adresa       = " + asText(rt::peek("DB_adresa")),
      "Dbase_DIR       = " + asText(rt::peek("Dbase_DIR")),
      "Server_DRIVE    = " + asText(rt::peek("Server_DRIVE")),
      "oSession        = " + asText(rt::peek("oSession")),
      " ",
  };
  host::call("C__PROCITAJ", {join(lines, ch), "Server_DRIVE posle ADS_open():", Value(), "CB"});
  return Value();
}

Value ADS_X_INFO(Value show) {
  rt::Frame frame;
  if (show.isNil()) show = 0;
  const std::string ch = ";";

  rt::engineInfo(dbf::defaultEngine(), rt::kEngineData, 1003, 1);
  Value tableMode = rt::engineInfo(dbf::defaultEngine(), rt::kEngineData, 1003);
  rt::engineInfo(dbf::defaultEngine(), rt::kEngineOrder, 1002, "NTX");
  Value orderMode = rt::engineInfo(dbf::defaultEngine(), rt::kEngineOrder, 1002);

  const std::string cEngine = dbf::defaultEngine();

  Value lockValue = rt::engineInfo(cEngine, rt::kEngineData, 1003, 2);
  Value dataName = rt::engineInfo(cEngine, rt::kEngineData, 1);
  Value orderName = rt::engineInfo(cEngine, rt::kEngineOrder, 1);

  std::string cMode;
  if (txt::exactlyEqual(cEngine, "ADSDBE"))
    cMode = "Mod rada ADS " + cEngine;
  else if (txt::exactlyEqual(cEngine, "DBFNTX"))
    cMode = "Mod rada LOC " + cEngine;
  else
    cMode = "Mod rada " + cEngine;

  if (show.isNum() && show.num() == 1) {
    const std::vector<std::string> lines = {
        "table mode     = " + asText(tableMode),
        "order mode     = " + asText(orderMode),
        " ",
        "Setdefault     = " + cEngine,
        "auto.rec.lock  = " + asText(lockValue),
        "DBE data       = " + asText(dataName),
        "DBE order      = " + asText(orderName),
        "",
    };
    host::call("C__PROCITAJ", {join(lines, ch), cMode, Value(), "CB"});
  }
  return Value();
}

}  // namespace kx::ads
