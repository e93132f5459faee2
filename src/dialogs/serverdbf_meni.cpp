// The file-server menu with its emergency operations on SERVER.DBF, and the resets of
// the active working database to the zero data folder of the client or of the server.
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "platform/host/host.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::dialogs {
namespace {

constexpr const char* kPointer = "KOVRA.DLL#60";
// Appended to a drive root that carries no trailing backslash: C:\KARDONEX becomes
// C:\KARDONEX\FIRME\FIRMA-01\2001.
constexpr const char* kNulti = "\\FIRME\\FIRMA-01\\2001";

using txt::join;

// A variable that holds anything but text reads as an empty string, so callers can join the result
// into paths and messages without checking it.
std::string var(const char* name) {
  Value v = rt::peek(name);
  return v.isChar() ? v.str() : "";
}

// The comparison is exact, so a mode that is neither ADS nor LOC matches neither, and then neither
// of the two resets below is refused.
bool isMode(const char* mode) { return txt::exactlyEqual(var("APLIKACIJA"), mode); }

}  // namespace

namespace meni {

// The menu's buttons show the focus as the main window's do.
Value GOT(ui::Dialog& dialog, ui::Control& control) { return dialogs::GOT(dialog, control); }
Value LOS(ui::Dialog& dialog, ui::Control& control) { return dialogs::LOS(dialog, control); }

}  // namespace meni

// Buttons are laid out downwards by growing nRow, then the dialog runs until one of them ends it.
// The button actions refer to controls owned by oDlg, so they must not outlive this call.
Value FI_SERVER_SERVERDBF_MENI() {
  rt::Frame frame;
  const double nStep = 1.3;
  double nRow = 1;

  ui::Dialog oDlg(var("APLIKACIJA") + " | Fajl Server | SERVER.DBF", {0, 0, 40, 9});
  // Gives each button the same pointer and focus handlers; the returned reference is to the
  // control as the dialog holds it, not to the local copy.
  auto add = [&oDlg](ui::Control c) -> ui::Control& {
    c.pointer = kPointer;
    c.onGotFocus = [](ui::Dialog& d, ui::Control& b) { meni::GOT(d, b); };
    c.onLostFocus = [](ui::Dialog& d, ui::Control& b) { meni::LOS(d, b); };
    return oDlg.add(std::move(c));
  };
  // After each operation the menu shows what it changed, with the focus on the button
  // that started it, by mouse or by its key alike.
  auto operation = [&add](std::string caption, ui::Rect at, Value (*fn)(), std::string key = "") {
    // The button is added with an empty action first, because the action has to capture the stored
    // control to give the focus back to it. That reference must stay valid while later buttons are
    // added.
    ui::Control& b = add(ui::button(std::move(caption), at, {}, std::move(key)));
    b.action = [fn, &b](ui::Dialog& d) {
      fn();
      d.refresh();
      d.setFocus(b);
    };
    return &b;
  };

  // From row 1 this gives 1 + 1.3 + 0.43 = 2.73. The button is 1.8 high and ends near 4.53, and
  // the next step of 2.33 puts the following one at about 5.07.
  nRow += nStep + nStep / 3;
  operation("Rekonstrukcija Fajl Servera SERVER.DBF", {nRow, 0, 40, 1.8},
            fileserver::FI_SERVER_SERVER_DBF_INIT);
  nRow += nStep + nStep / 3 + 0.6;
  operation("Konektuj se na Nulti Data folder Klijenta", {nRow, 0, 40, 1.2},
            KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA);
  nRow += nStep;
  operation("Konektuj se na Nulti Data folder Servera", {nRow, 0, 40, 1.2},
            KONEKTUJ_DBASE_NULTIFOLDER_SERVERA);
  // Reaches about row 7.87, which Help (columns 20 to 30) and Kraj (30 to 40) share.
  nRow += nStep + 0.2;
  operation("Help", {nRow, 20, 10, 1.2}, meni::HELP_PROGRAMA, "F1")->tooltip =
      "Pomoć korisniku [F1]";
  // Bypasses the operation helper, since a button that ends the dialog has nothing to refresh or
  // refocus.
  add(ui::button(
          "Kraj", {nRow, 30, 10, 1.2}, [](ui::Dialog& d) { d.end(); }, "Esc"))
      .tooltip = "Kraj Programa [Esc]";

  ui::run(oDlg);
  oDlg.clear();
  return Value();
}

