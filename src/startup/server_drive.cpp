// The mode and the roots of the server and of this computer, the server's name kept
// in server.net beside the programs, and the small input dialog that changes it.
#include <cmath>
#include <string>

#include "ads/ads.h"
#include "fileserver/fileserver.h"
#include "operability/journal.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/host/ini.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

// The input dialog has no window to ask for the screen's size, so it centres on a
// desktop of the size the suite was laid out for.
constexpr double kDesktopWidth = 1024;
constexpr double kDesktopHeight = 768;

std::string serverNetFile() { return host::exeFolder() + "\\server.net"; }

// The name as server.net holds it. Editors and older programs leave line ends and an
// end-of-file mark in it; they go first, so no blank is left stranded behind them.
std::string readServerNet() {
  std::string cText = host::readSettingsFile(serverNetFile()).value_or("");
  std::string cName;
  for (char c : cText)
    if (c != '\r' && c != '\n' && c != '\x1a') cName += c;
  return txt::upper(txt::alltrim(cName));
}

// The new name is what the next start reaches the server by: a write that did not
// happen must not be announced as a new name.
void writeServerNet(const std::string& cName) {
  const std::string cOld = readServerNet();
  if (fs::writeText(serverNetFile(), cName)) {
    journal::note("SERVER_NETNAME", journal::kServerName, cOld, cName, serverNetFile());
    return;
  }
  host::call("C__GRESKA", {"Mrežno ime servera nije upisano u datoteku:;" + serverNetFile() +
                               "; ;Ime servera je ostalo nepromenjeno.; ",
                           "Server ComputerName:", 13, "V"});
  rt::quit("server.net nije upisan");
}

}  // namespace

// The share the server exposes the base folder under, by the number in kardonex.ini.
std::string shareName() {
  double nDatabase = host::call("INI_READ", {"N", "APPSYS", "database"}).num();
  if (nDatabase == 1) return "KARDONEX1";
  if (nDatabase == 2) return "KARDONEX2";
  if (nDatabase == 3) return "KARDONEX3";
  if (nDatabase == 4) return "KARDONEX4";
  if (nDatabase == 5) return "KARDONEX5";
  return "KARDONEX";
}

Value SERVER_DRIVE() {
  rt::Frame frame;
  rt::declarePublic("server", "");
  rt::declarePublic("Server_DRIVE", "");
  rt::declarePublic("klijent", "");
  rt::declarePublic("Klijent_DRIVE", "");

  std::string cShare = shareName();

  // The host declares APLIKACIJA; a host that has not would lose the mode with this frame.
  std::string cMode = fs::fileExists(host::call("GDE_EXE").str() + "\\ADS") ? "ADS" : "LOC";
  if (rt::exists("APLIKACIJA"))
    rt::set("APLIKACIJA", cMode);
  else
    rt::declarePublic("APLIKACIJA", cMode);

  if (txt::exactlyEqual(rt::get("APLIKACIJA").str(), "ADS")) {
    rt::set("Server", "\\\\" + SERVER_NETNAME(0).str());
    rt::set("Server_DRIVE", rt::get("Server").str() + "\\" + cShare);
    rt::set("Klijent", "\\\\" + NETNAME().str());
    rt::set("Klijent_DRIVE", rt::get("Klijent").str() + "\\" + cShare);
  } else {
    std::string cProgram = host::exeFolder();
    rt::set("Server", cProgram);
    rt::set("Server_DRIVE", cProgram);
    rt::set("Klijent", cProgram);
    rt::set("Klijent_DRIVE", cProgram);
  }
  return rt::get("Server_DRIVE");
}

