// The next start as a dry run: the start's own procedures run over volumes that keep every
// change in memory and a backend that shows nothing, so what they would write or show is
// the answer; beside it the facts they stand on, read and never written.
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "address/address.h"
#include "ads/ads.h"
#include "fileserver/common.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "operability/internal.h"
#include "operability/journal.h"
#include "operability/operability.h"
#include "platform/adsclient/adsclient.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/fs/overlay.h"
#include "platform/host/admin_code.h"
#include "platform/host/host.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

#ifndef KX_VERSION
// The status is built in two passes, each inside its own Sandbox: facts() gathers what the
// computer has now, then nextStart() runs the start's procedures and turns the recorded boxes,
// file changes and decisions into an exit code. Both results meet in one JSON object, which
// statusJson() prints and renderStatus() turns into rows of text. A Sandbox works by replacing
// process-wide state (volumes, backend, publics, settings, lock wait), so it must be destroyed
// before that state is used for real work. readTable() and Quiet do not depend on a Sandbox.
#define KX_VERSION "0"
#endif

namespace kx::operability {
namespace {

using json = nlohmann::ordered_json;

// Shows nothing and answers nothing: every box takes its default, every dialog closes.
class Recorder : public ui::Backend {
 public:
  // Notices, progress and sounds are dropped without a record. Every other request becomes a box,
  // and one box is enough to raise the exit code of the next start from 0 to 1.
  ui::Reply ask(const ui::Request& r) override {
    switch (r.ask) {
      case ui::Ask::Notice:
      case ui::Ask::NoticeEnd:
      case ui::Ask::Progress:
      case ui::Ask::ProgressEnd:
      case ui::Ask::Sound:
        break;
      default:
        boxes.push_back({r.op, r.title, firstLine(r)});
    }
    return {};
  }
  // A dialog is recorded with its title alone and closed at once; end() follows only when close()
  // has not already ended it.
  void run(ui::Dialog& d) override {
    boxes.push_back({"DIALOG", d.title, ""});
    d.close();
    if (!d.ended()) d.end();
  }
  void refreshed(ui::Dialog&) override {}

