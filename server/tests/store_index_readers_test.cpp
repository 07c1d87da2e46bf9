// server/tests/store_index_readers_test.cpp
//
// The readers over indexes written by the indexer's own store (fed by its
// entry generator), compared with what the index checker decodes from the
// same files, in both byte orders.
#include <fstream>

#include <gtest/gtest.h>

#include "indexer/store/dictionary.h"
#include "indexer/store/index_checker.h"
#include "indexer/store/test_feeder.h"
#include "platform/path.h"
#include "index_core/index_readers.h"
#include "server/server_context.h"
#include "index_core/tests/index_fixture.h"
#include "server/tests/test_support.h"

namespace server::index {
namespace {

// The header both tests start from: two additional keys, one lemma scheme over them and one
// taxonomy. A fresh copy is returned each time, so a test can add to it without touching the
// other.
indexer::StoreSpec storeSpec() {
  indexer::StoreSpec spec;
  for (const char16_t* name : {u"pos", u"lemma"}) {
    indexer::AddkeySpec key;
    key.ident = name;
    spec.addkeys.push_back(key);
  }
  // The scheme names lemma before pos, while the keys above were pushed as pos, then lemma, so the
  // two orders differ in this fixture.
  spec.lemmaSchemes.push_back({u"lemmapos", {u"lemma", u"pos"}});
  spec.taxonomies.push_back({u"genre", 3});
  return spec;
}

// Writes a complete index into dir, which must already exist because the ofstream below creates no
// directories. The same spec goes to the dictionary and to the feeder, so what is fed fits what
// was set up. Feeding comes first, then EndPhase1, then Save, which takes the document count known
// only after the feeder has run.
void buildStoreIndex(const std::filesystem::path& dir, std::uint64_t seed, std::int64_t locations,
                     const indexer::StoreSpec& spec = storeSpec()) {
  indexer::StoreOptions options;
  options.indexDirectory = dir;
  options.etcDirectory = dir;
  indexer::CDict dict(options);
  dict.SetUp(100000, 5, u"", spec);
  indexer::FeederOptions feed;
  feed.seed = seed;
  feed.locations = locations;
  indexer::StoreFeeder feeder(dict, spec, feed);
  feeder.Run();
  dict.EndPhase1();
  dict.Save(feeder.DocumentCount());
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // caller opens the index.
  std::ofstream(dir / "nvid.xml", std::ios::binary) << "<nuvro_index ver=\"26\"/>";
}

// Compares each reader with the checker's decoding of the same files. Counts are asserted before
// the loops that index by them. A failed ASSERT leaves only this function, not the test that
// called it.
void expectCheckersView(IndexReaders& r, const indexer::IndexChecker& c) {
  ASSERT_EQ(r.words.WordCount(), c.WordCount());
  for (std::int32_t id = 0; id < c.WordCount(); ++id) {
    EXPECT_EQ(r.words.Text(id), c.Text(id));
    // Looking up a word's own text must give back its id, which also means that no two ids may
    // share a text.
    EXPECT_EQ(r.words.Lookup(c.Text(id)), id);
  }
  ASSERT_EQ(r.dictionary.Count(), c.EntryCount());
  for (std::int32_t n = 0; n < c.EntryCount(); ++n) {
    // The fixed fields are compared as one vector, so a mismatch prints both whole records.
    const DictEntry& e = r.dictionary.Entry(n);
    const indexer::DictEntryRecord& w = c.Entry(n);
    EXPECT_EQ(std::vector<std::int32_t>({e.key, e.kind, e.qualifier1, e.qualifier2, e.qualifier3,
                                         e.qualifier4, e.form, e.valueCount, e.first, e.frequency,
                                         e.chain, e.accelerator}),
              std::vector<std::int32_t>({w.key, w.kind, w.qualifier1, w.qualifier2, w.qualifier3,
                                         w.qualifier4, w.form, w.valueCount, w.first, w.frequency,
                                         w.chain, w.accelerator}))
        << "entry " << n;
    auto v = r.dictionary.Values(n);
    EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.end()), w.values) << "entry " << n;
  }
  ASSERT_EQ(r.occurrences.Count(), static_cast<std::int64_t>(c.Occurrences().size()));
  for (std::size_t p = 0; p < c.Occurrences().size(); ++p)
    ASSERT_EQ(r.occurrences.Occurrence(static_cast<std::int64_t>(p)), c.Occurrences()[p]) << p;
  for (std::size_t n = 0; n < c.TokenSequence().size(); ++n)
    ASSERT_EQ(r.threads.EntryOfLocation(static_cast<std::int64_t>(n)), c.TokenSequence()[n]) << n;

