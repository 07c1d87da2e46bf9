// nuvra_daemon/login_throttle.cpp
#include "nuvra_daemon/login_throttle.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace nuvra_daemon {

namespace {

std::string userKey(std::string_view user) { return "u:" + std::string(user); }
std::string addressKey(std::string_view address) { return "a:" + std::string(address); }

}  // namespace

std::chrono::milliseconds LoginThrottle::delayAfter(int failures) const {
  if (failures <= 0) return std::chrono::milliseconds(0);
  std::chrono::milliseconds d = settings_.delay;
  for (int f = settings_.steadyFailures; f < failures && d < settings_.longest; ++f) d *= 2;
  return std::min(d, settings_.longest);
}

void LoginThrottle::forget(Entry& e, Clock::time_point now) const {
  if (e.failures > 0 && now - e.lastFailure > settings_.memory) e.failures = 0;
}

void LoginThrottle::trim(Clock::time_point now) {
  // Entries nobody holds or waits for, the quietest first: those whose
  // failures are forgotten, then the oldest failures.
  std::vector<std::pair<Clock::time_point, std::string>> idle;
  for (auto& [key, e] : entries_) {
    if (e.busy || e.waiters > 0) continue;
    forget(e, now);
    idle.emplace_back(e.failures == 0 ? Clock::time_point::min() : e.lastFailure, key);
  }
  std::sort(idle.begin(), idle.end());
  const std::size_t drop = std::max<std::size_t>(idle.size() / 2, 1);
  for (std::size_t i = 0; i < drop && i < idle.size(); ++i) entries_.erase(idle[i].second);
}

int LoginThrottle::failuresOf(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  forget(it->second, Clock::now());
  return it->second.failures;
}

int LoginThrottle::failuresOfUser(std::string_view user) { return failuresOf(userKey(user)); }

int LoginThrottle::failuresOfAddress(std::string_view address) { return failuresOf(addressKey(address)); }

LoginThrottle::Turn::Turn(LoginThrottle& throttle, std::string_view user, std::string_view address)
    : throttle_(throttle),
      // A message that named no user counts against its address alone.
      user_(user.empty() ? "n:" + std::string(address) : userKey(user)),
      address_(addressKey(address)) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + throttle_.settings_.longestWait;
  std::unique_lock<std::mutex> lock(throttle_.mutex_);
  for (;;) {
    const Clock::time_point now = Clock::now();
    // Room is made before either is looked up, so the trim cannot drop
    // one of them; while this attempt waits, its waiter count keeps both.
    if (throttle_.entries_.size() + 2 > throttle_.settings_.keys) throttle_.trim(now);
    Entry& u = throttle_.entries_[user_];
    Entry& a = throttle_.entries_[address_];
    throttle_.forget(u, now);
    throttle_.forget(a, now);
    const Clock::time_point next = std::max(u.next, a.next);
    if (!u.busy && !a.busy && next <= now) {
      u.busy = a.busy = true;
      granted_ = true;
      break;
    }
    // Known now to wait past the deadline: give up at once.
    if (now >= deadline || (!u.busy && !a.busy && next > deadline)) break;
    ++u.waiters;
    ++a.waiters;
    if (u.busy || a.busy)
      throttle_.changed_.wait_until(lock, deadline);
    else
      throttle_.changed_.wait_until(lock, std::min(next, deadline));
    --u.waiters;
    --a.waiters;
  }
  waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

LoginThrottle::Turn::Outcome LoginThrottle::Turn::finish(bool succeeded) {
  Outcome out;
  if (!granted_ || finished_) return out;
  {
    std::lock_guard<std::mutex> lock(throttle_.mutex_);
    const Clock::time_point now = Clock::now();
    Entry& u = throttle_.entries_[user_];
    Entry& a = throttle_.entries_[address_];
    if (succeeded) {
      // The name's owner is in: guesses at it start afresh. The address
      // keeps its failures, or one account of a guesser's own would wipe
      // them.
      u.failures = 0;
      u.next = now;
    } else {
      for (Entry* e : {&u, &a}) {
        throttle_.forget(*e, now);
        ++e->failures;
        e->lastFailure = now;
      }
      out.failures = std::max(u.failures, a.failures);
      out.pause = throttle_.delayAfter(out.failures);
      u.next = a.next = now + out.pause;
    }
  }
  // The turn is held through the pause: the next attempt for the name or
  // the address is checked only after it, on whichever connection it came.
  if (out.pause.count() > 0) std::this_thread::sleep_for(out.pause);
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(throttle_.mutex_);
    throttle_.entries_[user_].busy = false;
    throttle_.entries_[address_].busy = false;
  }
  throttle_.changed_.notify_all();
  return out;
}

LoginThrottle::Turn::~Turn() {
  if (!granted_ || finished_) return;
  {
    std::lock_guard<std::mutex> lock(throttle_.mutex_);
    throttle_.entries_[user_].busy = false;
    throttle_.entries_[address_].busy = false;
  }
  throttle_.changed_.notify_all();
}

}  // namespace nuvra_daemon
