// server/tests/temp_store_test.cpp
#include "server/temp_store.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "server/nuvro_error.h"
#include "server/server_context.h"
#include "platform/file.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

using testing::RecordingMonitor;
using testing::ScratchDir;

// The code of the CNuvroIError that f throws, or -1 when it throws none.
int thrownCode(const std::function<void()>& f) {
  try {
    f();
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    int code = e->getCode();
    return code;
  }
  return -1;
}

class TempStoreTest : public ::testing::Test {
 protected:
  TempStoreTest() { setTempPath(dir_.path().string()); }
  void setTempPath(const std::string& path) {
    temp_ = path;
    CNuvroIParameters p{"", &monitor_, nullptr, temp_.c_str(), ""};
    ctx_.Setup(p);
  }
  std::filesystem::path fileOf(int n) { return dir_ / platform::format8("x%07d.tmp", n); }
  // What result file n holds on disk.
  std::string onDisk(int n) {
    std::string kept;
    EXPECT_TRUE(platform::readWholeFile(fileOf(n), kept));
    return kept;
  }
  // A file made and asked for (so that it stays when its handle goes).
  int createAndFinish(CTempStore& store, std::size_t length = 4) {
    auto f = store.Create(length);
    store.Finish(*f);
    store.Materialise(*f);
    return f->number();
  }

  ScratchDir dir_;
  std::string temp_;
  RecordingMonitor monitor_;
  ServerContext ctx_;
};

// The files made while a budget is in force on the thread charge what they
// write to it, on whatever thread they are written; past it a write fails
// as on a full disk (code 0), and the file holds only what fitted. Files
// made outside the scope are charged to nobody.
TEST_F(TempStoreTest, ABudgetBoundsTheBytesItsFilesWrite) {
  CTempStore store(ctx_);
  store.setMemoryBudget(0);  // every record goes to its file at once
  const unsigned char record[28] = {1, 2, 3};
  auto budget = std::make_shared<TempBudget>(100);
  std::unique_ptr<CTempFile> charged;
  {
    const CTempStore::BudgetScope scope(budget);
    charged = store.Create(28);
  }
  std::unique_ptr<CTempFile> free = store.Create(28);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(thrownCode([&] { store.Append(*charged, record, 28, 1); }), -1) << i;
  EXPECT_EQ(budget->used(), 84u);
  EXPECT_EQ(thrownCode([&] { store.Append(*charged, record, 28, 1); }), 0) << "112 bytes are past 100";
  EXPECT_EQ(budget->used(), 84u) << "nothing taken for the write that failed";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(thrownCode([&] { store.Append(*free, record, 28, 1); }), -1);
  store.Finish(*free);
  EXPECT_EQ(onDisk(free->number()).size(), 280u);
  EXPECT_LE(onDisk(charged->number()).size(), 84u);

  // Writes from another thread (a record writer's) are charged too.
  auto small = std::make_shared<TempBudget>(1000);
  std::unique_ptr<CTempFile> big;
  {
    const CTempStore::BudgetScope scope(small);
    big = store.Create(28);
  }
  int code = -1;
  std::thread([&] {
    code = thrownCode([&] {
      CRecordWriter w(store, *big, 28);
      for (int i = 0; i < 100000; ++i) std::memcpy(w.Next(), record, 28);
      w.Flush();
    });
  }).join();
  EXPECT_EQ(code, 0);
  EXPECT_LE(small->used(), 1000u);
}

// The disk keeps its reserve: a write that would leave less free fails.
TEST_F(TempStoreTest, WritesNeverTakeTheDisksReserve) {
  CTempStore store(ctx_);
  store.setMemoryBudget(0);
  const unsigned char record[8] = {};
  auto ok = store.Create(8);
  EXPECT_EQ(thrownCode([&] { store.Append(*ok, record, 8, 1); }), -1) << "the default reserve leaves room here";
  store.setDiskReserve(std::uint64_t{1} << 62);
  auto f = store.Create(8);
  EXPECT_EQ(thrownCode([&] { store.Append(*f, record, 8, 1); }), 0);
}

