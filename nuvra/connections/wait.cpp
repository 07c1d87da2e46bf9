// nuvra/connections/wait.cpp
#include "nuvra/connections/wait.h"

namespace connections {

namespace {

// The wait that Esc wakes. Guarded by its own lock, so that a press on
// another thread never reaches a wait that is going away.
std::mutex currentMutex;
Wait* current = nullptr;

}  // namespace

void Wait::WakeLocked() {
  due_ = true;
  woken_.notify_all();
  if (waker_) waker_();
}

void Wait::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  WakeLocked();
}

void Wait::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  WakeLocked();
}

bool Wait::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

bool Wait::Sleep() {
  std::unique_lock<std::mutex> lock(mutex_);
  woken_.wait(lock, [this] { return due_; });
  due_ = false;
  return true;
}

bool Wait::SleepFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!woken_.wait_for(lock, timeout, [this] { return due_; })) return false;
  due_ = false;
  return true;
}

bool Wait::SetWaker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (due_) {
    due_ = false;
    return false;
  }
  waker_ = std::move(waker);
  return true;
}

void Wait::ClearWaker() {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = nullptr;
  due_ = false;
}

Wait::Current::Current(Wait& wait) {
  std::lock_guard<std::mutex> lock(currentMutex);
  previous_ = current;
  current = &wait;
}

Wait::Current::~Current() {
  std::lock_guard<std::mutex> lock(currentMutex);
  current = previous_;
  // The outer wait looks again at what happened meanwhile.
  if (current != nullptr) current->Wake();
}

void Wait::WakeCurrent() {
  std::lock_guard<std::mutex> lock(currentMutex);
  if (current != nullptr) current->Wake();
}

}  // namespace connections
