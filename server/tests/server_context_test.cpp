// server/tests/server_context_test.cpp
#include "server/server_context.h"

#include <gtest/gtest.h>

#include "index_core/index_readers.h"
#include "index_core/tests/index_fixture.h"
#include "platform/file.h"
#include "platform/path.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_error.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::RecordingMonitor;

// The context gets the monitor and handler as bare pointers, so the tests declare them ahead of it
// and they outlive it. No test here opens the fixed parameter file path; the one that needs a file
// passes its own path to Read.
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
  // The 999 units of b leave room for one more, but the pair needs two (units 1000 and 1001), so
  // the cut falls before it; the c after the pair is dropped too, not sent as a further message.
  EXPECT_EQ(monitor.messages[2], std::u16string(999, u'b'));

  ServerContext silent;  // no monitor: nothing happens
  silent.reportBoot(u"dropped %d", 1);
}

// The readers fail the server's way: a damaged block read after start-up is
// code 0 with the reader's message; a drive-letter index path is refused.
TEST(ServerContextTest, IndexReadersFailWithServerErrors) {
  testing::ScratchDir dir;
  testing::FixtureSpec spec;
  for (const char16_t* w : {u"one", u"two", u"three"}) {
    testing::FixtureEntry e;
    e.key = e.form = w;
    spec.entries.push_back(e);
  }
  for (int i = 0; i < 12; ++i) spec.tokens.push_back({i % 3, 0, 0});
  // Twelve records at four a block make blocks of records 0 to 3, 4 to 7 and 8 to 11. Record 0
  // thus lies in a block left whole and record 5 in block 1, the one damaged below.
  spec.recordsPerBlock = 4;
  std::filesystem::create_directories(dir / "index");
  testing::writeFixtureIndex(spec, dir / "index");
  std::string locs;
  ASSERT_TRUE(platform::readWholeFile(dir / "index" / "nvdblocs", locs));
  // Block 1's directory entry (header 20 bytes, 12 per entry: part,
  // offset, length) and the first byte after its zlib header.
  const std::int32_t offset1 =
      indexer::getI32(reinterpret_cast<const unsigned char*>(locs.data()) + 20 + 12 + 4);
  // The offset was read from byte 36 (20 + 12 + 4). The directory stays as written and only the
  // block's data changes, so the readers still open and the damage shows when the block is read.
  testing::flipByte(dir / "index" / "nvdblocs", static_cast<std::uint64_t>(offset1) + 6);

  // Writes the parameter file anew with the given index path, then keeps the start-up order: Setup
  // gives the context its monitor, Read reports through that context, and the readers load from
  // the path just read. Read is checked with EXPECT because a gtest ASSERT returns without a
  // value, which a lambda returning bool does not allow.
  auto open = [&](std::u16string_view indexPath, testing::RecordingMonitor& monitor,
                  ServerContext& ctx, index::IndexReaders& readers) {
    testing::writeUtf16Lines(dir / "corpus_parameters.xml",
                             {u"<corpus_parameters>",
                              u"<parameter name=\"indexpath\">" + std::u16string(indexPath) +
                                  u"</parameter>",
                              u"</corpus_parameters>"});
    CNuvroIParameters p = params(&monitor, nullptr, "");
    ctx.Setup(p);
    EXPECT_TRUE(ctx.parameters().Read(platform::pathText(dir / "corpus_parameters.xml"), ctx));
    return loadIndexReaders(readers, ctx, index::CacheOptions{});
  };
  {
    testing::RecordingMonitor monitor;
    ServerContext ctx;
    index::IndexReaders readers;
    ASSERT_TRUE(open(u"index", monitor, ctx, readers)) << monitor.all8();
    EXPECT_EQ(readers.occurrences.Occurrence(0).location, 0);
    try {
      readers.occurrences.Occurrence(5);
      // Unlike FAIL, this does not leave the test, so the drive-letter case below still runs.
      ADD_FAILURE() << "a damaged block was read";
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      EXPECT_EQ(e->getCode(), CNuvroIError::general);
      const std::string m = platform::utf16ToUtf8(e->getMessage());
      // The blank after the 1 keeps a block such as 10 from matching.
      EXPECT_NE(m.find("nvdblocs is damaged: block 1 "), std::string::npos) << m;
    }
  }
  {
    testing::RecordingMonitor monitor;
    ServerContext ctx;
    index::IndexReaders readers;
    EXPECT_FALSE(open(u"C:\\corpus\\index", monitor, ctx, readers));
    ASSERT_EQ(monitor.messages.size(), 1u);
    EXPECT_EQ(monitor.messages[0],
              u"The index path C:\\corpus\\index is a drive-letter path, which cannot be used here\n");
  }
}

TEST(ServerContextTest, InterruptThrowsCodeOne) {
  struct Handler : CNuvroIInterruptHandler {
    // The answer is a member the test changes after Setup, so the second check shows that the
    // context asks the handler anew.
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
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    EXPECT_EQ(e->getCode(), CNuvroIError::interrupt);
    EXPECT_EQ(std::u16string(e->getMessage()), u"Interrupt");
  }
  ServerContext none;  // without a handler nothing interrupts
  none.checkInterrupt();
}

// Dropping the slash of "/" would leave an empty path, which means the current directory, so the
// root keeps its single slash.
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
  // The repeated 9 is a text without positions: position 9 belongs to text 2, the last one
  // starting there, and text 1 is never the answer.
  const std::vector<std::int32_t> starts = {5, 9, 9, 20, 2147483600};
  ctx.setTextStarts(starts);
  // Counts the starts at or before p and takes one off: for 19 the starts 5, 9 and 9 count, giving
  // text 2; for 4 none does, giving -1.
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
