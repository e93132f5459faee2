// Opening the client session at start and closing it at the end, the check that the
// working database lies in the server's tree, and the notices about the outcome.
#include <memory>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::ads {
namespace {

std::shared_ptr<adsclient::Session> sessionOf(const Value& v) { return v.as<adsclient::Session>(); }

bool isOne(const Value& v) { return v.isNum() && v.num() == 1; }

using txt::join;

// The runtime's confirmation box breaks its lines at carriage returns.
void notice(const std::vector<std::string>& lines, const std::string& title, int style) {
  ui::confirmBox(join(lines, "\r"), title, Value(0), Value(style));
}

// No session stays connected past the end of the program.
[[noreturn]] void endProgram(const std::string& reason) {
  disconnectAll();
  rt::quit(reason);
}

// Why a connection may have failed, from what ADS.INI asks of the client.
std::string serverTypeExplanation() {
  const std::string cFile = host::call("GDE_EXE").str() + "\\ADS.INI";
  double nType = host::call("INI_READ", {"N", "SETTINGS", "ADS_SERVER_TYPE", cFile}).num();
  const std::string cr = "\r";
  if (nType == 1)
    return "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 1" + cr +
           "čime je uključen local server - ALS server, ali" + cr +
           "ALS server nije instaliran/aktiviran u računaru";
  if (nType == 2)
    return "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 2" + cr +
           "čime je uključen remote server - ADS server, ali" + cr +
           "ADS server nije instaliran/aktiviran u računaru";
  if (nType == 3)
    return "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 3" + cr +
           "čime je uključen remote server ADS i local server ALS" + cr +
           "ali ADS i ALS server nisu instalirani/aktivirani u računaru";
  if (nType == 4)
    return "U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 4" + cr +
           "čime je uključen internet server - AIS server, ali" + cr +
           "AIS server nije instaliran/aktiviran u računaru";
  return "";
}

}  // namespace

std::string asText(const Value& v) {
  switch (v.kind()) {
    case Kind::Character:
      return v.str();
    case Kind::Numeric:
      return txt::numText(v.num());
    case Kind::Nil:
      return "NIL";
    case Kind::Logical:
      return v.log() ? ".T." : ".F.";
    case Kind::Date:
      return rt::dtoc(v.date());
    default:
      return literal(v);
  }
}

bool disconnect(const Value& session) {
  auto oSession = sessionOf(session);
  return !oSession || oSession->disconnect();
}

int disconnectAll() { return adsclient::disconnectAll(); }

Value ADS_X_OPEN_KARDONEX(Value drive, Value notify) {
  rt::Frame frame;
  const std::string cUser = fileserver::userName();
  if (notify.isNil()) notify = 0;

  Value cServerDrive = startup::SERVER_DRIVE();
  // The host passes the server root; without one the root just found is meant.
  if (!drive.isChar()) drive = cServerDrive;
  const std::string cDrive = drive.str();

  rt::declarePublic("Dbase_DIR", cDrive + "\\FIRME\\FIRMA-01\\2001");
  rt::declarePublic("Dbase_DBF", "TEST.DBF");
  rt::declarePublic("Dbase_FILE", rt::get("Dbase_DIR").str() + "\\" + rt::get("Dbase_DBF").str());

  const std::string cExe = host::call("GDE_EXE").str();
  Value dbAdresa = rt::peek("DB_adresa");
  const std::string cAdresa = dbAdresa.isChar() ? dbAdresa.str() : "";

  const bool lAds = txt::exactlyEqual(asText(rt::peek("APLIKACIJA")), "ADS");
  bool lInside = txt::at(cDrive + "\\FIRME", cAdresa) > 0;
  // In mode LOC the program may run from another folder than the base folder, whose tree
  // the start prepares and falls back to.
  if (!lInside && !lAds) lInside = txt::at(cExe + "\\FIRME", cAdresa) > 0;
  if (!lInside) {
    const std::string ch = ";";
    host::call("ALERTBOX",
               {Value(),
                "DBF Baza podataka mora se nalaziti" + ch + "u folderu " + cDrive + "\\FIRME" + ch +
                    "na disku računara " + asText(rt::peek("server")) + ch + " " + ch +
                    "        PREKID PROGRAMA",
                Value::array({"   OK   "}), Value(), "Nedozvoljena instalacija programa", "VB", "R",
                Value(), Value(), 3333});
    fs::deleteFile(cExe + "\\DBF\\SERVER.DBF");
    fs::deleteFile(cExe + "\\" + cUser + "\\SERVER.DBF");
    endProgram("Nedozvoljena instalacija programa");
  }

  std::string cDir;
  if (txt::left(cAdresa, 2) != "\\\\")
    cDir = cServerDrive.str() +  // the root found above: nothing since has changed it
           txt::alltrim(txt::substr(cAdresa, txt::at("\\FIRME", cAdresa), 100));
  else
    cDir = cAdresa;
  rt::set("Dbase_DIR", cDir);
  rt::set("Dbase_FILE", cDir + "\\" + rt::get("Dbase_DBF").str());

  if (!fs::folderExists(cDir)) {
    // An unreachable share is not a missing folder: the database stays where it is.
    // On the server root's own share the connection that follows fails, and its notice
    // names the share and the cause.
    if (auto fault = fileserver::shareFault(cDir)) {
      if (!fileserver::sameShare(cDir, cDrive)) {
        fileserver::showShareFault(*fault, cDir, true);
        endProgram("Deljeni folder " + fault->share + " nije dostupan");
      }
    } else {
      // Where the next start accepts it: the server's zero data folder in mode ADS.
      cDir = (lAds ? cDrive : cExe) + "\\FIRME\\FIRMA-01\\2001";
      rt::set("Dbase_DIR", cDir);
      rt::set("DB_adresa", cDir);
      rt::set("Dbase_FILE", cDir + "\\" + rt::get("Dbase_DBF").str());
    }
  }

  rt::settings().defaultFolder = cDir;
  rt::settings().searchPath = cDir;

  ADS_X_OPEN(drive, notify);
  return Value();
}