  // Blank lines are skipped; a request with nothing but blank lines gives an empty text.
  static std::string firstLine(const ui::Request& r) {
    for (const std::string& l : r.lines())
      if (!txt::alltrim(l).empty()) return txt::alltrim(l);
    return "";
  }
  std::vector<Box> boxes;
};

}  // namespace

// Everything a dry run touches, put back on every way out.
struct Sandbox::State {
  // These initialisers take the snapshot. They run while State is being made, before the
  // constructor's body changes anything, so new state to be restored belongs here too.
  rt::SavedPublics publics = rt::savePublics();
  rt::Settings settings = rt::settings();
  std::string adsDateFormat = adsclient::dateFormat();
  int sessions = adsclient::connectedSessions();
  std::shared_ptr<fs::Volume> machine = fs::machineVolume();
  int lockWait = fileserver::lockWaitMs();
  std::chrono::milliseconds settle{};
  std::unique_ptr<ui::Backend> backend;
  // Points into the backend handed to ui::swapBackend(), so it is valid only until the old backend
  // is swapped back in.
  Recorder* recorder = nullptr;
  // Shared, because the volume wrapper holds a copy of the pointer and passes it to each overlay;
  // all of them add to one list.
  std::shared_ptr<fs::overlay::Changes> changes = std::make_shared<fs::overlay::Changes>();
  // Captures from here on. State is destroyed after the body of ~Sandbox(), so decisions taken
  // while things are being put back are still captured and not appended to the log.
  journal::Capture capture;
};

Sandbox::Sandbox() : s_(std::make_unique<State>()) {
  auto changes = s_->changes;
  // The machine root as a volume of its own, so that making it, as the host's set-up does,
  // stays in the overlay too; the shares get overlays of their own as they are reached.
  std::shared_ptr<fs::Volume> machine = s_->machine ? s_->machine : fs::localVolume(fs::root());
  // The wrapper recognises the machine root by this address. Changes on any other volume get the
  // prefix "share:", which keeps them apart in the common list.
  fs::Volume* root = machine.get();
  fs::setVolumeWrapper([changes, root](std::shared_ptr<fs::Volume> v) {
    // Compared before the move on the next line, which leaves v empty.
    const bool isRoot = v.get() == root;
    return fs::overlay::wrap(std::move(v), changes, isRoot ? "" : "share:");
  });
  // Set after the wrapper is in place, so that the machine volume gets its overlay too.
  fs::setMachineVolume(machine);
  auto rec = std::make_unique<Recorder>();
  s_->recorder = rec.get();
  s_->backend = ui::swapBackend(std::move(rec));
  // A table held elsewhere is reported, not waited for; the server's folders need no settling.
  fileserver::lockWaitMs() = std::min(fileserver::lockWaitMs(), 300);
  // The call returns the former setting, kept for the destructor.
  s_->settle = startup::setFolderSettle(std::chrono::milliseconds(0));
}

// The order matters. The session is closed first, while the public oSession still holds the one
// opened here and the volumes are still overlays; restoring the publics earlier would lose it. The
// wrapper is removed before the machine volume is put back, so that the original is not wrapped
// again.
Sandbox::~Sandbox() {
  // A session that was open before the sandbox is left alone: the count must have grown since the
  // snapshot.
  if (adsclient::connectedSessions() > s_->sessions) ads::disconnect(rt::peek("oSession"));
  startup::setFolderSettle(s_->settle);
  fileserver::lockWaitMs() = s_->lockWait;
  ui::swapBackend(std::move(s_->backend));
  rt::restorePublics(s_->publics);
  rt::settings() = s_->settings;
  adsclient::setDateFormat(s_->adsDateFormat);
  fs::setVolumeWrapper(nullptr);
  fs::setMachineVolume(s_->machine);
}

// Only the backend is replaced. Volumes, publics and the journal stay as they are, so what runs
// under a Quiet really writes and is really logged.
struct Quiet::State {
  std::unique_ptr<ui::Backend> backend;
  Recorder* recorder = nullptr;
};

Quiet::Quiet() : s_(std::make_unique<State>()) {
  auto rec = std::make_unique<Recorder>();
  s_->recorder = rec.get();
  s_->backend = ui::swapBackend(std::move(rec));
}

Quiet::~Quiet() { ui::swapBackend(std::move(s_->backend)); }

const std::vector<Box>& Quiet::boxes() const { return s_->recorder->boxes; }

// The references these three return point into State and end with the Sandbox; copy what must
// outlive it.
const std::vector<Box>& Sandbox::boxes() const { return s_->recorder->boxes; }
const fs::overlay::Changes& Sandbox::changes() const { return *s_->changes; }
const std::vector<journal::Entry>& Sandbox::decisions() const { return s_->capture.entries(); }

namespace {

// Goes through the text of toJson(), so the status shows an entry with the same keys and the same
// replaced bytes as the log. Null if that text cannot be parsed.
json entryJson(const journal::Entry& e) {
  json j = json::parse(journal::toJson(e), nullptr, false);
  return j.is_discarded() ? json(nullptr) : j;
}

std::string user() { return txt::alltrim(host::call("USER_NAME").str()); }

// "exists" and "accepted" are separate answers: in mode ADS a folder that exists outside the
// allowed place gives true and false. In the other mode accepted simply equals exists.
json addressCheck(const std::string& address, const std::string& mode,
                  const std::string& serverDrive) {
  json j;
  j["address"] = address;
  const bool there = !address.empty() && fs::folderExists(address);
  j["exists"] = there;
  std::string why;
  bool accepted = there;
  if (!there) {
    // Tells an unreachable share from a folder that is merely absent.
    auto fault = fileserver::shareFault(address);
    why = fault ? "deljeni folder " + fault->share + " nije dostupan: " + fault->why
                : "folder ne postoji";
  }
  // The start's own location check, in mode ADS, before it opens the session.
  if (txt::exactlyEqual(mode, "ADS") && !address::startupAccepts(address, serverDrive)) {
    accepted = false;
    // Replaces an earlier reason, so an address that is both missing and misplaced reports its
    // place.
    why = "nije u " + serverDrive + "\\FIRME";
  }
  j["accepted"] = accepted;
  j["why"] = why;
  return j;
}

}  // namespace

TableFacts readTable(const std::string& path) {
  TableFacts t;
  t.path = path;
  // Tested before the open, so that a missing file is not reported as damaged.
  if (!fs::fileExists(path)) {
    t.health = "missing";
    return t;
  }
  std::shared_ptr<rt::Error> failure;
  dbf::SelectGuard keep;
  fileserver::EngineSwitch dbe;
  // The block keeps the error object for its code and message and answers false; the failed open
  // is then seen as area 0 below. It holds failure by reference, so failure has to be declared
  // before the guard.
  fileserver::ErrorBlockGuard handler(Value::block([&](Args& a) -> Value {
    failure = a.empty() ? nullptr : a[0].as<rt::Error>();
    return Value(false);
  }));
  int area = dbf::use(path, "KXSTATUS", /*shared=*/true, /*readOnly=*/true);
  if (!area) {
    // Without an error object the code is 0, which matches none of the known codes and so ends as
    // "damaged".
    const long code = failure ? failure->subCode : 0;
    t.health = code == dbf::kLocked || code == dbf::kLockFailed ? "held"
               : code == dbf::kAccessDenied                     ? "denied"
                                                                : "damaged";
    t.detail = failure ? failure->message() : "";
    return t;
  }
  dbf::AreaGuard area_(area);
  t.fields = dbf::fieldCount();
  t.records = dbf::recCount();
  // Only the first record is read. If there is none, or goTop() fails, the record stays empty and
  // facts() reports it as null.
  if (t.records > 0 && dbf::goTop()) {
    for (const auto& [field, key] :
         std::initializer_list<std::pair<const char*, const char*>>{{"DB_ADRESA_", "address"},
                                                                    {"DB_FIRMA_", "firm"},
                                                                    {"DB_GODINA_", "year"},
                                                                    {"DB_NAZIV_", "name"},
                                                                    {"DB_OBJEKT_", "object"},
                                                                    {"DB_OBJEKO_", "object_name"},
                                                                    {"DB_ZEMO_", "object_type"}})
      if (dbf::fieldPos(field) > 0) t.record.emplace_back(key, txt::trim(dbf::get(field).str()));
  }
  dbf::close();
  // The field count is tested first: a table with six fields and no record is "old", not "empty".
  t.health = t.fields < 7 ? "old" : t.records == 0 ? "empty" : "sound";
  return t;
}

// A key that is absent and a field that is blank both give an empty text; look in record itself to
// tell them apart.
std::string TableFacts::value(const std::string& key) const {
  for (const auto& [k, v] : record)
    if (k == key) return v;
  return "";
}

namespace {

// What this computer has now, read only (the volumes stand in an overlay all the while).
json facts() {
  // Has to run inside a Sandbox, since SERVER_DRIVE() below may create a file.
  json j;
  j["version"] = KX_VERSION;
  j["root"] = fs::root();
  const std::string cUser = user();
  j["user"] = cUser;
  j["computer"] = txt::alltrim(startup::NETNAME().str());
  const std::string base = fileserver::gdeExe();
  j["base"] = base;
  j["program_folder"] = host::exeFolder();

  const std::string marker = base + "\\ADS";
  const bool hasMarker = fs::fileExists(marker);
  const double database = host::call("INI_READ", {"N", "APPSYS", "database"}).num();
  const std::string serverNet = host::exeFolder() + "\\server.net";
  // Looked up before SERVER_DRIVE() runs; afterwards a server.net made in the overlay would seem
  // to have been there from the start.
  const bool hasServerNet = fs::fileExists(serverNet);
  startup::SERVER_DRIVE();  // a first server.net stays in the overlay
  const std::string mode = rt::peek("APLIKACIJA").str();
  const std::string serverDrive = rt::peek("Server_DRIVE").str();
  json m;
  m["name"] = mode;
  m["why"] = hasMarker ? "postoji marker " + marker : "nema markera " + marker;
  m["marker"] = marker;
  m["marker_exists"] = hasMarker;
  // A whole number is stored as an integer, so 3 prints as 3 and not 3.0. The bound keeps the cast
  // within the range of long long and turns infinity away; NaN fails the first test.
  if (database == std::trunc(database) && std::abs(database) < 1e15)
    m["ini_database"] = static_cast<long long>(database);
  else
    m["ini_database"] = database;
  m["share_name"] = startup::shareName();
  j["mode"] = m;

  json s;
  if (txt::exactlyEqual(mode, "ADS")) {
    std::string name = rt::peek("Server").str();
    // Drops the two leading backslashes: "\\SRV" becomes "SRV". A name of two characters or fewer
    // is left whole.
    s["name"] = name.size() > 2 ? name.substr(2) : name;
    s["from"] = hasServerNet ? "server.net" : "computer-name";
    s["why"] = hasServerNet ? "iz " + serverNet
                            : "nema " + serverNet + ": start bi upisao ime ovog računara";
  } else {
    s["name"] = rt::peek("Server").str();
    s["from"] = "program-folder";
    s["why"] = "režim LOC: folder programa";
  }
  s["server_drive"] = serverDrive;
  s["client_drive"] = rt::peek("Klijent_DRIVE").str();
  j["server"] = s;

  // Only a drive given as \\server\share is measured; for any other the "share" key is null, which
  // renderStatus() tests.
  if (serverDrive.rfind("\\\\", 0) == 0) {
    json sh;
    sh["path"] = serverDrive;
    using Clock = std::chrono::steady_clock;
    // The first look is not timed, so the cost of a first contact stays out of the figure. The
    // second is timed, and its answer is the one that counts.
    bool reachable = fs::folderExists(serverDrive);
    const auto t0 = Clock::now();
    if (reachable) reachable = fs::folderExists(serverDrive);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    sh["reachable"] = reachable;
    sh["problem"] = reachable ? "" : fs::shareProblem(serverDrive);
    // Rounded to two decimals: 1.23456 ms becomes 123, then 1.23. An unreachable share has no
    // time, hence null.
    sh["round_trip_ms"] = reachable ? json(std::round(ms * 100) / 100) : json(nullptr);
    j["share"] = sh;
  } else {
    j["share"] = nullptr;
  }

  const bool userOk = host::checkUserName(cUser);
  const std::string table = base + "\\" + cUser + "\\SERVER.DBF";
  TableFacts t;
  // With an unusable user name the table is not opened at all and is reported as missing, though
  // its path is still shown.
  if (userOk) {
    t = readTable(table);
  } else {
    t.path = table;
    t.health = "missing";
  }
  json d;
  d["path"] = table;
  d["health"] = t.health;
  d["detail"] = t.detail;
  if (t.record.empty()) {
    d["record"] = nullptr;
  } else {
    json r;
    for (const auto& [k, v] : t.record) r[k] = v;
    d["record"] = r;
  }
  j["serverdbf"] = d;

  // The address as the start loads it: an empty one is the zero data folder.
  std::string active = t.value("address");
  // Only a sound table gets this substitute; an old one with an empty address keeps it empty and
  // is shown as having none.
  if (t.health == "sound" && active.empty()) active = base + fileserver::kNultiFolder;
  // Without a record there is no address to examine, so the answer is fixed and no folder is
  // looked up.
  j["active"] = t.record.empty() ? json{{"address", ""},
                                        {"exists", false},
                                        {"accepted", false},
                                        {"why", "SERVER.DBF nema zapisa"}}
                                 : addressCheck(active, mode, serverDrive);

  const std::string netFile = fileserver::serverNetPath();
  json p = addressCheck(fileserver::readServerNet(), mode, serverDrive);
  p["file"] = netFile;
  p["present"] = fs::fileExists(netFile);
  // A missing file outranks whatever reason addressCheck() gave for the empty or unread address.
  if (!p["present"].get<bool>()) p["why"] = "nema " + netFile;
  j["passive"] = p;

  auto client =
      txt::exactlyEqual(mode, "ADS") ? adsclient::processClient() : adsclient::localClient();
  json c;
  // No client at all is reported like the built-in one, with an empty path and version.
  const std::string where = client ? client->where() : "built-in";
  c["kind"] = where == "built-in" ? "built-in" : "library";
  c["path"] = where == "built-in" ? "" : where;
  auto version = client ? client->version() : std::nullopt;
  c["version"] = version ? *version : "";
  j["client"] = c;
  j["admin_code_set"] = host::adminCodeSet();
  // last() reads the log files and not the live capture, so this is an entry that was really
  // written.
  auto lastOne = journal::last(1);
  j["last_entry"] = lastOne.empty() ? json(nullptr) : entryJson(lastOne.back());
  return j;
}

// The Windows form of a path of the machine volume (drives\c\X, unc\srv\share\X); a
// path of a share reached over SMB is shown as the overlay names it.
std::string windowsForm(const std::string& path) {
  // "drives\c" gives "C:\", "drives\c\A\B" gives "C:\A\B", and "unc\srv\share\X" gives
  // "\\srv\share\X". Anything else is returned unchanged.
  auto parts = txt::split(path, "\\");
  if (parts.size() >= 2 && parts[0] == "drives") {
    std::string out = txt::upper(parts[1]) + ":";
    for (size_t i = 2; i < parts.size(); ++i) out += "\\" + parts[i];
    return parts.size() == 2 ? out + "\\" : out;
  }
  if (parts.size() >= 3 && parts[0] == "unc") {
    std::string out = "\\";
    for (size_t i = 1; i < parts.size(); ++i) out += "\\" + parts[i];
    return out;
  }
  return path;
}

// The passing name a file is written under before it takes its place.
bool passing(const std::string& path) {
  // A rename is recorded as "from -> to" and only the source is examined. Without an arrow find()
  // gives npos, and substr() then takes the whole path.
  const size_t at = path.find(" -> ");
  const std::string from = path.substr(0, at);
  const std::string last =
      from.substr(from.rfind('\\') == std::string::npos ? 0 : from.rfind('\\') + 1);
  // A prefix test on the last part alone: "A\.kx-1" passes, "A\x.kx-1" and ".kx-1\A" do not.
  return last.rfind(".kx-", 0) == 0;
}

// What the host's set-up makes before its first call: the machine root with drives/c, and
// the programs' folder with its parents on a drive.
void hostSetUp() {
  fs::ensureRoot();
  for (const std::string& folder : {host::config().base, host::exeFolder()}) {
    const std::string path = fs::absolute(folder);
    // Only paths on a drive are made here; a \\server\share path is passed over.
    if (path.size() < 2 || path[1] != ':') continue;
    std::string made;
    for (const std::string& part : txt::split(path, "\\")) {
      // For C:\A\B this grows through "C:", "C:\A" and "C:\A\B". The size test skips the bare
      // drive, which is not a folder to make.
      made += made.empty() ? part : "\\" + part;
      if (made.size() > 2 && !fs::folderExists(made)) fs::makeFolder(made);
    }
  }
}

// The start as the host runs it: a table of an older version upgraded once it is known to
// open, prepare the database, open the session on the server root, check the server's tree.
json nextStart(const json& f) {
  // Declared outside the try block because its boxes, changes and decisions are read after the
  // start has ended, however it ended.
  Sandbox box;
  std::string stop, error;
  bool ended = false;
  try {
    // The procedures below need these folders. Any that are really absent are made in the overlay
    // and so count as changes of the next start.
    hostSetUp();
    fileserver::X_P_SERVER(Value());
    fileserver::X_CREATE_SERVER_IZMENI(Value());
    fileserver::X_DB_PUT();
    ads::ADS_X_OPEN_KARDONEX(startup::SERVER_DRIVE(), Value());
    startup::PROVERI_PRISTUP_SERVERU();
  } catch (const rt::ProgramEnd& e) {
    ended = true;
    // The program's own way of stopping, with its reason. Any other standard exception, caught
    // below, counts as a stop as well and gives its message instead.
    stop = e.reason();
  } catch (const std::exception& e) {
    ended = true;
    error = e.what();
  }
  json j;
  json boxes = json::array();
  for (const Box& b : box.boxes())
    boxes.push_back({{"op", b.op}, {"title", b.title}, {"text", b.text}});
  json changes = json::array();
  for (const auto& c : box.changes()) {
    // A file replaced is written beside itself under a passing name, then renamed: one change.
    const std::string shown = windowsForm(c.path);
    // Writing A.DBF by way of .kx-1 leaves a create, perhaps writes, and a rename. The first ones
    // are skipped here and the rename is shown as a single "replace" of A.DBF.
    if (passing(c.path) && (c.op == "create" || c.op == "write")) continue;
    if (c.op == "rename" && passing(c.path)) {
      const size_t arrow = c.path.find(" -> ");
      // The 4 is the length of " -> ", so what remains is the target.
      changes.push_back({{"op", "replace"}, {"path", windowsForm(c.path.substr(arrow + 4))}});
      continue;
    }
    changes.push_back({{"op", c.op}, {"path", shown}});
  }
  json decisions = json::array();
  for (const auto& e : box.decisions()) decisions.push_back(entryJson(e));
  const bool unsound = f["serverdbf"]["health"] != "sound";
  // Counted on the raw lists, not on the shortened one built above, so a change left out of the
  // display still counts.
  const bool acted = !box.boxes().empty() || !box.changes().empty() || !box.decisions().empty();
  // A stop outranks everything. An unsound table is enough for 1 even when the run itself recorded
  // nothing.
  const int exit = ended ? 3 : acted || unsound ? 1 : 0;
  j["outcome"] = exit == 3 ? "stop" : exit == 1 ? "changes" : "ok";
  j["exit"] = exit;
  j["stop_reason"] = ended ? (error.empty() ? stop : error) : "";
  // The last box recorded is taken as the one shown before the stop; a stop without a box gives
  // null.
  if (ended && !box.boxes().empty())
    j["stop_box"] = {{"op", box.boxes().back().op}, {"title", box.boxes().back().title}};
  else
    j["stop_box"] = nullptr;
  j["boxes"] = boxes;
  j["changes"] = changes;
  j["decisions"] = decisions;
  return j;
}

}  // namespace

json collectStatus() {
  json j;
  {
    Sandbox quiet;  // the facts, too, write nothing
    j = facts();
  }
  // Runs after the first sandbox is gone and makes its own. In a shared one, a server.net already
  // made in memory by facts() would no longer show up as a change of the next start.
  j["next_start"] = nextStart(j);
  return j;
}

namespace {

std::string yesNo(bool b, const char* yes, const char* no) { return b ? yes : no; }

// An empty address shows only its reason, since "exists" and "accepted" say nothing useful about
// it.
std::string addressLine(const json& a) {
  if (a["address"].get<std::string>().empty()) return "(nema) " + a["why"].get<std::string>();
  std::string out =
      a["address"].get<std::string>() + " — " +
      yesNo(a["exists"].get<bool>(), "postoji", "ne postoji") + ", " +
      yesNo(a["accepted"].get<bool>(), "sledeći start je prihvata", "sledeći start je odbija");
  if (!a["why"].get<std::string>().empty()) out += " (" + a["why"].get<std::string>() + ")";
  return out;
}

std::string healthText(const std::string& h) {
  if (h == "sound") return "ispravan";
  if (h == "missing") return "ne postoji";
  if (h == "damaged") return "oštećen";
  if (h == "old") return "stara tabela sa manje od sedam polja";
  if (h == "held") return "zauzet u drugom programu";
  if (h == "denied") return "pristup odbijen";
  if (h == "empty") return "bez zapisa";
  // A new health value in readTable() shows up untranslated until it is added here.
  return h;
}

}  // namespace

// Works from the JSON alone and looks nothing up again. The keys must match those set in facts()
// and nextStart(): operator[] on a const object requires the key to exist, and get() throws on a
// value of the wrong type.
std::string renderStatus(const json& j) {
  std::ostringstream o;
  auto row = [&](const char* label, const std::string& value) {
    o << txt::padr(label, 20) << ": " << value << "\n";
  };
  const auto& m = j["mode"];
  const auto& s = j["server"];
  row("kardonex", j["version"].get<std::string>());
  row("Koren mašine", j["root"].get<std::string>());
  row("Korisnik", j["user"].get<std::string>());
  row("Računar", j["computer"].get<std::string>());
  // ini_database may be stored as an integer or as a fraction; get<double>() accepts both.
  row("Režim rada",
      m["name"].get<std::string>() + " (" + m["why"].get<std::string>() +
          "; kardonex.ini database = " + ads::asText(m["ini_database"].get<double>()) + " → " +
          m["share_name"].get<std::string>() + ")");
  row("Server", s["name"].get<std::string>() + " (" + s["why"].get<std::string>() + ")");
  row("Server_DRIVE", s["server_drive"].get<std::string>());
  row("Klijent_DRIVE", s["client_drive"].get<std::string>());
  if (!j["share"].is_null()) {
    const auto& sh = j["share"];
    if (sh["reachable"].get<bool>()) {
      std::ostringstream ms;
      ms << sh["round_trip_ms"].get<double>();
      row("Deljeni folder", "dostupan, jedan obilazak " + ms.str() + " ms");
    } else {
      row("Deljeni folder", "NIJE dostupan: " + sh["problem"].get<std::string>());
    }
  }
  const auto& d = j["serverdbf"];
  row("SERVER.DBF", d["path"].get<std::string>() + " — " + healthText(d["health"]));
  if (!d["detail"].get<std::string>().empty()) row("  uzrok", d["detail"].get<std::string>());
  if (!d["record"].is_null()) {
    const auto& r = d["record"];
    // Read with defaults, because an old table may lack some of these fields.
    row("  zapis", "firma " + r.value("firm", "") + ", godina " + r.value("year", "") + ", " +
                       r.value("name", ""));
  }
  row("Aktivna adresa", addressLine(j["active"]));
  row("Pasivna adresa", addressLine(j["passive"]));
  const auto& c = j["client"];
  row("Klijent servera", c["kind"] == "built-in"
                             ? std::string("ugrađeni")
                             : "biblioteka " + c["path"].get<std::string>() +
                                   (c["version"].get<std::string>().empty()
                                        ? ""
                                        : ", verzija " + c["version"].get<std::string>()));
  row("Šifra administratora",
      yesNo(j["admin_code_set"].get<bool>(), "postavljena", "nije postavljena"));
  if (j["last_entry"].is_null()) {
    row("Poslednji zapis", "(dnevnik je prazan)");
  } else {
    // Turned back into an Entry so that toText() words it exactly as the log command does.
    journal::Entry e;
    journal::fromJson(j["last_entry"].dump(), &e);
    row("Poslednji zapis", journal::toText(e));
  }
  const auto& n = j["next_start"];
  const int exit = n["exit"].get<int>();
  if (exit == 0) {
    row("Sledeći start", "prolazi bez poruke");
  } else if (exit == 3) {
    std::string box = n["stop_box"].is_null()
                          ? std::string()
                          : " posle poruke \"" + n["stop_box"]["title"].get<std::string>() + "\"";
    row("Sledeći start", "PREKINUO BI PROGRAM" + box + ": " + n["stop_reason"].get<std::string>());
  } else {
    row("Sledeći start", "prošao bi, ali bi nešto promenio ili pokazao poruku");
  }
  // These lists are printed after any outcome, so a stop also shows what would have happened
  // before it.
  for (const auto& b : n["boxes"])
    o << "  poruka  [" << b["op"].get<std::string>() << "] " << b["title"].get<std::string>()
      << "\n";
  for (const auto& c2 : n["changes"])
    o << "  promena " << c2["op"].get<std::string>() << " " << c2["path"].get<std::string>()
      << "\n";
  for (const auto& e2 : n["decisions"]) {
    journal::Entry e;
    journal::fromJson(e2.dump(), &e);
    o << "  odluka  " << journal::toText(e) << "\n";
  }
  return o.str();
}

// Each call performs the whole dry run again. exit may be null when the caller wants only the
// text.
std::string statusJson(int* exit) {
  json j = collectStatus();
  if (exit) *exit = j["next_start"]["exit"].get<int>();
  // Table fields may hold bytes that are not UTF-8; without the replace handler dump() would throw
  // on them.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string statusText(int* exit) {
  json j = collectStatus();
  if (exit) *exit = j["next_start"]["exit"].get<int>();
  return renderStatus(j);
}

}  // namespace kx::operability
