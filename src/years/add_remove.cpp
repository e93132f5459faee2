// Adding a business year (its folder, empty) and removing one (its folder with the
// year's database), each behind the password and a confirmation, and the forced removal.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fileserver/network.h"
#include "operability/users.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::years {
namespace {

const std::string kCR = "\r";

bool asked(const char* op, Args args) { return host::call(op, std::move(args)).log(); }

// Every file a removal of the folder takes, in its folders too and hidden ones as well:
// what its progress counts against (the year list counts only the database's own files).
size_t filesInTree(const std::string& cFolder) {
  size_t n = 0;
  for (const auto& e : fs::list(cFolder + "\\*.*", "DH")) {
    if (e.name == "." || e.name == "..") continue;
    if (e.attributes.find('D') != std::string::npos)
      n += filesInTree(cFolder + "\\" + e.name);
    else
      ++n;
  }
  return n;
}

// A folder on a share that cannot be reached: the box names the share and why, so that
// a server that is down never reads as a year that is gone or as damaged data.
bool unreachable(const std::string& cFolder) {
  auto fault = fileserver::shareFault(cFolder);
  if (!fault) return false;
  fileserver::showShareFault(*fault, cFolder, false);
  return true;
}

}  // namespace

Value GDODAJ(Value oBrowse, Value& aList) {
  rt::Frame frame;
  // Told before the password: nothing can be added where the server is not reached.
  if (const std::string cFirma = firmPrefix();
      !cFirma.empty() && unreachable(cFirma.substr(0, cFirma.size() - 1)))
    return Value(false);
  if (!asked("C__SIFRA", {Value(3)})) return Value(false);
  if (!asked("F_ND",
             {Value("Dodavanje nove poslovne godine" + kCR + "na listu poslovnih godina firme."),
              Value(""), Value("?"), Value("Dodavanje Godine")}))
    return Value(false);

  double nGodina = host::call("EUPIS", {Value(0), Value(4), Value("DODAJ GODINU")}).num();
  if (nGodina == 0) return Value(false);
  std::string cGodina = txt::strzero(nGodina, 4);
  std::string cPrefix = firmPrefix();
  std::string cNovi = cPrefix + cGodina;

  if (fs::exists(cNovi)) {
    host::call("TON_GRESKE");
    ui::systemBox("Poslovna godina " + cGodina + " postoji na listi poslovnih godina firme" + kCR +
                      "na lokaciji: " + cNovi,
                  "Postoji " + cGodina + " poslovna godina");
    return Value(false);
  }
  // Without a firm folder the name alone would land in whatever folder is current.
  if (cPrefix.empty() || fs::makeFolder(cNovi) != 0) {
    // The server went while the user typed: that is said, not a fault in the data.
    if (!cPrefix.empty() && unreachable(cNovi)) return Value(false);
    host::call("TON_GRESKE");
    host::call("C_GRESKA", {Value("Nemoguće je otvaranje poslovne godine " + cGodina),
                            Value("STOP Greška u podacima")});
    return Value(false);
  }
  host::call("TON_PORUKE");
  host::call("C_PORUKA",
             {Value("Poslovna godina " + cGodina + " stavljena je na listu poslovnih godina firme" +
                    kCR + "na lokaciju: " + cNovi),
              Value("Otvorena je " + cGodina + " poslovna godina")});

  aList = LISTA_GODINA_ARRAY();
  showYears(oBrowse, aList);
  return Value(true);
}

