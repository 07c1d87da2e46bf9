// nuvra/connections/reply_channel.cpp
#include "nuvra/connections/reply_channel.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/wait.h"

namespace connections {

ReplyChannel::ReplyChannel(ClientUi& ui, std::size_t chunk, std::size_t maxReply)
    : ui_(ui), chunk_(chunk), maxReply_(maxReply) {}

ReplyChannel::~ReplyChannel() = default;

platform::Status ReplyChannel::Connect(const std::string& host, int port, int& error) {
  return platform::connectTcp(host, port, stream_, error);
}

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
  wake_.set();
}

void ReplyChannel::Stop() {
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
  worker.join();
  return result;
}

void ReplyChannel::Work(Result& result) {
  std::string collected;
  std::vector<char> buffer(chunk_);
  for (;;) {
    if (stop_.load()) {
      result.kind = Result::Kind::kStopped;
      return;
    }
    std::vector<std::string> urgent;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      urgent.swap(urgent_);
    }
    // A failed urgent send shows again as a failed receive.
    for (const std::string& bytes : urgent) (void)stream_.sendUrgent(bytes);

    std::vector<platform::WaitEntry> entries(2);
    entries[0].fd = stream_.fd();
    entries[1].fd = wake_.fd();
    if (platform::waitReady(entries, std::chrono::milliseconds(-1)) < 0) {
      result.kind = Result::Kind::kError;
      result.errorText = "Cannot wait for the server's reply";
      return;
    }
    if (entries[1].ready) {
      wake_.clear();
      continue;
    }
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
    if (wouldBlock) continue;
    if (got == 0) {
      result.kind = Result::Kind::kClosed;
      return;
    }
    ++result.receives;
    collected.append(buffer.data(), got);
    const bool complete = buffer[got - 1] == '\0';
    const std::size_t length = complete ? collected.find('\0') : collected.size();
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
