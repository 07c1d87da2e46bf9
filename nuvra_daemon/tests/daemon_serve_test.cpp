// The accept loop and the session loop over real loopback sockets, with an
// adapter made for the test: framing, interrupts, logins, logs, faults.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nuvra_daemon/listener.h"
#include "nuvra_daemon/password_hash.h"
#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "platform/system.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An adapter that runs requests side by side (no lock) and understands:
//   "echo:X"  -> "X"
//   "count"   -> how many requests this session has made ("1", "2", ...)
//   "wait"    -> waits until the session is interrupted (at most 20 s),
//                then "interrupted"
//   "big"     -> a reply of 64 MB
class TestAdapter : public CNuvraServer {
 public:
  // Counts itself in and out of the adapter's openSessions, so a test can tell whether the daemon
  // released its sessions. It keeps a reference to that counter, so the adapter must outlive every
  // session.
  struct Session : AdapterSession {
    explicit Session(std::atomic<int>& open) : open_(open) { ++open_; }
    ~Session() override { --open_; }
    int requests = 0;
    std::atomic<int>& open_;
  };

  bool start(const std::string&, bool) override { return true; }
  std::string request(AdapterSession& s, const std::string& message) override {
    // The cast holds because openSession() creates no other type.
    auto& session = static_cast<Session&>(s);
    // Counted before the message is looked at, so a "count" request includes itself.
    ++session.requests;
    if (message.rfind("echo:", 0) == 0) return message.substr(5);
    if (message == "count") return std::to_string(session.requests);
    if (message == "wait") {
      // Raised before the loop, so that a test can wait until the request is really running before
      // it interrupts it.
      ++waiting;
      // The limit turns a lost interrupt into a "not interrupted" reply, not a test that hangs.
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!s.isInterrupted() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
      // Lowered before the reply is returned, so a client that has its reply already sees the
      // lower count.
      --waiting;
      return s.isInterrupted() ? "interrupted" : "not interrupted";
    }
    // 64u << 20 is 67,108,864 bytes, meant to be far more than the socket buffers take, so that
    // sending is still under way when the peer resets.
    if (message == "big") return std::string(64u << 20, 'b');
    // The question mark shows that a message reached the adapter unrecognised; the legacy test
    // uses this to see where its greeting went.
    return "?" + message;
  }
  // Has to work while request() is running for the same session: it only sets the flag that the
  // "wait" loop polls.
  void interrupt(AdapterSession& s) override { s.setInterrupted(true); }
  int getAPIVersion() override { return 1203; }
  std::string getName() override { return "Test"; }
  std::unique_ptr<AdapterSession> openSession() override { return std::make_unique<Session>(openSessions); }

  // Both counters are atomic because connection threads change them while the test thread reads
  // them.
  std::atomic<int> openSessions{0};
  std::atomic<int> waiting{0};
};

using Client = testing::WireClient;
using testing::kGreeting;

// A daemon on a free loopback port, accepting on its own thread.
class ServeTest : public ::testing::Test {
 protected:
  // Only prepares services_; the daemon is built in startDaemon(), which leaves a test room to
  // change the settings, the thread starter or the acceptor first.
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-serve-", dir_));
    services_.adapter = &adapter_;
    services_.watcher = &watcher_;
    services_.config.apiVersion = 1203;
    services_.config.corpusName = "Test";
    // No pause after a failed login, so that the login test runs quickly.
    services_.failedLoginDelay = 0ms;
  }
  void TearDown() override {
    // The daemon goes first, since its logs are in the directory removed next.
    stop();
    fs::remove_all(dir_);
  }

  void startDaemon() {
    accessLog_ = std::make_unique<AccessLog>((dir_ / "nuvra_access_log.txt").string());
    // Console lines may come from the daemon's threads, so console_ is written, and read by tests,
    // under consoleMutex_.
    daemon_ = std::make_unique<Daemon>(services_, *accessLog_, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(consoleMutex_);
      console_ += line;
    });
    if (threadStarter_) daemon_->setThreadStarter(threadStarter_);
    if (acceptor_) daemon_->setAcceptor(acceptor_);
    // Port 0 lets the system pick a free port. Listening starts before the accept thread does, so
    // port() is known and clients can connect as soon as startDaemon() returns.
    ASSERT_TRUE(daemon_->listen(0, true));
    // drained_ needs no lock: the thread writes it when run() returns, and stop() reads it only
    // after the join.
    thread_ = std::thread([this] { drained_ = daemon_->run(10s); });
  }
  void stop() {
    // Lets a test stop the daemon itself: TearDown() calls stop() again and then finds daemon_
    // empty.
    if (daemon_ == nullptr) return;
    daemon_->stop();
    thread_.join();
    EXPECT_TRUE(drained_) << "every connection ended";
    daemon_.reset();
  }
  int port() const { return daemon_->port(); }
  // Waits (bounded) until the daemon's connection threads have ended.
  bool connectionsEnd() {
    // 3000 rounds of 10 ms bound the wait at about 30 seconds.
    for (int i = 0; i < 3000 && daemon_->liveConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
    return daemon_->liveConnections() == 0;
  }
  // The condition runs on the test thread and is checked once more after the loop, so it may only
  // read state that is atomic or locked, and must still hold on that last check.
  bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
  }
  std::string readFile(const fs::path& p) { return testing::fileText(p); }

  fs::path dir_;
  // Declared before daemon_, so it is destroyed after it; services_ holds plain pointers to the
  // adapter and the watcher.
  TestAdapter adapter_;
  InterruptWatcher watcher_;
  SessionServices services_;
  // Left empty, this and acceptor_ keep the daemon's own behaviour; startDaemon() installs them
  // only when a test has set them.
  Daemon::ThreadStarter threadStarter_;
  Daemon::Acceptor acceptor_;
  std::unique_ptr<AccessLog> accessLog_;
  std::unique_ptr<Daemon> daemon_;
  std::thread thread_;
  bool drained_ = false;
  std::mutex consoleMutex_;
  std::string console_;
};

