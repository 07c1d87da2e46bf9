// nuvra_daemon/message_framer.cpp
#include "nuvra_daemon/message_framer.h"

namespace nuvra_daemon {

namespace {

// The first four bytes of "<?int?>", which the client's transport sends
// urgent when the user stops a request.
constexpr std::string_view kObjectInterrupt = "<?in";
// The legacy client's interrupt command.
constexpr std::string_view kLegacyInterrupt = "INT";

}  // namespace

MessageFramer::MessageFramer(Mode mode, std::size_t maxMessageBytes)
    : mode_(mode), nul_(maxMessageBytes) {}

void MessageFramer::markInterrupt(FeedResult& result) {
  if (ready_.empty())
    ++result.interrupts;
  else
    ready_.back().interruptFollows = true;
}

MessageFramer::FeedResult MessageFramer::feed(std::string_view bytes, bool urgentFirst) {
  FeedResult result;
  if (nul_.overflowed()) {
    result.overflow = true;
    return result;
  }
  if (urgentFirst && !bytes.empty()) urgentAt_ = fed_;
  fed_ += bytes.size();
  nul_.append(bytes.data(), bytes.size());
  for (;;) {
    if (mode_ == Mode::kObjectApi && !startChecked_) {
      // A new message starts here: it may be an interrupt mark instead.
      const std::string_view head = nul_.peek().substr(0, kObjectInterrupt.size());
      if (head.empty()) break;
      if (head == kObjectInterrupt.substr(0, head.size())) {
        if (head.size() < kObjectInterrupt.size()) break;  // wait for the rest
        nul_.skip(kObjectInterrupt.size());
        taken_ += kObjectInterrupt.size();
        markInterrupt(result);
        continue;
      }
      startChecked_ = true;
    }
    Message m;
    if (!nul_.next(m.text)) break;
    startChecked_ = false;
    const std::size_t nulAt = taken_ + m.text.size();
    taken_ = nulAt + 1;
    if (mode_ == Mode::kLegacy && m.text == kLegacyInterrupt && urgentAt_ == nulAt) {
      markInterrupt(result);
      continue;
    }
    queuedBytes_ += m.text.size();
    ready_.push_back(std::move(m));
  }
  result.overflow = nul_.overflowed();
  return result;
}

MessageFramer::Message MessageFramer::next() {
  Message m = std::move(ready_.front());
  ready_.pop_front();
  queuedBytes_ -= m.text.size();
  return m;
}

}  // namespace nuvra_daemon
