// The access check of the server's data tree at start, and the one attempt to make
// the server's folders and its marker file, with the report of what is there now.
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fileserver/network.h"
#include "operability/journal.h"
#include "operability/users.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::startup {
namespace {

std::chrono::milliseconds& settle() {
  static std::chrono::milliseconds wait{200};
  return wait;
}

// The user's own folder is named after him: a name that cannot be a folder name
// stops here, before it reaches a path.
std::string userName() {
  std::string cUser = txt::alltrim(host::call("USER_NAME").str());
  std::string cWhy;
  if (!host::checkUserName(cUser, &cWhy)) {
    host::call("C__GRESKA", {cWhy, "STOP", 13, "V"});
    rt::quit(cWhy);
  }
  return cUser;
}

// The roots come from SERVER_DRIVE; a host that has not run it yet would have the
// folders made at the root of the current drive. In mode LOC a program that runs from
// another folder than the base folder works on the base folder's tree, which the start
// makes, unless its own folder has one.
std::string serverDrive() {
  if (rt::peek("server_DRIVE").str().empty()) SERVER_DRIVE();
  const std::string cDrive = rt::get("server_DRIVE").str();
  if (txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS")) return cDrive;
  const std::string cBase = host::call("GDE_EXE").str();
  if (txt::upper(cBase) == txt::upper(cDrive) ||
      fs::folderExists(cDrive + "\\FIRME\\FIRMA-01\\2001"))
    return cDrive;
  return cBase;
}

std::string lines(const std::vector<std::string>& aLines) {
  std::string cText;
  for (size_t i = 0; i < aLines.size(); ++i) cText += (i ? ";" : "") + aLines[i];
  return cText;
}

}  // namespace

std::chrono::milliseconds setFolderSettle(std::chrono::milliseconds wait) {
  return std::exchange(settle(), wait);
}

Value PROVERI_PRISTUP_SERVERU() {
  rt::Frame frame;
  std::string cDrive = serverDrive();
  std::string cServer = rt::get("server").str();
  std::string cUser = userName();
  std::string folder_user = cDrive + "\\" + cUser;
  std::string folder_dbf = cDrive + "\\FIRME\\FIRMA-01\\2001";
  std::string cShare = txt::strtran(cDrive, cServer + "\\", "");
  std::string cServerName = txt::strtran(cServer, "\\\\", "");

  // A plain file of that name would keep the folder from being made; a folder that is
  // there is no such file (one look-up on a warm start).
  if (!fs::folderExists(folder_user)) {
    if (fs::fileExists(folder_user)) fs::deleteFile(folder_user);
    fs::makeFolder(folder_user);
  }

  bool l_folder_dbf = fs::folderExists(folder_dbf);
  host::call("EC_K");

  if (l_folder_dbf) {
    operability::publishUserState(rt::peek("DB_adresa").str(), rt::peek("DB_firma").str(),
                                  rt::peek("DB_godina").str());
    return true;
  }
  // Why the share cannot be reached, when it cannot: the lines below cover a server off
  // the network, the cause says which it is.
  auto fault = fileserver::shareFault(folder_dbf);
  if (fault)
    journal::note("PROVERI_PRISTUP_SERVERU", journal::kShareStop, folder_dbf, "",
                  fault->share + ": " + fault->why);

  const std::string cIndent = "       ";
  std::string cText = lines({
      "Na računaru Serveru sa mrežnim nazivom ComputerName:",
      cIndent + cServerName,
      "kome je pristupio Korisnik čije je Windows UserName:",
      cIndent + cUser,
      "ili još nije formiran serverski UserName folder:",
      cIndent + folder_user,
      "ili folder " + cShare + " nije deljen za rad u mreži.",
      "ili nema konekcije na računar: " + cServer,
      txt::space(52),
      "ŠTA TREBA URADITI:____________________________________",
      "1. Konektuj se na računar Server: " + cServer,
      "2. Startuj ovaj program na Serveru da formira folder:",
      cIndent + cDrive,
      "3. Šeruj serverski folder " + cShare + " za FULL PRISTUP:",
      "   (Permissions for Everyone = Full Control)",
      "4. Startuj ovaj program na Korisniku da na Serveru",
      "   formira folder: " + folder_user,
      "5. Ili ručno formiraj foldere iz tačke 2. i tačke 4.",
      "______________________________________________________",
      "Ako je sve prethodno urađeno a dobijate ovu poruku",
      "MREŽA JE U PREKIDU -- RAČUNAR SERVER NIJE NA MREŽI",
      "Local Area Network Connection Disable. Proveriti: ",
      "da li možda uzrok nije nešto od ovoga: ",
      " - Računar Server je isključen",
      " - Mrežni kablovi u prekidu ili neispravni",
      " - Mrežni Ruter ili Switch-Hub je isključen",
      " - Windows nije podešen za rad u mreži",
      " - Na Klijentu Korisniku LAN Connection je Disable",
      " - Na Serveru LAN Connection je Disable",
      "______________________________________________________",
      " ",
  });
  if (fault) {
    std::vector<std::string> aCause = {"UZROK: deljeni folder " + fault->share + " nije dostupan:",
                                       cIndent + fault->why};
    for (auto& line : fileserver::shareAdvice(*fault, true)) aCause.push_back(std::move(line));
    aCause.emplace_back(" ");
    cText += ";" + lines(aCause);
  }
  host::call("C__PROCITAJ",
             {cText, "STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA", 3333, "V", "R"});

  // Folders can be made only on a share that we reach.
  if (!fault) NAPRAVI_SERVER_DRIVE_FOLDER();

  host::call("QUIT_QUIT");
  return false;
}

Value NAPRAVI_SERVER_DRIVE_FOLDER() {
  rt::Frame frame;
  std::string cRoot = serverDrive();
  std::string cUser = userName();
  std::string folder_user = cRoot + "\\" + cUser;
  std::string folder_dbf = cRoot + "\\FIRME\\FIRMA-01\\2001";

  host::NoticeGuard oNotice("Formira se Nulti Data folder servera...");

  // Each parent comes before its child; a folder that could not be made shows in the
  // existence tests that follow.
  for (const std::string& cFolder :
       {cRoot + "\\DBF", folder_user, cRoot + "\\FIRME", cRoot + "\\FIRME\\FIRMA-01", folder_dbf})
    if (!fs::folderExists(cFolder)) fs::makeFolder(cFolder);

  fs::writeText(folder_dbf + "\\ZEMOTEKNIKA", host::config().marker + " " + rt::dtoc(rt::today()));

  // A share that has just been written to can take a moment before it lists the folders.
  if (settle().count() > 0) std::this_thread::sleep_for(settle());

  bool lDbf = fs::folderExists(folder_dbf);
  bool lUser = fs::folderExists(folder_user);

  oNotice.remove("Nulti Data folder servera...");

  if (lDbf && lUser) {
    host::call("C__PORUKA",
               {lines({"Serverski UserName folder", "formiran je na serveru:", folder_user, " ",
                       "Serverski Nulti Data folder", "formiran je na serveru:", folder_dbf, " ",
                       "DATABASE OK PONOVO STARTUJ PROGRAM", " "}),
                "SERVERSKA BAZA PODATAKA JE OK", 12, "V"});
  } else if (lDbf) {
    host::call("C__GRESKA", {lines({"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder",
                                    "NIJE formiran na serveru:", folder_user, " ",
                                    "Serverski Nulti Data folder", "formiran je na serveru:",
                                    folder_dbf, " ", "FORMIRAJ FOLDER I RESTARTUJ PROGRAM", " "}),
                             "SERVERSKA BAZA PODATAKA NEPOTPUNA", 13, "V"});
  } else if (lUser) {
    host::call("C__GRESKA", {lines({"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder",
                                    "formiran na serveru:", folder_user, " ",
                                    "Serverski Nulti Data folder", "NIJE formiran na serveru:",
                                    folder_dbf, " ", "FORMIRAJ FOLDER I RESTARTUJ PROGRAM", " "}),
                             "SERVERSKA BAZA PODATAKA NEPOTPUNA", 13, "V"});
  } else {
    host::call("C__GRESKA", {lines({"NEMOGUĆ PRISTUP SERVERU", "Serverski UserName folder",
                                    "NIJE formiran na serveru:", folder_user, " ",
                                    "Serverski Nulti Data folder", "NIJE formiran je na serveru:",
                                    folder_dbf, " ", "FORMIRAJ FOLDERE I RESTARTUJ PROGRAM", " "}),
                             "SERVERSKA BAZA PODATAKA NEDOSTUPNA", 13, "V"});
  }
  return Value();
}

}  // namespace kx::startup