// The reply when no login is needed: an empty url and no authenticate attribute.
const std::string kGreetingReply = "<?nuvra-server api='1203' name='Test' url=''?>";

TEST_F(ServeTest, GreetsAndFramesPipelinedAndSplitMessages) {
  startDaemon();
  Client c(port());
  // The greeting in three segments.
  c.sendRaw("<?nuvra");
  // The pauses make it likely that the parts arrive in separate reads.
  std::this_thread::sleep_for(20ms);
  c.sendRaw("-client");
  std::this_thread::sleep_for(20ms);
  c.sendRaw("?>" + std::string(1, '\0'));
  EXPECT_EQ(c.reply(), kGreetingReply);
  // Three messages in one segment, the last one cut in two.
  c.sendRaw(std::string("echo:a\0echo:b\0ech", 17));
  EXPECT_EQ(c.reply(), "a");
  EXPECT_EQ(c.reply(), "b");
  // The explicit lengths keep the NULs, at which a plain literal would be cut: 4 here, and 7 + 7 +
  // 3 = 17 above.
  c.sendRaw(std::string("o:c\0", 4));
  EXPECT_EQ(c.reply(), "c");
  // Three echoes and this request make 4: the daemon answers the greeting without the adapter.
  EXPECT_EQ(c.ask("count"), "4") << "one adapter session per connection";
  Client other(port());
  EXPECT_EQ(other.ask(kGreeting), kGreetingReply);
  EXPECT_EQ(other.ask("count"), "1");
}

TEST_F(ServeTest, InterruptsOnlyTheRequestOfTheSessionThatAsked) {
  startDaemon();
  Client a(port()), b(port());
  EXPECT_EQ(a.ask(kGreeting), kGreetingReply);
  EXPECT_EQ(b.ask(kGreeting), kGreetingReply);
  a.send("wait");
  b.send("wait");
  // Both requests must be running before the first mark is sent, because a mark that finds no
  // request is dropped.
  ASSERT_TRUE(waitFor([&] { return adapter_.waiting == 2; }));
  // The client's transport sends the first four bytes of "<?int?>" urgent.
  a.sendUrgent("<?in");
  EXPECT_EQ(a.reply(), "interrupted");
  EXPECT_EQ(adapter_.waiting, 1) << "the other request still runs";
  // An interrupt that reached the wrong session would have produced a reply here.
  EXPECT_TRUE(b.nothingWaiting());
  b.sendUrgent("<?in");
  EXPECT_EQ(b.reply(), "interrupted");
  // No fragment of the marks spoils the next request, and no reply was
  // sent for them.
  EXPECT_EQ(a.ask("echo:next"), "next");
  EXPECT_EQ(b.ask("echo:next"), "next");
  // A mark sent with the request in one segment interrupts it too.
  a.sendRaw("wait" + std::string(1, '\0') + "<?in");
  EXPECT_EQ(a.reply(), "interrupted");
  // A mark that comes when no request runs is dropped.
  a.sendUrgent("<?in");
  EXPECT_EQ(a.ask("echo:after"), "after");
}

