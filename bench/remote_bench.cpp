// bench/remote_bench.cpp
//
// Per-call latency and throughput of the object API on three roads to one
// server: in process, through the proxy's in-process transport
// (getLocalServer), and through the proxy over TCP on loopback
// (getRemoteServer) to a server thread in this process that greets like
// the network daemon and hands each request to a stub server. Usage:
//   bench_remote corpus_parameters.xml [--calls N] [--query CQL]
// Measured, each over N calls (default 2000) after a warm-up:
//   wordcount     getWordCount: one round trip with nothing to compute
//   solve+count   solve of the query (default: a phrase of the first text's
//                 first two words) and getCount of its solution
//   hit+text      getHit of consecutive hits and getText with 40 units of
//                 context (skipped while the server does not answer hits)
// Each line: operation, road, microseconds per call (median of 10 batches),
// calls per second, microseconds added over in process. The server's
// temporary files go to a scratch directory removed at the end; each
// solution file is removed right after its call. A proxy solution also
// sends Solution_release when it is deleted, so solve+count is three
// messages on the proxies' roads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

namespace fs = std::filesystem;
using namespace NUVRO_NAMESPACE;

// The daemon's exchange, reduced to what the socket road needs: greeting,
// then every message to the stub server.
class GreetingServer {
 public:
  explicit GreetingServer(CNuvroIStubServer& stub) : stub_(stub) {
    if (!listener_.listen("127.0.0.1", 0)) std::abort();
    thread_ = std::thread([this] { run(); });
  }
  ~GreetingServer() {
    listener_.shutdown();
    if (platform::TcpStream* c = connection_.load()) c->shutdown();
    thread_.join();
  }
  int port() const { return listener_.port(); }

 private:
  void run() {
    platform::TcpStream s;
    if (!listener_.accept(s)) return;
    connection_ = &s;
    platform::NulFramer framer(64u << 20);
    std::vector<char> buffer(1 << 16);
    std::string message;
    for (;;) {
      std::size_t n = 0;
      if (!s.receive(buffer.data(), buffer.size(), n) || n == 0) break;
      framer.append(buffer.data(), n);
      while (framer.next(message)) {
        std::string reply;
        if (message == "<?nuvra-client?>") {
          reply = "<?nuvra-server api='1203' name='bench' url=''?>";
        } else {
          char* r = stub_.Transport(message.c_str());
          reply = r;
          std::free(r);
        }
        reply.push_back('\0');
        if (!s.sendAll(reply)) return;
      }
    }
    connection_ = nullptr;
  }

  CNuvroIStubServer& stub_;
  platform::TcpListener listener_;
  std::atomic<platform::TcpStream*> connection_{nullptr};
  std::thread thread_;
};

class Monitor : public CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(m).c_str()); }
};

double seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Microseconds per call: the median of ten batches of calls/10.
double measure(int calls, const std::function<void(int)>& call) {
  const int batch = std::max(1, calls / 10);
  for (int i = 0; i < std::min(batch, 50); ++i) call(i);  // warm-up
  std::vector<double> perCall;
  int done = 0;
  for (int b = 0; b < 10; ++b) {
    const double start = seconds();
    for (int i = 0; i < batch; ++i) call(done++);
    perCall.push_back((seconds() - start) * 1e6 / batch);
  }
  std::sort(perCall.begin(), perCall.end());
  return (perCall[4] + perCall[5]) / 2;
}

bool answers(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (CNuvroIError* e) {
    std::fprintf(stderr, "  (%s)\n", platform::utf16ToUtf8(e->getMessage()).c_str());
    delete e;
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_remote corpus_parameters.xml [--calls N] [--query CQL]\n");
    return 1;
  }
  int calls = 2000;
  std::u16string query;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--calls") == 0) calls = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--query") == 0) query = platform::utf8ToUtf16(argv[i + 1]);
  }
  fs::path temp;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "bench-remote-", temp)) return 1;
  const std::string tempPath = temp.string();
  const std::string program = platform::programDirectory().string();
  Monitor monitor;
  const CNuvroIParameters p{argv[1], &monitor, nullptr, tempPath.c_str(), program.c_str()};
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  if (!server) return 1;
  CNuvroIStubServer* stub = CNuvroImplementation::getStubServer(server.get());
  std::unique_ptr<CNuvroInterface> local(CNuvroProxyImplementation::getLocalServer(server.get()));
  GreetingServer greeter(*stub);
  std::unique_ptr<CNuvroInterface> remote(CNuvroProxyImplementation::getRemoteServer("127.0.0.1", greeter.port(), &monitor));
  if (!local || !remote) return 1;
  if (query.empty()) query = u"<cql><phrase>the</phrase></cql>";

  struct Road {
    const char* name;
    CNuvroInterface* s;
  };
  const Road roads[] = {{"in process", server.get()}, {"local proxy", local.get()}, {"socket proxy", remote.get()}};
  std::printf("%-12s %-13s %12s %12s %12s\n", "operation", "road", "us/call", "calls/s", "added us");
  auto report = [&](const char* op, const std::function<void(CNuvroInterface&, int)>& call) {
    double base = 0;
    for (const Road& r : roads) {
      const double us = measure(calls, [&](int i) { call(*r.s, i); });
      if (r.s == server.get()) base = us;
      std::printf("%-12s %-13s %12.1f %12.0f %12.1f\n", op, r.name, us, 1e6 / us, us - base);
    }
  };

  report("wordcount", [](CNuvroInterface& s, int) { s.getWordCount(); });
  // Each solution file is removed once measured, so that every road finds
  // the temporary directory as small as the first did.
  auto removeFile = [&](const char16_t* handle) {
    const std::string h = platform::utf16ToUtf8(handle);
    const int number = std::atoi(h.c_str() + 4);
    char name[32];
    std::snprintf(name, sizeof name, "x%07d.tmp", number);
    std::error_code ec;
    fs::remove(temp / name, ec);
  };
  report("solve+count", [&](CNuvroInterface& s, int) {
    std::unique_ptr<CNuvroISolution> sol(s.solve(query.c_str()));
    if (sol) {
      sol->getCount();
      removeFile(sol->serialize());
    }
  });
  std::unique_ptr<CNuvroISolution> probe(server->solve(query.c_str()));
  if (probe && answers([&] { std::unique_ptr<CNuvroIHit>(probe->getHit(0)); })) {
    const int hits = probe->getCount();
    double base = 0;
    for (const Road& r : roads) {
      std::unique_ptr<CNuvroISolution> sol(static_cast<CNuvroISolution*>(r.s->deserialize(probe->serialize())));
      const double us = measure(calls, [&](int i) {
        std::unique_ptr<CNuvroIHit> h(sol->getHit(i % hits));
        if (h) h->getText(40, 4000);
      });
      if (r.s == server.get()) base = us;
      std::printf("%-12s %-13s %12.1f %12.0f %12.1f\n", "hit+text", r.name, us, 1e6 / us, us - base);
    }
  } else {
    std::printf("%-12s %-13s %12s\n", "hit+text", "(all)", "not answered by the server yet");
  }
  std::printf("peak RSS %.0f MiB\n", static_cast<double>(platform::peakResidentBytes()) / (1 << 20));
  probe.reset();
  remote.reset();
  local.reset();
  server.reset();
  std::error_code ec;
  fs::remove_all(temp, ec);
  return 0;
}
