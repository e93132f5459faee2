// kardonex doctor: the checks of status, what to do about each that fails, and with
// --repair the library's own repairs, one line each; nothing is deleted that was not copied.
#include <nlohmann/json.hpp>
#include <ostream>

#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "operability/internal.h"
#include "operability/journal.h"
#include "operability/operability.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::operability {
namespace {

using json = nlohmann::ordered_json;

// Turns the status JSON into problems with advice, prints them, and on request repairs what it
// can. The findings and the repairs read the same snapshot, so a condition tested in both places
// has to stay the same in both. Each repair runs a library procedure, turns a program end into a
// failed line, and writes its outcome to the output and the journal. Status is then collected
// again, so the closing verdict and the exit code describe the machine after the repairs.
struct Finding {
  std::string problem;  // what is wrong, for people
  std::string todo;     // what to do
};

// A missing key, a null or a value of another type reads as the empty text, so callers need not
// test first. That covers only the last step of a lookup: s["mode"] on a const json requires the
// key to be there.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Absent or not a boolean reads as false, so an unknown "reachable" or "accepted" counts as not
// so.
bool flag(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The zero data folder that the next start accepts: the server's in mode ADS.
std::string acceptedZero(const json& s) {
  // The server entry is read only in mode ADS; otherwise the base folder is the prefix. The folder
  // constant is appended with no separator added.
  const bool ads = str(s["mode"], "name") == "ADS";
  return (ads ? str(s["server"], "server_drive") : str(s, "base")) + fileserver::kNultiFolder;
}

// Looks at what the next start plans rather than at the disk: a single "mkdir" among its changes,
// for any folder, is enough.
bool serverDbfFolderMissing(const json& s) {
  for (const auto& c : s["next_start"]["changes"])
    if (str(c, "op") == "mkdir") return true;
  return false;
}

// An empty result means nothing to report, and it also keeps doctor from running any repair.
std::vector<Finding> findings(const json& s) {
  std::vector<Finding> out;
  const auto& d = s["serverdbf"];
  const std::string health = str(d, "health"), table = str(d, "path");
  const bool ads = str(s["mode"], "name") == "ADS";
  if (serverDbfFolderMissing(s))
    out.push_back({"Nedostaju folderi programa ili servera (start bi ih napravio).",
                   "kardonex doctor --repair ih pravi."});
  // At most one finding comes from this chain, and a health it does not list adds none. "held" and
  // "denied" get advice only, since repairs has no branch for them.
  if (health == "missing")
    out.push_back({"SERVER.DBF ne postoji: " + table,
                   "kardonex doctor --repair pravi novi, sa Nultim Data folderom."});
  else if (health == "damaged" || health == "empty")
    out.push_back(
        {"SERVER.DBF je " + std::string(health == "empty" ? "bez zapisa" : "oštećen") + ": " +
             table + (str(d, "detail").empty() ? "" : " (" + str(d, "detail") + ")"),
         "kardonex doctor --repair ga čuva kao SERVER.DBF.damaged-DATUM-VREME i pravi novi."});
  else if (health == "old")
    out.push_back({"SERVER.DBF je stara tabela sa manje od sedam polja: " + table,
                   "kardonex doctor --repair je dopunjuje na sedam polja, stara ostaje kao "
                   "server_stari.dbf."});
  else if (health == "held")
    out.push_back({"SERVER.DBF drži drugi program: " + table,
                   "Zatvorite drugi program koji radi sa ovim korisnikom, pa ponovo pokrenite."});
  else if (health == "denied")
    out.push_back(
        {"Pristup fajlu SERVER.DBF je odbijen: " + table, "Proverite prava na folderu korisnika."});
  if (ads && str(s["server"], "from") != "server.net")
    out.push_back({"Nema server.net: start bi upisao ime ovog računara kao ime servera.",
                   "kardonex doctor --repair ga upisuje; drugo ime se zadaje sa "
                   "eval 'SERVER_NETNAME(1)'."});
  // A null share means there is none to report on.
  if (!s["share"].is_null() && !flag(s["share"], "reachable"))
    out.push_back({"Deljeni folder " + str(s["share"], "path") +
                       " nije dostupan: " + str(s["share"], "problem"),
                   "Proverite da li je server uključen i na mreži, da li deli folder, i "
                   "ROOT/servers.ini (adresa, korisnik, lozinka)."});
  const auto& a = s["active"];
  // An address refused with "nije dostupan" (not reachable) in the reason is left out, so a share
  // that is down does not lead to advice to reset the address. The test goes by the wording of the
  // reason, and repairs makes the same one.
  if (!str(a, "address").empty() && !flag(a, "accepted") &&
      str(a, "why").find("nije dostupan") == std::string::npos)
    out.push_back({"Aktivna adresa " + str(a, "address") + " se ne prihvata: " + str(a, "why"),
                   "kardonex doctor --repair --yes je vraća na " + acceptedZero(s) + "."});
  const auto& p = s["passive"];
  if (!flag(p, "present"))
    out.push_back({"Nema SERVER.NET (pasivne adrese): " + str(p, "file"),
                   "Zadaje se u prozoru administracije (Pasivna adresa) ili "
                   "eval 'ZADAJ_DBASE_MREZNUADRESU(\"SERVER.NET\")'."});
  else if (!flag(p, "exists"))
    out.push_back({"Pasivna adresa " + str(p, "address") + " ne postoji.",
                   "Ispravite je u prozoru administracije (Pasivna adresa)."});
  const auto& n = s["next_start"];
  // Has to stay the last finding, because its advice refers to the problems above it. A null
  // stop_box leaves the box title out of the sentence.
  if (n["exit"] == 3)
    out.push_back(
        {"Sledeći start bi prekinuo program" +
             (n["stop_box"].is_null() ? std::string()
                                      : " porukom \"" + str(n["stop_box"], "title") + "\"") +
             ": " + str(n, "stop_reason"),
         "Otklonite gornje probleme; kardonex status pokazuje šta start radi."});
  return out;
}

// The procedures end the program where a start could not go on; a repair reports it.
template <class F>
bool attempt(F&& f, std::string* why) {
  // Only a program end is turned into false; any other exception passes on to the caller. The
  // reason is written on failure alone.
  try {
    f();
    return true;
  } catch (const rt::ProgramEnd& e) {
    *why = e.reason();
    return false;
  }
}

void repairs(const json& s, bool yes, std::ostream& out) {
  Quiet quiet;
  const std::string user = str(s, "user");
  const std::string base = str(s, "base");
  const std::string table = str(s["serverdbf"], "path");
  const std::string health = str(s["serverdbf"], "health");
  const bool ads = str(s["mode"], "name") == "ADS";
  std::string why;
  // Captures why by reference, so a failure has to store its reason before calling this.
  auto line = [&](bool ok, const std::string& done) {
    out << (ok ? "Popravljeno: " : "NIJE popravljeno: ") << done << (ok ? "" : " (" + why + ")")
        << "\n";
    journal::note("doctor", journal::kRepair, "", "", ok ? done : done + ": " + why);
  };

  // The name becomes a folder under the base and on the server drive, so with an unusable one no
  // repair is tried at all.
  if (!host::checkUserName(user)) {
    out << "NIJE popravljeno: korisničko ime \"" << user << "\" ne može biti ime foldera.\n";
    return;
  }
  if (serverDbfFolderMissing(s)) {
    bool ok = attempt(
        [&] {
          // Parents stand before children: \FIRME comes ahead of \FIRME\FIRMA-01. The whole loop
          // is one attempt, so a program end at one folder skips the rest.
          for (const std::string& f :
               {"\\" + user, std::string("\\DBF"), std::string("\\FIRME"),
                std::string("\\FIRME\\FIRMA-01"), std::string(fileserver::kNultiFolder),
                std::string("\\HLP"), std::string("\\TXT"), std::string("\\ZIP"),
                std::string("\\REPORT")})
            fileserver::X_NAPRAVI_FOLDER(Value(base + f));
        },
        &why);
    line(ok, "folderi programa pod " + base);
  }
  if (health == "damaged" || health == "empty") {
    const std::string kept = table + ".damaged-" + journal::timeNow("%Y%m%d-%H%M%S", false);
    // The old table is replaced only once its copy is seen on disk. Otherwise it stays untouched,
    // and the reason is set here because no attempt has run.
    if (!fs::copyFile(table, kept) || !fs::fileExists(kept)) {
      why = "kopija " + kept + " se ne može napraviti";
      line(false, "SERVER.DBF nije diran");
    } else {
      // Returning without a program end is not enough; the new table must also exist.
      bool ok = attempt([&] { fileserver::X_CREATE_SERVER(Value(table)); }, &why) &&
                fs::fileExists(table);
      if (ok) journal::note("doctor", journal::kTableRebuilt, kept, table, "oštećen SERVER.DBF");
      line(ok, "SERVER.DBF napravljen iznova; stari je sačuvan kao " + kept);
    }
  } else if (health == "missing") {
    bool ok =
        attempt([&] { fileserver::X_CREATE_SERVER(Value(table)); }, &why) && fs::fileExists(table);
    line(ok, "SERVER.DBF napravljen: " + table);
  } else if (health == "old") {
    bool ok = attempt([&] { fileserver::X_CREATE_SERVER_IZMENI(Value(table)); }, &why);
    line(ok, "SERVER.DBF dopunjen na sedam polja");
  }
  if (ads && str(s["server"], "from") != "server.net") {
    bool ok = attempt([&] { startup::SERVER_NETNAME(Value(0)); }, &why) &&
              fs::fileExists(host::exeFolder() + "\\server.net");
    line(ok, "server.net upisan: " + host::exeFolder() + "\\server.net");
  }
  // Skipped while a share is known to be unreachable. SERVER_DRIVE runs first, so the public is
  // read as that procedure leaves it.
  if (ads && (s["share"].is_null() || flag(s["share"], "reachable"))) {
    startup::SERVER_DRIVE();
    const std::string drive = rt::peek("Server_DRIVE").str();
    // Either folder missing is enough to run the procedure.
    if (!fs::folderExists(drive + fileserver::kNultiFolder) ||
        !fs::folderExists(drive + "\\" + user)) {
      bool ok = attempt([&] { startup::NAPRAVI_SERVER_DRIVE_FOLDER(); }, &why) &&
                fs::folderExists(drive + fileserver::kNultiFolder);
      line(ok, "folderi servera pod " + drive);
    }
  }
  const auto& a = s["active"];
  if (!str(a, "address").empty() && !flag(a, "accepted") &&
      str(a, "why").find("nije dostupan") == std::string::npos) {
    // Without yes the address is only named, along with the command that resets it; nothing is
    // changed or journaled.
    if (!yes) {
      out << "Preskočeno: aktivna adresa " << str(a, "address")
          << " ostaje; kardonex doctor --repair --yes je vraća na " << acceptedZero(s) << "\n";
    } else {
      const std::string zero = acceptedZero(s);
      bool ok = attempt([&] { fileserver::SERVERDBF_NULTA_ADRESA(Value(zero)); }, &why);
      line(ok, "aktivna adresa vraćena na " + zero + " (bila je " + str(a, "address") + ")");
    }
  }
}

}  // namespace

int doctor(bool repair, bool yes, std::ostream& out) {
  json s = collectStatus();
  const auto found = findings(s);
  if (found.empty()) out << "Sve provere su u redu.\n";
  for (const auto& f : found) out << "PROBLEM: " << f.problem << "\n  Uradite: " << f.todo << "\n";
  if (repair && !found.empty()) {
    repairs(s, yes, out);
    // The findings already printed are not renewed; only the verdict below uses this second
    // status.
    s = collectStatus();
  }
  // This is the next start's own code, not a count of problems, so findings can be listed and 0
  // still returned. A value other than 0 or 3 is worded as a start that goes through but changes
  // or shows something.
  const int exit = s["next_start"]["exit"].get<int>();
  out << "Sledeći start: "
      << (exit == 0   ? "prolazi bez poruke"
          : exit == 3 ? "prekinuo bi program"
                      : "prošao bi, ali bi nešto promenio ili pokazao poruku")
      << " (kardonex status, izlaz " << exit << ")\n";
  return exit;
}

}  // namespace kx::operability
