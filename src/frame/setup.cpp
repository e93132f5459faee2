// The host stand-in's set-up, shared by the host program and the C entry point.
#include "frame/setup.h"

#include <cstdlib>

#include "frame/options.h"
#include "platform/adsclient/adsclient.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/os/os.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx {
// Turns a HostOptions into the process-wide state the library runs on. The environment fills only
// fields that are still empty, so it has to be read before applyOptions hands the fields to the
// file layer, the host configuration, the bitmaps and the server client. Publics and the script
// backend are set by separate calls.
void optionsFromEnvironment(HostOptions& o) {
  for (const auto& spec : optionTable()) {
    if (!spec.field || !*spec.variable) continue;
    std::string& field = o.*spec.field;
    if (!field.empty()) continue;
    // A variable set to the empty text counts as unset.
    if (const char* v = std::getenv(spec.variable); v && *v) field = v;
  }
}

int checkGivenRoot(const std::string& root, std::string* why) {
  if (root.empty()) return 0;
  std::string parent = root;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  // Only the last component may be missing: "/srv/kx/" is trimmed and gives "/srv", "kx" gives "."
  // and "/kx" gives "/".
  const size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (os::exists(root) || os::exists(parent)) return 0;
  if (why)
    *why = "the machine root " + root + " does not exist, nor does the folder " + parent +
           " it would be made in (a mistyped path?)";
  return 2;
}

int applyOptions(const HostOptions& o, std::string* why, bool make) {
  if (int status = checkGivenRoot(o.root, why); status != 0) return status;
  fs::setRoot(o.root.empty() ? fs::defaultRoot() : o.root);
  std::string cause;
  if (make && !fs::ensureRoot(&cause)) {
    if (why) *why = "the machine root " + fs::root() + " cannot be made: " + cause;
    return 1;
  }
  auto& c = host::config();
  // An empty base keeps the configured one. The trim below stops at three characters, so
  // "C:\KARDONEX\" loses its last separator while "C:\" stays a drive root.
  if (!o.base.empty()) c.base = o.base;
  while (c.base.size() > 3 && (c.base.back() == '\\' || c.base.back() == '/')) c.base.pop_back();
  c.exeFolder = o.exeFolder;
  // The programs' folder is there on an installed machine; on a new machine root the
  // stand-in installs it, so the start can make the folders beneath it.
  for (const std::string& folder : {c.base, host::exeFolder()}) {
    if (!make) break;
    const std::string path = fs::absolute(folder);
    if (path.size() < 2 || path[1] != ':') continue;  // a share is the server's to make
    std::string made;
    // Makes parents before children: "C:\A\B" tries "C:\A", then "C:\A\B"; the bare "C:" fails the
    // size test.
    for (const std::string& part : txt::split(path, "\\")) {
      made += made.empty() ? part : "\\" + part;
      if (made.size() > 2 && !fs::folderExists(made)) fs::makeFolder(made);
    }
  }
  c.user = o.user;
  c.computer = o.computer;
  c.dataFolder = o.dataFolder;
  if (!o.marker.empty()) c.marker = o.marker;
  ui::setResourceFolder(o.resources);
  adsclient::setConfiguredLibrary(o.adsClient);
  std::string bad;
  // Checked last, so a status of 2 from here leaves the configuration filled and, with make, the
  // folders made.
  if (!host::checkUserName(host::loginName(), &bad)) {
    if (why) *why = bad + " " + userNameHint();
    return 2;
  }
  return 0;
}

std::string userNameHint() {
  return "Zadajte korisničko ime opcijom --user ili promenljivom KARDONEX_USER.";
}

void declareHostPublics() {
  rt::declarePublic("APLIKACIJA", Value("LOC"));
  rt::declarePublic("P_NAZIV", Value(""));
  rt::declarePublic("ch", Value(";"));
  rt::declarePublic("f_i", Value(""));
}

void useScriptBackend(std::istream& answers, std::ostream& transcript) {
  ui::useScript(answers, transcript);
}

}  // namespace kx
