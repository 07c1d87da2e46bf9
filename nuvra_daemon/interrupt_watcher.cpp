// nuvra_daemon/interrupt_watcher.cpp
#include "nuvra_daemon/interrupt_watcher.h"

#include <algorithm>

namespace nuvra_daemon {

// Runs one thread that waits on a wake event and on the sockets of the active entries, while
// request threads add and remove entries under mutex_. Each round of loop copies the entries into
// a wait list, waits without the lock, then looks every ready target up again before calling it.
// The thread starts in this initializer, so thread_ must stay the last member: loop uses all the
// others.
InterruptWatcher::InterruptWatcher() : thread_([this] { loop(); }) {}

InterruptWatcher::~InterruptWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.set();  // whether it sleeps or ticks
  thread_.join();
}

void InterruptWatcher::watch(UrgentInputTarget* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({target, true});
  // Only the call that finds the thread asleep pays for a wake-up; later ones leave it to the next
  // tick.
  if (sleeping_) {
    sleeping_ = false;
    wake_.set();
  }
}

void InterruptWatcher::unwatch(UrgentInputTarget* target) {
  // This blocks while a target is taking input, which is what lets the caller destroy the target
  // afterwards. A target must not call watch or unwatch from takeUrgentInput, as the mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.target == target; }),
                 entries_.end());
  // The thread may still wait on the descriptor; it finds the target gone
  // before it calls it, and takes the new set at its next look.
}

void InterruptWatcher::loop() {
  std::vector<platform::WaitEntry> wait;
  std::vector<UrgentInputTarget*> targets;
  auto lastSeen = std::chrono::steady_clock::now();
  for (;;) {
    wait.clear();
    targets.clear();
    // The wake event holds slot 0, so wait[i] belongs to targets[i - 1].
    wait.push_back({wake_.fd(), false, false});
    std::chrono::milliseconds timeout = kTick;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      for (const Entry& e : entries_) {
        if (!e.active) continue;
        wait.push_back({e.target->watchedDescriptor(), true, false});
        targets.push_back(e.target);
      }
      const auto now = std::chrono::steady_clock::now();
      if (!entries_.empty()) lastSeen = now;
      if (entries_.empty() && now - lastSeen >= kIdle) {
        // Set under the same lock that saw no entries, so a watch that follows must see it and
        // wake the thread.
        sleeping_ = true;
        timeout = std::chrono::milliseconds(-1);
      }
    }
    if (platform::waitReady(wait, timeout) < 0) continue;
    if (wait[0].ready) wake_.clear();
    for (std::size_t i = 1; i < wait.size(); ++i) {
      if (!wait[i].ready) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& e) { return e.target == targets[i - 1]; });
      if (it == entries_.end() || !it->active) continue;
      // An inactive entry stays until unwatch but is left out of later waits; a closed socket,
      // which stays ready, would otherwise make the loop spin.
      if (!it->target->takeUrgentInput()) it->active = false;
    }
  }
}

}  // namespace nuvra_daemon