Value SERVER_NETNAME(Value mode) {
  rt::Frame frame;
  if (mode.isNil()) mode = 0;

  // An unknown computer name is no server name: the file waits until one is known.
  if (!fs::fileExists(serverNetFile())) {
    std::string cOwn = NETNAME().str();
    if (!cOwn.empty() && fs::writeText(serverNetFile(), cOwn))
      journal::note("SERVER_NETNAME", journal::kServerName, "", cOwn,
                    "nema server.net: ime ovog računara");
  }

  std::string cName = readServerNet();
  if (mode.isNum() && mode.num() == 0) return cName;

  // The user's answer, or else this computer's name offered once; an empty answer to
  // that offer, or no name to offer at all, ends here rather than asking for ever.
  bool lOffered = false;
  while (true) {
    std::string cAnswer = X_ZADAJ("Mrežno ime servera:", cName, 20, Value()).str();
    if (!cAnswer.empty()) {
      writeServerNet(txt::upper(txt::alltrim(cAnswer)));
      break;
    }
    std::string cOwn = txt::upper(NETNAME().str());
    if (cOwn.empty() || lOffered) {
      host::call("C__GRESKA", {"Mrežno ime servera nije zadato.; ;U server.net je ostalo:;     " +
                                   readServerNet() + "; ;PONOVO STARTUJ PROGRAM; ",
                               "Server ComputerName:", 13, "V"});
      rt::quit("Mrežno ime servera nije zadato");
    }
    writeServerNet(cOwn);
    cName = cOwn;
    lOffered = true;
  }

  cName = readServerNet();
  // The zero data folder under the root the next start checks against: the new server's
  // share in mode ADS (a local address would be refused there, and the table deleted),
  // the program folder, which is normally the base folder, in mode LOC.
  fileserver::SERVERDBF_NULTA_ADRESA(SERVER_DRIVE().str() + "\\FIRME\\FIRMA-01\\2001");

  const std::string cr = "\r";  // the runtime's confirmation box breaks lines at carriage returns
  ui::confirmBox(
      "Novo mrežno ime servera je" + cr + cr + "     " + cName + cr + cr + "RESTART PROGRAMA",
      "Server ComputerName:", 0, 64);

  ads::disconnect(rt::peek("oSession"));
  rt::quit("RESTART PROGRAMA");
}

Value X_ZADAJ(Value title, Value value, Value length, Value hidden) {
  rt::Frame frame;
  if (title.isNil()) title = " © Zadaj:";
  if (value.isNil()) value = "";
  if (length.isNil()) length = 25;
  if (hidden.isNil()) hidden = false;
  // A length that cannot limit an edit is taken as the usual one.
  int nLength = length.isNum() && length.num() >= 1 ? static_cast<int>(length.integer()) : 25;
  std::string cText = value.isChar() ? value.str() : "";

  Value aSize = Value::array({220, 80});
  Value aPos = CENTERPOS(aSize, Value::array({kDesktopWidth, kDesktopHeight}));

  // Positions are given as {x, y}; the dialog pack takes the row first.
  ui::Dialog oDlg(title.str(), {aPos.at(2).num(), aPos.at(1).num(), 220, 80, ui::Unit::Pixels});
  auto lEnd = [](ui::Dialog& d) { d.end(); };

  // The edit stands at y 30 and the button at y 2, both counted up from the window's
  // bottom edge; the dialog pack counts pixel rows down from the top.
  constexpr double kButtonHeight = 24;
  ui::Control& oEdit = oDlg.add(
      ui::entry(ui::bind(cText), {80 - 30 - 22, 2, 208, 22, ui::Unit::Pixels}, nLength, nLength));
  oEdit.hidden = hidden.log();
  // Esc confirms as Enter does: the caller always gets the text back.
  oEdit.keys = {{"Enter", lEnd}, {"Esc", lEnd}};

  ui::Control& oButton =
      oDlg.add(ui::button(" OK ", {80 - 2 - kButtonHeight, 2, 0, 0, ui::Unit::Pixels}, lEnd));
  oButton.keys = {{"Esc", lEnd}};
  oDlg.onClose = lEnd;

  oDlg.startFocus(oEdit);
  ui::run(oDlg);

  return txt::alltrim(cText);
}

Value CENTERPOS(Value size, Value area) {
  rt::Frame frame;
  double nX = std::trunc((area.at(1).num() - size.at(1).num()) / 2);
  double nY = std::trunc((area.at(2).num() - size.at(2).num()) / 2);
  return Value::array({nX, nY});
}

}  // namespace kx::startup
