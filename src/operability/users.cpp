// Who works where: each client publishes its user's record to the user's folder on the
// server, and any client lists them, with the user folders of its own base folder.
#include "operability/users.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "address/address.h"
#include "fileserver/common.h"
#include "operability/internal.h"
#include "operability/journal.h"
#include "operability/operability.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::operability {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kStateFile = "kardonex-user.json";
constexpr size_t kJournalKept = 5;

// The folders of the base folder that are not the suite's own.
bool suiteFolder(const std::string& name) {
  for (const char* f : {"DBF", "FIRME", "HLP", "TXT", "ZIP", "REPORT"})
    if (txt::upper(name) == f) return true;
  return false;
}

// When a file last changed, in UTC as the published states give it.
std::string changedAt(const std::string& file) {
  fs::Stat st;
  if (fs::stat(file, &st) != 0) return "";
  std::time_t t = st.modified.tv_sec;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string thisUser() { return txt::alltrim(host::call("USER_NAME").str()); }

bool sameFolder(const std::string& a, const std::string& b) {
  auto norm = [](const std::string& p) { return txt::upper(fs::absolute(txt::alltrim(p))); };
  const std::string x = norm(a), y = norm(b);
  return !x.empty() && (x == y || x.rfind(y + "\\", 0) == 0);
}

}  // namespace

void publishUserState(const std::string& address, const std::string& firm,
                      const std::string& year) {
  try {
    if (journal::dryRun()) return;
    const std::string serverDrive = rt::peek("Server_DRIVE").str();
    if (!txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS") || serverDrive.empty()) return;
    const std::string cUser = thisUser();
    if (!host::checkUserName(cUser)) return;
    const std::string file = serverDrive + "\\" + cUser + "\\" + kStateFile;
    const std::string now = journal::utcNow();
    std::string changed = now;
    if (auto old = fs::readBytes(file)) {
      auto j = json::parse(*old, nullptr, false);
      if (j.is_object() && j.value("address", "") == txt::alltrim(address))
        changed = j.value("changed", now);
    }
    json j;
    j["user"] = cUser;
    j["computer"] = host::computerName();
    j["address"] = txt::alltrim(address);
    j["firm"] = txt::alltrim(firm);
    j["year"] = txt::alltrim(year);
    j["time"] = now;
    j["changed"] = changed;
    json recent = json::array();
    for (const auto& e : journal::last(kJournalKept))
      recent.push_back(json::parse(journal::toJson(e), nullptr, false));
    j["journal"] = recent;
    fs::writeBytes(file, j.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
  } catch (...) {
    // Publishing never stops the program: the others see an older state, no more.
  }
}

std::vector<UserState> listUsers(bool dry) {
  std::vector<UserState> out;
  // A look, never a change: before any start SERVER_DRIVE would write a first server.net.
  std::unique_ptr<Sandbox> quiet = dry ? std::make_unique<Sandbox>() : nullptr;
  const std::string base = fileserver::gdeExe();
  for (const auto& e : fs::list(base + "\\*.*", "D")) {
    if (e.attributes.find('D') == std::string::npos || e.name == "." || e.name == ".." ||
        suiteFolder(e.name))
      continue;
    const std::string table = base + "\\" + e.name + "\\SERVER.DBF";
    if (!fs::fileExists(table)) continue;
    TableFacts t = readTable(table);
    UserState u;
    u.user = e.name;
    u.computer = host::computerName();
    u.address = t.value("address");
    u.firm = t.value("firm");
    u.year = t.value("year");
    u.changed = changedAt(table);
    u.where = "local";
    out.push_back(std::move(u));
  }
  startup::SERVER_DRIVE();
  const std::string serverDrive = rt::peek("Server_DRIVE").str();
  if (txt::exactlyEqual(rt::peek("APLIKACIJA").str(), "ADS")) {
    for (const auto& e : fs::list(serverDrive + "\\*.*", "D")) {
      if (e.attributes.find('D') == std::string::npos || e.name == "." || e.name == ".." ||
          suiteFolder(e.name))
        continue;
      // A user whose client publishes nothing (yet) is a user folder all the same.
      auto bytes = fs::readBytes(serverDrive + "\\" + e.name + "\\" + kStateFile);
      auto j = bytes ? json::parse(*bytes, nullptr, false) : json::object();
      if (!j.is_object()) j = json::object();
      UserState u;
      u.user = j.value("user", e.name);
      u.computer = j.value("computer", "");
      u.address = j.value("address", "");
      u.firm = j.value("firm", "");
      u.year = j.value("year", "");
      u.changed = j.value("changed", "");
      u.where = "server";
      out.push_back(std::move(u));
    }
  }
  return out;
}

std::vector<UserState> othersIn(const std::string& folder) {
  std::vector<UserState> out;
  const std::string me = thisUser(), here = host::computerName();
  auto all = listUsers(/*dry=*/false);  // the start has run: server.net is there
  for (auto& u : all) {
    const bool self = txt::upper(u.user) == txt::upper(me) &&
                      (u.where == "local" || txt::upper(u.computer) == txt::upper(here));
    // A user's own folder here says no more than the state the user's client published.
    const bool published =
        u.where == "local" && std::any_of(all.begin(), all.end(), [&](const UserState& o) {
          return o.where == "server" && txt::upper(o.user) == txt::upper(u.user);
        });
    if (!self && !published && sameFolder(u.address, folder)) out.push_back(u);
  }
  return out;
}

bool confirmYearInUse(const std::string& folder) {
  std::vector<UserState> users;
  try {
    users = othersIn(folder);
  } catch (...) {
    return true;  // who else works there cannot be told: the question as it was decides
  }
  if (users.empty()) return true;
  std::string text = "U ovoj poslovnoj godini rade i drugi korisnici:; ";
  for (const auto& u : users) text += ";     " + u.user + " na računaru " + u.computer;
  text += "; ;Da li i pored toga brisati folder:;" + folder + " ?";
  return host::call("C__NEDA", {Value(text), Value("Godinu koriste drugi korisnici")}).log();
}

int users(bool asJson, std::ostream& out) {
  const auto all = listUsers(/*dry=*/true);
  if (asJson) {
    json list = json::array();
    for (const auto& u : all)
      list.push_back({{"user", u.user},
                      {"computer", u.computer},
                      {"firm", u.firm},
                      {"year", u.year},
                      {"address", u.address},
                      {"changed", u.changed},
                      {"where", u.where}});
    out << json{{"users", list}}.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
  }
  if (all.empty()) {
    out << "Nema korisničkih foldera.\n";
    return 0;
  }
  out << txt::padr("KORISNIK", 16) << txt::padr("RAČUNAR", 16) << txt::padr("FIRMA", 6)
      << txt::padr("GODINA", 7) << txt::padr("PROMENJENO", 21) << txt::padr("GDE", 7) << "ADRESA\n";
  for (const auto& u : all)
    out << txt::padr(u.user, 15) << " " << txt::padr(u.computer, 15) << " " << txt::padr(u.firm, 6)
        << txt::padr(u.year, 7) << txt::padr(u.changed, 21)
        << txt::padr(u.where == "local" ? "ovde" : "server", 7) << u.address << "\n";
  return 0;
}

}  // namespace kx::operability