TEST_F(TempStoreTest, NumbersSkipFilesOthersLeftAndNeverFollowSymlinks) {
  for (int n : {0, 1, 2, 4}) testing::writeBytes(fileOf(n), "old");
  // A planted symlink at number 3 must neither be followed nor overwritten.
  auto target = dir_ / "victim";
  testing::writeBytes(target, "precious");
  std::filesystem::create_symlink(target, fileOf(3));

  CTempStore store(ctx_);
  EXPECT_EQ(createAndFinish(store), 5);
  EXPECT_EQ(createAndFinish(store), 6);
  EXPECT_EQ(store.counter(), 7);
  std::string kept;
  ASSERT_TRUE(platform::readWholeFile(target, kept));
  EXPECT_EQ(kept, "precious");
  ASSERT_TRUE(platform::readWholeFile(fileOf(0), kept));
  EXPECT_EQ(kept, "old") << "an existing file is never truncated";
  EXPECT_EQ(std::filesystem::status(fileOf(5)).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A second store (another server) on the same directory takes new numbers.
  CTempStore other(ctx_);
  EXPECT_EQ(createAndFinish(other), 7);
}

TEST_F(TempStoreTest, RecordsRoundTripAndCountWholeRecords) {
  CTempStore store(ctx_);
  auto f = store.Create(28);
  EXPECT_EQ(f->number(), 0);
  unsigned char records[3 * 28];
  for (int i = 0; i < 3 * 28; ++i) records[i] = static_cast<unsigned char>(i);
  store.Append(*f, records, 28, 2);
  store.Append(*f, records + 56, 28, 1);
  store.Finish(*f);
  EXPECT_EQ(store.Count(*f), 3);

  auto g = store.Attach(0, 28);
  unsigned char buf[28];
  ASSERT_TRUE(store.Get(*g, 2, buf));
  EXPECT_EQ(buf[0], 56);
  EXPECT_FALSE(store.Get(*g, 3, buf)) << "beyond the last record";
  ASSERT_TRUE(store.OpenRead(*g));
  EXPECT_TRUE(store.ReadAt(*g, 1, buf));
  EXPECT_EQ(buf[27], 55);
  EXPECT_FALSE(store.ReadAt(*g, -1, buf));
  store.Close(*g);

  testing::writeBytes(fileOf(9), std::string(30, 'x'));
  EXPECT_EQ(store.Count(*store.Attach(9, 28)), 1) << "30 bytes hold one 28-byte record";
  auto empty = store.Create(28);
  store.Finish(*empty);
  EXPECT_EQ(store.Count(*empty), 0);
  auto absent = store.Attach(4711, 28);
  EXPECT_EQ(store.Count(*absent), 0) << "a file that never existed counts nothing";
  EXPECT_FALSE(store.Get(*absent, 0, buf));
}

TEST_F(TempStoreTest, FailuresThrowTheirCodes) {
  CTempStore store(ctx_);
  CTempFile never;
  unsigned char rec[4] = {};
  EXPECT_EQ(thrownCode([&] { store.Count(never); }), CNuvroIError::nullKey);
  EXPECT_EQ(thrownCode([&] { store.Append(never, rec, 4, 1); }), CNuvroIError::nullKey);
  EXPECT_EQ(thrownCode([&] { store.Get(never, 0, rec); }), CNuvroIError::nullKey);

  // A full disk: a write that reaches the file fails, and so does the
  // final flush of what was buffered; records the store holds in memory
  // meet it when they go to the file: past the budget, or when a reader
  // outside the store needs the file.
  const std::size_t usual = store.memoryBudget();
  for (std::size_t budget : {std::size_t{0}, std::size_t{1000}, usual}) {
    SCOPED_TRACE(budget);
    store.setMemoryBudget(budget);
    platform::fault::ScopedWriteFault disk([](const std::filesystem::path&) { return true; });
    auto big = store.Create(4);
    std::vector<unsigned char> lots(1 << 20);
    auto fill = [&] {
      store.Append(*big, lots.data(), 4, lots.size() / 4);
      store.Finish(*big);
    };
    if (budget == usual) {
      fill();
      EXPECT_EQ(store.Count(*big), static_cast<std::int64_t>(lots.size() / 4)) << "held in memory";
      EXPECT_EQ(thrownCode([&] { store.Materialise(*big); }), CNuvroIError::general);
      EXPECT_EQ(store.Count(*big), static_cast<std::int64_t>(lots.size() / 4)) << "still readable here";
    } else {
      EXPECT_EQ(thrownCode(fill), CNuvroIError::general);
    }
    auto small = store.Create(4);
    store.Append(*small, rec, 4, 1);
    if (budget == 0) {
      EXPECT_EQ(thrownCode([&] { store.Finish(*small); }), CNuvroIError::general);
    } else {
      store.Finish(*small);
      EXPECT_EQ(thrownCode([&] { store.Materialise(*small); }), CNuvroIError::general);
    }
  }
  store.setMemoryBudget(usual);

  setTempPath((dir_ / "no-such-dir").string());
  EXPECT_EQ(thrownCode([&] { store.Create(4); }), CNuvroIError::general);
}

// A record writer writes its pieces on a thread of its own: the file holds
// the records in order, and a full disk met by a piece written there is
// reported to the caller, with the pieces before it in the file.
TEST_F(TempStoreTest, ARecordWriterWritesInOrderAndReportsAFullDisk) {
  CTempStore store(ctx_);
  store.setMemoryBudget(1 << 20);  // the records soon pass it
  constexpr std::size_t kRecords = 600'000;  // several pieces of 28-byte records
  auto fill = [](CRecordWriter& w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char* r = w.Next();
      for (std::size_t k = 0; k < 28; k += 4) {
        const std::uint32_t v = static_cast<std::uint32_t>(i * 7 + k);
        for (int b = 0; b < 4; ++b) r[k + static_cast<std::size_t>(b)] = static_cast<unsigned char>(v >> (8 * b));
      }
    }
  };
  auto f = store.Create(28);
  {
    CRecordWriter writer(store, *f, 28);
    fill(writer, kRecords);
    writer.Flush();
  }
  store.Finish(*f);
  ASSERT_EQ(store.Count(*f), static_cast<std::int64_t>(kRecords));
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(fileOf(f->number()), bytes));
  bool inOrder = true;
  for (std::size_t i = 0; i < kRecords && inOrder; i += 997) {
    const auto* r = reinterpret_cast<const unsigned char*>(bytes.data()) + 28 * i + 24;
    inOrder = (r[0] | r[1] << 8 | r[2] << 16 | static_cast<std::uint32_t>(r[3]) << 24) == i * 7 + 24;
  }
  EXPECT_TRUE(inOrder);

  // The disk fills after the first piece, which the caller's thread writes.
  std::atomic<int> writes{0};
  auto g = store.Create(28);
  int code = -1;
  {
    platform::fault::ScopedWriteFault disk([&](const std::filesystem::path&) { return writes++ > 0; });
    CRecordWriter writer(store, *g, 28);
    code = thrownCode([&] {
      fill(writer, kRecords);
      writer.Flush();
    });
  }
  EXPECT_EQ(code, CNuvroIError::general);
  const std::int64_t kept = store.Count(*g);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, static_cast<std::int64_t>(kRecords));
}

