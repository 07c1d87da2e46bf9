// index_core/block_read_ahead.cpp
#include "index_core/block_read_ahead.h"

#include <algorithm>
#include <system_error>

#include "index_core/boot_report.h"
#include "platform/ahead.h"
#include "platform/system.h"

namespace server::index {

BlockReadAhead::BlockReadAhead(std::size_t blockBytes, unsigned threads,
                               std::function<ThreadFiller()> makeFiller)
    : blockBytes_(blockBytes),
      threads_(threads),
      capacity_(4 * static_cast<std::size_t>(threads) + 4),
      makeFiller_(std::move(makeFiller)),
      sync_(std::make_unique<Sync>()),
      mutex_(sync_->mutex),
      changed_(sync_->changed) {}

BlockReadAhead::~BlockReadAhead() {
  if (started_ && startedBy_ != platform::processId()) {
    // A forked process (a PHP worker closing its parent's server) has
    // none of the helpers, and has the lock and the condition as they
    // were at the fork: nothing to stop or wait for, and neither lock nor
    // condition can be destroyed. The helpers' handles are neither joined
    // nor detached: the C library gives the stacks of the parent's
    // threads, and so the same handles, to threads this process makes
    // later (the helpers of its own server). They are only kept from the
    // destructor, which would end the process for a joinable thread.
    struct Abandoned {
      std::vector<std::thread> threads;
      std::vector<Sync*> syncs;
    };
    // Process-wide without a lock: only a forked process comes here, and
    // the one thread a fork leaves (a PHP worker's) closes its servers.
    static auto* abandoned = new Abandoned;
    for (std::thread& t : helpers_) abandoned->threads.push_back(std::move(t));
    abandoned->syncs.push_back(sync_.release());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : helpers_) t.join();
  helpers_.clear();
}

void BlockReadAhead::start() {
  started_ = true;
  startedBy_ = platform::processId();
  for (unsigned i = 0; i < threads_; ++i) {
    try {
      ThreadFiller fill = makeFiller_();
      helpers_.emplace_back([this, fill = std::move(fill)]() mutable { work(std::move(fill)); });
    } catch (...) {
      // Fewer helpers (or none: the requests then wait for the reader,
      // who takes nothing from them and inflates every block itself).
      break;
    }
  }
}

bool BlockReadAhead::makeRoom() {
  // Only a block that many later requests passed by gives way: the blocks
  // asked for recently are the ones the readers want next.
  auto oldest = jobs_.end();
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
    if ((it->second.state == State::kReady || it->second.state == State::kFailed) &&
        it->second.order + 2 * capacity_ < requests_ &&
        (oldest == jobs_.end() || it->second.order < oldest->second.order))
      oldest = it;
  if (oldest == jobs_.end()) return false;
  if (!oldest->second.bytes.empty()) spare_.push_back(std::move(oldest->second.bytes));
  jobs_.erase(oldest);
  return true;
}

void BlockReadAhead::Request(std::span<const std::int32_t> blocks) {
  if (threads_ == 0 || blocks.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) start();
    if (helpers_.empty()) return;
    for (std::int32_t b : blocks) {
      if (jobs_.count(b) != 0) continue;
      if (jobs_.size() >= capacity_ && !makeRoom()) break;
      Job& job = jobs_[b];
      job.order = ++requests_;
      queue_.push_back(b);
    }
  }
  changed_.notify_all();
}

bool BlockReadAhead::Has(std::int32_t b) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.count(b) != 0;
}

bool BlockReadAhead::Take(std::int32_t b, platform::BlockBytes& into) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = jobs_.find(b);
  if (it == jobs_.end()) return false;
  if (it->second.state == State::kQueued) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), b));
    jobs_.erase(it);
    return false;
  }
  changed_.wait(lock, [&] {
    it = jobs_.find(b);
    return it->second.state != State::kWorking;
  });
  const bool ready = it->second.state == State::kReady;
  if (ready) {
    into.swap(it->second.bytes);
    if (!it->second.bytes.empty()) spare_.push_back(std::move(it->second.bytes));
  }
  jobs_.erase(it);
  return ready;
}

std::uint64_t BlockReadAhead::Inflated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inflated_;
}

void BlockReadAhead::work(ThreadFiller fill) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::int32_t b = queue_.front();
    queue_.pop_front();
    jobs_[b].state = State::kWorking;
    platform::BlockBytes bytes;
    if (!spare_.empty()) {
      bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    bool sound = false;
    // The walk reads a failed block again, and fails there.
    (void)platform::runAhead([&] {
      const PlainReadErrors dropped;
      if (bytes.size() != blockBytes_) bytes.resize(blockBytes_);
      sound = fill(b, bytes);
    });
    lock.lock();
    Job& job = jobs_[b];
    if (sound) {
      job.state = State::kReady;
      job.bytes = std::move(bytes);
      ++inflated_;
    } else {
      job.state = State::kFailed;
      if (!bytes.empty()) spare_.push_back(std::move(bytes));
    }
    changed_.notify_all();
  }
}

}  // namespace server::index