  ASSERT_EQ(r.accelerators.Rows(), c.AccelHead().rows);
  ASSERT_EQ(r.accelerators.Width(), c.AccelHead().width);
  for (std::int32_t n = 0; n < c.EntryCount(); ++n) {
    const auto& w = c.Entry(n);
    // The accelerator field is a row number counted from 1, with 0 for an entry that has none: a
    // value of 1 means row 0.
    if (w.accelerator == 0) continue;
    // One past the entry's last occurrence: first 100 and frequency 40 give end 140.
    const std::int32_t row = w.accelerator - 1, end = w.first + w.frequency;
    for (std::int32_t t = 0; t < c.AccelHead().width; ++t) {
      std::int32_t v = c.AccelElement(row, t);
      // The checker hands out the bare element, where -1 stands for no position; the reader must
      // turn that into end. With end 140, an element of -1 is expected as 140 and one of 120 as
      // 120.
      EXPECT_EQ(r.accelerators.RangeStart(row, t, w.first, end), v == -1 ? end : v) << "row " << row << " text " << t;
    }
  }
  ASSERT_EQ(r.LemmaTableCount(), static_cast<int>(c.LemmaTables().size()));
  // Reader tables are numbered from -1 and the checker's images from 0, hence the shift by one:
  // with three tables, t runs through -1, 0 and 1.
  for (int t = -1; t + 1 < r.LemmaTableCount(); ++t) {
    const CLemmaTableReader& table = *r.LemmaTable(t);
    const auto& image = c.LemmaTables()[static_cast<std::size_t>(t + 1)];
    ASSERT_EQ(table.Count(), image.header.lemmas);
    EXPECT_EQ(table.Head(), image.header.head);
    for (std::int32_t i = 0; i < table.Count(); ++i) {
      LemmaRecord l = table.Lemma(i);
      const auto& li = image.lemmas[static_cast<std::size_t>(i)];
      EXPECT_EQ(l.frequency, li.head.frequency);
      EXPECT_EQ(l.next, li.head.next);
      EXPECT_EQ(std::vector<std::int32_t>(l.columns.begin(), l.columns.end()), li.columns);
      ASSERT_EQ(l.forms.size(), li.forms.size());
      for (std::size_t f = 0; f < l.forms.size(); ++f)
        EXPECT_EQ(l.forms[f].firstEntry, li.forms[f].firstEntry);
    }
    // Every lemma is found by its first word, and every kind-0 entry by the
    // lemma that holds it in the base table.
    for (std::int32_t i = 0; i < table.Count(); ++i) {
      // Without columns there is no columns[0] to look up; the scheme without keys below brings
      // such a table here.
      if (table.ColumnCount() == 0) continue;
      std::int32_t first = table.LemmaOfWord(r.words.Text(table.Lemma(i).columns[0]));
      // Several lemmas may share a first word, and the lookup gives the first of them. If lemmas 4
      // and 5 share one, the answer for 5 may be 4, so only the order and the word are compared.
      EXPECT_LE(first, i);
      EXPECT_EQ(table.Lemma(first).columns[0], table.Lemma(i).columns[0]);
    }
  }
  ASSERT_EQ(r.types.Records().size(), c.Types().size());
}

