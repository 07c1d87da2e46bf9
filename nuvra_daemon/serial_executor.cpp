// nuvra_daemon/serial_executor.cpp
#include "nuvra_daemon/serial_executor.h"

namespace nuvra_daemon {

SerialExecutor::SerialExecutor() : thread_([this] { loop(); }) {}

SerialExecutor::~SerialExecutor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void SerialExecutor::run(const std::function<void()>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!busy_ && queue_.empty()) {
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    if (!queue_.empty()) work_.notify_one();
    return;
  }
  Slot slot;
  slot.job = &job;
  queue_.push_back(&slot);
  // A job that runs now (on its caller's thread or the executor's) looks at
  // the queue when it ends: only an idle executor needs waking.
  if (!busy_) work_.notify_one();
  slot.ran.wait(lock, [&] { return slot.done; });
}

std::size_t SerialExecutor::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void SerialExecutor::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return (stopping_ && !busy_) || (!busy_ && !queue_.empty()); });
    if (queue_.empty()) return;
    Slot* slot = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    (*slot->job)();
    lock.lock();
    busy_ = false;
    slot->done = true;
    // Under the lock: once done is seen the caller may return and the slot
    // (on its stack) is gone.
    slot->ran.notify_one();
  }
}

}  // namespace nuvra_daemon
