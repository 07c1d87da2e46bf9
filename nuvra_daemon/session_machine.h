// nuvra_daemon/session_machine.h
//
// The greeting and login exchange of one connection as a pure function:
// (state, message) -> (what to answer, next state, whether to close). The
// socket loop (session.h) does the input and output around it; nothing
// here touches a socket, a file or a clock.
//
// Object-API mode: a client greets with "<?nuvra-client?>" and is answered
// with the adapter's API version, the corpus name and the download address,
// plus authenticate='true' when logins are required; then (with logins) it
// logs in with "<?auth name='...' pwd='...'?>" before its XML-RPC calls
// reach the adapter. Legacy mode has no greeting and no login: every
// message goes to the adapter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nuvra_daemon {

struct SessionConfig {
  bool legacy = false;
  bool loginRequired = false;
  int apiVersion = 0;
  std::string corpusName;   // UTF-8
  std::string downloadUrl;  // UTF-8; empty without logins
  int attemptLimit = 3;
};

struct SessionState {
  bool loggedIn = false;
  // Login attempts still allowed; below 0 the connection ends.
  int attemptsLeft = 0;
};

SessionState initialState(const SessionConfig& config);

// The greeting reply's attributes are quoted with apostrophes, and clients
// take each value up to the next one: a value must never hold one, or it
// could close its attribute and add others (authenticate='false'). The
// corpus name has the XML escapes of &, <, >, ', " and control characters;
// the download address %-escapes what no address holds as it is (blanks,
// quotes, <, >, backslash, control characters), so that it still works.
std::string attributeText(std::string_view text);
std::string urlAttributeText(std::string_view url);

// Checks a user name and password (UTF-8, as received).
using LoginCheck = std::function<bool(std::string_view name, std::string_view password)>;

struct SessionStep {
  enum class Action {
    kReply,    // send reply
    kForward,  // send the adapter's answer to the message
  };
  Action action = Action::kReply;
  std::string reply;  // for kReply
  SessionState next;
  // End the connection after sending.
  bool close = false;
  // A login attempt failed: the loop waits before answering, so that
  // passwords cannot be tried at full speed.
  bool loginFailed = false;
};

SessionStep stepSession(const SessionConfig& config, const SessionState& state,
                        std::string_view message, const LoginCheck& check);

// The user name and password of a login request, each 1 to 99 bytes once
// its references are read (each is sent escaped as an XML attribute value
// between apostrophes); false when the message is no login request.
bool parseLoginRequest(std::string_view message, std::string& name, std::string& password);

// The message as the session log shows it, with no password in it. In
// object-API mode a message on the login path (neither the greeting nor a
// call after logging in) and any message that begins "<?auth" is a login
// message: when it reads as a login request its whole password value (up
// to the closing apostrophe, or to the end) becomes asterisks; when it does
// not, nothing of it is shown but its length, since the password may lie
// anywhere in it. In legacy mode the password of "LOG user password" and
// both of "PWD old new" are masked, the last to the end of the line.
// Anything else is unchanged.
std::string messageForLog(const SessionConfig& config, const SessionState& before, std::string_view message);

}  // namespace nuvra_daemon
