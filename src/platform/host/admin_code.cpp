// The administrator code: PBKDF2-HMAC-SHA256 with a random salt, kept as one line in a
// file of the machine root, and the host's check C__SIFRA that asks for the code.
#include "platform/host/admin_code.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/host/crypto.h"
#include "platform/host/defaults.h"
#include "platform/host/host.h"
#include "platform/os/os.h"
#include "platform/ui/ui.h"

namespace kx::host {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr unsigned kIterations = 600000;
constexpr unsigned kMaxIterations = 100000000;  // a damaged file must not hang the check
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

using Bytes = std::vector<unsigned char>;

struct Stored {
  unsigned iterations = 0;
  Bytes salt;
  Bytes hash;
};

// Wipes a buffer that held the code or a value derived from it.
template <class C>
void wipe(C& c) {
  if (!c.empty()) crypto::wipe(c.data(), c.size());
}

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<Bytes> unhex(const std::string& s) {
  if (s.empty() || s.size() % 2) return std::nullopt;
  Bytes out;
  for (size_t i = 0; i < s.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nib(s[i]), lo = nib(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return out;
}

bool derive(const std::string& code, const Bytes& salt, unsigned iterations, Bytes& out) {
  out.assign(kHashBytes, 0);
  return crypto::pbkdf2Sha256(code, salt.data(), salt.size(), iterations, out.data(), out.size());
}

std::optional<Stored> load() {
  // A code file that someone else owns, that others may read or change, or that is a
  // link is not one we set: it counts as damaged, so no code is taken from it.
  os::Opened f = os::openOwnerOnly(adminCodeFile(), /*followLink=*/false);
  if (!f) return std::nullopt;
  std::string content;
  if (!os::readAll(f.fd.get(), &content, 4096)) return std::nullopt;
  std::istringstream in(content);
  std::string scheme, iter, salt, hash;
  if (!(in >> scheme >> iter >> salt >> hash) || scheme != kScheme) return std::nullopt;
  Stored s;
  char* end = nullptr;
  unsigned long it = std::strtoul(iter.c_str(), &end, 10);
  if (*end != '\0' || it == 0 || it > kMaxIterations) return std::nullopt;
  s.iterations = static_cast<unsigned>(it);
  auto sb = unhex(salt), hb = unhex(hash);
  if (!sb || !hb || hb->size() != kHashBytes) return std::nullopt;
  s.salt = *sb;
  s.hash = *hb;
  return s;
}

// ": why", for a reason that has one.
std::string because(const std::string& why) { return why.empty() ? "" : ": " + why; }

// The host's check of the administrator code: one try, typed hidden.
Value sifra(Args& a) {
  Value level = a.size() > 0 ? a[0] : Value();
  Value reason = a.size() > 1 ? a[1] : Value();
  const std::string title = "ŠIFRA ADMINISTRATORA";
  if (!adminCodeSet()) {
    ui::message("C__SIFRA",
                "Šifra administratora nije postavljena na ovom računaru.; ;"
                "Administrator je postavlja komandom:;     kardonex set-admin-code",
                title, {level});
    return Value(false);
  }
  std::string prompt = reason.isChar() && !reason.str().empty() ? reason.str() + "; ;" : "";
  prompt += "Upišite šifru administratora:";
  auto typed = ui::input("C__SIFRA", title, prompt, "", 0, /*hidden=*/true, {level});
  if (!typed || typed->empty()) return Value(false);
  bool ok = checkAdminCode(*typed);
  wipe(*typed);
  if (!ok) ui::message("C__SIFRA", "Šifra administratora nije ispravna.", title, {level});
  return Value(ok);
}

}  // namespace

std::string adminCodeFile() {
  const std::string& f = config().adminCodeFile;
  return f.empty() ? fs::root() + "/admin-code" : f;
}

bool adminCodeSet() { return load().has_value(); }

bool checkAdminCode(const std::string& code) {
  auto s = load();
  if (!s || code.empty()) return false;
  Bytes got;
  bool ok = derive(code, s->salt, s->iterations, got) &&
            crypto::sameBytes(got.data(), s->hash.data(), kHashBytes);
  wipe(got);
  return ok;
}

bool setAdminCode(const std::string& code, std::string* why) {
  auto refuse = [why](std::string msg) {
    if (why) *why = std::move(msg);
    return false;
  };
  if (code.empty()) return refuse("the administrator code is empty");
  Stored s;
  s.iterations = kIterations;
  s.salt.assign(kSaltBytes, 0);
  if (!crypto::randomBytes(s.salt.data(), s.salt.size()))
    return refuse("no random salt could be made" + because(crypto::problem()));
  if (!derive(code, s.salt, s.iterations, s.hash))
    return refuse("the code could not be hashed" + because(crypto::problem()));
  std::string line = std::string(kScheme) + " " + std::to_string(s.iterations) + " " + hex(s.salt) +
                     " " + hex(s.hash) + "\n";
  wipe(s.hash);

  // A new file beside the old one takes its place whole, so a failed write keeps the
  // code that was set; it is readable by its owner alone from its first byte.
  const std::string path = adminCodeFile();
  os::Error err;
  const bool written = os::replaceFile(path, line, 0600, &err);
  wipe(line);
  if (!written) return refuse("cannot write " + path + ": " + err.text());
  return true;
}

void installAdminCodeDefaults(std::map<std::string, Op>& t) { t["C__SIFRA"] = sifra; }

}  // namespace kx::host
