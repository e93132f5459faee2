// The suite's base library operations, as a table of named operations with default
// implementations over ui/ and the settings; an embedding host or a test replaces any entry.
#pragma once

#include <functional>
#include <string>

#include "runtime/value.h"

namespace kx::host {

using Op = std::function<Value(Args&)>;

// Calls the operation by name (upper case, as the library spells it). An unknown
// name raises a runtime error through the error handler and gives NIL.
Value call(const std::string& name, Args args = {});

// Replaces one entry and returns the one it replaced (empty when there was none).
Op replace(const std::string& name, Op op);
bool has(const std::string& name);
// Puts every entry back to its default implementation.
void resetOperations();

// What the defaults read. The host program fills this from its options before the
// first call; tests set it directly.
struct Config {
  std::string base = "C:\\KARDONEX";  // GDE_EXE, Windows form, no trailing "\"
  std::string exeFolder;              // the running program's folder; empty: the base folder
  std::string user;                   // the Windows user name; empty: the login name
  std::string computer;               // this computer's name; empty: the host name
  std::string dataFolder;             // GDE_SAM; empty: the folder BAZA opened last, else DB_adresa
  std::string lastOpened;             // the folder BAZA opened last
  std::string adminCodeFile;          // where the salted hash of the administrator code lives
  std::string marker = "kardonex.example kardonex@example.org";  // web and e-mail in the marker
  int firmTableWaitMs = 3000;  // how long XC_KEDIT waits for a firm table another user holds
};
Config& config();

std::string exeFolder();     // config().exeFolder or the base folder
std::string loginName();     // config().user or the login name of this process
std::string computerName();  // config().computer or the host name

// Whether a Windows user name can name the user's own folder under the base folder:
// not empty, not dots alone ("." ".." ...), without \ / : * ? " < > | and control characters.
// The name is taken trimmed, as the callers use it; `why` gets a message for the user.
bool checkUserName(const std::string& name, std::string* why = nullptr);

// The default error handler of the host: the error's message in an error box, then
// the program end. installDefaults installs it as well.
void installErrorHandler();

// A progress notice through the table's EC_P, removed through EC_K on every way out,
// a program end included.
class NoticeGuard {
 public:
  explicit NoticeGuard(const std::string& text);
  ~NoticeGuard();
  NoticeGuard(const NoticeGuard&) = delete;
  NoticeGuard& operator=(const NoticeGuard&) = delete;
  // EC_K now, with that text (none when empty).
  void remove(const std::string& text = "");

 private:
  bool up_ = true;
};

}  // namespace kx::host
