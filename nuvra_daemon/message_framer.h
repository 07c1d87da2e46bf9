// nuvra_daemon/message_framer.h
//
// Cuts one connection's received bytes into messages. Every message on the
// wire ends with a NUL byte; a chunk may hold several messages or part of
// one, so the framer splits at each NUL and keeps the rest for the next
// message (platform::NulFramer). It also takes out the client's interrupt marks, which are no
// messages and get no reply: in object-API mode the four bytes "<?in"
// (sent urgent, kept in the stream in place) before a message, in legacy
// mode the message "INT" whose NUL was sent urgent. A mark interrupts the
// request it follows. An "INT" sent as an ordinary message is a command
// like any other, which the legacy library answers ("NO COMMAND"), so a
// client that types it is not left waiting.
// Not thread-safe; one framer per connection, used under its session's lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace nuvra_daemon {

// The largest message a connection may send (its NUL not counted); a
// longer one ends only that connection.
inline constexpr std::size_t kMaxMessageBytes = 32u << 20;
// A legacy command line is short: its arguments have a few thousand
// characters at most.
inline constexpr std::size_t kMaxLegacyMessageBytes = 1u << 20;
// Before it has logged in a client sends only its greeting and login
// messages, each a few hundred bytes.
inline constexpr std::size_t kMaxPreLoginMessageBytes = 4096;

class MessageFramer {
 public:
  enum class Mode { kObjectApi, kLegacy };

  struct Message {
    std::string text;  // without its NUL
    // An interrupt mark came after this message, before the next one: its
    // request starts interrupted.
    bool interruptFollows = false;
  };

  struct FeedResult {
    // Interrupt marks that follow the message taken last by next() (the one
    // whose request may be running); marks after a queued message are kept
    // with it instead.
    int interrupts = 0;
    // The message being assembled passed the limit; the framer takes no
    // more bytes and the connection must end.
    bool overflow = false;
  };

  explicit MessageFramer(Mode mode, std::size_t maxMessageBytes = kMaxMessageBytes);

  // urgentFirst: the first of these bytes is the one the peer's urgent
  // send marked (the socket was at the mark before this receive).
  FeedResult feed(std::string_view bytes, bool urgentFirst = false);
  bool hasMessage() const { return !ready_.empty(); }
  // The oldest complete message; hasMessage() must be true.
  Message next();
  // Bytes held: queued messages and the one being assembled.
  std::size_t bufferedBytes() const { return queuedBytes_ + nul_.pending(); }
  bool overflowed() const { return nul_.overflowed(); }
  // Bytes of the message being assembled (no NUL yet).
  std::size_t pendingBytes() const { return nul_.pending(); }

 private:
  void markInterrupt(FeedResult& result);

  Mode mode_;
  platform::NulFramer nul_;
  // The bytes of the message being assembled were looked at for a mark
  // already: they are no mark.
  bool startChecked_ = false;
  std::deque<Message> ready_;  // complete messages, oldest first
  std::size_t queuedBytes_ = 0;
  // Offsets in the connection's byte stream: bytes fed so far, where the
  // next message begins, and the last urgent byte (none: npos).
  std::size_t fed_ = 0;
  std::size_t taken_ = 0;
  std::size_t urgentAt_ = std::string::npos;
};

}  // namespace nuvra_daemon
