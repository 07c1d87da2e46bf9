// nuvra_daemon/password_hash.h
//
// The users file's password hashes: yescrypt through libcrypt, in the
// crypt text form that names its scheme and carries its salt
// ("$y$<parameters>$<salt>$<hash>"). Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace nuvra_daemon {

// A new salted hash of the password, with a fresh random salt.
platform::Status hashPassword(std::string_view password, std::string& hash);

// Whether a stored value is a complete hash in a scheme libcrypt accepts
// as sound (anything else in a users file is a password in plain text).
bool isPasswordHash(std::string_view stored);

// Hashes the password with the stored hash's scheme and salt and compares
// the results in constant time. False for a value that is no hash.
bool verifyPassword(std::string_view password, std::string_view storedHash);

}  // namespace nuvra_daemon