TEST_F(ServeTest, LegacyInterruptGetsNoReplyOfItsOwn) {
  services_.config.legacy = true;
  startDaemon();
  Client c(port());
  // The leading question mark comes from TestAdapter, so the greeting was passed on like any other
  // request.
  EXPECT_EQ(c.ask(kGreeting), "?" + kGreeting) << "in legacy mode the greeting is a command";
  c.send("wait");
  ASSERT_TRUE(waitFor([&] { return adapter_.waiting == 1; }));
  // The legacy client sends "INT" and its NUL urgent.
  c.sendUrgent(std::string("INT\0", 4));
  EXPECT_EQ(c.reply(), "interrupted");
  // Had INT been answered separately, that reply would be read here in place of "x".
  EXPECT_EQ(c.ask("echo:x"), "x") << "the reply to INT is the interrupted call's";
}

TEST_F(ServeTest, WrongLoginsFailFailTermThenClose) {
  const fs::path users = dir_ / "nuvra_users.xml";
  std::string hash;
  ASSERT_TRUE(hashPassword("good", hash));
  ASSERT_TRUE(platform::replaceFileContents(
      users, "<nuvra_users><download>http://d/</download><user><name>anna</name><pwd>" + hash +
                 "</pwd></user></nuvra_users>"));
  UsersTable table;
  std::vector<std::string> notices;
  ASSERT_TRUE(table.load(users.string(), notices));
  // Logins need all of this: the table to check them against, the switch that adds
  // authenticate='true' to the greeting, and the url and limit copied from the loaded file.
  services_.users = &table;
  services_.config.loginRequired = true;
  services_.config.downloadUrl = table.downloadUrl();
  services_.config.attemptLimit = table.attemptLimit();
  startDaemon();

  const std::string greeting = "<?nuvra-server api='1203' name='Test' url='http://d/' authenticate='true'?>";
  Client bad(port());
  EXPECT_EQ(bad.ask(kGreeting), greeting);
  EXPECT_EQ(bad.ask("<?auth name='anna' pwd='bad'?>"), "<?auth status='fail'?>");
  // An unknown name gets the same answer as a wrong password, so the reply does not tell which
  // names exist.
  EXPECT_EQ(bad.ask("<?auth name='nobody' pwd='good'?>"), "<?auth status='fail'?>");
  EXPECT_EQ(bad.ask("<?auth name='anna' pwd='good'?>"), "<?auth status='term'?>");
  EXPECT_EQ(bad.reply(), "<closed>");

  Client good(port());
  EXPECT_EQ(good.ask(kGreeting), greeting);
  // The request is answered with a login failure and never reaches the adapter, but the connection
  // stays open for the login that follows.
  EXPECT_EQ(good.ask("echo:x"), "<?auth status='fail'?>") << "no call before the login";
  EXPECT_EQ(good.ask("<?auth name='anna' pwd='good'?>"), "<?auth status='ok'?>");
  EXPECT_EQ(good.ask("echo:x"), "x");
}

TEST_F(ServeTest, StalledHalfMessagesDoNotStopOthers) {
  startDaemon();
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < 50; ++i) {
    stalled.push_back(std::make_unique<Client>(port()));
    // Half a greeting without its NUL: each of these 50 connections stays open with an unfinished
    // message.
    stalled.back()->sendRaw("<?nuvra-cli");
  }
  std::vector<std::thread> served;
  std::atomic<int> good{0};
  for (int i = 0; i < 5; ++i)
    served.emplace_back([&, i] {
      Client c(port());
      bool ok = c.ask(kGreeting) == kGreetingReply;
      // Each number is used once, for example 307 for client 3 in round 7, so a reply sent to the
      // wrong connection would be noticed.
      for (int r = 0; r < 20; ++r) ok = ok && c.ask("echo:" + std::to_string(i * 100 + r)) == std::to_string(i * 100 + r);
      if (ok) ++good;
    });
  for (std::thread& t : served) t.join();
  EXPECT_EQ(good, 5);
  // These 6 bytes complete "<?nuvra-client?>" and its NUL.
  for (auto& s : stalled) s->sendRaw(std::string("ent?>\0", 6));
  for (auto& s : stalled) EXPECT_EQ(s->reply(), kGreetingReply) << "the stalled ones are served once whole";
}