Value GUKLONI(Value oBrowse, Value& aList, Value nRow) {
  rt::Frame frame;
  // A row outside the list, and the missing row of an empty one, reach no array.
  if (!aList.isArray() || !nRow.isNum()) return Value(false);
  long long nAt = nRow.integer();
  if (nRow.num() != static_cast<double>(nAt) || nAt < 1 ||
      nAt > static_cast<long long>(aList.len()))
    return Value(false);
  Value cIzbor = aList.at(static_cast<size_t>(nAt)).at(1);
  if (!cIzbor.isChar()) return Value(false);
  const std::string cGodina = cIzbor.str();

  std::string cSam = host::call("GDE_SAM").str();
  std::string cAktivna = txt::substr(cSam, txt::rat("\\", cSam) + 1, 4);
  // The active folder by its whole name as well: a longer name such as 20071 begins
  // with the same four characters, and Windows finds a name in any case.
  std::string cAktivniFolder = txt::alltrim(txt::substr(cSam, txt::rat("\\", cSam) + 1));
  if (cGodina == cAktivna || txt::upper(cGodina) == txt::upper(cAktivniFolder)) {
    host::call("C_GRESKA", {Value("Ne može se brisati aktivna poslovna godina")});
    return Value(false);
  }
  // 2001 is the zero data folder that every fall-back relies on.
  if (cGodina == "2001") {
    host::call("C_GRESKA", {Value("Ne može se brisati poslovna godina 2001")});
    return Value(false);
  }
  // A name that does not name exactly its own entry ("...", "a\b", "2005.") would lead
  // the removal to another folder, the firm folder itself included.
  std::string cPrefix = firmPrefix();
  if (cPrefix.empty() || !isEntryName(cGodina)) {
    host::call("C_GRESKA", {Value("Ne može se brisati \"" + cGodina + "\"" + kCR +
                                  "to nije folder poslovne godine")});
    return Value(false);
  }

  std::string cStari = cPrefix + cGodina;
  if (unreachable(cStari)) return Value(false);
  if (!asked("C__SIFRA", {Value(3)})) return Value(false);
  if (!asked("F_ND", {Value("Brisanje poslovne godine " + cGodina + kCR +
                            "sa liste poslovnih godina firme."),
                      Value(""), Value("X"), Value("Brisanje Godine " + cGodina)}))
    return Value(false);

  if (!operability::confirmYearInUse(cStari)) return Value(false);
  if (!fs::exists(cStari)) {
    // The server gone while the user typed is said; a year already gone is not there.
    unreachable(cStari);
    return Value(false);
  }
  if (fs::removeFolder(cStari) != 0) {
    {
      // The removal shows its way through every file it takes, and the notice is gone
      // before any box that follows.
      ui::Progress progress(
          "Brisanje Godine " + cGodina,
          [](size_t done, size_t total) {
            if (total == 0) return "Obrisano datoteka: " + std::to_string(done);
            return "Obrisano datoteka: " + std::to_string(done) + " od " +
                   std::to_string(std::max(done, total));
          },
          filesInTree(cStari));
      BRISANJE_FOLDERA(Value(cStari));
    }
    // The forced removal tells nothing back: what is still there failed.
    if (fs::exists(cStari)) {
      host::call("TON_GRESKE");
      host::call("C_GRESKA", {Value("Nemoguće brisanje Godine " + cGodina + kCR +
                                    "Postoji baza podataka te godine"),
                              Value("STOP")});
      return Value(false);
    }
  }
  host::call("TON_PORUKE");
  host::call("C_PORUKA", {Value("Obrisana poslovna godina " + cGodina), Value("STOP")});

  aList = LISTA_GODINA_ARRAY();
  showYears(oBrowse, aList);
  return Value(true);
}

namespace {

// Whether `cFolder` lies strictly inside a firm folder, root\FIRME\FIRMA-nn\..., once
// resolved, under one of the roots.
bool insideFirm(const std::string& cFolder, const std::vector<std::string>& aRoots) {
  std::string cAdresa = txt::upper(fs::absolute(cFolder));
  // As Windows does, a last name of blanks and dots names the folder above it.
  while (!cAdresa.empty() && (cAdresa.back() == ' ' || cAdresa.back() == '.')) cAdresa.pop_back();
  for (const std::string& cRoot : aRoots) {
    std::string cBase = txt::upper(fs::absolute(cRoot));
    if (cBase.empty()) continue;
    if (cBase.back() == '\\') cBase.pop_back();  // a drive root: "C:\"
    const std::string cPrefix = cBase + "\\FIRME\\FIRMA-";
    if (cAdresa.compare(0, cPrefix.size(), cPrefix) != 0) continue;
    std::string cRest = cAdresa.substr(cPrefix.size());  // "nn\..."
    if (cRest.size() > 3 && std::isdigit(static_cast<unsigned char>(cRest[0])) &&
        std::isdigit(static_cast<unsigned char>(cRest[1])) && cRest[2] == '\\' && cRest[3] != '\\')
      return true;
  }
  return false;
}

// The forced removal takes a whole tree: a host may call it with anything, so it
// removes only what a year of a firm can be, a folder inside a firm folder under the
// base folder or the server root, and nothing that has to climb with "..".
bool removable(const Value& cFolder) {
  if (!cFolder.isChar()) return false;
  const std::string cText = txt::alltrim(cFolder.str());
  if (cText.empty() || cText.find("..") != std::string::npos) return false;
  std::vector<std::string> aRoots = {host::call("GDE_EXE").str()};
  Value server = rt::peek("Server_DRIVE");
  if (server.isChar() && !txt::alltrim(server.str()).empty()) aRoots.push_back(server.str());
  return insideFirm(cText, aRoots);
}

Value forcedRemoval(const Value& cFolder) {
  if (!removable(cFolder)) {
    host::call("TON_GRESKE");
    host::call("C_GRESKA",
               {Value("Folder " + (cFolder.isChar() ? cFolder.str() : literal(cFolder)) + kCR +
                      "nije folder u folderu firme (FIRME\\FIRMA-nn)" + kCR + "i ne briše se."),
                Value("STOP")});
    return Value();
  }
  host::call("REMOVE_FOLDER", {cFolder});
  return Value();
}

}  // namespace

Value BRISANJE_FOLDERA(Value cFolder) {
  rt::Frame frame;
  return forcedRemoval(cFolder);
}

Value BRISI_FOLDER(Value cFolder) {
  rt::Frame frame;
  return forcedRemoval(cFolder);
}

}  // namespace kx::years
