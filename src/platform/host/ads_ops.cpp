// The host operation around the database-server client: the version of a client library
// by its file name, read from the library itself rather than from a program it runs.
#include "platform/adsclient/adsclient.h"
#include "platform/host/defaults.h"
#include "platform/host/host.h"
#include "runtime/text.h"

namespace kx::host {
namespace {

// PROCITAJ_ADS__VERZIJU(file name): {file name, version text, where it was found}; the
// version text is the file name itself when that library is missing, and where is then "".
Value procitajAdsVerziju(Args& a) {
  std::string cName = !a.empty() && a[0].isChar() ? txt::alltrim(a[0].str()) : "";
  if (cName.empty()) cName = "ACE32.DLL";
  auto cVersion = adsclient::libraryVersion(cName);
  if (!cVersion) return Value::array({cName, cName, ""});
  auto oClient = adsclient::findLibrary(cName);
  return Value::array(
      {cName, *cVersion, oClient ? oClient->where() : adsclient::builtinClient()->where()});
}

}  // namespace

void installAdsDefaults(std::map<std::string, Op>& t) {
  t["PROCITAJ_ADS__VERZIJU"] = procitajAdsVerziju;
}

}  // namespace kx::host