TEST_F(ServeTest, PeersThatResetMidRequestOrMidReply) {
  startDaemon();
  {
    Client c(port());
    EXPECT_EQ(c.ask(kGreeting), kGreetingReply);
    c.send("wait");
    ASSERT_TRUE(waitFor([&] { return adapter_.waiting == 1; }));
    c.socket().resetAndClose();
    // A peer that is gone no longer holds its request.
    EXPECT_TRUE(waitFor([&] { return adapter_.waiting == 0; }));
  }
  {
    Client c(port());
    EXPECT_EQ(c.ask(kGreeting), kGreetingReply);
    c.send("big");
    char buffer[4096];
    std::size_t n = 0;
    // Takes at most 4096 bytes of the 64 MB, so the reset comes in the middle of the reply.
    EXPECT_TRUE(c.socket().receive(buffer, sizeof buffer, n));
    EXPECT_GT(n, 0u) << "the reply has started";
    c.socket().resetAndClose();
  }
  // Waited for first, because a session is released as its connection ends.
  EXPECT_TRUE(connectionsEnd());
  EXPECT_EQ(adapter_.openSessions, 0) << "the sessions were released";
  Client after(port());
  EXPECT_EQ(after.ask(kGreeting), kGreetingReply);
}

TEST_F(ServeTest, AnOversizedMessageEndsOnlyItsConnection) {
  services_.maxMessageBytes = 1024;
  startDaemon();
  Client ok(port());
  EXPECT_EQ(ok.ask(kGreeting), kGreetingReply);
  Client big(port());
  // No NUL among the 4096 bytes: the limit of 1024 has to act on an unfinished message.
  big.sendRaw(std::string(4096, 'x'));
  EXPECT_EQ(big.reply(), "<closed>");
  // With "echo:" this is 1005 bytes, just under the limit, on a connection opened before the
  // oversized one.
  EXPECT_EQ(ok.ask("echo:" + std::string(1000, 'y')), std::string(1000, 'y'));
}

TEST_F(ServeTest, AConnectionWithoutAThreadIsClosedAndTheDaemonGoesOn) {
  std::atomic<int> calls{0};
  threadStarter_ = [&calls](std::function<void()> body) {
    // Only the first connection is refused a thread. That is why the refused client waits for its
    // close before the second one connects.
    if (calls++ == 0) return false;
    std::thread(std::move(body)).detach();
    return true;
  };
  startDaemon();
  Client refused(port());
  EXPECT_EQ(refused.reply(), "<closed>");
  Client served(port());
  EXPECT_EQ(served.ask(kGreeting), kGreetingReply);
  std::lock_guard<std::mutex> lock(consoleMutex_);
  EXPECT_NE(console_.find("Cannot start a thread"), std::string::npos) << console_;
}

TEST_F(ServeTest, AccessLogAndOneSessionLogPerConnection) {
  // Appending an empty path adds the trailing separator, so the log names land inside dir_ and not
  // beside it.
  SessionLogNumbers numbers((dir_ / "").string());
  services_.sessionLogs = &numbers;
  // A log left by an earlier run is neither overwritten nor appended to.
  ASSERT_TRUE(platform::replaceFileContents(dir_ / "nuvra_session0.txt", "earlier run"));
  startDaemon();
  {
    Client a(port());
    EXPECT_EQ(a.ask(kGreeting), kGreetingReply);
    Client b(port());
    EXPECT_EQ(b.ask("<?auth name='anna' pwd='topsecret'?>"), "<?auth status='fail'?>");
    EXPECT_EQ(a.ask("echo:1"), "1");
  }
  // The closing tag checked below is written when a connection ends, so the logs are read only
  // after both have.
  ASSERT_TRUE(connectionsEnd());
  EXPECT_EQ(readFile(dir_ / "nuvra_session0.txt"), "earlier run");
  // Joined, because the checks below should not depend on which connection got which number.
  std::string both = readFile(dir_ / "nuvra_session1.txt") + readFile(dir_ / "nuvra_session2.txt");
  const std::string bom = "\xEF\xBB\xBF<session_log>\n";
  EXPECT_EQ(readFile(dir_ / "nuvra_session1.txt").rfind(bom, 0), 0u);
  EXPECT_EQ(readFile(dir_ / "nuvra_session2.txt").rfind(bom, 0), 0u);
  EXPECT_NE(both.find(kGreeting + "\r\n" + kGreetingReply + "\r\necho:1\r\n1\r\n</session_log>\n"),
            std::string::npos)
      << both;
  // The nine letters of "topsecret" appear as nine asterisks, while the name and the reply stay
  // readable.
  EXPECT_NE(both.find("<?auth name='anna' pwd='*********'?>\r\n<?auth status='fail'?>\r\n"), std::string::npos)
      << both;
  EXPECT_EQ(both.find("topsecret"), std::string::npos) << "no password in any log";

  const std::string access = readFile(dir_ / "nuvra_access_log.txt");
  std::istringstream lines(access);
  std::string line;
  int connections = 0, disconnections = 0;
  while (std::getline(lines, line)) {
    // "<date and time>: <event>", the date as "%c" writes it.
    ASSERT_GT(line.size(), 26u) << line;
    // In the C locale "%c" gives 24 characters, as in "Thu Jan  1 00:00:00 1970", so the separator
    // is at 24 and the event starts at 26.
    EXPECT_EQ(line.substr(24, 2), ": ") << line;
    if (line.find(": Connection from ") != std::string::npos) ++connections;
    // 13 is the length of " disconnected" with its leading space.
    if (line.size() > 13 && line.substr(line.size() - 13) == " disconnected") ++disconnections;
  }
  EXPECT_EQ(connections, 2) << access;
  EXPECT_EQ(disconnections, 2) << access;
}

