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

namespace {

bool isCryptBase64(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '/';
}

bool allCryptBase64(std::string_view text) {
  for (char c : text)
    if (!isCryptBase64(c)) return false;
  return true;
}

// The shortest checksum field of a complete hash of a "$" scheme: longer
// than any salt field of the scheme, so that a bare setting ("$y$j9T$<salt>")
// is not taken for a hash. Hashing to find out would cost tens of
// milliseconds per user at every start.
std::size_t shortestChecksum(std::string_view stored) {
  struct Scheme {
    std::string_view prefix;
    std::size_t checksum;
  };
  static constexpr Scheme kShort[] = {{"$1$", 22}, {"$md5", 22}, {"$sha1$", 28}, {"$3$$", 32}};
  for (const Scheme& s : kShort)
    if (stored.substr(0, s.prefix.size()) == s.prefix) return s.checksum;
  return 31;  // 43 for yescrypt, scrypt and sha256crypt, 53 bcrypt, 86 sha512crypt
}

}  // namespace

StoredPassword classifyStoredPassword(std::string_view stored) {
  StoredPassword r;
  using Form = StoredPassword::Form;
  const bool dollar = !stored.empty() && stored[0] == '$';
  const bool des = stored.size() == 13 && allCryptBase64(stored);
  const bool bsdi = stored.size() == 20 && stored[0] == '_' && allCryptBase64(stored.substr(1));
  if (!dollar && !des && !bsdi) return r;  // a password in plain text
  if (stored.find('\0') != std::string_view::npos) {
    r.form = Form::kRefused;
    r.why = "it holds a NUL byte";
    return r;
  }
  const std::string s(stored);
  const int check = ::crypt_checksalt(s.c_str());
  if (check == CRYPT_SALT_INVALID) {
    r.form = Form::kRefused;
    r.why = "libcrypt knows no hashing scheme of that form";
    return r;
  }
  if (check == CRYPT_SALT_METHOD_DISABLED) {
    r.form = Form::kRefused;
    r.why = "its hashing scheme is disabled in this libcrypt";
    return r;
  }
  bool complete = true;
  if (dollar) {
    const std::size_t last = stored.rfind('$');
    const std::string_view checksum = stored.substr(last + 1);
    complete = last > 0 && checksum.size() >= shortestChecksum(stored) &&
               (allCryptBase64(checksum) || stored.substr(0, 4) == "$3$$");
  }
  if (!complete) {
    r.form = Form::kRefused;
    r.why = "it is no complete hash (the checksum after the last \"$\" is missing or too short)";
    return r;
  }
  if (check == CRYPT_SALT_OK) {
    r.form = Form::kHash;
    return r;
  }
  r.form = Form::kWeakHash;
  r.why = des ? "the old DES scheme" : bsdi ? "the BSDi DES scheme" : "a scheme libcrypt calls weak";
  return r;
}

bool isPasswordHash(std::string_view stored) {
  const StoredPassword::Form f = classifyStoredPassword(stored).form;
  return f == StoredPassword::Form::kHash || f == StoredPassword::Form::kWeakHash;
}

bool verifyPassword(std::string_view password, std::string_view storedHash) {
  if (password.find('\0') != std::string_view::npos || storedHash.empty()) return false;
  const std::string computed = cryptWith(password, std::string(storedHash));
  if (computed.empty()) return false;
  return equalInConstantTime(computed, storedHash);
}

}  // namespace nuvra_daemon
