// The journal of decisions: one JSON line in kardonex.log in the user's folder for every
// change of where the database lives and every stop or fall-back, taken where it happens.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx::journal {

// What a decision was about; the JSON line keeps the code, the lines for people the label.
inline constexpr const char* kActiveAddress = "active-address";
inline constexpr const char* kPassiveAddress = "passive-address";
inline constexpr const char* kServerName = "server-name";
inline constexpr const char* kMode = "mode";
inline constexpr const char* kFallback = "fallback";
inline constexpr const char* kTableCreated = "serverdbf-created";
inline constexpr const char* kTableDeleted = "serverdbf-deleted";
inline constexpr const char* kTableRebuilt = "serverdbf-rebuilt";
inline constexpr const char* kTableUpgraded = "serverdbf-upgraded";
inline constexpr const char* kTableRefused = "serverdbf-refused";
inline constexpr const char* kShareStop = "share-stop";
inline constexpr const char* kLocationStop = "location-stop";
inline constexpr const char* kRepair = "repair";

struct Entry {
  std::string time;  // UTC, ISO 8601
  std::string user, computer;
  long process = 0;
  std::string procedure, what, old, now, why;
};

// Notes one decision: appended as one line, echoed on standard error while verbose, kept
// by a capture while one lives. Never fails and never shows anything.
void note(const std::string& procedure, const std::string& what, const std::string& old,
          const std::string& now, const std::string& why);

// The decisions of this process are printed on standard error as they are taken.
void setVerbose(bool on);

// While a Capture lives the decisions are kept in it and nothing is appended: a dry run
// of the start learns what it would decide.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  friend void note(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&);
  std::vector<Entry> entries_;
  Capture* outer_;
};

// True while a Capture lives: a dry run publishes nothing either.
bool dryRun();

// base folder + "\" + user + "\kardonex.log"; empty while the user name is unusable.
std::string logPath();
// The file grows to this size, then is moved aside once to kardonex.log.1.
inline constexpr size_t kRotateAt = 1024 * 1024;

// The JSON line of an entry, without its line end; and an entry read back from one
// (false for a line that is not one of ours).
std::string toJson(const Entry& e);
bool fromJson(const std::string& line, Entry* e);
// One line for people, in the suite's language.
std::string toText(const Entry& e);
// The Serbian label of a decision's code.
std::string label(const std::string& what);

// The time now in a strftime format, in UTC or in the machine's own zone.
std::string timeNow(const char* format, bool utc);
// The time now, as an entry stamps it: "2026-12-25T23:59:59Z".
std::string utcNow();

// The last n entries, oldest first, from kardonex.log.1 and kardonex.log; all for n 0.
std::vector<Entry> last(size_t n);

}  // namespace kx::journal