Value ADS_X_OPEN(Value drive, Value notify) {
  rt::Frame frame;
  if (notify.isNil()) notify = 0;

  // Local DBF files need no server library, so in LOC mode none is looked for.
  std::shared_ptr<adsclient::Client> client;
  if (!txt::exactlyEqual(asText(rt::peek("APLIKACIJA")), "ADS")) client = adsclient::localClient();
  auto oNew =
      std::make_shared<adsclient::Session>("ADSDBE", drive.isChar() ? drive.str() : "", client);
  rt::declarePublic("oSession", Value(std::static_pointer_cast<Object>(oNew)));
  Value oSession = rt::get("oSession");
  Value label = ADS_X_VIDISERVER(oSession);

  if (oNew->isConnected()) {
    if (isOne(notify)) CADS_X_YESCONNECT(drive, oSession, label);
    return Value();
  }
  CADS_X_NOCONNECT(drive, oSession, label);
  endProgram("SERVER: connection Error");
}

Value ADS_X_CLOSE_KARDONEX(Value drive, Value session, Value notify) {
  rt::Frame frame;
  ADS_X_CLOSE(drive, session, notify);
  return Value();
}

Value ADS_X_CLOSE(Value drive, Value session, Value notify) {
  rt::Frame frame;
  if (notify.isNil()) notify = 0;
  Value label = ADS_X_VIDISERVER(session);
  disconnect(session);
  if (isOne(notify)) CADS_X_YES_NO_DISCONNECT(drive, session, label);
  return Value();
}

Value ADS_X_VIDISERVER(Value session) {
  rt::Frame frame;
  auto oSession = sessionOf(session);
  Value nKind = oSession ? oSession->property(adsclient::kServerKindProperty) : Value();
  if (nKind.isNum() && (nKind.num() == 3 || nKind.num() == 0)) return "::LOCAL SERVER";
  return "::REMOTE SERVER";
}

Value CADS_X_YESCONNECT(Value drive, Value session, Value label) {
  rt::Frame frame;
  notice({"Connecting to server " + asText(label), "na područje: server drajv " + asText(drive),
          " ", "Advantage Database Server je uključen ON", " "},
         "SERVER: connection OK", 64);
  return Value();
}

Value CADS_X_NOCONNECT(Value drive, Value session, Value label) {
  rt::Frame frame;
  auto oSession = sessionOf(session);
  std::string cError = "Server connection Error: " + (oSession ? oSession->lastError() : "");
  // A share that cannot be reached: what the user can do about it, by its cause.
  if (auto fault = fileserver::shareFault(asText(drive)))
    cError += "\r" + join(fileserver::shareAdvice(*fault, true), "\r");
  std::string cWhy = serverTypeExplanation();
  if (!cWhy.empty()) cError += "\r\r" + cWhy;
  notice({"Connecting to server " + asText(label), "na područje: server drajv " + asText(drive),
          " ", "Advantage Database Server nije uključen OFF", " ", cError, " "},
         "SERVER: connection Error", 16);
  return Value();
}

Value CADS_X_YES_NO_DISCONNECT(Value drive, Value session, Value label) {
  rt::Frame frame;
  auto oSession = sessionOf(session);
  if (oSession && oSession->isConnected())
    CADS_X_NODISCONNECT(drive, session, label);
  else
    CADS_X_YESDISCONNECT(drive, session, label);
  return Value();
}

Value CADS_X_YESDISCONNECT(Value drive, Value session, Value label) {
  rt::Frame frame;
  notice(
      {"Disconnecting from server " + asText(label), "na područje: server drajv " + asText(drive),
       " ", "Advantage Database Server je isključen OFF", " "},
      "SERVER: diskonnection OK", 64);
  return Value();
}

Value CADS_X_NODISCONNECT(Value drive, Value session, Value label) {
  rt::Frame frame;
  notice(
      {"Disconnecting from server " + asText(label), "na područje: server drajv " + asText(drive),
       " ", "Advantage Database Server nije isključen OFF", " "},
      "SERVER: diskonnection NO", 16);
  return Value();
}

}  // namespace kx::ads
