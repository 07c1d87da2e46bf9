// nuvra_daemon/password_hash.h
//
// The users file's password hashes: new ones are yescrypt through
// libcrypt, in the crypt text form that names its scheme and carries its
// salt ("$y$<parameters>$<salt>$<hash>"); stored ones are checked in
// whichever scheme libcrypt knows. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace nuvra_daemon {

// A new salted hash of the password, with a fresh random salt.
platform::Status hashPassword(std::string_view password, std::string& hash);

// What a users file's stored value is. A value in a crypt(3) form
// (beginning "$", the 13 characters of the old DES form or the 20 of the
// BSDi form beginning "_") is a hash: verified with its own scheme when
// libcrypt knows it and it is complete, weak when libcrypt calls its
// scheme legacy or too cheap, refused otherwise (so that no hash is ever
// taken for the password it hides). Anything else is a password in plain
// text.
struct StoredPassword {
  enum class Form { kPlain, kHash, kWeakHash, kRefused };
  Form form = Form::kPlain;
  // For a weak or refused value: why, for the console.
  std::string why;
};
StoredPassword classifyStoredPassword(std::string_view stored);

// Whether a stored value is a hash that verifyPassword can check (sound
// or weak).
bool isPasswordHash(std::string_view stored);

// Hashes the password with the stored hash's scheme and salt and compares
// the results in constant time. False for a value that is no hash.
bool verifyPassword(std::string_view password, std::string_view storedHash);

}  // namespace nuvra_daemon
