// nuvra/connections/transport.h
//
// CTransport: the query client's own transport for the proxy library
// (CNuvroTransport). The object-API adapter makes one for a remote corpus
// and hands it to getCustomServer; the proxy connects it once, sends every
// XML-RPC request through it and closes it at the end. It speaks the
// network daemon's greeting and login, checks the API version and offers a
// client update, receives each reply on a worker thread while the
// user-interface thread keeps painting (ReplyChannel), and sends the
// urgent interrupt when the user presses Esc during an interruptible
// request.
//
// Every failure is thrown as a new CNuvroTransportError (code 0); the
// catcher deletes it.
//
// Threads: used on the user-interface thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "nuvra/connections/reply_channel.h"
#include "server/include/nuvro.h"

namespace connections {
class ClientUi;
}

class CNuvroTransportError : public NUVRO_NAMESPACE::CNuvroIError {
 public:
  explicit CNuvroTransportError(std::u16string message) : message_(std::move(message)) {}
  const char16_t* getMessage() const override { return message_.c_str(); }
  code getCode() const override { return general; }

 private:
  std::u16string message_;
};

class CTransport : public NUVRO_NAMESPACE::CNuvroTransport {
 public:
  // Runs the client update for an address; true when the installer was
  // started (the client then ends).
  using Updater = std::function<bool(const std::string& url)>;

  // Replies are received in pieces of this size; the longest reply and the
  // longest request taken.
  static constexpr std::size_t kReceiveChunk = 500000;
  static constexpr std::size_t kMaxReply = std::size_t{64} << 20;
  static constexpr std::size_t kMaxRequest = std::size_t{32} << 20;

  // Stores host and port; no network activity.
  CTransport(std::string host, int port, connections::ClientUi& ui, Updater updater);
  virtual ~CTransport();

  // The proxy's operations.
  void connect() override { Connect(); }
  void close() override { Close(); }
  char* Transport(const char* request) override;
  void reserved() override {}
  void message(const char* text) override { ShowMessage(text); }

  // Opens the connection and runs the greeting, the version check, the
  // update offer and the login: true after a login, false when the server
  // asked for none. Throws "Server is not Nuvra 1.2", "API version mismatch
  // (server=%d, client=%d)", "Login failed", "XXX" (the update installer was
  // started), or the system's text of a socket failure.
  bool Connect();
  void Close();
  void ShowMessage(const char* text);

  // The bounds of a wait for a reply (ReplyChannel): nothing received for
  // silence, or no reply within afterInterrupt of an Esc, ends the request
  // with "The server sent nothing for %s seconds" or "The server did not
  // answer the interrupt within %s seconds" and closes the connection.
  void SetReplyTimeouts(std::chrono::milliseconds silence, std::chrono::milliseconds afterInterrupt) {
    channel_.SetTimeouts(silence, afterInterrupt);
  }

  // Set to the proxy library's API version before Connect.
  unsigned clientApiVersion;

 private:
  bool Login(const std::string& serverName);
  std::string Exchange(const std::string& request);
  [[noreturn]] void Fail(const std::u16string& message);

  std::string host_;
  int port_;
  connections::ClientUi& ui_;
  Updater updater_;
  connections::ReplyChannel channel_;
  bool waiting_ = false;  // a request waits for its reply
};

// The proxy library's API version (1203).
unsigned GetClientAPIVersion();
// The system's text for an error code, as UTF-16.
std::u16string GetSystemErrorText(int code);
