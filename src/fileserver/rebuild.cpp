// The rebuild of the user's SERVER.DBF: a new table on the zero data folder, the active
// address typed anew, everything brought into line with it, and the record shown.
#include <vector>

#include "dialogs/dialogs.h"
#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "operability/journal.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::fileserver {
namespace {

using txt::join;

}  // namespace

Value FI_SERVER_SERVER_DBF_INIT() {
  rt::Frame frame;
  dbf::SelectGuard keep;
  const int nArea = dbf::selected();
  const std::string ch = ";";

  FIKSIRAJ_ADRESU_SERVERA();
  startup::SERVER_DRIVE();
  rt::declarePrivate("radni_drive", Value(workRoot()));
  const std::string cNulti = rt::get("radni_drive").str() + kNultiFolder;
  const std::string cFajl = rt::get("DB_SERVER_FA").str();

  bool lDa =
      host::call(
          "C__NEDA",
          {Value(join({"Rekonstrukcija fajla SERVER.DBF koji čuva adresu Aktivne Radne "
                       "Baze Podataka",
                       "konektuje aplikaciju sa Aktivne Radne Baze Podataka koja se nalazi "
                       "u folderu:",
                       "", "     " + rt::peek("DB_adresa").str(), "",
                       "na inicijalni Nulti Data Folder odnosno Nultu Bazu podataka "
                       "programa:",
                       "     " + cNulti,
                       "Posle toga, adresu Aktivne Radne Baze podataka treba ponovo "
                       "ispravno upisati."},
                      ch)),
           Value("Rekonstrukcija Fajl Servera SERVER.DBF"), Value(13), Value(""), Value("R")})
          .log();
  if (!lDa) return Value();

  {
    host::NoticeGuard notice("Izrada novog SERVER.DBF fajla...");
    // The new table takes the old one's place in one step: until then the old one stands.
    X_CREATE_SERVER(Value(cFajl));
  }
  journal::note("FI_SERVER_SERVER_DBF_INIT", journal::kTableRebuilt, cFajl, cFajl,
                "na zahtev korisnika");
  // Without a table there is nothing to rebuild into; the next start makes one anew.
  if (!fs::fileExists(cFajl)) {
    host::call("C__GRESKA",
               {Value("Novi fajl SERVER.DBF nije formiran:;     " + cFajl +
                      "; ;Rekonstrukcija Fajl Servera NIJE izvršena.; "),
                Value("Rekonstrukcija Fajl Servera SERVER.DBF"), Value(13), Value("V")});
    return Value();
  }
  {
    host::NoticeGuard notice("Rekonstrukcija sistema...");
    SREDI_SERVER(Value(cFajl), Value());
  }

  host::call("C__PORUKA",
             {Value(join({"Rekonstrukcija fajla SERVER.DBF koji čuva adresu Aktivne Radne Baze "
                          "Podataka",
                          "odnosno formiranje novog fajla SERVER.DBF i resetovanje adrese baze "
                          "podataka",
                          "na inicijalni Nulti Data Folder odnosno Nultu Bazu podataka programa:",
                          "     " + cNulti,
                          "izvršeno je. Adresu Aktivne Radne Baze podataka treba ponovo ispravno "
                          "upisati."},
                         ch)),
              Value("Izvršena je Rekonstrukcija Fajl Servera SERVER.DBF")});

  const std::string cAdresa = rt::peek("DB_adresa").str();
  rt::declarePrivate(
      "nova_adresa",
      Value(txt::alltrim(
          dialogs::EEUPIS0(cAdresa, "Upis Adrese Aktivne Radne Baze podataka", Value()).str())));
  // A typed address becomes active only where the passive one may take it; a refused one
  // is as good as none typed.
  std::string cNova = rt::get("nova_adresa").str();
  if (cNova.empty() ||
      (cNova != cAdresa && !admitActiveAddress(cNova, rt::get("radni_drive").str())))
    rt::set("nova_adresa", Value(cAdresa));
  else if (cNova != cAdresa)
    // Stored as the next start reads it, not as typed.
    rt::set("nova_adresa", Value(*activeForm(cNova)));

  {
    host::NoticeGuard notice("Izmena adrese u SERVER.DBF fajlu...");
    // The record of the new address whole, as the repair below writes it again.
    rt::set("DB_adresa", rt::get("nova_adresa"));
    writeAddressRecord(Value());
    dbf::select(nArea);
  }
  {
    host::NoticeGuard notice("Rekonstrukcija sistema...");
    SREDI_SERVER(Value(), Value());
  }

  host::call("C__PORUKA",
             {Value(join({"Izvršena je Rekonstrukcija Fajl Servera SERVER.DBF", "", cFajl, "",
                          "i u njega je upisana adresa Aktivne Radne Baze Podataka:", "",
                          rt::peek("DB_adresa").str()},
                         ch)),
              Value("Rekonstruisan je Fajl Server SERVER.DBF aplikacije")});

  X_CREATE_SERVER_SADRZAJ(Value());
  dbf::select(nArea);
  return Value();
}

}  // namespace kx::fileserver
