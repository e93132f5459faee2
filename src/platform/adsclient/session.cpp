// The session object and the process's list of sessions, so that none is left connected
// when the program ends, and the client settings read from ADS.INI.
#include <cstdlib>
#include <limits>
#include <set>

#include "platform/adsclient/adsclient.h"
#include "runtime/text.h"

namespace kx::adsclient {
namespace {

// Never destroyed: sessions held in public variables go during the static destruction,
// in no order we choose, and each of them still signs off here.
std::set<Session*>& live() {
  static auto* sessions = new std::set<Session*>;
  return *sessions;
}

void disconnectAtExit() { disconnectAll(); }

std::string& dateFormatSetting() {
  static std::string format;
  return format;
}

}  // namespace

namespace {
std::optional<std::string> (*serverTypeSource)() = nullptr;
}  // namespace

void setServerTypeSource(std::optional<std::string> (*source)()) { serverTypeSource = source; }

int serverTypes() {
  auto value = serverTypeSource ? serverTypeSource() : std::nullopt;
  // The value is a set of type bits; a number that fits no integer (or is negative) is
  // an invalid value, and the usual types are taken, as for a missing key.
  double n = value ? txt::val(*value) : 0;
  int nTypes = n >= 0 && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
  nTypes &= kAllowLocal | kAllowRemote | kAllowInternet;
  return nTypes == 0 ? kAllowLocal | kAllowRemote : nTypes;
}

void setDateFormat(const std::string& format) {
  dateFormatSetting() = format;
  // A client chosen later takes the setting when it is chosen.
  passDateFormat(format);
}

const std::string& dateFormat() { return dateFormatSetting(); }

void forgetDateFormat() { dateFormatSetting().clear(); }

Session::Session(std::string engine, std::string path, std::shared_ptr<Client> client)
    : engine_(std::move(engine)), path_(std::move(path)), client_(std::move(client)) {
  static bool atExit = (std::atexit(disconnectAtExit), true);
  (void)atExit;
  if (!client_) client_ = processClient();
  live().insert(this);

  if (txt::upper(txt::alltrim(engine_)) != "ADSDBE") {
    lastError_ = "Drajver " + engine_ + " ne radi sa serverom baze podataka; potreban je ADSDBE.";
    return;
  }
  std::string cError;
  handle_ = client_->connect(txt::alltrim(path_), serverTypes(), &cError);
  if (handle_ == 0)
    lastError_ = cError.empty() ? "Konekcija na " + path_ + " nije uspela." : cError;
}

Session::~Session() {
  if (handle_ != 0) {
    std::string cError;
    client_->disconnect(handle_, &cError);
    handle_ = 0;
  }
  live().erase(this);
}

bool Session::disconnect() {
  if (handle_ == 0) return true;
  std::string cError;
  if (!client_->disconnect(handle_, &cError)) {
    lastError_ = cError.empty() ? "Veza sa serverom nije prekinuta." : cError;
    return false;
  }
  handle_ = 0;
  return true;
}

Value Session::property(long number) const {
  if (handle_ == 0) return Value();
  return client_->property(handle_, number);
}

int Session::connectionType() const {
  return handle_ == 0 ? kTypeNone : client_->connectionType(handle_);
}

int disconnectAll() {
  int n = 0;
  // A copy: a client that fails may be retried by its session later, the list stays.
  std::set<Session*> sessions = live();
  for (Session* s : sessions)
    if (s->isConnected() && s->disconnect()) ++n;
  return n;
}

int connectedSessions() {
  int n = 0;
  for (Session* s : live()) n += s->isConnected() ? 1 : 0;
  return n;
}

}  // namespace kx::adsclient
