// nuvra_daemon/users_file.h
//
// The users file nuvra_users.xml: the login attempt limit, the address
// from which clients may download a newer client, and the users with the
// salted hashes of their passwords. Read once at start-up; the table is
// read-only afterwards, so any number of sessions may check logins at once.
//
//   <nuvra_users>
//     <maxtry>3</maxtry>
//     <download>http://...</download>
//     <user><name>anna</name><pwd>$y$j9T$...$...</pwd></user>
//   </nuvra_users>
//
// A pwd that is no hash is the password itself (files from before hashes
// were stored): it is hashed with a fresh salt as the file is read and only
// that hash is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace nuvra_daemon {

// The download address is sent in a buffer of this many bytes, its NUL
// included.
inline constexpr std::size_t kDownloadUrlBuffer = 1028;

class UsersTable {
 public:
  struct User {
    std::u16string name;
    std::string hash;
  };

  // Reads the file. Fails when it cannot be read or parsed without errors,
  // when its root element is not nuvra_users, or when maxtry holds no
  // number. notices receives one console line per user whose password was
  // stored in plain text (naming the user, never the password).
  platform::Status load(const std::string& path, std::vector<std::string>& notices);

  // maxtry (3 when the file has none).
  int attemptLimit() const { return attemptLimit_; }
  // UTF-8, at most kDownloadUrlBuffer - 1 bytes.
  const std::string& downloadUrl() const { return downloadUrl_; }
  const std::vector<User>& users() const { return users_; }

  // True when a user, taken in document order, has exactly this name
  // (case-sensitive) and this password. Both are UTF-8 as received. Takes
  // about as long whether or not the name exists.
  bool CheckUser(std::string_view name, std::string_view password) const;

 private:
  int attemptLimit_ = 3;
  std::string downloadUrl_;
  std::vector<User> users_;
  // Hashed against when no name matches, so that the time taken does not
  // tell which names exist.
  std::string decoyHash_;
};

// maxtry's text as a number: blanks around an optional sign, digits and an
// optional fraction, which is dropped. False for anything else.
bool parseAttemptLimit(std::u16string_view text, int& limit);

}  // namespace nuvra_daemon
