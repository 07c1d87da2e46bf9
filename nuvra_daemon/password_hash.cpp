// nuvra_daemon/password_hash.cpp
#include "nuvra_daemon/password_hash.h"

#include <crypt.h>

#include <memory>

namespace nuvra_daemon {

namespace {

// crypt_r's work area is about 32 KB: never on a connection's stack.
struct CryptArea {
  crypt_data data{};
};

// The hash of a password under a setting (a stored hash or a fresh salt);
// empty when libcrypt refuses the setting.
std::string cryptWith(std::string_view password, const std::string& setting) {
  auto area = std::make_unique<CryptArea>();
  const std::string phrase(password);
  const char* out = ::crypt_r(phrase.c_str(), setting.c_str(), &area->data);
  // libcrypt reports failure as null or as a text starting with "*".
  if (out == nullptr || out[0] == '*') return std::string();
  return out;
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  // The lengths of hashes are public (fixed by the scheme); their bytes
  // are compared without an early exit.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

platform::Status hashPassword(std::string_view password, std::string& hash) {
  hash.clear();
  if (password.find('\0') != std::string_view::npos)
    return platform::Status::invalidArgument("password", "holds a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE] = {};
  // Null random bytes: libcrypt takes the salt from the system's source.
  if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr)
    return platform::Status::unsupported("password", "libcrypt cannot make a yescrypt salt");
  hash = cryptWith(password, setting);
  if (hash.empty()) return platform::Status::unsupported("password", "libcrypt cannot hash with yescrypt");
  return platform::Status::ok();
}

bool isPasswordHash(std::string_view stored) {
  if (stored.size() < 2 || stored[0] != '$' || stored.find('\0') != std::string_view::npos) return false;
  const std::string s(stored);
  if (::crypt_checksalt(s.c_str()) != CRYPT_SALT_OK) return false;
  // crypt_checksalt accepts a bare setting ("$y$j9T$<salt>") as well. A
  // complete hash ends in its checksum field: at least 31 characters of
  // crypt's base-64 alphabet (43 for yescrypt, more for the others), longer
  // than any salt field. Hashing to find out would cost tens of
  // milliseconds per user at every start.
  const std::size_t last = stored.rfind('$');
  const std::string_view checksum = stored.substr(last + 1);
  if (checksum.size() < 31) return false;
  for (char c : checksum) {
    const bool base64 = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        c == '.' || c == '/';
    if (!base64) return false;
  }
  return true;
}

bool verifyPassword(std::string_view password, std::string_view storedHash) {
  if (password.find('\0') != std::string_view::npos || storedHash.empty()) return false;
  const std::string computed = cryptWith(password, std::string(storedHash));
  if (computed.empty()) return false;
  return equalInConstantTime(computed, storedHash);
}

}  // namespace nuvra_daemon
