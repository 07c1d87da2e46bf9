// nuvra/connections/remote_server.h
//
// CRemoteServer: a legacy-protocol server over TCP (the network daemon in
// legacy mode). It adds to CServer the connection with its version rules
// (Connect), one exchange per command (Transact), the keep-alive, the
// urgent interrupt and the handling of a link that died; every command is
// formatted and read by CServer.
//
// Wire: each command is UTF-8 text and one NUL byte; each reply likewise.
// One command, one reply, strictly alternating, except that "LOGOUT" gets
// no reply read and the urgent "INT" none of its own: it asks the running
// command to stop, and that command's reply still comes.
//
// Once the link is dead (the server closed it, a socket error, a reply
// past the bound, or the user gave the connection up) every command
// answers "NO EXIT" without touching the socket, and the main window has
// been asked to close.
//
// Threads: used on the user-interface thread; each reply is received on a
// worker thread meanwhile (ReplyChannel).
#pragma once

#include <cstddef>
#include <string>

#include "nuvra/connections/reply_channel.h"
#include "nuvra/connections/server.h"

class CRemoteServer : public CServer {
 public:
  // The client's own version, times 1000, and the lowest server version it
  // works with.
  static constexpr int kClientVersion = 950;
  static constexpr int kMinServerVersion = 950;
  // The longest command, in UTF-8 bytes with its NUL, and the longest
  // reply taken, in bytes; replies are received in pieces of kReceiveChunk.
  static constexpr std::size_t kMaxCommand = 10000;
  static constexpr std::size_t kMaxReply = 1u << 20;
  static constexpr std::size_t kReceiveChunk = 10000;

  explicit CRemoteServer(connections::ClientUi& ui);
  // Sends "LOGOUT" without waiting when Connect succeeded; closes the
  // socket; stops the keep-alive.
  ~CRemoteServer() override;

  // Connects to the entry's address and port, sends "INFO" and applies the
  // version rules, then the base part. False after a message.
  bool Connect(CServerEntry* entry, bool logging) override;
  std::u16string Transact(const std::u16string& command, bool wait, bool urgent) override;

  // Gives the link up at once (the interrupt dialog's stop button): a
  // waiting command answers "NO EXIT" and the main window is asked to close.
  void Stop();
  // The bounds of a wait for a reply (ReplyChannel): past one the command
  // answers "NO EXIT" after a message that says which, and the link is
  // given up.
  void SetReplyTimeouts(std::chrono::milliseconds silence, std::chrono::milliseconds afterInterrupt) {
    m_socket.SetTimeouts(silence, afterInterrupt);
  }
  // The keep-alive: "TIMER" through this server, its reply ignored.
  void OnIdleTimer();

  bool Connected() const { return m_bConnected; }
  bool LinkDead() const { return m_bLinkDead; }
  int KeepAliveSeconds() const { return m_nKeepAliveSeconds; }
  // Receive calls that took bytes for the last reply (for tests).
  std::size_t LastReplyReceives() const { return lastReceives_; }

 private:
  void GiveUp();
  void StartKeepAlive();
  void StopKeepAlive();

  connections::ReplyChannel m_socket;
  bool m_bInterruptDialog = false;  // the interrupt dialog is shown
  unsigned m_nKeepAliveTimer = 0;   // 0: none running
  int m_nKeepAliveSeconds = 0;      // 0: no keep-alive
  bool m_bConnected = false;        // Connect passed the version check
  bool m_bPeerClosed = false;       // the last receive found the connection closed
  bool m_bLinkDead = false;
  bool stopRequested_ = false;  // Stop was called while a command waited
  std::size_t lastReceives_ = 0;
};

// Nothing needs starting for sockets here; kept for the corpus document,
// which calls it before it makes a server. Always true.
bool InitSockets();

// The name of a socket error code in messages ("CONNREFUSED" for 10061),
// or the code in decimal.
std::string GetWinsockErrorName(int code);
// The socket error code of the original platform for a system error
// number of this one (ECONNREFUSED gives 10061); 0 for none.
int WinsockCode(int systemError);
