// The host operations around the database: the table engine switch for SERVER.DBF,
// opening the host's database at DB_adresa, and the safe removal of a folder tree.
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/fs/volume.h"
#include "platform/host/defaults.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::host {
namespace {

// Each DBE_STARI(1) remembers the engine it replaced, so that the matching 0 restores
// exactly that one, however deeply the switches nest.
std::vector<std::string>& engineStack() {
  static std::vector<std::string> s;
  return s;
}

Value dbeStari(Args& a) {
  auto& stack = engineStack();
  if (!a.empty() && a[0].num() == 1) {
    stack.push_back(dbf::defaultEngine());
    dbf::setDefaultEngine(dbf::kDbfNtx);
  } else if (!stack.empty()) {
    dbf::setDefaultEngine(stack.back());
    stack.pop_back();
  }
  return Value();
}

// The firm number of a year folder: what follows the last "-" of its parent's name
// (FIRMA-05), 0 when that is not a number from 1 to 99.
int firmOf(const std::string& folder) {
  long nYear = txt::rat("\\", folder);
  std::string cFirm = nYear > 1 ? txt::left(folder, nYear - 1) : "";
  cFirm = txt::substr(cFirm, txt::rat("\\", cFirm) + 1);
  cFirm = txt::substr(cFirm, txt::rat("-", cFirm) + 1);
  double n = txt::val(cFirm);
  return n >= 1 && n <= 99 ? static_cast<int>(n) : 0;
}

// The stand-in of the host's database: it notes the folder, which GDE_SAM then gives,
// and names the firm in P_NAZIV. The name is the firm table's FIRMA.DBF (field NAZIV,
// first record) when the folder has one. Without it the name recorded in SERVER.DBF
// (DB_naziv) still names the firm when the folder is of the recorded firm (DB_firma), as
// another year of it is; the folder of another firm has no name to give.
Value baza(Args&) {
  Value adresa = rt::peek("DB_adresa");
  if (!adresa.isChar()) return Value(false);
  const std::string folder = txt::alltrim(adresa.str());
  config().lastOpened = folder;

  std::optional<std::string> cNaziv;
  const std::string firma = folder + "\\FIRMA.DBF";
  if (fs::fileExists(firma)) {
    dbf::SelectGuard keep;
    Value old = rt::setErrorBlock(Value::block([](Args&) { return Value(false); }));
    int area = dbf::use(firma, "KXFIRMA", /*shared=*/true, /*readOnly=*/true);
    if (area) {
      dbf::AreaGuard close(area);
      if (dbf::fieldPos("NAZIV") > 0 && dbf::goTop() && !dbf::eof())
        cNaziv = txt::alltrim(dbf::get("NAZIV").str());
    }
    rt::setErrorBlock(old);
  }
  if (!cNaziv) {
    Value firm = rt::peek("DB_firma"), name = rt::peek("DB_naziv");
    const int nFirm = firmOf(folder);
    if (nFirm != 0 && firm.isChar() && txt::val(txt::alltrim(firm.str())) == nFirm)
      cNaziv = name.isChar() ? txt::alltrim(name.str()) : "";
    else
      cNaziv = "";
  }
  rt::set("P_NAZIV", Value(*cNaziv));
  return Value(true);
}

// The drive or share a resolved path lies on: "C:\" or "\\SRV\SHARE".
std::string topOf(const std::string& absolute) {
  if (absolute.size() >= 2 && absolute[1] == ':') return absolute.substr(0, 2) + "\\";
  if (absolute.rfind("\\\\", 0) != 0) return "";
  size_t server = absolute.find('\\', 2);
  if (server == std::string::npos) return "";
  size_t share = absolute.find('\\', server + 1);
  return share == std::string::npos ? absolute : absolute.substr(0, share);
}

// The tree removal never follows a link inside what it removes; a link above it, in
// the folders that lead to it, must not take it off the drive or share the path names
// (where the administrator's own links, such as drives/c itself, have already led).
bool parentsStayOnTheirDrive(const std::string& winPath) {
  const std::string absolute = fs::absolute(winPath);
  auto host = fs::toHost(absolute);
  auto top = fs::toHost(topOf(absolute));
  if (!host || !top) return true;  // an unmapped share: the server's folders, not ours
  size_t cut = host->find_last_of('/');
  auto parent = fs::host::realPath(cut == 0 ? "/" : host->substr(0, cut));
  if (!parent) return true;  // nothing there to remove
  auto base = fs::host::realPath(*top);
  if (!base) return false;
  return *parent == *base || parent->rfind(*base + "/", 0) == 0 || *base == "/";
}

Value removeFolder(Args& a) {
  if (a.empty() || !a[0].isChar()) return Value(false);
  if (!parentsStayOnTheirDrive(a[0].str())) return Value(false);
  // Whoever shows the progress of the removal hears of every file removed.
  return Value(fs::removeTree(a[0].str(), [](size_t done) {
    if (ui::Progress* p = ui::Progress::current()) p->step(done);
  }));
}

}  // namespace

void installSuiteDefaults(std::map<std::string, Op>& t) {
  engineStack().clear();
  t["DBE_STARI"] = dbeStari;
  t["BAZA"] = baza;
  t["REMOVE_FOLDER"] = removeFolder;
  installYearsDefaults(t);
  installAdminCodeDefaults(t);
  installAdsDefaults(t);
  installWindowDefaults(t);
}

}  // namespace kx::host
