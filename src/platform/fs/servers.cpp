// servers.ini read with inih, and the password files it names, checked for their owner
// and mode before a byte of them is read.
#include "platform/fs/servers.h"

#include <fcntl.h>
#include <ini.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs/fs.h"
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

// The kernel's own files (/proc, /sys and the like) look regular but hold no password.
bool onPseudoFileSystem(int fd) {
  struct statfs sfs;
  if (fstatfs(fd, &sfs) != 0) return true;
  switch (static_cast<unsigned long>(sfs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
      return true;
    default:
      return false;
  }
}

std::string octal(mode_t mode) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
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
  if (FILE* f = fopen(file.c_str(), "rbe")) {
    char buf[4096];
    size_t n;
    while (text.size() <= kSettingsLimit && (n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    fclose(f);
    // A settings file of a few servers is never this long: it is not read in part either.
    if (text.size() > kSettingsLimit) {
      if (problem)
        *problem = "datoteka " + file + " je veća od " + std::to_string(kSettingsLimit / 1024) +
                   " KB i nije pročitana";
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    if (problem) *problem = "datoteku " + file + " nije moguće pročitati: " + std::strerror(errno);
    return std::nullopt;
  }
  return parseServerSettings(text, name, problem);
}

std::optional<std::string> readPassword(const std::string& hostPath, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (problem) *problem = "datoteka s lozinkom " + hostPath + " " + why;
    return std::nullopt;
  };
  // Found first without opening it for reading (a device must not even be opened), checked
  // through that descriptor, then opened through it, so what is checked is what is read.
  int at = ::open(hostPath.c_str(), O_PATH | O_CLOEXEC);
  if (at < 0) {
    if (errno == ENOENT) return fail("ne postoji");
    return fail(std::string("nije dostupna: ") + std::strerror(errno));
  }
  struct stat st;
  bool regular = fstat(at, &st) == 0 && S_ISREG(st.st_mode) && !onPseudoFileSystem(at);
  int fd = regular ? ::open(("/proc/self/fd/" + std::to_string(at)).c_str(),
                            O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                   : -1;
  close(at);
  struct stat opened;
  if (fd >= 0 &&
      (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return fail("nije obična datoteka");
  if (st.st_uid != geteuid()) {
    close(fd);
    return fail("ne pripada ovom korisniku, a lozinku sme da čita samo njen vlasnik");
  }
  if (st.st_mode & 077) {
    close(fd);
    return fail("dostupna je i drugima (prava " + octal(st.st_mode) +
                "): neka je čita samo vlasnik (chmod 600 " + hostPath + ")");
  }
  std::string bytes;
  char buf[1024];
  bool readError = false;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    readError = n < 0;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > 65536) break;  // a password is one line, not a file
  }
  close(fd);
  explicit_bzero(buf, sizeof buf);
  if (readError) {
    explicit_bzero(bytes.data(), bytes.size());
    return fail("nije moguće pročitati");
  }
  size_t end = bytes.find_first_of("\r\n");
  std::string password = bytes.substr(0, end);
  explicit_bzero(bytes.data(), bytes.size());
  return password;
}

}  // namespace kx::fs