// Records held in memory: the file is there but empty until a reader
// outside the store needs it, the store's own reads (and handles attached
// to the number) see them, and Materialise writes them byte for byte; past
// the budget (which the files share) they go to the file as they would
// have, and a handle let go frees its share.
TEST_F(TempStoreTest, RecordsHeldInMemoryReachTheFileByteForByte) {
  CTempStore store(ctx_);
  store.setMemoryBudget(3000);
  std::string bytes(2000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  auto write = [&](std::size_t upTo) {
    auto f = store.Create(20);
    for (std::size_t at = 0; at < upTo; at += 200) store.Append(*f, bytes.data() + at, 20, 10);
    store.Finish(*f);
    return f;
  };
  auto held = write(2000);
  EXPECT_TRUE(store.Holds(*held));
  EXPECT_EQ(onDisk(held->number()), "");
  EXPECT_EQ(store.Count(*held), 100);
  auto attached = store.Attach(held->number(), 20);
  unsigned char record[20];
  ASSERT_TRUE(store.Get(*attached, 57, record));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 20), bytes.substr(57 * 20, 20));
  EXPECT_FALSE(store.Get(*attached, 100, record));

  // The second file finds the budget taken: its records go to the file.
  auto spilled = write(2000);
  EXPECT_FALSE(store.Holds(*spilled));
  EXPECT_EQ(onDisk(spilled->number()), bytes);

  store.Materialise(*held);
  EXPECT_FALSE(store.Holds(*held));
  EXPECT_EQ(onDisk(held->number()), bytes);
  store.Materialise(*held);  // nothing more to write
  EXPECT_EQ(onDisk(held->number()), bytes);
  ASSERT_TRUE(store.Get(*held, 99, record));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 20), bytes.substr(99 * 20, 20));

  // Once every handle of it is gone, the budget is free again.
  EXPECT_FALSE(store.WouldHold(1001));
  held.reset();
  attached.reset();
  EXPECT_TRUE(store.WouldHold(3000));
  EXPECT_FALSE(store.WouldHold(3001));
  auto again = write(2000);
  EXPECT_TRUE(store.Holds(*again));
}

