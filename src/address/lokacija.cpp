// The administration location check: the administration runs only where the data
// tree physically lives, and only on a tree that has its zero data folder.
#include <string>

#include "address/address.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::address {

Value FLOKACIJA() {
  rt::Frame frame;
  rt::declarePublic("sistem", "");

  std::string cGodina = FI_SERVER_PARSIRAJ("GODINA", 2).str();
  std::string cFirma = FI_SERVER_PARSIRAJ("FIRMA", 2).str();
  std::string cDirGodine = FI_SERVER_PARSIRAJ("DIRGODINE", 2).str();
  std::string cDirFirme = FI_SERVER_PARSIRAJ("DIRFIRME", 2).str();
  std::string cDirFirmi = FI_SERVER_PARSIRAJ("DIRFIRMI", 2).str();
  std::string cDirBaze = FI_SERVER_PARSIRAJ("DIRBAZE", 2).str();
  std::string cDir = FI_SERVER_PARSIRAJ("DIR", 2).str();
  std::string cDrajv = FI_SERVER_PARSIRAJ("DRAJV", 2).str();

  std::string cAdresa = cDirFirmi;
  const std::string cr = "\r";  // the short error box breaks its lines at carriage returns

  // X: is where the clients map the server's share: the tree is not on this computer.
  if (txt::exactlyEqual(txt::upper(cDrajv), "X")) {
    host::call("TON_GRESKE");
    std::string cText = "Administracija baze podataka knjigovodstva" + cr +
                        "koja se nalazi u udaljenom mrežnom računaru" + cr +
                        "na adresi: " + cAdresa + cr +
                        "nije dozvoljena iz ovog računara klijenta." + cr +
                        "Dozvoljena je samo iz mrežnog računara.";
    host::call("C_GRESKA", {cText, "STOP|Greška"});
    return "";
  }

  if (!fs::folderExists(cAdresa + "\\FIRMA-01\\2001")) {
    host::call("TON_GRESKE");
    std::string cText = "Sistem organizacije DBF baze podataka" + cr +
                        "računovodstva nije ispravan na lokaciji" + cr + cAdresa;
    host::call("C_GRESKA", {cText, "STOP|Greška"});
    return "";
  }

  rt::set("sistem",
          txt::exactlyEqual(txt::upper(cDirBaze), "C:\\ZEMO2000") ? "EXTERNI" : "INTERNI");
  return cAdresa;
}

}  // namespace kx::address