TEST_F(ServeTest, StopEndsEveryConnection) {
  startDaemon();
  Client idle(port());
  EXPECT_EQ(idle.ask(kGreeting), kGreetingReply);
  Client busy(port());
  EXPECT_EQ(busy.ask(kGreeting), kGreetingReply);
  busy.send("wait");
  ASSERT_TRUE(waitFor([&] { return adapter_.waiting == 1; }));
  // One connection is idle and one is inside a request, so stopping has to end both kinds; stop()
  // also checks that run() saw them all finish.
  stop();
  EXPECT_EQ(idle.reply(), "<closed>");
  const std::string r = busy.reply();
  // Either is accepted: the interrupted request's reply may or may not get out before the
  // connection closes.
  EXPECT_TRUE(r == "interrupted" || r == "<closed>") << r;
  EXPECT_EQ(adapter_.openSessions, 0);
}

TEST_F(ServeTest, OutOfDescriptorsTheAcceptLoopPausesAndRecovers) {
  std::atomic<bool> exhausted{true};
  std::atomic<int> attempts{0};
  // Returns true with the connection in out, or false with the reason in error, which decides
  // whether the accept loop pauses.
  acceptor_ = [&](platform::TcpListener& listener, platform::TcpStream& out, int& error) {
    ++attempts;
    if (exhausted) {
      // What accept says when the process has no descriptor left; the
      // connection stays queued, so the listener stays readable.
      error = EMFILE;
      return false;
    }
    if (listener.accept(out)) return true;
    error = listener.lastError();
    return false;
  };
  startDaemon();
  // The system completes the connection while it is still queued, so the client connects although
  // nothing has been accepted.
  Client waiting(port());
  ASSERT_TRUE(waitFor([&] { return attempts > 0; }));
  // With pauses of 20, 40, 80 and 160 ms the attempts fall at about 0, 20, 60, 140 and 300 ms, and
  // the next at 620, so some five are expected; the bound of 12 leaves room.
  std::this_thread::sleep_for(500ms);
  // Retrying at once would have made hundreds of thousands of attempts.
  EXPECT_LT(attempts, 12) << "pauses of 20, 40, 80, 160 ms and more";
  exhausted = false;
  EXPECT_EQ(waiting.ask(kGreeting), kGreetingReply) << "the queued connection is served once accept works";
}

TEST(AcceptBackoffTest, PausesOnlyForWantOfResourcesAndGrowsToALimit) {
  AcceptBackoff b;
  EXPECT_EQ(b.afterFailure(ECONNABORTED), 0ms) << "a connection that went away: try again at once";
  EXPECT_EQ(b.afterFailure(EMFILE), AcceptBackoff::kFirst);
  // Different shortages share one growing pause: ENFILE after EMFILE doubles it and does not start
  // again.
  EXPECT_EQ(b.afterFailure(ENFILE), AcceptBackoff::kFirst * 2);
  // Enough failures in a row to reach the upper limit, where the pause must stay.
  for (int i = 0; i < 20; ++i) b.afterFailure(ENOMEM);
  EXPECT_EQ(b.afterFailure(ENOBUFS), AcceptBackoff::kLongest);
  // One successful accept forgets the earlier failures, so the next shortage starts from the
  // shortest pause.
  b.afterSuccess();
  EXPECT_EQ(b.afterFailure(EMFILE), AcceptBackoff::kFirst);
}

}  // namespace
}  // namespace nuvra_daemon
