// The crypto library, opened by its soname on the first derivation or random salt; its
// few entry points are taken with dlsym and kept for the rest of the process.
#include "platform/host/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/macros.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <cstring>

#include "platform/os/os.h"

namespace kx::host::crypto {
namespace {

// The major version of the headers we were built with names the library that matches them.
constexpr const char* kLibrary = "libcrypto.so." OPENSSL_MSTR(OPENSSL_VERSION_MAJOR);

struct Api {
  decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
  decltype(&::EVP_sha256) sha256 = nullptr;
  decltype(&::RAND_bytes) rand = nullptr;
  decltype(&::CRYPTO_memcmp) memcmp = nullptr;
  bool loaded = false;
  std::string why;
};

template <class F>
bool take(const os::Library& h, const char* name, F& slot, std::string& why) {
  slot = reinterpret_cast<F>(h.symbol(name));
  if (!slot && why.empty()) why = std::string(kLibrary) + " has no " + name;
  return slot != nullptr;
}

const Api& api() {
  static const Api a = [] {
    Api out;
    os::Library h = os::Library::open(kLibrary, &out.why);
    if (!h) return out;
    bool all = take(h, "PKCS5_PBKDF2_HMAC", out.pbkdf2, out.why);
    all = take(h, "EVP_sha256", out.sha256, out.why) && all;
    all = take(h, "RAND_bytes", out.rand, out.why) && all;
    all = take(h, "CRYPTO_memcmp", out.memcmp, out.why) && all;
    out.loaded = all;
    h.keep();  // its state lives until the process ends
    return out;
  }();
  return a;
}

}  // namespace

bool pbkdf2Sha256(const std::string& code, const unsigned char* salt, size_t saltLen,
                  unsigned iterations, unsigned char* out, size_t outLen) {
  const Api& a = api();
  if (!a.loaded) return false;
  return a.pbkdf2(code.data(), static_cast<int>(code.size()), salt, static_cast<int>(saltLen),
                  static_cast<int>(iterations), a.sha256(), static_cast<int>(outLen), out) == 1;
}

bool randomBytes(unsigned char* out, size_t n) {
  const Api& a = api();
  return a.loaded && a.rand(out, static_cast<int>(n)) == 1;
}

bool sameBytes(const unsigned char* a, const unsigned char* b, size_t n) {
  const Api& c = api();
  if (c.loaded) return c.memcmp(a, b, n) == 0;
  // Without the library nothing was derived to compare; still, no early way out.
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void wipe(void* p, size_t n) { explicit_bzero(p, n); }

std::string problem() { return api().why; }

}  // namespace kx::host::crypto
