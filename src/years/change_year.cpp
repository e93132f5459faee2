// Changing the business year: the year taken in the year list becomes the address in
// the user's SERVER.DBF, the record is repaired from it, and the host is asked to restart.
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/browse.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::years {

Value PROMENI_GODINU() {
  rt::Frame frame;
  dbf::SelectGuard keep;
  std::string cServer = fileserver::serverDbfPath(host::call("GDE_EXE").str());

  rt::declarePublic("RESTART_GODINE", Value(false));
  Value cIzbor = LISTA_GODINA();
  if (!cIzbor.isChar() || cIzbor.str() == "*") return Value(false);

  std::string cSam = host::call("GDE_SAM").str();
  std::string cNovi = txt::alltrim(txt::left(cSam, txt::rat("\\", cSam))) + cIzbor.str();
  if (!fs::exists(cNovi)) {
    host::call("C__GRESKA", {Value("Ne postoji poslovna godina " + cIzbor.str()), Value("STOP"),
                             Value(), Value("CB")});
    return Value(false);
  }
  // The new address is stored as the next start reads it; one the start would refuse
  // (a data folder outside the server's tree) is not stored at all.
  auto cForma = fileserver::activeForm(cNovi);
  if (!cForma) return Value(false);
  cNovi = *cForma;
  if (!rt::peek("DB_objeko").isChar()) rt::set("DB_objeko", Value("00"));
  if (!rt::peek("DB_zemo").isChar()) rt::set("DB_zemo", Value("00"));

  Value cStara = rt::peek("DB_adresa");
  rt::set("DB_adresa", Value(cNovi));
  // A record that could not be written (its box is shown) changes nothing: reporting
  // the year as changed would send the host to restart on the old address.
  if (!fileserver::writeAddressRecord(Value(cServer))) {
    rt::set("DB_adresa", cStara);
    return Value(false);
  }
  fileserver::SREDI_SERVER(Value(cServer), Value());

  rt::set("RESTART_GODINE", Value(true));
  return Value(true);
}

Value X_PROMENI_GODINU(Value aControls) {
  rt::Frame frame;
  if (!PROMENI_GODINU().log()) return Value(false);
  fileserver::SREDI_SERVER(Value(), Value());
  ui::refreshAll(aControls);
  return Value(true);
}

}  // namespace kx::years
