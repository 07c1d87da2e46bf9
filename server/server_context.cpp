// server/server_context.cpp
#include "server/server_context.h"

#include <algorithm>

#include "index_core/index_readers.h"
#include "server/nuvro_error.h"

namespace server {

void ServerContext::Setup(const CNuvroIParameters& parameters) {
  // Only the pointers to the monitor and the handler are kept, so both objects must outlive their
  // use here.
  bootMonitor_ = parameters.bootMonitor;
  interruptHandler_ = parameters.interruptHandler;
  tempPath_ = parameters.tempPath != nullptr ? parameters.tempPath : "";
  // Drop exactly one trailing "/", but never turn "/" into "" (which would
  // mean the current directory instead of the root).
  if (tempPath_.size() > 1 && tempPath_.back() == '/') tempPath_.pop_back();
  programPath_ = parameters.programPath != nullptr ? parameters.programPath : "";
}

void ServerContext::reportBootText(std::u16string_view text) {
  if (bootMonitor_ == nullptr) return;
  std::size_t n = std::min(text.size(), kMaxBootMessage);
  // When the cut falls inside a surrogate pair, its first half is dropped too, so the message ends
  // on a whole character.
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::u16string message(text.substr(0, n));
  bootMonitor_->report(message.c_str());
}

// Stops the work by throwing, so call it only where the work under way can be abandoned. Without a
// handler nothing is ever interrupted.
void ServerContext::checkInterrupt() const {
  if (interruptHandler_ != nullptr && interruptHandler_->isInterrupted())
    throwNuvroError(CNuvroIError::interrupt, u"Interrupt");
}

bool loadIndexReaders(index::IndexReaders& readers, ServerContext& context,
                      const index::CacheOptions& options) {
  const CServerParameters& p = context.parameters();
  if (p.IsDrivePath(CServerParameters::kIndexPath)) {
    context.reportBoot(u"The index path %s is a drive-letter path, which cannot be used here\n",
                       *p.Value(CServerParameters::kIndexPath));
    return false;
  }
  // The caller's options are const, so the failure handler is set in a copy.
  index::CacheOptions withFailure = options;
  withFailure.failure = &nuvroReadFailure();
  return readers.LoadFrom(p.MakePath(CServerParameters::kIndexPath, u""), context, withFailure);
}

void ServerContext::setTextStarts(std::vector<std::int32_t> starts) {
  std::lock_guard<std::mutex> lock(startsMutex_);
  textStarts_ = std::move(starts);
  textCount_ = static_cast<std::int32_t>(textStarts_.size());
  buildStarts_ = nullptr;
  buildAside_ = false;
  // Stored last, with release order: a thread that sees true without taking the lock also sees the
  // filled vector.
  startsReady_.store(true, std::memory_order_release);
}

// Only the count is needed now; the starts are built at the first call of textStarts. Since
// readers use the vector without the lock, neither setter may run while another thread holds a
// reference to it.
void ServerContext::deferTextStarts(std::int32_t count, std::function<std::vector<std::int32_t>()> build,
                                    bool aside) {
  std::lock_guard<std::mutex> lock(startsMutex_);
  textStarts_.clear();
  textCount_ = count;
  buildStarts_ = std::move(build);
  buildAside_ = aside;
  startsReady_.store(false, std::memory_order_release);
}

const std::vector<std::int32_t>& ServerContext::textStarts() const {
  if (!startsReady_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(startsMutex_);
    // Another thread may have built the starts while this one waited for the lock. The builder
    // runs under that lock, so it must not call textStarts itself. If it throws, the flag stays
    // false and the next call tries again.
    if (!startsReady_.load(std::memory_order_relaxed)) {
      textStarts_ = buildStarts_();
      startsReady_.store(true, std::memory_order_release);
    }
  }
  return textStarts_;
}

int ServerContext::textOfPosition(std::int64_t p) const {
  // The first start greater than p, minus one: positions before the first
  // start give −1, positions at or after the last start the last text.
  const std::vector<std::int32_t>& starts = textStarts();
  // Needs the starts in ascending order. With starts 0, 100, 250, position 99 gives text 0, 100
  // gives 1 and 300 gives 2.
  auto it = std::upper_bound(starts.begin(), starts.end(), p,
                             [](std::int64_t v, std::int32_t start) { return v < start; });
  return static_cast<int>(it - starts.begin()) - 1;
}

}  // namespace server