// A result nobody asked the file of leaves none behind once its handles
// are gone; one that reached its file (asked for, or past the budget)
// keeps it.
TEST_F(TempStoreTest, RecordsThatNeverReachTheirFileTakeTheEmptyFileAlong) {
  CTempStore store(ctx_);
  store.setMemoryBudget(2000);
  const std::string bytes(800, 'r');
  auto write = [&] {
    auto f = store.Create(20);
    store.Append(*f, bytes.data(), 20, 40);
    store.Finish(*f);
    return f;
  };
  auto unasked = write(), asked = write(), past = write();
  ASSERT_TRUE(store.Holds(*unasked) && store.Holds(*asked));
  ASSERT_FALSE(store.Holds(*past)) << "the budget is taken by the first two";
  const int numbers[] = {unasked->number(), asked->number(), past->number()};
  for (int n : numbers) EXPECT_TRUE(std::filesystem::exists(fileOf(n))) << "the number is taken meanwhile";
  auto attached = store.Attach(unasked->number(), 20);
  unasked.reset();
  EXPECT_TRUE(std::filesystem::exists(fileOf(numbers[0]))) << "an attached handle still reads the records";
  EXPECT_EQ(store.Count(*attached), 40);
  attached.reset();
  EXPECT_FALSE(std::filesystem::exists(fileOf(numbers[0])));
  store.Materialise(*asked);
  asked.reset();
  past.reset();
  EXPECT_EQ(onDisk(numbers[1]), bytes);
  EXPECT_EQ(onDisk(numbers[2]), bytes);
}

// A host that asks for every result's file has a result past the least
// budget written as it is made (the file is whole when the writer has
// flushed, before any handle is asked for), and a full disk met there;
// held instead, the same records reach the same file when it is asked
// for, and a full disk is met then. A small result is held either way.
TEST_F(TempStoreTest, AStoreWhoseFilesAreAllAskedForWritesLargeResultsAsTheyAreMade) {
  constexpr std::size_t kRecord = 28;
  constexpr std::size_t kPieceRecords = (std::size_t{1} << 20) / kRecord;
  const std::size_t pieces = CTempStore::kLeastMemoryBudget / (kPieceRecords * kRecord) + 2;
  platform::BlockBytes pattern(kPieceRecords * kRecord);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
  auto piece = [&](std::size_t p) {
    platform::BlockBytes bytes(pattern);
    for (std::size_t b = 0; b < 4; ++b) bytes[b] = static_cast<unsigned char>(p >> (8 * b));  // pieces differ
    return bytes;
  };
  auto make = [&](CTempStore& store, std::size_t n) {
    auto f = store.Create(kRecord);
    CRecordWriter writer(store, *f, kRecord);
    for (std::size_t p = 0; p < n; ++p) writer.Put(piece(p), kPieceRecords);
    writer.Flush();
    store.Finish(*f);
    return f;
  };
  const std::int64_t records = static_cast<std::int64_t>(pieces * kPieceRecords);

  CTempStore asked(ctx_), held(ctx_);
  asked.setMemoryBudget(CTempStore::kMostMemoryBudget);
  asked.EveryFileAsked();
  EXPECT_EQ(asked.memoryBudget(), CTempStore::kLeastMemoryBudget);
  held.setMemoryBudget(CTempStore::kMostMemoryBudget);

  auto written = make(asked, pieces);
  EXPECT_FALSE(asked.Holds(*written));
  EXPECT_EQ(asked.Count(*written), records);
  const std::string bytes = onDisk(written->number());
  EXPECT_EQ(bytes.size(), pieces * kPieceRecords * kRecord) << "whole before its handle is asked for";
  auto kept = make(held, pieces);
  EXPECT_TRUE(held.Holds(*kept));
  EXPECT_EQ(onDisk(kept->number()), "");
  held.Materialise(*kept);
  EXPECT_TRUE(onDisk(kept->number()) == bytes) << "the same file either way";
  written.reset();
  kept.reset();

  auto small = make(asked, 2);
  EXPECT_TRUE(asked.Holds(*small)) << "within the least budget, held until asked for";
  small.reset();

  platform::fault::ScopedWriteFault disk([](const std::filesystem::path&) { return true; });
  EXPECT_EQ(thrownCode([&] { make(asked, pieces); }), CNuvroIError::general);
  auto full = make(held, pieces);
  EXPECT_EQ(thrownCode([&] { held.Materialise(*full); }), CNuvroIError::general);
  EXPECT_EQ(held.Count(*full), records) << "still readable here";
}

