// bench/binding_bench.cpp
//
// The object API's cost per call in C++, the loop that
// bench/binding_bench.php runs through the PHP module, so that the two
// figures differ by what the binding adds (usage below).
// Prints, one a line: the corpus open time (ms), the hits of HITS_QUERY,
// and microseconds per call of solve (SOLVE_QUERY, its solution released
// at once and its record file removed, as the module does for a solution
// never serialised), getHit (hit i mod count of the solution of
// HITS_QUERY, released) and getHit followed by getText(1, 40), each over
// CALLS calls (default 10,000) after a warm-up of a tenth.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/support.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace api = NUVRO_NAMESPACE;

const char kUsage[] =
    "usage: bench_binding corpus_parameters.xml TEMPDIR SOLVE_QUERY HITS_QUERY [CALLS]\n"
    "Times the object API per call in C++: solve, getHit and getHit with getText,\n"
    "the loop that bench/binding_bench.php runs through the PHP module.\n"
    "  TEMPDIR       the server's temporary directory (it must exist)\n"
    "  SOLVE_QUERY   the query of the solve loop\n"
    "  HITS_QUERY    the query whose hits getHit reads (it must find some)\n"
    "  CALLS         calls per loop (default 10000), after a tenth as warm-up\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 getText gave nothing, 2 bad usage, the corpus did not\n"
    "open or HITS_QUERY finds nothing.\n";

class Quiet : public api::CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override { std::fprintf(stderr, "%s", platform::utf16ToUtf8(message).c_str()); }
};

template <typename F>
double microsecondsPerCall(int calls, F&& f) {
  for (int i = 0; i < calls / 10; ++i) f(i);
  const auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc < 5 || argc > 6) bench::usageError(kUsage);
  const int calls = argc > 5 ? std::max(std::atoi(argv[5]), 1) : 10000;
  const std::string program = platform::programDirectory().string();
  Quiet monitor;
  const api::CNuvroIParameters p{argv[1], &monitor, nullptr, argv[2], program.c_str()};
  const auto open0 = Clock::now();
  std::unique_ptr<api::CNuvroInterface> server(api::CNuvroImplementation::getServer(&p));
  const auto open1 = Clock::now();
  if (server == nullptr) {
    std::fprintf(stderr, "the corpus %s did not open\n", argv[1]);
    return 2;
  }
  const std::u16string query = platform::utf8ToUtf16(argv[3]);
  const std::u16string hitsQuery = platform::utf8ToUtf16(argv[4]);
  std::unique_ptr<api::CNuvroISolution> solution(server->solve(hitsQuery.c_str()));
  if (solution == nullptr || solution->getCount() == 0) {
    std::fprintf(stderr, "the query finds nothing\n");
    return 2;
  }
  const int count = solution->getCount();
  std::printf("open %.1f ms\n", std::chrono::duration<double, std::milli>(open1 - open0).count());
  std::printf("hits %d\n", count);
  const std::string temp = argv[2];
  // The record file of a solution, "x%07d.tmp" for the handle "sol(N)",
  // removed with it, as the module does for a solution never serialised.
  auto release = [&](std::unique_ptr<api::CNuvroISolution>& s) {
    const std::string handle = platform::utf16ToUtf8(s->serialize());
    s.reset();
    char name[32];
    std::snprintf(name, sizeof name, "/x%07ld.tmp", std::strtol(handle.c_str() + 4, nullptr, 10));
    std::remove((temp + name).c_str());
  };
  std::printf("solve %.2f us\n", microsecondsPerCall(calls, [&](int) {
                std::unique_ptr<api::CNuvroISolution> s(server->solve(query.c_str()));
                release(s);
              }));
  std::printf("getHit %.2f us\n", microsecondsPerCall(calls, [&](int i) {
                std::unique_ptr<api::CNuvroIHit> h(solution->getHit(i % count));
              }));
  std::size_t units = 0;
  std::printf("getHit+getText %.2f us\n", microsecondsPerCall(calls, [&](int i) {
                std::unique_ptr<api::CNuvroIHit> h(solution->getHit(i % count));
                units += std::u16string_view(h->getText(1, 40)).size();
              }));
  release(solution);
  return units == 0 ? 1 : 0;
}