TEST(StoreIndexReadersTest, ReadersAgreeWithTheCheckerInBothByteOrders) {
  testing::ScratchDir dir;
  testing::RecordingMonitor monitor;
  ServerContext ctx;
  CNuvroIParameters p{"", &monitor, nullptr, "", ""};
  ctx.Setup(p);
  struct Case { const char* why; std::uint64_t seed; std::int64_t locations; };
  // The seed also names the directories (little1, big1), so it must differ between cases.
  const Case cases[] = {
      {"one block", 1, 5000},
      {"several blocks, frequent entries with accelerator rows", 2, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto little = dir / ("little" + std::to_string(c.seed));
    auto big = dir / ("big" + std::to_string(c.seed));
    std::filesystem::create_directories(little);
    buildStoreIndex(little, c.seed, c.locations);
    // The copy is made from the finished index, so both directories hold the same data and differ
    // in byte order.
    testing::writeOtherEndianCopy(little, big);
    for (const auto& d : {little, big}) {
      indexer::IndexChecker checker;
      platform::Status s = checker.Load(d);
      ASSERT_TRUE(s) << s.message();
      // The index must satisfy the checker itself before the checker's view serves as the
      // reference.
      for (const std::string& problem : checker.Check()) ADD_FAILURE() << problem;
      IndexReaders r;
      ASSERT_TRUE(r.LoadFrom(platform::pathText(d), ctx)) << monitor.all8();
      EXPECT_EQ(r.words.Order(), d == big ? indexer::ByteOrder::kBig : indexer::ByteOrder::kLittle);
      expectCheckersView(r, checker);
      // Without these two checks the larger case could pass with a single block and no accelerator
      // rows, leaving those comparisons empty. The 5000-location case skips them.
      if (c.locations > 30000) {
        EXPECT_GT(r.occurrences.File().BlockCount(), 1);
        EXPECT_GT(r.accelerators.Rows(), 0);
      }
    }
  }
}

// A lemma scheme without key names (a header whose scheme has no nameList)
// gives a table of no columns: its forms make one lemma that no word
// names. The index is sound and opens.
TEST(StoreIndexReadersTest, ASchemeWithoutKeysGivesATableOfNoColumns) {
  testing::ScratchDir dir;
  testing::RecordingMonitor monitor;
  ServerContext ctx;
  CNuvroIParameters p{"", &monitor, nullptr, "", ""};
  ctx.Setup(p);
  indexer::StoreSpec spec = storeSpec();
  spec.lemmaSchemes.push_back({u"bare", {}});
  buildStoreIndex(dir.path(), 3, 5000, spec);
  indexer::IndexChecker checker;
  platform::Status s = checker.Load(dir.path());
  ASSERT_TRUE(s) << s.message();
  IndexReaders r;
  ASSERT_TRUE(r.LoadFrom(platform::pathText(dir.path()), ctx)) << monitor.all8();
  expectCheckersView(r, checker);
  // Numbering starts at -1, so the last table, that of the scheme pushed last, is at the count
  // minus 2.
  const CLemmaTableReader& bare = *r.LemmaTable(r.LemmaTableCount() - 2);
  ASSERT_EQ(bare.ColumnCount(), 0);
  ASSERT_EQ(bare.Count(), 1);
  // The single lemma holds all the forms, so its frequency is the table's total.
  EXPECT_EQ(bare.Lemma(0).frequency, bare.TotalFrequency());
  // A word taken from the index itself, so the -1 results below come from the missing columns and
  // not from an unknown word.
  const std::u16string_view word[] = {r.words.Text(r.dictionary.Entry(0).key)};
  EXPECT_EQ(bare.LemmaOfWord(word[0]), -1);
  EXPECT_EQ(bare.LemmaOfWords(word), -1);
  std::int32_t first = -1, last = -1;
  EXPECT_FALSE(bare.PrefixRange(u"a", first, last));
  EXPECT_TRUE(bare.PrefixRange(u"", first, last)) << "the empty prefix matches every lemma";
  // Both bounds are inclusive: 0 and 0 is the range holding just the one lemma.
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(0, 0));
}

}  // namespace
}  // namespace server::index
