// Several daemons behind a TCP load balancer: two nuvra_daemon processes
// over the sample corpus and Debian's haproxy in TCP mode in front of them,
// all on loopback; fifty clients through haproxy each get the answers a
// client of one daemon gets.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "nuvra_daemon/tests/support/daemon_process.h"
#include "nuvra_daemon/tests/support/wire_client.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "server/tests/support/sample_corpus.h"

namespace nuvra_daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::testing::SampleCorpus;
using testing::DaemonProcess;
using testing::firstString;
using testing::kGreeting;
using testing::methodCall;
using testing::WireClient;

const char* kHaproxy = "/usr/sbin/haproxy";

std::string readAll(const fs::path& p) { return testing::fileText(p); }

// A port that was free a moment ago (haproxy binds its own).
int freePort() {
  platform::TcpListener l;
  return l.listen("127.0.0.1", 0) ? l.port() : 0;
}

// One client's conversation, with the handles of solutions written by kind.
std::vector<std::string> conversation(WireClient& c) {
  std::vector<std::string> replies;
  replies.push_back(c.ask(kGreeting));
  replies.push_back(c.ask(methodCall(u"getWordCount")));
  for (const char* q : {"<cql><phrase>the</phrase></cql>", "<cql><pattern>sea.*</pattern></cql>",
                        "<cql><element name=\"p\"/></cql>"}) {
    const std::string solved = c.ask(methodCall(u"solve", q));
    replies.push_back(std::regex_replace(solved, std::regex("sol\\(\\d+\\)"), "sol(*)"));
    const std::string handle = firstString(solved);
    replies.push_back(c.ask(methodCall(u"Solution_getCount", handle)));
    replies.push_back(c.ask(methodCall(u"Solution_getCorpusTextCount", handle)));
  }
  return replies;
}

TEST(LoadBalancerTest, FiftyClientsThroughHaproxyToTwoDaemons) {
  ASSERT_TRUE(fs::exists(kHaproxy)) << "Debian's haproxy is needed (scripts/install-deps installs it)";
  ASSERT_TRUE(SampleCorpus::get().indexed());
  fs::path dir;
  ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-haproxy-", dir));
  fs::create_directories(dir / "d1");
  fs::create_directories(dir / "d2");
  {
    DaemonProcess d1, d2;
    ASSERT_TRUE(d1.start({"-p", SampleCorpus::get().parameterFile()}, dir / "d1")) << d1.console();
    ASSERT_TRUE(d2.start({"-p", SampleCorpus::get().parameterFile()}, dir / "d2")) << d2.console();

    std::vector<std::string> reference;
    {
      WireClient direct(d1.port());
      reference = conversation(direct);
    }
    ASSERT_EQ(reference[0], "<?nuvra-server api='1203' name='Demo' url=''?>");

    // One backend per daemon, TCP mode: a session is one connection, so it
    // stays with the daemon that holds its handles.
    const int front = freePort();
    ASSERT_GT(front, 0);
    ASSERT_TRUE(platform::replaceFileContents(
        dir / "haproxy.cfg",
        "global\n  maxconn 512\n"
        "defaults\n  mode tcp\n  timeout connect 5s\n  timeout client 120s\n  timeout server 120s\n"
        "frontend nuvra\n  bind 127.0.0.1:" + std::to_string(front) + "\n  default_backend daemons\n"
        "backend daemons\n  balance roundrobin\n"
        "  server d1 127.0.0.1:" + std::to_string(d1.port()) + " check\n"
        "  server d2 127.0.0.1:" + std::to_string(d2.port()) + " check\n"));
    platform::ChildProcess haproxy;
    platform::ProcessStreams streams;
    streams.output = dir / "haproxy.out";
    streams.error = dir / "haproxy.err";
    ASSERT_TRUE(haproxy.start({kHaproxy, "-db", "-f", (dir / "haproxy.cfg").string()}, dir, streams).started);
    bool up = false;
    for (int i = 0; i < 1000 && !up; ++i) {
      platform::TcpStream probe;
      up = platform::connectTcp("127.0.0.1", front, probe).isOk();
      if (!up) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(up) << readAll(dir / "haproxy.err");

    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 50; ++i)
      clients.emplace_back([&] {
        WireClient c(front);
        if (conversation(c) == reference) ++good;
      });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(good, 50);

    haproxy.terminate();
    platform::ProcessResult ended;
    EXPECT_TRUE(haproxy.wait(30s, ended));
    EXPECT_EQ(d1.stop(), 0);
    EXPECT_EQ(d2.stop(), 0);
    // Round robin gave each daemon its share of the clients.
    for (const char* d : {"d1", "d2"}) {
      const std::string log = readAll(dir / d / "nuvra_access_log.txt");
      int sessions = 0;
      for (std::size_t at = log.find("Connection from"); at != std::string::npos;
           at = log.find("Connection from", at + 1))
        ++sessions;
      EXPECT_GE(sessions, 20) << d << ":\n" << log;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nuvra_daemon
