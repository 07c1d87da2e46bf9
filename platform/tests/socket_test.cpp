// TCP streams, the listener and the NUL framing, over loopback only.
#include "platform/socket.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {
namespace {

TEST(SocketTest, LoopbackExchange) {
  TcpListener listener;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide; port()
  // then tells which one it was.
  ASSERT_TRUE(listener.listen("127.0.0.1", 0));
  ASSERT_GT(listener.port(), 0);
  std::thread peer([&] {
    TcpStream s;
    ASSERT_TRUE(listener.accept(s));
    std::string got;
    char buf[3];
    std::size_t n = 0;
    // Small reads: the sender's bytes arrive whatever the chunking.
    while (got.size() < 6 && s.receive(buf, sizeof buf, n) && n > 0) got.append(buf, n);
    // The explicit length keeps the trailing NUL, which a plain literal would lose.
    EXPECT_EQ(got, std::string("hello\0", 6));
    EXPECT_TRUE(s.sendAll(std::string(1 << 20, 'x')));
  });
  TcpStream client;
  ASSERT_TRUE(connectTcp("127.0.0.1", listener.port(), client));
  ASSERT_TRUE(client.sendAll(std::string("hello\0", 6)));
  std::size_t total = 0, n = 0;
  char buf[65536];
  while (total < (1u << 20) && client.receive(buf, sizeof buf, n) && n > 0) total += n;
  EXPECT_EQ(total, 1u << 20) << "a large send arrives whole";
  // The stream s is local to the thread's lambda, so once the join returns it has been destroyed
  // and its end closed.
  peer.join();
  // The peer's socket is closed: an orderly end reads as 0 bytes.
  EXPECT_TRUE(client.receive(buf, sizeof buf, n));
  EXPECT_EQ(n, 0u);
}

// The bound on a vanished peer: keep-alive probes from half of it on, three
// of them in the other half, and unacknowledged data given up after it.
TEST(SocketTest, ADeadPeerIsGivenUpWithinTheBound) {
  TcpListener listener;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0));
  TcpStream client;
  ASSERT_TRUE(connectTcp("127.0.0.1", listener.port(), client));
  ASSERT_TRUE(client.setDeadPeerTimeout(std::chrono::seconds(60)));
  // Reads the value back from the kernel; it starts at -1 so that a failed call cannot pass for a
  // real setting. For 60 seconds the first probe comes after 60 / 2 = 30, the next ones 30 / 3 =
  // 10 apart, and TCP_USER_TIMEOUT counts in milliseconds.
  auto option = [&](int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    EXPECT_EQ(::getsockopt(client.fd(), level, name, &value, &size), 0);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
}

TEST(SocketTest, FailuresCarryTheSystemText) {
  // A port nobody listens on: take a free one and close it again.
  int port = 0;
  {
    TcpListener l;
    ASSERT_TRUE(l.listen("127.0.0.1", 0));
    port = l.port();
  }
  TcpStream s;
  Status refused = connectTcp("127.0.0.1", port, s);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message(), "Connection refused");
  EXPECT_FALSE(s.isOpen());

  // The .invalid domain is reserved and never resolves. The resolver's wording varies between
  // systems, so only the presence of a text is checked.
  Status unknown = connectTcp("no-such-host.invalid", 7000, s);
  EXPECT_FALSE(unknown);
  EXPECT_FALSE(unknown.message().empty());

  TcpListener bad;
  EXPECT_FALSE(bad.listen("not-an-address", 0));
}

TEST(SocketTest, SendingToAClosedPeerFailsWithoutASignal) {
  TcpListener listener;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0));
  TcpStream client;
  ASSERT_TRUE(connectTcp("127.0.0.1", listener.port(), client));
  {
    TcpStream accepted;
    ASSERT_TRUE(listener.accept(accepted));
  }  // closed at once
  // The first sends may still be accepted by the kernel; soon one fails
  // with EPIPE or ECONNRESET, and the process is not killed by SIGPIPE.
  Status last;
  // Stops at the first failure; the cap of 100 sends of 64 KiB keeps a send that never fails from
  // looping for ever.
  for (int i = 0; i < 100 && last; ++i) last = client.sendAll(std::string(65536, 'y'));
  EXPECT_FALSE(last);
}

