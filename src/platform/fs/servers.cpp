// servers.ini read with inih, and the password files it names, checked for their owner
// and mode before a byte of them is read.
#include "platform/fs/servers.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/os/os.h"
#include "runtime/text.h"

namespace kx::fs {
namespace {

constexpr size_t kSettingsLimit = 64 * 1024;

struct Section {
  std::string want;  // the server's name, upper case
  std::optional<std::string> address, port, user, credentials;
};

int onEntry(void* data, const char* section, const char* name, const char* value) {
  auto* s = static_cast<Section*>(data);
  if (txt::upper(txt::alltrim(section)) != s->want) return 1;
  const std::string key = txt::upper(txt::alltrim(name));
  std::optional<std::string>* slot = key == "ADDRESS"       ? &s->address
                                     : key == "PORT"        ? &s->port
                                     : key == "USER"        ? &s->user
                                     : key == "CREDENTIALS" ? &s->credentials
                                                            : nullptr;
  // As in the suite's own INI files, the first occurrence of a key wins.
  if (slot && !*slot) *slot = txt::alltrim(value ? value : "");
  return 1;
}

// A credentials path as written: absolute, "~/..." under the home folder, or relative
// to the machine root (where servers.ini itself lies).
std::string credentialsPath(const std::string& written) {
  if (written.empty() || written[0] == '/') return written;
  if (written.rfind("~/", 0) == 0) {
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + written.substr(1);
  }
  return root() + "/" + written;
}

std::string octal(unsigned mode) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04o", mode & 07777);
  return buf;
}

}  // namespace

std::optional<ServerSettings> parseServerSettings(const std::string& iniText,
                                                  const std::string& name, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<ServerSettings> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  Section s;
  s.want = txt::upper(txt::alltrim(name));
  // inih reports the first bad line but reads on; what it could read is kept.
  ini_parse_string(iniText.c_str(), onEntry, &s);

  ServerSettings out;
  out.name = txt::alltrim(name);
  out.address = s.address && !s.address->empty() ? *s.address : out.name;
  if (out.address.find_first_of(" \t") != std::string::npos)
    return fail("u servers.ini adresa servera " + out.name + " sadrži razmak: " + out.address);
  if (s.port && !s.port->empty()) {
    char* end = nullptr;
    errno = 0;
    long port = std::strtol(s.port->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || port < 1 || port > 65535)
      return fail("u servers.ini port servera " + out.name +
                  " nije broj od 1 do 65535: " + *s.port);
    out.port = static_cast<int>(port);
  }
  if (s.user) {
    size_t cut = s.user->find('\\');
    out.domain = cut == std::string::npos ? "" : s.user->substr(0, cut);
    out.user = cut == std::string::npos ? *s.user : s.user->substr(cut + 1);
  }
  if (s.credentials && !s.credentials->empty()) out.credentials = credentialsPath(*s.credentials);
  return out;
}

std::optional<ServerSettings> serverSettings(const std::string& name, std::string* problem) {
  std::string text;
  const std::string file = root() + "/servers.ini";
  os::Error err;
  if (os::readFile(file, &text, kSettingsLimit, &err)) {
    // A settings file of a few servers is never this long: it is not read in part either.
    if (text.size() > kSettingsLimit) {
      if (problem)
        *problem = "datoteka " + file + " je veća od " + std::to_string(kSettingsLimit / 1024) +
                   " KB i nije pročitana";
      return std::nullopt;
    }
  } else if (err.fault() != os::Fault::NotFound) {
    if (problem) *problem = "datoteku " + file + " nije moguće pročitati: " + err.text();
    return std::nullopt;
  } else {
    text.clear();
  }
  return parseServerSettings(text, name, problem);
}

std::optional<std::string> readPassword(const std::string& hostPath, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (problem) *problem = "datoteka s lozinkom " + hostPath + " " + why;
    return std::nullopt;
  };
  os::Opened f = os::openOwnerOnly(hostPath);
  switch (f.refusal) {
    case os::Refusal::None:
      break;
    case os::Refusal::Missing:
      return fail("ne postoji");
    case os::Refusal::Unreachable:
      return fail("nije dostupna: " + f.error.text());
    case os::Refusal::OtherOwner:
      return fail("ne pripada ovom korisniku, a lozinku sme da čita samo njen vlasnik");
    case os::Refusal::OpenToOthers:
      return fail("dostupna je i drugima (prava " + octal(f.mode) +
                  "): neka je čita samo vlasnik (chmod 600 " + hostPath + ")");
    default:
      return fail("nije obična datoteka");
  }
  std::string bytes;
  const bool read = os::readAll(f.fd.get(), &bytes, 65536);  // a password is one line
  if (!read) {
    os::wipe(bytes.data(), bytes.size());
    return fail("nije moguće pročitati");
  }
  const size_t end = bytes.find_first_of("\r\n");
  std::string password = bytes.substr(0, end);
  os::wipe(bytes.data(), bytes.size());
  return password;
}

}  // namespace kx::fs
