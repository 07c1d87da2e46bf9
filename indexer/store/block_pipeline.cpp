// indexer/store/block_pipeline.cpp
#include "indexer/store/block_pipeline.h"

#include <algorithm>

#include "indexer/store/block_codec.h"

namespace indexer {

// Runs raw blocks through a ring of slots. Next lends the raw buffer of the slot at next_, Submit
// queues that slot's index for a worker, and deliverOldest takes finished slots from oldest_ on,
// so the sink sees submission order however the workers finish. From kQueued to kDone a slot's
// buffers belong to a worker, otherwise to the owning thread. The owning thread alone uses next_,
// oldest_ and inFlight_, so they need no lock.
std::size_t BlockPipeline::DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min<std::size_t>(cores, 8);
}

std::size_t BlockPipeline::FeedingWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  // 4 cores give 4 workers (3 raised to DefaultWorkers), 12 give 11, and 32 give 16.
  return cores <= 1 ? 0 : std::clamp<std::size_t>(cores - 1, DefaultWorkers(), 16);
}

// At least one slot exists even with workers 0, because the ring indices are taken modulo the slot
// count.
BlockPipeline::BlockPipeline(int level, std::size_t workers, Sink sink, std::size_t slots)
    : level_(level), sink_(std::move(sink)), slots_(std::max<std::size_t>(slots != 0 ? slots : 2 * workers, 1)) {
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BlockPipeline::compress(Slot& slot) {
  try {
    compressBlock(slot.raw.data(), slot.rawSize, level_, slot.packed);
  } catch (...) {
    // Kept for deliverOldest to rethrow: an exception leaving a worker thread would end the
    // process.
    slot.failure = std::current_exception();
  }
}

void BlockPipeline::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::size_t s = queue_.front();
    queue_.pop_front();
    lock.unlock();
    compress(slots_[s]);
    lock.lock();
    slots_[s].state = State::kDone;
    done_.notify_all();
  }
}

bool BlockPipeline::deliverOldest(bool wait) {
  if (inFlight_ == 0) return false;
  Slot& slot = slots_[oldest_];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait)
      done_.wait(lock, [&] { return slot.state == State::kDone; });
    else if (slot.state != State::kDone)
      return false;
    slot.state = State::kFree;
  }
  // The ring moves on before the rethrow or the sink call, so a block that fails is not delivered
  // again.
  oldest_ = (oldest_ + 1) % slots_.size();
  --inFlight_;
  if (slot.failure) {
    std::exception_ptr failure = slot.failure;
    slot.failure = nullptr;
    std::rethrow_exception(failure);
  }
  sink_(slot.packed, slot.rawSize);
  return true;
}

std::vector<unsigned char>& BlockPipeline::Next() {
  if (inFlight_ == slots_.size()) deliverOldest(true);
  return slots_[next_].raw;
}

void BlockPipeline::Submit(std::size_t rawSize) {
  Slot& slot = slots_[next_];
  slot.rawSize = rawSize;
  const std::size_t s = next_;
  next_ = (next_ + 1) % slots_.size();
  ++inFlight_;
  if (workers_.empty()) {
    compress(slot);
    slot.state = State::kDone;
  } else {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.state = State::kQueued;
      queue_.push_back(s);
    }
    work_.notify_one();
  }
  while (deliverOldest(false)) {
  }
}

void BlockPipeline::Finish() {
  while (deliverOldest(true)) {
  }
}

}  // namespace indexer