// Refused in mode ADS, where the next start accepts the server's zero folder and not the client's.
// Otherwise the user confirms, and the shared procedure does the switch.
Value KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA() {
  rt::Frame frame;
  // Keep this ahead of the two drive reads; zeroDataFolder likewise runs it before it picks a
  // folder.
  startup::SERVER_DRIVE();
  const std::string cKlijent = var("Klijent_DRIVE") + kNulti;
  const std::string cServer = var("Server_DRIVE") + kNulti;

  if (isMode("ADS")) {
    host::call("C__GRESKA",
               {Value(join({"Ne može se izvršiti konekcija na Nulti Data folder",
                            "na lokalnom računaru klijentu: " + var("Klijent"), "     " + cKlijent,
                            "jer je LOC lokalni rad isključen a radi ADS server",
                            "sa računarom serverom: " + var("Server"),
                            "Nulti Data folder je dostupan samo na računaru serveru:",
                            "     " + cServer, ""})),
                Value("LOC RESET NA NULTI FOLDER KLIJENTA NIJE MOGUĆ"), Value(13)});
    return Value();
  }
  bool lDa = host::call("C__NEDA", {Value(join({"Konektovanje na nulti folder na Klijentu" +
                                                    std::string(13, ' ') + ".",
                                                std::string(53, ' ') + ".", " " + cKlijent})),
                                    Value("RESET KONEKCIJA NA NULTI FOLDER KLIJENTA")})
                 .log();
  // The folder is passed explicitly, because a nil argument would let the mode choose it.
  if (lDa) KONEKTUJ_DBASE_NULTIFOLDER(Value(cKlijent));
  return Value();
}

// Mirror of the client reset: refused in mode LOC, and the server's folder is handed on after a
// yes.
Value KONEKTUJ_DBASE_NULTIFOLDER_SERVERA() {
  rt::Frame frame;
  startup::SERVER_DRIVE();
  const std::string cKlijent = var("Klijent_DRIVE") + kNulti;
  const std::string cServer = var("Server_DRIVE") + kNulti;

  if (isMode("LOC")) {
    host::call("C__GRESKA", {Value(join({"Ne može se izvršiti konekcija na Nulti Data folder",
                                         "na računaru serveru: " + var("Server"), "     " + cServer,
                                         "jer je ADS server rad isključen a radi se u LOC modu",
                                         "sa lokalnim računarom klijentom: " + var("Klijent"),
                                         "Nulti Data folder je dostupan samo u lokalnom računaru:",
                                         "     " + cKlijent, ""})),
                             Value("ADS RESET NA NULTI FOLDER SERVERA NIJE MOGUĆ"), Value(13)});
    return Value();
  }
  bool lDa = host::call("C__NEDA", {Value(join({"Konektovanje na nulti folder na Serveru",
                                                std::string(39, ' '), " " + cServer})),
                                    Value("RESET KONEKCIJA NA NULTI FOLDER SERVERA")})
                 .log();
  if (lDa) KONEKTUJ_DBASE_NULTIFOLDER(Value(cServer));
  return Value();
}

// Makes the folder the active database in a fixed order: check that it exists, set DB_adresa,
// write the record, then let SREDI_SERVER follow. A nil folder means the one that suits the
// current mode.
Value KONEKTUJ_DBASE_NULTIFOLDER(Value folder) {
  rt::Frame frame;
  // The zero data folder that the next start accepts: the server's in mode ADS.
  if (folder.isNil()) folder = Value(fileserver::zeroDataFolder());
  // A value that is neither nil nor text becomes an empty address, which the check below refuses.
  const std::string cFolder = folder.isChar() ? folder.str() : "";

  // Declares DB_SERVER_FA, the path of this user's SERVER.DBF, which the record write and the
  // failure message need.
  fileserver::FIKSIRAJ_ADRESU_SERVERA();
  // The check shows its own box for either outcome, so a missing folder returns without another
  // message and with DB_adresa untouched.
  if (!fileserver::PROVERI_DBASE_MREZNU_ADRESU(Value(cFolder)).log()) return Value();

  const std::string cStara = var("DB_adresa");
  // Must come before the write, because writeAddressRecord takes the new address from DB_adresa
  // and not from an argument; cStara is kept to undo this.
  rt::set("DB_adresa", Value(cFolder));
  if (!fileserver::writeAddressRecord(rt::get("DB_SERVER_FA"))) {
    // Nothing was written: the program goes on with the database it had.
    rt::set("DB_adresa", Value(cStara));
    host::call("C__GRESKA",
               {Value(join({"RESET BAZE PODATAKA NA NULTI FOLDER NIJE IZVRŠEN", " ",
                            "Adresa Nultog foldera nije upisana u:", var("DB_SERVER_FA"), " ",
                            "Program i dalje radi sa Bazom podataka:", "  " + cStara, " "})),
                Value("KONEKCIJA NIJE USPOSTAVLJENA"), Value(13), Value("V")});
    return Value();
  }
  // Runs only once the record is written, so a failed write never gets this far.
  fileserver::SREDI_SERVER(Value(), Value());

  // Shows DB_adresa as it stands after SREDI_SERVER, not the folder that was asked for.
  host::call("C__PORUKA",
             {Value(join({"RESET BAZE PODATAKA NA NULTI FOLDER", " ",
                          "Izvršena je uspešna konekcija - resetovanje",
                          "na Bazu podataka na mrežnoj lokaciji-adresi:", " ",
                          "  " + var("DB_adresa"), " ", "Program dalje radi sa ovom Bazom podataka",
                          "koja je sada Radna Baza podataka programa."})),
              Value("KONEKCIJA JE USPOSTAVLJENA")});
  return Value();
}

}  // namespace kx::dialogs
