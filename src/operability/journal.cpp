// The journal of decisions: each is one JSON line, appended where the decision is taken;
// a journal that cannot be written loses the line and nothing else.
#include "operability/journal.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/host/journal_file.h"
#include "platform/os/os.h"
#include "runtime/text.h"

namespace kx::journal {
namespace {

// Every decision enters through note(), which fills an entry and hands it either to the innermost
// live Capture or, as a JSON line, to append(). The echo flag, the current capture and the lines
// still waiting for a file are process-wide and sit in function-local statics. logPath() decides
// whether there is a file at all: an unusable user name gives an empty path, and lines then wait
// in memory. last() reads the same lines back through fromJson(), so toJson() and fromJson() must
// agree on their keys.
bool& verbose() {
  static bool v = false;
  return v;
}

// Null when no capture lives. The pointer is not owned; Capture's constructor and destructor set
// it.
Capture*& capturing() {
  static Capture* c = nullptr;
  return c;
}

// Lines that found no user folder yet (the first start makes it a moment later).
std::vector<std::string>& pending() {
  static std::vector<std::string> p;
  return p;
}

// The user and the base folder as the procedures take them, from the host's operations.
std::string userNow() {
  // An unusable name becomes empty, which empties logPath() as well.
  std::string u = txt::alltrim(host::call("USER_NAME").str());
  return host::checkUserName(u) ? u : "";
}

// Waiting lines are written ahead of the new one, so the file keeps the order of the decisions. At
// most 64 wait; with the queue full, a further line is dropped.
void append(const std::string& line) {
  const std::string win = logPath();
  auto path = win.empty() ? std::nullopt : fs::toHost(win);
  auto& waiting = pending();
  if (!path) {
    if (waiting.size() < 64) waiting.push_back(line);
    return;
  }
  std::string bytes;
  for (const auto& l : waiting) bytes += l + "\n";
  bytes += line + "\n";
  // The queue is emptied only after a successful write. On failure the older lines are still in
  // it, so just the new one is added.
  if (host::appendLine(*path, bytes, kRotateAt))
    waiting.clear();
  else if (waiting.size() < 64)
    waiting.push_back(line);
}

}  // namespace

std::string timeNow(const char* format, bool utc) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (utc)
    gmtime_r(&t, &tm);
  else
    localtime_r(&t, &tm);
  // strftime returns 0 when the result does not fit in 64 bytes with its terminator, and the
  // buffer is then unusable, hence the empty text.
  char buf[64];
  return std::strftime(buf, sizeof buf, format, &tm) ? buf : "";
}

std::string utcNow() { return timeNow("%Y-%m-%dT%H:%M:%SZ", true); }

// Captures nest: each remembers the one before it and puts it back, so they must end in the
// reverse order of their making.
Capture::Capture() : outer_(capturing()) { capturing() = this; }
Capture::~Capture() { capturing() = outer_; }

void setVerbose(bool on) { verbose() = on; }

bool dryRun() { return capturing() != nullptr; }

std::string logPath() {
  const std::string user = userNow();
  if (user.empty()) return "";
  return host::call("GDE_EXE").str() + "\\" + user + "\\kardonex.log";
}

void note(const std::string& procedure, const std::string& what, const std::string& old,
          const std::string& now, const std::string& why) {
  try {
    Entry e;
    e.time = utcNow();
    e.user = userNow();
    e.computer = host::computerName();
    e.process = host::processId();
    e.procedure = procedure;
    e.what = what;
    e.old = old;
    e.now = now;
    e.why = why;
    // Echoed before the capture takes the entry, because the entry is moved away there; a dry
    // run's decisions are therefore echoed too.
    if (verbose()) os::standardError() << "kardonex: " << toText(e) << "\n";
    if (Capture* c = capturing()) {
      c->entries_.push_back(std::move(e));
      return;
    }
    append(toJson(e));
  } catch (...) {
    // The journal never stops the decision it tells of.
  }
}

std::string toJson(const Entry& e) {
  nlohmann::ordered_json j;
  j["time"] = e.time;
  j["user"] = e.user;
  j["computer"] = e.computer;
  j["process"] = e.process;
  j["procedure"] = e.procedure;
  j["what"] = e.what;
  j["old"] = e.old;
  // The key is "new" although the field is now; fromJson() reads the same key.
  j["new"] = e.now;
  j["why"] = e.why;
  // A text that is not UTF-8 (a name read from an old file) is kept, its odd bytes replaced.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool fromJson(const std::string& line, Entry* e) {
  // With exceptions turned off, a broken line comes back as a discarded value instead of throwing.
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("time") || !j.contains("what"))
    return false;
  // A key that is absent or holds something other than a string reads as empty, so only "time" and
  // "what" are required.
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  e->time = text("time");
  e->user = text("user");
  e->computer = text("computer");
  auto p = j.find("process");
  e->process = p != j.end() && p->is_number_integer() ? p->get<long>() : 0;
  e->procedure = text("procedure");
  e->what = text("what");
  e->old = text("old");
  e->now = text("new");
  e->why = text("why");
  return true;
}

std::string label(const std::string& what) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {kActiveAddress, "aktivna adresa"},
      {kPassiveAddress, "pasivna adresa (SERVER.NET)"},
      {kServerName, "ime servera (server.net)"},
      {kMode, "režim rada"},
      {kFallback, "prelaz na Nulti Data folder"},
      {kTableCreated, "SERVER.DBF napravljen"},
      {kTableDeleted, "SERVER.DBF obrisan"},
      {kTableRebuilt, "SERVER.DBF rekonstruisan"},
      {kTableUpgraded, "SERVER.DBF dopunjen na sedam polja"},
      {kTableRefused, "SERVER.DBF odbijen"},
      {kShareStop, "prekid: deljeni folder nedostupan"},
      {kLocationStop, "prekid: nedozvoljena instalacija"},
      {kRepair, "popravka"},
  };
  for (const auto& [code, text] : kLabels)
    if (what == code) return text;
  // A code without a label is shown as it is.
  return what;
}

std::string toText(const Entry& e) {
  std::string out = e.time + " " + e.procedure + ": " + label(e.what);
  // With an empty old value and "ADS" as the new one this adds ": - → ADS"; with both empty it
  // adds nothing.
  if (!e.old.empty() || !e.now.empty()) out += ": " + (e.old.empty() ? "-" : e.old) + " → " + e.now;
  if (!e.why.empty()) out += " (" + e.why + ")";
  return out;
}

std::vector<Entry> last(size_t n) {
  std::vector<Entry> out;
  const std::string win = logPath();
  if (win.empty()) return out;
  // The rotated file holds the older lines, so it is read first.
  for (const std::string& file : {win + ".1", win}) {
    auto bytes = fs::readBytes(file);
    if (!bytes) continue;
    for (const std::string& line : txt::split(*bytes, "\n")) {
      Entry e;
      if (!line.empty() && fromJson(line, &e)) out.push_back(std::move(e));
    }
  }
  // With 5 entries and n = 2 the first 3 are erased and the newest 2 stay.
  if (n > 0 && out.size() > n) out.erase(out.begin(), out.end() - static_cast<long>(n));
  return out;
}

}  // namespace kx::journal