// The usual budget is a share of the machine's memory, held down by what
// is free now, never below the old fixed 32 MiB nor above its ceiling.
TEST_F(TempStoreTest, TheUsualBudgetFollowsTheMachinesMemory) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20, GiB = MiB << 10;
  struct Case {
    const char* why;
    std::uint64_t total, available;
    std::size_t budget;
  } const cases[] = {
      {"nothing known", 0, 0, CTempStore::kLeastMemoryBudget},
      {"a small machine", 512 * MiB, 400 * MiB, CTempStore::kLeastMemoryBudget},
      {"8 GiB, mostly free", 8 * GiB, 7 * GiB, 256 * MiB},
      {"8 GiB, little free", 8 * GiB, 400 * MiB, 100 * MiB},
      {"8 GiB, almost none free", 8 * GiB, 20 * MiB, CTempStore::kLeastMemoryBudget},
      {"a large machine", 256 * GiB, 200 * GiB, CTempStore::kMostMemoryBudget},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTempStore::DefaultMemoryBudget(c.total, c.available), c.budget) << c.why;
}

TEST_F(TempStoreTest, ProbeLeavesNothingBehindAndReportsAnUnwritableDirectory) {
  CTempStore store(ctx_);
  testing::writeBytes(dir_ / "x.tmp", "someone else's");
  EXPECT_TRUE(store.Probe(ctx_));
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "the probe removed only its own file";
  EXPECT_TRUE(monitor_.messages.empty());

  setTempPath((dir_ / "no-such-dir").string());
  EXPECT_FALSE(store.Probe(ctx_));
  EXPECT_EQ(monitor_.all8(),
            "Cannot write temporary directory " + (dir_ / "no-such-dir").string() + ": No such file or directory");

  // A file where the directory should be is no directory either.
  monitor_.messages.clear();
  setTempPath((dir_ / "x.tmp").string());
  EXPECT_FALSE(store.Probe(ctx_));
  EXPECT_EQ(monitor_.all8(), "Cannot write temporary directory " + (dir_ / "x.tmp").string() + ": Not a directory");
}

TEST_F(TempStoreTest, AnEmptyPathIsTheCurrentDirectory) {
  setTempPath("");
  CTempStore store(ctx_);
  EXPECT_EQ(store.FileName(12), "x0000012.tmp");
  setTempPath("/");
  EXPECT_EQ(store.FileName(12345678), "/x12345678.tmp");
}

// A record writer whose last piece the store holds as it is: the records
// read back in order whether the writer stopped inside its first piece, at
// a piece's edge or after the pieces doubled, also when it goes on writing
// after a Flush (into a new piece) and when the budget is too small to
// hold anything.
TEST_F(TempStoreTest, ARecordWriterFlushedAndWrittenOnKeepsItsRecordsInOrder) {
  constexpr std::size_t kPerFirstPiece = (64 << 10) / 28;
  const struct {
    std::size_t before, after;  // records before the first Flush and after it
    std::size_t budget;
  } cases[] = {
      {1, 0, 64 << 20},
      {kPerFirstPiece, 0, 64 << 20},
      {kPerFirstPiece + 1, 0, 64 << 20},
      {11'015, 0, 64 << 20},
      {3, 5, 64 << 20},
      {kPerFirstPiece, kPerFirstPiece + 7, 64 << 20},
      {11'015, 200'000, 64 << 20},
      {11'015, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " + " << c.after << " records, budget " << c.budget);
    CTempStore store(ctx_);
    store.setMemoryBudget(c.budget);
    auto f = store.Create(28);
    std::uint32_t n = 0;
    auto fill = [&](CRecordWriter& w, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i, ++n) {
        unsigned char* r = w.Next();
        for (std::size_t k = 0; k < 28; ++k) r[k] = static_cast<unsigned char>((n * 31 + k) >> (k % 3 * 8));
      }
    };
    {
      CRecordWriter writer(store, *f, 28);
      fill(writer, c.before);
      writer.Flush();
      fill(writer, c.after);
      writer.Flush();
    }
    store.Finish(*f);
    ASSERT_EQ(store.Count(*f), static_cast<std::int64_t>(n));
    store.Materialise(*f);
    std::string bytes;
    ASSERT_TRUE(platform::readWholeFile(fileOf(f->number()), bytes));
    ASSERT_EQ(bytes.size(), std::size_t{28} * n);
    std::size_t wrong = 0;
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < 28; ++k)
        wrong += static_cast<unsigned char>(bytes[28 * i + k]) != static_cast<unsigned char>((i * 31 + k) >> (k % 3 * 8));
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace server
