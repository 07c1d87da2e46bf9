// nuvra_daemon/login_throttle.h
//
// Failed logins slow down the next attempts for the same user name and
// from the same client address, over every connection of the daemon: one
// attempt per name and per address is checked at a time, and after a
// failure the next waits a delay that grows with the recent failures. A
// guesser who opens many connections is then no faster than one who
// tries on one connection. Failures are forgotten a while after the last.
// Thread-safe; shared by every session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nuvra_daemon {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    // The pause after a failure while there were few.
    std::chrono::milliseconds delay{1000};
    // Failures in a row that keep that pause; each further one doubles it,
    // up to longest.
    int steadyFailures = 3;
    std::chrono::milliseconds longest{30000};
    // Failures are forgotten this long after the last.
    std::chrono::seconds memory{15 * 60};
    // An attempt that would wait longer than this for its turn is not
    // checked (it fails).
    std::chrono::milliseconds longestWait{60000};
    // Names and addresses remembered at most; the quietest go first.
    std::size_t keys = 20000;
  };

  LoginThrottle() = default;
  explicit LoginThrottle(Settings settings) : settings_(settings) {}

  // The pause before the next attempt after this many recent failures.
  std::chrono::milliseconds delayAfter(int failures) const;

  // One attempt's turn: constructed, it waits until no other attempt for
  // its name or address is being checked and their pauses have passed
  // (false from granted() when that would take longer than longestWait).
  // finish() tells the outcome; a failure keeps the turn through the
  // pause, so that the next attempt starts after it.
  class Turn {
   public:
    Turn(LoginThrottle& throttle, std::string_view user, std::string_view address);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    bool granted() const { return granted_; }
    // How long the turn was waited for.
    std::chrono::milliseconds waited() const { return waited_; }
    struct Outcome {
      int failures = 0;  // recent failures of the name or the address, whichever has more
      std::chrono::milliseconds pause{0};
    };
    // Records the outcome; after a failure sleeps the pause (holding the
    // turn) before returning.
    Outcome finish(bool succeeded);

   private:
    LoginThrottle& throttle_;
    std::string user_, address_;
    bool granted_ = false;
    bool finished_ = false;
    std::chrono::milliseconds waited_{0};
  };

  // Recent failures remembered for a name (for tests and the log).
  int failuresOfUser(std::string_view user);
  int failuresOfAddress(std::string_view address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point lastFailure{};
    Clock::time_point next{};  // no attempt before this
    bool busy = false;         // an attempt holds the turn
    int waiters = 0;
  };
  void forget(Entry& e, Clock::time_point now) const;
  void trim(Clock::time_point now);
  int failuresOf(const std::string& key);

  Settings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // "u:" + name, "a:" + address. Guarded by mutex_.
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace nuvra_daemon
