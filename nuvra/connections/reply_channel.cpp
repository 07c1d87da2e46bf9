// nuvra/connections/reply_channel.cpp
#include "nuvra/connections/reply_channel.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/wait.h"

namespace connections {

// Sends NUL-ended requests and collects each reply on a worker thread, so the user interface can
// go on pumping. Receive starts the worker, pumps and watches for Esc until Work has filled the
// result, then joins it. Interrupt and Stop leave their request in urgent_ or stop_ and set wake_,
// which brings the worker out of its wait to look at them. Work goes round one loop: stop flag,
// urgent messages, deadline, wait, receive.
ReplyChannel::ReplyChannel(ClientUi& ui, std::size_t chunk, std::size_t maxReply)
    : ui_(ui), chunk_(chunk), maxReply_(maxReply) {}

ReplyChannel::~ReplyChannel() = default;

platform::Status ReplyChannel::Connect(const std::string& host, int port, int& error) {
  platform::Status s = platform::connectTcp(host, port, stream_, error);
  // Without it a peer that vanished would be waited for as long as the
  // silence bound allows.
  if (s) (void)stream_.setDeadPeerTimeout(kDeadPeer);
  return s;
}

namespace {

// 1800000 ms gives "1800 seconds" and 1500 ms "1.5 seconds". Further digits are cut, not rounded:
// 1590 ms also gives "1.5 seconds".
std::string Seconds(std::chrono::milliseconds d) {
  const long long ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " seconds";
}

}  // namespace

void ReplyChannel::Close() { stream_.close(); }

platform::Status ReplyChannel::Send(std::string_view text, bool urgent, int& error) {
  error = 0;
  std::string bytes(text);
  bytes += '\0';
  platform::Status s = urgent ? stream_.sendUrgent(bytes) : stream_.sendAll(bytes);
  if (!s) error = stream_.lastError();
  return s;
}

void ReplyChannel::Interrupt(std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    urgent_.push_back(std::move(bytes));
  }
  // Set after the message is queued: a worker woken earlier could find the queue empty, clear the
  // event and sleep on with the message unsent.
  wake_.set();
}

void ReplyChannel::Stop() {
  // Stored before the wake for the same reason as in Interrupt: the worker must see the flag when
  // it comes round.
  stop_.store(true);
  wake_.set();
}

ReplyChannel::Result ReplyChannel::Receive(const std::function<void()>& onEscape) {
  Result result;
  if (!stream_.isOpen()) {
    result.kind = Result::Kind::kError;
    result.errorText = "Not connected to the server";
    return result;
  }
  Wait wait;
  Wait::Current current(wait);
  std::thread worker;
  try {
    // result is the worker's until the wait has finished.
    worker = std::thread([&] {
      Work(result);
      wait.Finish();
    });
  } catch (const std::system_error& e) {
    // No thread to receive on: the request is lost, as after a socket error.
    result.kind = Result::Kind::kError;
    result.errorText = std::string("Cannot wait for the server's reply: ") + e.what();
    return result;
  }
  try {
    while (!wait.Finished()) {
      // Take comes last in the test, so a press is consumed only when interrupts are allowed and
      // there is a callback to run.
      if (g_bInterruptible.load() && onEscape && EscapeKey::Take()) {
        onEscape();
        continue;
      }
      ui_.PumpWhileWaiting(wait);
    }
  } catch (...) {
    // The worker writes into this frame: it must end first.
    Stop();
    worker.join();
    throw;
  }
  // Needed even though the wait has finished: destroying a thread that was not joined ends the
  // program.
  worker.join();
  return result;
}

void ReplyChannel::Work(Result& result) {
  using Clock = std::chrono::steady_clock;
  std::string collected;
  std::vector<char> buffer(chunk_);
  // Bounds are measured from the last bytes received and from the first
  // interrupt sent.
  Clock::time_point lastData = Clock::now();
  std::optional<Clock::time_point> interrupted;
  for (;;) {
    if (stop_.load()) {
      result.kind = Result::Kind::kStopped;
      return;
    }
    std::vector<std::string> urgent;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapped out under the lock and sent after it is released, so Interrupt never waits for a
      // socket send.
      urgent.swap(urgent_);
    }
    // A failed urgent send shows again as a failed receive.
    for (const std::string& bytes : urgent) (void)stream_.sendUrgent(bytes);
    // Only the first interrupt starts its bound; pressing Esc again does not extend it.
    if (!urgent.empty() && !interrupted) interrupted = Clock::now();

    std::optional<Clock::time_point> deadline;
    const char* why = nullptr;
    std::chrono::milliseconds bound{0};
    if (silence_.count() > 0) {
      deadline = lastData + silence_;
      why = "The server sent nothing for ";
      bound = silence_;
    }
    // The earlier deadline wins. With the default bounds, data at 0 s and an interrupt at 10 s,
    // the interrupt's 25 s replaces the silence bound's 1800 s.
    if (interrupted && afterInterrupt_.count() > 0 && (!deadline || *interrupted + afterInterrupt_ < *deadline)) {
      deadline = *interrupted + afterInterrupt_;
      why = "The server did not answer the interrupt within ";
      bound = afterInterrupt_;
    }
    std::chrono::milliseconds timeout(-1);
    if (deadline) {
      // Rounded up, so a last fraction of a millisecond is still waited for and zero means the
      // deadline has really been reached.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        result.kind = Result::Kind::kTimedOut;
        result.errorText = why + Seconds(bound);
        return;
      }
      timeout = left;
    }
    std::vector<platform::WaitEntry> entries(2);
    entries[0].fd = stream_.fd();
    entries[1].fd = wake_.fd();
    if (platform::waitReady(entries, timeout) < 0) {
      result.kind = Result::Kind::kError;
      result.errorText = "Cannot wait for the server's reply";
      return;
    }
    if (entries[1].ready) {
      // Cleared before the loop reads stop_ and urgent_ again, so a request made after that
      // reading sets the event anew and is not lost.
      wake_.clear();
      continue;
    }
    // Covers a wait that ran out as well: the next pass finds no time left and reports kTimedOut.
    if (!entries[0].ready) continue;
    std::size_t got = 0;
    bool wouldBlock = false;
    platform::Status s = stream_.receiveNow(buffer.data(), buffer.size(), got, wouldBlock);
    if (!s) {
      result.kind = Result::Kind::kError;
      result.error = stream_.lastError();
      result.errorText = s.message();
      return;
    }
    // Must come before the test of got, where zero bytes mean that the server closed the
    // connection.
    if (wouldBlock) continue;
    if (got == 0) {
      result.kind = Result::Kind::kClosed;
      return;
    }
    ++result.receives;
    lastData = Clock::now();
    collected.append(buffer.data(), got);
    const bool complete = buffer[got - 1] == '\0';
    // "OK 1" followed by "2" and a NUL counts 4 after the first piece and 5 after the second,
    // which completes "OK 12".
    const std::size_t length = complete ? collected.find('\0') : collected.size();
    // The NUL is not counted, so a reply of exactly maxReply_ bytes is accepted. Testing on every
    // piece also bounds what an unfinished reply can collect.
    if (length > maxReply_) {
      result.kind = Result::Kind::kTooLong;
      return;
    }
    if (complete) {
      collected.resize(length);
      result.reply = std::move(collected);
      result.kind = Result::Kind::kReply;
      return;
    }
  }
}

}  // namespace connections
