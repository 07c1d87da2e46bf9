// Allocation failure while compiling or solving: every failing allocation,
// one at a time, must end the query with code 4 (never a crash, a leak or
// another error), and the server must stay usable afterwards. The XML
// parse of the query is left out: Xerces-C itself does not survive every
// failed allocation (it can leave a half-built grammar behind), so the
// failures start with the first allocation after the parse.
//
// This binary replaces the global allocation functions so that the n-th
// allocation of a call can be made to fail; it holds only such tests.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <gtest/gtest.h>

#include "platform/side_task.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/cql/cql_parser.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_server.h"
#include "server/tests/test_support.h"

namespace {

std::atomic<long> g_countdown{-1};  // below 0: never fail; else fail when it reaches 0
std::atomic<long> g_allocations{0};

void* allocate(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const long left = g_countdown.load(std::memory_order_relaxed);
  if (left >= 0) {
    // One allocation fails; the ones after it (clean-up included) succeed.
    g_countdown.store(left - 1, std::memory_order_relaxed);
    if (left == 0) return nullptr;
  }
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace server {
namespace {

namespace fs = std::filesystem;
using NUVRO_NAMESPACE::CNuvroIError;
using NUVRO_NAMESPACE::OwnedError;
using server::testing::RecordingMonitor;
using server::testing::ScratchDir;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

TEST(SolveAllocationFailureTest, EveryFailedAllocationIsCodeFour) {
  ScratchDir dir;
  const fs::path root = dir.path() / "corpus";
  ASSERT_EQ(platform::runProcess({bin("mf_corpus_gen"), "--out", root.string(), "--seed", "3", "--words", "600",
                                  "--texts", "2"})
                .exitCode,
            0);
  const std::string index = "cd '" + root.string() + "' && '" + bin("nuvra-indexer") +
                            "' -p corpus_parameters.xml > indexer.txt 2>&1";
  ASSERT_EQ(platform::runProcess({"/bin/sh", "-c", index}).exitCode, 0);

  ScratchDir temp;
  RecordingMonitor monitor;
  const std::string params = (root / "corpus_parameters.xml").string();
  const std::string program = std::string(MF_BINARY_DIR) + "/bin";
  const std::string tempText = temp.path().string();
  const NUVRO_NAMESPACE::CNuvroIParameters p{params.c_str(), &monitor, nullptr, tempText.c_str(),
                                             program.c_str()};
  std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
  ASSERT_TRUE(s->Init(p)) << monitor.all8();

  const char16_t* const queries[] = {
      u"<cql><phrase>the</phrase></cql>",
      u"<cql><seq><phrase>the</phrase><or><phrase>a</phrase><pattern>[a-z]+</pattern></or></seq></cql>",
      u"<cql><scope><element name=\"div\"><attribute name=\"n\" var=\"yes\">1</attribute></element>"
      u"<element name=\"body\"/></scope></cql>",
  };
  // Once as the machine runs it, and once with the pattern's matching and
  // sorting split over threads (an allocation that fails on a thread of
  // its own must end the query the same way).
  for (unsigned threads : {0u, 4u})
  for (const char16_t* q : queries) {
    platform::setWorkerCountForTesting(threads);
    SCOPED_TRACE(platform::utf16ToUtf8(q) + (threads == 0 ? "" : ", on threads"));
    // A successful run first (it also loads the query schema) and its
    // number of allocations.
    g_allocations = 0;
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> first(s->solve(q));
    const long needed = g_allocations.load();
    ASSERT_TRUE(first) << "the query finds nothing in the fixture";
    const int hits = first->getCount();
    // The parse's share: the first allocations of solve.
    cql::CqlParser parser(program + "/cql.xsd");
    std::u16string message;
    ASSERT_TRUE(parser.Parse(q, message));
    g_allocations = 0;
    ASSERT_TRUE(parser.Parse(q, message));
    const long parse = g_allocations.load();
    ASSERT_GT(needed, parse);
    int failures = 0;
    for (long k = parse; k < needed; ++k) {
      g_countdown = k;
      try {
        delete s->solve(q);
      } catch (CNuvroIError* thrown) {
        const OwnedError e(thrown);
        g_countdown = -1;
        EXPECT_EQ(e->getCode(), CNuvroIError::memory) << "allocation " << k << ": "
                                                      << platform::utf16ToUtf8(e->getMessage());
        ++failures;
      }
      g_countdown = -1;
    }
    EXPECT_GT(failures, 0);
    // Still sound afterwards.
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution> again(s->solve(q));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getCount(), hits);
  }
  platform::setWorkerCountForTesting(0);
}

// A side task (work offered to a thread of its own, as a pattern's
// compile offers some) that cannot be made for want of memory leaves
// nothing behind: each failing allocation in turn, the leak checker at
// exit being the judge.
TEST(SolveAllocationFailureTest, ASideTaskThatCannotBeMadeLeavesNothing) {
  platform::setWorkerCountForTesting(2);
  int failures = 0;
  for (long k = 0;; ++k) {
    bool ran = false;
    g_countdown = k;
    try {
      platform::SideTask task({[&] { ran = true; }});
      g_countdown = -1;
      task.Finish(0);
      EXPECT_TRUE(ran);
      break;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    g_countdown = -1;
  }
  EXPECT_GT(failures, 1);
  platform::setWorkerCountForTesting(0);
}

}  // namespace
}  // namespace server
