// The few calls of the crypto library that the administrator code needs. The library is
// opened on first use, not when we are loaded: most runs never check a code.
#pragma once

#include <cstddef>
#include <string>

namespace kx::host::crypto {

// PBKDF2-HMAC-SHA256 of the code with the salt into out[0..outLen); false when the
// library cannot be loaded (problem() says why) or the derivation fails.
bool pbkdf2Sha256(const std::string& code, const unsigned char* salt, size_t saltLen,
                  unsigned iterations, unsigned char* out, size_t outLen);
// Bytes from the library's random generator; false when there are none.
bool randomBytes(unsigned char* out, size_t n);
// Whether two buffers hold the same bytes, in a time that does not depend on where
// they differ.
bool sameBytes(const unsigned char* a, const unsigned char* b, size_t n);
// Clears a buffer in a way the compiler may not leave out.
void wipe(void* p, size_t n);
// Why the library could not be loaded; empty when it was, or was not needed yet.
std::string problem();

}  // namespace kx::host::crypto
