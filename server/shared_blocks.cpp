// server/shared_blocks.cpp
#include "server/shared_blocks.h"

#include <algorithm>

#include "platform/ahead.h"

namespace server {

namespace {

// Zero means no override: the constructor then keeps the count its caller passed.
std::atomic<std::size_t> testBuffers{0};
std::atomic<std::uint64_t> blocksReadAgain{0};

}  // namespace

void setSharedBlockBuffersForTesting(std::size_t buffers) { testBuffers = buffers; }
std::uint64_t sharedBlocksReadAgainForTesting() { return blocksReadAgain.load(); }

// One entry per block of the file, found from the block of the last record. The max keeps the
// record index at 0 for a file without records, so blocks_ has at least one entry.
SharedBlocks::SharedBlocks(const index::COccurrenceReader& occurrences, std::size_t buffers)
    : occurrences_(occurrences),
      blocks_(static_cast<std::size_t>(occurrences.BlockOf(std::max<std::int64_t>(occurrences.Count() - 1, 0))) + 1),
      budget_(testBuffers.load() > 0 ? testBuffers.load() : buffers) {}

void SharedBlocks::Plan(std::vector<std::pair<std::int32_t, std::size_t>> order, std::vector<std::size_t> lastUse) {
  std::lock_guard<std::mutex> lock(mutex_);
  plan_ = std::move(order);
  lastUse_ = std::move(lastUse);
}

std::vector<std::pair<std::int32_t, std::size_t>> plannedBlocks(const index::COccurrenceReader& occurrences,
                                                                const std::vector<std::size_t>& firstUse,
                                                                std::vector<std::size_t>& lastUse) {
  std::vector<std::pair<std::int32_t, std::size_t>> plan;
  for (std::size_t b = 0; b < firstUse.size(); ++b) {
    if (firstUse[b] == SIZE_MAX) {
      // Callers may leave 0 here, which buffer() would take for a block whose last reader is done
      // as soon as one piece is made.
      lastUse[b] = SIZE_MAX;
      continue;
    }
    if (occurrences.Cache().Peek(static_cast<std::int32_t>(b)) == nullptr)
      plan.emplace_back(static_cast<std::int32_t>(b), firstUse[b]);
  }
  // Stable, so blocks first read by the same piece stay in file order. With firstUse {2, 0,
  // SIZE_MAX, 0} and nothing cached, the plan is (1,0), (3,0), (0,2).
  std::stable_sort(plan.begin(), plan.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
  return plan;
}

void SharedBlocks::Made(std::size_t made) {
  std::lock_guard<std::mutex> lock(mutex_);
  made_ = made;
}

// Loops because the state can change whenever the lock is let go: a block seen in kWorking may be
// ready, failed, or already back to kNone with its buffer given away. A cached block is handed out
// without counting a holder.
const unsigned char* SharedBlocks::Acquire(std::int32_t b, std::unique_ptr<index::BlockInflater>& inflater) {
  Block& block = blocks_[static_cast<std::size_t>(b)];
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    switch (block.state) {
      case State::kCached:
        return block.data;
      case State::kReady:
        ++block.holders;
        return block.data;
      case State::kFailed:
        throw Failed{};
      case State::kWorking: {
        // After helping, the state is read again before any wait, since the notification may have
        // come while the lock was open. When help returns false it has not let the lock go, so
        // none can be missed.
        if (help(lock, inflater)) continue;
        inflated_.wait(lock);
        continue;
      }
      case State::kNone:
        break;
    }
    if (!inflate(b, lock, inflater)) throw Failed{};
    // Counted before the lock is let go, so no other thread can take the buffer between the
    // inflation and the hold.
    if (block.state == State::kReady) ++block.holders;
    return block.data;
  }
}

void SharedBlocks::Release(std::int32_t b) {
  Block& block = blocks_[static_cast<std::size_t>(b)];
  std::lock_guard<std::mutex> lock(mutex_);
  // Cached blocks have no holders to count, so releasing one does nothing.
  if (block.state != State::kReady || --block.holders > 0) return;
  // The stamp ties the idle_ entry to this release. If the block is held and let go again, it gets
  // a new entry and the old one no longer matches.
  block.released = ++releases_;
  idle_.emplace_back(b, block.released);
}

void SharedBlocks::GiveToCache(index::COccurrenceReader& occurrences) {
  std::lock_guard<std::mutex> lock(mutex_);
  platform::BlockBytes none;
  for (std::size_t b = 0; b < blocks_.size(); ++b)
    if (blocks_[b].state == State::kCached) occurrences.AdoptBlock(static_cast<std::int32_t>(b), none);
  const std::size_t room = occurrences.Cache().SlotLimit();
  // Entries beyond the cache's slot limit are skipped from the oldest end: with 10 entries and 4
  // slots, the loop starts at entry 6.
  const std::size_t skip = idle_.size() > room ? idle_.size() - room : 0;
  for (std::size_t i = skip; i < idle_.size(); ++i) {
    const auto [b, when] = idle_[i];
    Block& block = blocks_[static_cast<std::size_t>(b)];
    // Passes over entries left behind by a later release or by a buffer that went to another
    // block.
    if (block.state != State::kReady || block.released != when) continue;
    occurrences.AdoptBlock(b, block.bytes);
    block.state = State::kNone;
  }
}

bool SharedBlocks::inflate(std::int32_t b, std::unique_lock<std::mutex>& lock,
                           std::unique_ptr<index::BlockInflater>& inflater) {
  Block& block = blocks_[static_cast<std::size_t>(b)];
  // The cache is asked first, so a block it holds costs no buffer.
  if (const unsigned char* held = occurrences_.Cache().Peek(b)) {
    block.state = State::kCached;
    block.data = held;
    return true;
  }
  if (block.inflated) blocksReadAgain.fetch_add(1, std::memory_order_relaxed);
  block.inflated = true;
  // Set before the lock opens, so that other threads wait for this block instead of inflating it
  // too.
  block.state = State::kWorking;
  platform::BlockBytes bytes = buffer();
  lock.unlock();
  bool sound = false;
  // No memory: the piece fails, and the walk through the cache meets it
  // again.
  (void)platform::runAhead([&] {
    if (!inflater) inflater = std::make_unique<index::BlockInflater>(occurrences_.InflaterEngine());
    // Reserves a full block even when this one is shorter, so the buffer can later serve another
    // block without growing.
    if (bytes.capacity() < occurrences_.Cache().BlockBytes()) bytes.reserve(occurrences_.Cache().BlockBytes());
    bytes.resize(static_cast<std::size_t>(occurrences_.RecordsIn(b)) * indexer::kLocRecordSize);
    sound = occurrences_.ReadBlock(b, bytes, *inflater);
  });
  lock.lock();
  block.bytes = std::move(bytes);
  block.data = block.bytes.data();
  // Nothing moves a block out of kFailed, so each later Acquire of it throws at once. sound is
  // still false if the work above ended early.
  block.state = sound ? State::kReady : State::kFailed;
  // Wakes every waiter, because threads waiting for different blocks share the one condition.
  inflated_.notify_all();
  return sound;
}

bool SharedBlocks::help(std::unique_lock<std::mutex>& lock, std::unique_ptr<index::BlockInflater>& inflater) {
  const std::size_t claimed = claimed_.load(std::memory_order_relaxed);
  while (ahead_ < plan_.size() && blocks_[static_cast<std::size_t>(plan_[ahead_].first)].state != State::kNone)
    ++ahead_;
  // The plan is sorted by first use, so if the next block's piece is unclaimed, so are those of
  // the blocks after it. With claimed at 3, blocks first read by pieces 0 to 2 qualify.
  if (ahead_ == plan_.size() || plan_[ahead_].second >= claimed) return false;
  const std::int32_t b = plan_[ahead_++].first;
  if (inflate(b, lock, inflater)) {
    Block& block = blocks_[static_cast<std::size_t>(b)];
    if (block.state == State::kReady && block.holders == 0) {
      block.released = ++releases_;
      idle_.emplace_back(b, block.released);
    }
  }
  // True even when the block failed: the lock was open meanwhile, so the caller must look at its
  // own block again. The failure stays in the block's state for the piece that asks for it.
  return true;
}

platform::BlockBytes SharedBlocks::buffer() {
  if (buffers_ < budget_) {
    ++buffers_;
    return {};
  }
  // An entry counts only if its block is ready, unheld and not released again since.
  auto idle = [&](const std::pair<std::int32_t, std::uint64_t>& at) {
    const Block& block = blocks_[static_cast<std::size_t>(at.first)];
    return block.state == State::kReady && block.holders == 0 && block.released == at.second;
  };
  auto take = [&](std::int32_t b) {
    Block& block = blocks_[static_cast<std::size_t>(b)];
    // Back to kNone, so a piece that returns to this block inflates it again.
    block.state = State::kNone;
    block.data = nullptr;
    return std::move(block.bytes);
  };
  while (!idle_.empty() && !idle(idle_.front())) idle_.pop_front();
  // A block no piece to come is expected to read, else the one let go
  // longest ago.
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    const std::size_t last = lastUse_.empty() ? SIZE_MAX : lastUse_[static_cast<std::size_t>(it->first)];
    // made_ counts finished pieces from the first: at 5, a block last read by piece 4 qualifies
    // and one last read by piece 5 does not.
    if (last < made_ && idle(*it)) {
      const std::int32_t b = it->first;
      idle_.erase(it);
      return take(b);
    }
  }
  while (!idle_.empty()) {
    const auto at = idle_.front();
    idle_.pop_front();
    if (idle(at)) return take(at.first);
  }
  // Every ready block is held, so the budget is exceeded rather than making the thread wait;
  // buffers_ does not count this one.
  return {};
}

PieceHolder::~PieceHolder() {
  // Also runs when the piece ends by an exception, so its blocks do not stay held.
  for (const auto& [b, data] : held_) shared_.Release(b);
}

const unsigned char* PieceHolder::Block(std::int32_t b) {
  for (const auto& [number, data] : held_)
    if (number == b) return data;
  // If this throws, nothing is added to held_, and the destructor releases only what was acquired.
  const unsigned char* data = shared_.Acquire(b, inflater_);
  held_.emplace_back(b, data);
  return data;
}

}  // namespace server