TEST(SocketTest, ShutdownEndsABlockedAccept) {
  TcpListener listener;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0));
  Status result;
  std::thread waiter([&] {
    TcpStream s;
    result = listener.accept(s);
  });
  // Nothing orders this after the accept, which may already be blocked or may start only later; it
  // has to fail in both cases.
  listener.shutdown();
  // The thread writes result, so it may be read only after the join.
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(NulFramerTest, SplitsAtEachNul) {
  struct Case {
    const char* why;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
    std::size_t pending;
  };
  using namespace std::string_literals;
  // The s suffix keeps NULs inside the literals. The last number of a case is what stays buffered
  // once next() has returned false: "a\0b" yields a and leaves one byte.
  const Case cases[] = {
      {"one message in one chunk", {"abc\0"s}, {"abc"}, 0},
      {"a message over three chunks", {"a"s, "b"s, "c\0"s}, {"abc"}, 0},
      {"two messages in one chunk", {"a\0b\0"s}, {"a", "b"}, 0},
      {"a NUL inside a chunk keeps the rest for the next", {"a\0b"s}, {"a"}, 1},
      {"the rest completes later", {"a\0b"s, "c\0"s}, {"a", "bc"}, 0},
      {"an empty message", {"\0"s}, {""}, 0},
      {"nothing complete", {"abc"s}, {}, 3},
  };
  for (const Case& c : cases) {
    NulFramer f(100);
    std::vector<std::string> got;
    std::string m;
    for (const std::string& chunk : c.chunks) {
      f.append(chunk.data(), chunk.size());
      while (f.next(m)) got.push_back(m);
    }
    EXPECT_EQ(got, c.messages) << c.why;
    EXPECT_EQ(f.pending(), c.pending) << c.why;
    EXPECT_FALSE(f.overflowed()) << c.why;
  }
}

TEST(NulFramerTest, MessagesPastTheLimitOverflow) {
  std::string m;
  NulFramer incomplete(4);
  incomplete.append("abcde", 5);
  EXPECT_FALSE(incomplete.next(m));
  EXPECT_TRUE(incomplete.overflowed()) << "five bytes without a NUL";

  NulFramer complete(4);
  // The 11 bytes are 4 + 1 and 5 + 1, each message with its NUL. The limit of 4 counts the message
  // without its NUL, and the overflow shows once next() reaches the longer one.
  complete.append("abcd\0abcde\0", 11);
  EXPECT_TRUE(complete.next(m));
  EXPECT_EQ(m, "abcd") << "exactly the limit is allowed";
  EXPECT_FALSE(complete.next(m));
  EXPECT_TRUE(complete.overflowed()) << "a complete message longer than the limit";
}


// A listener on a free loopback port with one accepted connection.
struct LoopbackPair {
  TcpListener listener;
  TcpStream client;
  TcpStream server;
  // ASSERT macros need a function returning void and leave only that function, so callers wrap
  // this in ASSERT_NO_FATAL_FAILURE. One thread is enough, as the kernel completes the connection
  // from the listen queue before accept is called.
  void open() {
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    ASSERT_TRUE(connectTcp("127.0.0.1", listener.port(), client));
    ASSERT_TRUE(listener.accept(server));
  }
  std::string receiveExactly(TcpStream& from, std::size_t n) {
    std::string got;
    char buffer[64];
    std::size_t r = 0;
    // Asks for no more than is still missing, so later bytes stay in the socket. The result is
    // shorter than n when the stream ends or fails first.
    while (got.size() < n && from.receive(buffer, std::min(sizeof buffer, n - got.size()), r) && r > 0)
      got.append(buffer, r);
    return got;
  }
};

