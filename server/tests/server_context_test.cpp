// server/tests/server_context_test.cpp
#include "server/server_context.h"

#include <gtest/gtest.h>

#include "server/nuvro_error.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::RecordingMonitor;

CNuvroIParameters params(CNuvroIBootMonitor* monitor, CNuvroIInterruptHandler* handler,
                         const char* temp) {
  return {"/c/corpus_parameters.xml", monitor, handler, temp, "/prog"};
}

TEST(ServerContextTest, BootMessagesAreCutToTheMonitorLimit) {
  RecordingMonitor monitor;
  ServerContext ctx;
  CNuvroIParameters p = params(&monitor, nullptr, "");
  ctx.Setup(p);
  ctx.reportBoot(u"Locs file %d missing\n", 3);
  ctx.reportBootText(std::u16string(1500, u'a'));
  // A cut that would split a surrogate pair keeps the pair whole.
  ctx.reportBootText(std::u16string(999, u'b') + u"\U00010400" + u"c");
  ASSERT_EQ(monitor.messages.size(), 3u);
  EXPECT_EQ(monitor.messages[0], u"Locs file 3 missing\n");
  EXPECT_EQ(monitor.messages[1], std::u16string(1000, u'a'));
  EXPECT_EQ(monitor.messages[2], std::u16string(999, u'b'));

  ServerContext silent;  // no monitor: nothing happens
  silent.reportBoot(u"dropped %d", 1);
}

TEST(ServerContextTest, InterruptThrowsCodeOne) {
  struct Handler : CNuvroIInterruptHandler {
    bool isInterrupted() override { return stop; }
    bool stop = false;
  } handler;
  ServerContext ctx;
  CNuvroIParameters p = params(nullptr, &handler, "");
  ctx.Setup(p);
  ctx.checkInterrupt();
  handler.stop = true;
  try {
    ctx.checkInterrupt();
    FAIL() << "no interrupt";
  } catch (CNuvroIError* e) {
    EXPECT_EQ(e->getCode(), CNuvroIError::interrupt);
    EXPECT_EQ(std::u16string(e->getMessage()), u"Interrupt");
    delete e;
  }
  ServerContext none;  // without a handler nothing interrupts
  none.checkInterrupt();
}

TEST(ServerContextTest, TemporaryPathLosesOneTrailingSlash) {
  struct Case { const char* why; const char* given; const char* kept; };
  const Case cases[] = {
      {"one slash is dropped", "/tmp/x/", "/tmp/x"},
      {"only one slash is dropped", "/tmp/x//", "/tmp/x/"},
      {"a backslash stays", "/tmp/x\\", "/tmp/x\\"},
      {"empty stays empty (the current directory)", "", ""},
      {"the root stays the root", "/", "/"},
  };
  for (const Case& c : cases) {
    ServerContext ctx;
    CNuvroIParameters p = params(nullptr, nullptr, c.given);
    ctx.Setup(p);
    EXPECT_EQ(ctx.tempPath(), c.kept) << c.why;
  }
}

TEST(ServerContextTest, TextOfPositionAgreesWithALinearScan) {
  ServerContext ctx;
  const std::vector<std::int32_t> starts = {5, 9, 9, 20, 2147483600};
  ctx.setTextStarts(starts);
  auto scan = [&](std::int64_t p) {
    std::size_t i = 0;
    while (i < starts.size() && starts[i] <= p) ++i;
    return static_cast<int>(i) - 1;
  };
  for (std::int64_t p : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{4}, std::int64_t{5},
                         std::int64_t{8}, std::int64_t{9}, std::int64_t{19}, std::int64_t{20},
                         std::int64_t{2147483599}, std::int64_t{2147483600},
                         std::int64_t{2147483647}})
    EXPECT_EQ(ctx.textOfPosition(p), scan(p)) << "position " << p;
  EXPECT_EQ(ctx.textOfPosition(4), -1) << "before the first start";
  EXPECT_EQ(ctx.textOfPosition(2147483647), 4) << "after the last start";
  ServerContext empty;
  EXPECT_EQ(empty.textOfPosition(100), -1);
}

}  // namespace
}  // namespace server