TEST(SocketTest, UrgentBytesInlineStayInPlaceAndAreSignalled) {
  LoopbackPair p;
  ASSERT_NO_FATAL_FAILURE(p.open());
  ASSERT_TRUE(p.server.setUrgentInline(true));
  char b[4];
  std::size_t n = 0;
  bool wouldBlock = false;
  ASSERT_TRUE(p.server.receiveNow(b, sizeof b, n, wouldBlock));
  EXPECT_TRUE(wouldBlock) << "nothing sent yet";
  ASSERT_TRUE(p.client.sendAll("one"));
  ASSERT_TRUE(p.client.sendUrgent("<?in"));
  ASSERT_TRUE(p.client.sendAll("two"));
  std::vector<WaitEntry> wait{{p.server.fd(), true, false}};
  EXPECT_EQ(waitReady(wait, std::chrono::seconds(10)), 1);
  EXPECT_TRUE(wait[0].ready) << "urgent data is signalled";
  // 3 + 4 + 3 bytes in the order sent. Without the inline setting the last urgent byte, the n,
  // would be taken out of the normal stream.
  EXPECT_EQ(p.receiveExactly(p.server, 10), "one<?intwo");
  EXPECT_EQ(p.server.peerAddress(), "127.0.0.1");
  EXPECT_FALSE(p.server.peerName().empty());
}

TEST(SocketTest, AResetPeerAndABindConflictGiveTheirCodes) {
  LoopbackPair p;
  ASSERT_NO_FATAL_FAILURE(p.open());
  // A reset, unlike an orderly close, makes the peer's receive fail instead of returning 0 bytes.
  p.client.resetAndClose();
  char b[4];
  std::size_t n = 0;
  EXPECT_FALSE(p.server.receive(b, sizeof b, n));
  EXPECT_EQ(p.server.lastError(), ECONNRESET);

  TcpListener second;
  // The pair's listener still holds this port, so the failure comes at the bind step.
  EXPECT_FALSE(second.listen("127.0.0.1", p.listener.port()));
  EXPECT_EQ(second.failedStep(), TcpListener::Step::kBind);
  EXPECT_EQ(second.lastError(), EADDRINUSE);
  // EMFILE means the process has run out of descriptors, whereas ECONNABORTED concerns a single
  // connection.
  EXPECT_TRUE(isResourceExhaustion(EMFILE));
  EXPECT_FALSE(isResourceExhaustion(ECONNABORTED));
  EXPECT_EQ(errorText(ECONNREFUSED), "Connection refused");
}

TEST(SocketTest, AWakeEventEndsAWait) {
  WakeEvent wake;
  std::vector<WaitEntry> wait{{wake.fd(), false, false}};
  EXPECT_EQ(waitReady(wait, std::chrono::milliseconds(0)), 0);
  std::thread setter([&] { wake.set(); });
  // Waits without limit. The event stays set until cleared, so it does not matter whether set()
  // runs before or during the wait.
  EXPECT_EQ(waitReady(wait, std::chrono::milliseconds(-1)), 1);
  setter.join();
  // clear() tells whether the event was set, hence true once and then false.
  EXPECT_TRUE(wake.clear());
  EXPECT_FALSE(wake.clear());
}

TEST(NulFramerTest, MarksBetweenMessagesCanBeSkipped) {
  using namespace std::string_literals;
  NulFramer f(100);
  const std::string bytes = "a\0<?inb\0"s;
  f.append(bytes.data(), bytes.size());
  std::string m;
  ASSERT_TRUE(f.next(m));
  // peek() shows the unread bytes, NUL included, without consuming them. Skipping the four bytes
  // of the mark leaves "b\0"; otherwise the next message would read "<?inb".
  EXPECT_EQ(f.peek(), "<?inb\0"s);
  f.skip(4);
  ASSERT_TRUE(f.next(m));
  EXPECT_EQ(m, "b");
  EXPECT_EQ(f.pending(), 0u);
}

}  // namespace
}  // namespace platform
