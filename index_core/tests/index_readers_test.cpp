// index_core/tests/index_readers_test.cpp
#include "index_core/index_readers.h"

#include <algorithm>
#include <functional>
#include <set>
#include <span>

#include <gtest/gtest.h>
#include <zlib.h>

#include "index_core/tests/index_fixture.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/workers.h"

namespace server::index {
namespace {

using server::testing::FixtureEntry;
using server::testing::FixtureModel;
using server::testing::FixtureSpec;

// Records every start-up message.
class RecordingReport : public BootReport {
 public:
  void reportBootText(std::u16string_view text) override { messages.emplace_back(text); }
  std::string all8() const {
    std::string out;
    for (const auto& m : messages) out += platform::utf16ToUtf8(m);
    return out;
  }
  std::vector<std::u16string> messages;
};

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  platform::Status s = platform::replaceFileContents(path, bytes);
  ASSERT_TRUE(s) << s.message();
}

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "index-core-test-", path_);
    EXPECT_TRUE(s) << s.message();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

FixtureSpec sampleSpec() {
  FixtureSpec s;
  s.addkeys = {u"pos"};
  s.schemes = {{-1, 0}};
  s.documents = 4;
  auto word = [](std::u16string key, std::u16string form, std::u16string pos) {
    FixtureEntry e;
    e.key = std::move(key);
    e.form = std::move(form);
    e.values = {std::move(pos)};
    return e;
  };
  auto attr = [](std::int32_t kind, std::u16string value, std::u16string element) {
    FixtureEntry e;
    e.kind = kind;
    e.key = std::move(value);
    e.q2 = u"lang";
    e.q4 = std::move(element);
    return e;
  };
  s.entries = {
      word(u"alpha", u"Alpha", u"n"),   // 0 \ one form of two entries
      word(u"alpha", u"alpha", u"n"),   // 1 /
      word(u"alpha", u"alpha", u"v"),   // 2 another lemma of the scheme
      word(u"alphabet", u"alphabet", u"n"),  // 3
      word(u"beta", u"beta", u"n"),     // 4, accelerated
      attr(4, u"en", u"0"),             // 5 global lang
      attr(5, u"de", u"p"),             // 6 lang on p
      attr(5, u"x", u"q"),              // 7 lang on q
      [] { FixtureEntry t; t.kind = 1; t.key = u"p"; return t; }(),  // 8 a start tag
      attr(4, u"fr", u"0"),             // 9 global lang again: chained from 5
      word(u"zeta", u"zeta", u"n"),     // 10
  };
  s.entries[4].accelerate = true;
  // Texts 0 .. 3; beta occurs in texts 0 and 2 only.
  const std::int32_t seq[][2] = {
      {8, 0}, {5, 0}, {0, 0}, {4, 0}, {4, 0}, {1, 0}, {10, 0}, {8, 1}, {6, 1}, {2, 1}, {3, 1},
      {8, 2}, {9, 2}, {4, 2}, {0, 2}, {7, 2}, {10, 2}, {8, 3}, {1, 3}, {3, 3}, {10, 3},
  };
  for (const auto& t : seq) s.tokens.push_back({t[0], t[1], 0});
  return s;
}

// Words of seven stems and varying lengths, one entry and one token each:
// a text's place in the word list depends on every length before it.
FixtureSpec prefixSpec(int words) {
  FixtureSpec spec;
  spec.addkeys = {u"pos"};
  spec.schemes = {{-1, 0}};
  const std::u16string stems[] = {u"pa", u"paiz", u"b", u"p", u"paizo", u"\u00e9t\u00e9", u"q"};
  for (int i = 0; i < words; ++i) {
    FixtureEntry e;
    e.key = stems[i % std::size(stems)] + std::u16string(static_cast<std::size_t>(i % 5), u'x') +
            platform::utf8ToUtf16(std::to_string(i));
    e.form = e.key;
    e.values = {u"n"};
    spec.entries.push_back(e);
    spec.tokens.push_back({i, 0, 0});
  }
  return spec;
}

// The ids in [from, to) whose texts begin with prefix, found by testing
// each text of the model.
std::vector<std::int32_t> idsTestedOneByOne(const std::vector<std::u16string>& strings, std::u16string_view prefix,
                                            std::int32_t from, std::int32_t to) {
  std::vector<std::int32_t> ids;
  for (std::int32_t id = std::max(from, 0); id < std::min(to, static_cast<std::int32_t>(strings.size())); ++id)
    if (strings[static_cast<std::size_t>(id)].starts_with(prefix)) ids.push_back(id);
  return ids;
}

// The byte offset of word id's record in the little-endian word list of
// the index at dir; a negative id counts from the end (−1: the last word).
std::uint64_t wordRecordAt(const std::filesystem::path& dir, std::int32_t id) {
  std::string b;
  if (!platform::readWholeFile(dir / "nvdbwl", b) || b.size() < indexer::kWordListHeaderSize) {
    ADD_FAILURE() << "no word list in " << dir;
    return 0;
  }
  const indexer::WordListHeader h =
      indexer::decodeWordListHeader(reinterpret_cast<const unsigned char*>(b.data()), indexer::ByteOrder::kLittle);
  if (id < 0) id += h.words;
  return indexer::wordListWordsOffset(h) + indexer::kWordRecordSize * static_cast<std::uint64_t>(id);
}

class IndexReadersTest : public ::testing::Test {
 protected:
  std::filesystem::path makeIndex(const FixtureSpec& spec, const std::string& name = "index") {
    auto dir = dir_ / name;
    std::filesystem::create_directories(dir);
    model_ = server::testing::writeFixtureIndex(spec, dir);
    return dir;
  }
  // Flips a byte inside occurrence block `block` of the index in dir, so
  // that the block no longer inflates to sound records.
  static void damageOccurrenceBlock(const std::filesystem::path& dir, int block) {
    std::string b;
    ASSERT_TRUE(platform::readWholeFile(dir / "nvdblocs", b));
    const std::int32_t offset =
        indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 20 + block * 12 + 4);
    server::testing::flipByte(dir / "nvdblocs", static_cast<std::uint64_t>(offset) + 6);
  }
  // A copy of the index in sound, beside it, with occurrence block `block` damaged.
  std::filesystem::path damagedCopy(const std::filesystem::path& sound, int block) {
    auto damaged = dir_ / "damaged";
    server::testing::copyIndex(sound, damaged);
    damageOccurrenceBlock(damaged, block);
    return damaged;
  }
  bool load(IndexReaders& r, const std::filesystem::path& dir, CacheOptions options = {}) {
    monitor_.messages.clear();
    return r.LoadFrom(platform::pathText(dir), monitor_, options);
  }

  ScratchDir dir_;
  RecordingReport monitor_;
  FixtureModel model_;
};

std::int32_t lemmaWithColumns(const FixtureModel::LemmaTable& t, const std::vector<std::u16string>& cols) {
  auto it = std::find(t.lemmaColumns.begin(), t.lemmaColumns.end(), cols);
  return it == t.lemmaColumns.end() ? -1 : static_cast<std::int32_t>(it - t.lemmaColumns.begin());
}

// Every look-up against what the fixture wrote.
void expectAnswers(IndexReaders& r, const FixtureSpec& spec, const FixtureModel& m) {
  for (std::size_t id = 0; id < m.strings.size(); ++id) {
    EXPECT_EQ(r.words.Lookup(m.strings[id]), static_cast<std::int32_t>(id));
    EXPECT_EQ(r.words.Text(static_cast<std::int32_t>(id)), m.strings[id]);
  }
  EXPECT_EQ(r.words.Lookup(u"alphab"), -1);
  EXPECT_EQ(r.words.NarrowText(r.words.Lookup(u"alphabet")), "alphabet");
  EXPECT_EQ(r.words.AddkeyIndex(u"pos"), 0);
  EXPECT_EQ(r.words.AddkeyIndex(u"lemma"), -1);
  r.words.SetSchemeNames({u"lem"});
  EXPECT_EQ(r.words.SchemeIndex(u"lem"), 1);
  EXPECT_EQ(r.words.SchemeIndex(u""), -1);

  ASSERT_EQ(r.dictionary.Count(), static_cast<std::int32_t>(m.dictionary.size()));
  for (std::int32_t n = 0; n < r.dictionary.Count(); ++n) {
    const auto& e = r.dictionary.Entry(n);
    const auto& w = m.dictionary[static_cast<std::size_t>(n)];
    EXPECT_EQ(std::vector<std::int32_t>({e.key, e.kind, e.qualifier2, e.qualifier4, e.form, e.first,
                                         e.frequency, e.chain, e.accelerator}),
              std::vector<std::int32_t>({w.key, w.kind, w.qualifier2, w.qualifier4, w.form, w.first,
                                         w.frequency, w.chain, w.accelerator}))
        << "entry " << n;
    auto values = r.dictionary.Values(n).subspan(0, static_cast<std::size_t>(e.valueCount));
    EXPECT_EQ(std::vector<std::int32_t>(values.begin(), values.end()), w.values) << "entry " << n;
  }
  ASSERT_EQ(r.occurrences.Count(), static_cast<std::int64_t>(m.locs.size()));
  for (std::size_t p = 0; p < m.locs.size(); ++p)
    EXPECT_EQ(r.occurrences.Occurrence(static_cast<std::int64_t>(p)), m.locs[p]) << "occurrence " << p;
  for (std::size_t n = 0; n < spec.tokens.size(); ++n)
    EXPECT_EQ(r.threads.EntryOfLocation(static_cast<std::int64_t>(n)), spec.tokens[n].entry);

  // Accelerator ranges against a scan of the entry's occurrences.
  const auto& beta = m.dictionary[4];
  const std::int32_t row = beta.accelerator - 1;
  for (std::int64_t t = -1; t <= spec.documents; ++t) {
    std::int32_t start = beta.first, end = beta.first + beta.frequency;
    if (t >= 0 && t < spec.documents) {
      auto at = [&](std::int64_t text) {
        std::int32_t q = beta.first;
        while (q < beta.first + beta.frequency && m.locs[static_cast<std::size_t>(q)].entity < text) ++q;
        return q;
      };
      start = at(t);
      end = at(t + 1);
    }
    const std::int32_t entryEnd = beta.first + beta.frequency;
    EXPECT_EQ(r.accelerators.RangeStart(row, t, beta.first, entryEnd), start) << "text " << t;
    EXPECT_EQ(r.accelerators.RangeEnd(row, t, beta.first, entryEnd), end) << "text " << t;
  }

  // The base lemma table (keyed by the entry key) and the scheme table.
  CLemmaTableReader& base = *r.LemmaTable(-1);
  const auto& baseModel = m.lemmaTables[0];
  ASSERT_EQ(base.Count(), static_cast<std::int32_t>(baseModel.lemmaColumns.size()));
  EXPECT_EQ(base.LemmaOfWord(u"alpha"), lemmaWithColumns(baseModel, {u"alpha"}));
  EXPECT_EQ(base.LemmaOfWord(u"nothere"), -1);
  EXPECT_EQ(base.Lemma(base.LemmaOfWord(u"alpha")).frequency, 5);
  std::int32_t first = -1, last = -1;
  EXPECT_TRUE(base.PrefixRange(u"alph", first, last));
  EXPECT_EQ(std::make_pair(first, last),
            std::make_pair(lemmaWithColumns(baseModel, {u"alpha"}), lemmaWithColumns(baseModel, {u"alphabet"})));
  EXPECT_TRUE(base.PrefixRange(u"zeta", first, last)) << "only the last lemma";
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(base.Count() - 1, base.Count() - 1));
  EXPECT_TRUE(base.PrefixRange(u"", first, last));
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(0, base.Count() - 1));
  EXPECT_FALSE(base.PrefixRange(u"q", first, last));
  std::int32_t chainLength = 0;
  for (std::int32_t i = base.Head(); i != -1; i = base.Next(i)) ++chainLength;
  EXPECT_EQ(chainLength, base.Count());

  CLemmaTableReader& scheme = *r.LemmaTable(1);
  const auto& schemeModel = m.lemmaTables[2];
  const std::u16string_view alphaV[] = {u"alpha", u"v"};
  const std::u16string_view alphaOnly[] = {u"alpha"};
  const std::u16string_view missing[] = {u"nothere"};
  EXPECT_EQ(scheme.LemmaOfWords(alphaV), lemmaWithColumns(schemeModel, {u"alpha", u"v"}));
  EXPECT_EQ(scheme.LemmaOfWords(alphaOnly), lemmaWithColumns(schemeModel, {u"alpha", u"n"}));
  EXPECT_EQ(scheme.LemmaOfWords(missing), -1);
  EXPECT_EQ(scheme.LemmaOfWords({}), -1);
  const int cols[] = {-1, 0};
  EXPECT_EQ(scheme.LemmaOfEntry(r.dictionary, 2, cols), lemmaWithColumns(schemeModel, {u"alpha", u"v"}));
  EXPECT_EQ(scheme.Lemma(scheme.LemmaOfEntry(r.dictionary, 0, cols)).forms.size(), 1u);
  EXPECT_EQ(scheme.Lemma(scheme.LemmaOfEntry(r.dictionary, 0, cols)).forms[0].entryCount, 2);
  // Found from the first lemma of each headword: the same lemma for every
  // entry, in both tables, and none for entries outside the dictionary.
  const int baseCols[] = {-1};
  for (auto [table, columns] : {std::pair{&scheme, std::span<const int>(cols)},
                                std::pair{&base, std::span<const int>(baseCols)}}) {
    const std::vector<std::int32_t> firsts = table->FirstLemmaOfHeadwords();
    int found = 0;
    for (std::int32_t e = -1; e <= r.dictionary.Count(); ++e) {
      const std::int32_t want = table->LemmaOfEntry(r.dictionary, e, columns);
      EXPECT_EQ(table->LemmaOfEntry(r.dictionary, e, columns, firsts), want) << "entry " << e;
      found += want >= 0;
    }
    EXPECT_GT(found, 2);
  }

  EXPECT_EQ(r.types.FirstOfType(u"lang", u"0"), 5);
  EXPECT_EQ(r.types.FirstOfType(u"lang", u"p"), 6);
  EXPECT_EQ(r.types.FirstOfType(u"lang", u"q"), 7);
  EXPECT_EQ(r.types.FirstOfType(u"lang", u"r"), -1);
  EXPECT_EQ(r.dictionary.Entry(5).chain, 9);
}

TEST_F(IndexReadersTest, BothByteOrdersAndBothInflatersGiveTheSameAnswers) {
  const FixtureSpec spec = sampleSpec();
  auto little = makeIndex(spec);
  auto big = dir_ / "big";
  server::testing::writeOtherEndianCopy(little, big);
  struct Case { const char* why; std::filesystem::path dir; BlockInflater::Engine engine; };
  const Case cases[] = {
      {"little-endian, libdeflate", little, BlockInflater::Engine::kLibdeflate},
      {"little-endian, zlib", little, BlockInflater::Engine::kZlib},
      {"big-endian, libdeflate", big, BlockInflater::Engine::kLibdeflate},
      {"big-endian, zlib", big, BlockInflater::Engine::kZlib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    IndexReaders r;
    CacheOptions options;
    options.engine = c.engine;
    ASSERT_TRUE(load(r, c.dir, options)) << monitor_.all8();
    EXPECT_EQ(r.words.Order(), c.dir == big ? indexer::ByteOrder::kBig : indexer::ByteOrder::kLittle);
    expectAnswers(r, spec, model_);
  }
}

// A prefix scan over ranges of the word list gives the ids whose texts
// begin with the prefix, as testing each text would: from a fresh reader
// (no offsets summed yet), across the reader's slices of ids, in both byte
// orders.
TEST_F(IndexReadersTest, APrefixScanFindsTheTextsThatBeginWithThePrefix) {
  auto little = makeIndex(prefixSpec(70));
  auto big = dir_ / "big";
  server::testing::writeOtherEndianCopy(little, big);
  const auto& strings = model_.strings;
  const std::int32_t n = static_cast<std::int32_t>(strings.size());
  ASSERT_GT(n, 70);
  struct Case { std::u16string prefix; std::int32_t from, to; };
  const Case cases[] = {
      {u"paiz", 0, n}, {u"pa", 0, n}, {u"p", 5, 40}, {u"", 17, 33}, {u"\u00e9t", 0, n},
      {u"paizox", 0, n}, {u"zzz", 0, n}, {u"b", 31, 32}, {u"q", -3, n + 9}, {u"pa", 40, 20},
  };
  for (const auto& dir : {little, big}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(platform::utf16ToUtf8(c.prefix) + " " + std::to_string(c.from) + ".." + std::to_string(c.to));
      IndexReaders r;
      ASSERT_TRUE(load(r, dir)) << monitor_.all8();
      std::vector<std::int32_t> want = idsTestedOneByOne(strings, c.prefix, c.from, c.to), got;
      r.words.ForEachWithPrefix(c.from, c.to, c.prefix, [&](std::int32_t id) {
        got.push_back(id);
        return true;
      });
      EXPECT_EQ(got, want);
      // Returning false stops the scan.
      got.clear();
      r.words.ForEachWithPrefix(c.from, c.to, c.prefix, [&](std::int32_t id) {
        got.push_back(id);
        return got.size() < 2;
      });
      want.resize(std::min<std::size_t>(want.size(), 2));
      EXPECT_EQ(got, want);
    }
  }
}

// The ids whose texts begin with a prefix, found in the pass that also
// sums the offsets: as testing each text would, whether no offsets, some
// (one look-up sums the first 4,096 ids) or all were summed before, on one
// thread or on four (several runs of ids, a run's start taken from the runs
// before it), in both byte orders; every text is in its place afterwards.
std::string thrownMessage(const std::function<void()>& f);

TEST_F(IndexReadersTest, IdsWithAPrefixAreFoundWhileTheOffsetsAreSummed) {
  auto little = makeIndex(prefixSpec(6000));
  auto big = dir_ / "big";
  server::testing::writeOtherEndianCopy(little, big);
  const auto& strings = model_.strings;
  const std::int32_t n = static_cast<std::int32_t>(strings.size());
  ASSERT_GT(n, 6000);
  enum class Before { kNothing, kSome, kAll };
  for (unsigned workers : {1u, 4u}) {
    platform::setWorkerCountForTesting(workers);
    for (const auto& dir : {little, big}) {
      for (Before before : {Before::kNothing, Before::kSome, Before::kAll}) {
        for (std::u16string prefix : {u"paiz", u"p", u"\u00e9t", u"zzz", u"q9"}) {
          SCOPED_TRACE(platform::utf16ToUtf8(prefix) + " workers " + std::to_string(workers) + " before " +
                       std::to_string(static_cast<int>(before)));
          IndexReaders r;
          ASSERT_TRUE(load(r, dir)) << monitor_.all8();
          if (before == Before::kSome) (void)r.words.Text(3);
          if (before == Before::kAll) (void)r.words.Text(n - 1);
          EXPECT_EQ(r.words.IdsWithPrefix(prefix), idsTestedOneByOne(strings, prefix, 0, n));
          EXPECT_TRUE(r.words.AllTextsPlaced());
          for (std::int32_t id = 0; id < n; ++id)
            ASSERT_EQ(r.words.Text(id), strings[static_cast<std::size_t>(id)]) << id;
        }
      }
    }
  }
  // Stopped before it begins: nothing found, nothing summed, and the next
  // search finds all.
  platform::setWorkerCountForTesting(4);
  IndexReaders r;
  ASSERT_TRUE(load(r, little)) << monitor_.all8();
  const std::atomic<bool> stop{true};
  EXPECT_TRUE(r.words.IdsWithPrefix(u"p", &stop).empty());
  EXPECT_FALSE(r.words.AllTextsPlaced());
  EXPECT_EQ(r.words.IdsWithPrefix(u"paiz").size(), idsTestedOneByOne(strings, u"paiz", 0, n).size());
  // Damage in a run after the first fails with the message that summing
  // the offsets and then scanning gives, whether some offsets were summed
  // before or none.
  const std::uint64_t records = wordRecordAt(little, 0);
  using Damage = std::function<void(const std::filesystem::path&)>;
  const Damage damages[] = {
      [](auto d) { server::testing::truncateBy(d / "nvdbwl", 2); },
      [&](auto d) { server::testing::setI32(d / "nvdbwl", records + 12 * 5000 + 4, 7); },  // chain runs back
      [&](auto d) { server::testing::setI32(d / "nvdbwl", records + 12 * 4500, 1000000); },  // a text too long
  };
  for (std::size_t i = 0; i < std::size(damages); ++i) {
    auto copy = dir_ / ("damaged" + std::to_string(i));
    server::testing::copyIndex(little, copy);
    damages[i](copy);
    for (bool some : {false, true}) {
      SCOPED_TRACE("damage " + std::to_string(i) + (some ? ", some offsets summed" : ""));
      IndexReaders plain, searched;
      ASSERT_TRUE(load(plain, copy)) << monitor_.all8();
      ASSERT_TRUE(load(searched, copy)) << monitor_.all8();
      if (some) (void)searched.words.Text(3);
      // A pattern placed the last text, then scanned.
      const std::string want = thrownMessage([&] {
        (void)plain.words.Text(plain.words.WordCount() - 1);
        plain.words.ForEachWithPrefix(0, plain.words.WordCount(), u"p", [](std::int32_t) { return true; });
      });
      ASSERT_NE(want, "");
      EXPECT_EQ(thrownMessage([&] { (void)searched.words.IdsWithPrefix(u"p"); }), want);
      EXPECT_EQ(thrownMessage([&] { (void)searched.words.IdsWithPrefix(u"p"); }), want);
    }
  }
  platform::setWorkerCountForTesting(0);
}

// Work begun once the word list loads, before the dictionary does, checks
// the word records against the dictionary's entry count all the same: a
// record naming the entry past the last fails there as after the load.
TEST_F(IndexReadersTest, WorkBegunOnTheWordListAloneChecksTheEntryCount) {
  auto sound = makeIndex(sampleSpec());
  const std::uint64_t last = wordRecordAt(sound, -1);
  const std::uint64_t entries = std::filesystem::file_size(sound / "nvdbdict") / indexer::dictRecordSize(1);
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    auto copy = dir_ / (damaged ? "past-the-last" : "copy");
    server::testing::copyIndex(sound, copy);
    if (damaged) server::testing::setI32(copy / "nvdbwl", last + 8, static_cast<std::int32_t>(entries));
    IndexReaders plain, early;
    ASSERT_TRUE(load(plain, copy)) << monitor_.all8();
    const std::string want = thrownMessage([&] { (void)plain.words.Text(plain.words.WordCount() - 1); });
    std::string during = "not called";
    std::vector<std::int32_t> found;
    ASSERT_TRUE(early.LoadFrom(platform::pathText(copy), monitor_, {}, [&](const CWordListReader& w) {
      during = thrownMessage([&] { found = w.IdsWithPrefix(u"alpha"); });
    })) << monitor_.all8();
    EXPECT_EQ(during, want);
    EXPECT_EQ(damaged, !want.empty());
    if (!damaged) {
      EXPECT_FALSE(found.empty());
    }
  }
}

// Damage that loading finds: what the headers and sizes of the files say.
// Damage inside the records is found when they are read (below).
TEST_F(IndexReadersTest, DamagedFilesFailStartUpWithTheirMessage) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 8;  // three blocks
  auto sound = makeIndex(spec);
  using Damage = std::function<void(const std::filesystem::path&)>;
  struct Case { const char* why; Damage damage; std::string message; };
  const Case cases[] = {
      {"word list missing", [](auto d) { std::filesystem::remove(d / "nvdbwl"); },
       "The file nvdbwl is missing\n"},
      {"bad signature", [](auto d) { server::testing::setI32(d / "nvdbwl", 0, 12345); },
       "Bad index signature 00003039\n"},
      {"bad version", [](auto d) { server::testing::setI32(d / "nvdbwl", 4, 25); },
       "Bad index version 25\n"},
      {"word list cut inside a character", [](auto d) { server::testing::truncateBy(d / "nvdbwl", 3); },
       "nvdbwl is damaged: the texts end in half a character"},
      {"word count beyond the file", [](auto d) { server::testing::setI32(d / "nvdbwl", 8, 1 << 28); },
       "nvdbwl is damaged: the header's counts"},
      {"lemma table missing", [](auto d) { std::filesystem::remove(d / "nvdblemma1"); },
       "The file nvdblemma1 is missing\n"},
      {"a lemma-scheme count that overflows the table count",
       [](auto d) { server::testing::setI32(d / "nvdbwl", 36, 2147483647); },
       "The file nvdblemma3 is missing\n"},
      {"lemma count beyond the file", [](auto d) { server::testing::setI32(d / "nvdblemma0", 4, 1 << 30); },
       "nvdblemma0 is damaged: the file cannot hold"},
      {"type table missing", [](auto d) { std::filesystem::remove(d / "nvdbtype"); },
       "The file nvdbtype is missing\n"},
      {"dictionary missing", [](auto d) { std::filesystem::remove(d / "nvdbdict"); },
       "The dictionary is missing\n"},
      {"dictionary cut inside an entry", [](auto d) { server::testing::truncateBy(d / "nvdbdict", 5); },
       "nvdbdict is damaged: its size"},
      {"occurrence file missing", [](auto d) { std::filesystem::remove(d / "nvdblocs"); },
       "Locs file 0 missing\n"},
      {"occurrence part missing", [](auto d) { server::testing::setI32(d / "nvdblocs", 12, 2); },
       "Locs file 1 missing\n"},
      {"block directory entry beyond its part",
       [](auto d) { server::testing::setI32(d / "nvdblocs", 20 + 12 + 4, 1 << 30); },
       "nvdblocs is damaged: block 1 (offset 1073741824"},
      {"block directory names a part that does not exist",
       [](auto d) { server::testing::setI32(d / "nvdblocs", 20, 7); },
       "nvdblocs is damaged: block 0 lies in part 7 of 1"},
      {"block count disagrees with the dictionary",
       [](auto d) { server::testing::setI32(d / "nvdblocs", 8, 2); },
       "nvdblocs is damaged: 2 blocks, but the dictionary counts 21 records (3 blocks)"},
      {"thread file missing", [](auto d) { std::filesystem::remove(d / "nvdbthread"); },
       "Thread file 0 missing\n"},
      {"thread directory cut short", [](auto d) { server::testing::truncateBy(d / "nvdbthread",
           std::filesystem::file_size(d / "nvdbthread") - 30); },
       "nvdbthread is damaged: the block directory is cut short"},
      {"accelerators missing", [](auto d) { std::filesystem::remove(d / "nvdbaccel"); },
       "The file nvdbaccel is missing\n"},
      {"accelerator rows do not fill the file", [](auto d) { server::testing::truncateBy(d / "nvdbaccel", 4); },
       "nvdbaccel is damaged: 1 rows of 4 do not fill"},
      {"more accelerator rows than entries (rows of width 0 fill any file)",
       [](auto d) {
         server::testing::truncateBy(d / "nvdbaccel", 16);
         server::testing::setI32(d / "nvdbaccel", 0, 0);
         server::testing::setI32(d / "nvdbaccel", 4, 1 << 24);
       },
       "nvdbaccel is damaged: 16777216 rows for 11 dictionary entries"},
  };
  for (const Case& c : cases) {
    auto copy = dir_ / "damaged";
    std::filesystem::remove_all(copy);
    server::testing::copyIndex(sound, copy);
    c.damage(copy);
    IndexReaders r;
    EXPECT_FALSE(load(r, copy)) << c.why;
    ASSERT_EQ(monitor_.messages.size(), 1u) << c.why;
    EXPECT_NE(monitor_.all8().find(c.message), std::string::npos)
        << c.why << ": " << monitor_.all8();
  }
}

// The message of the IndexReadError that f throws; empty when none.
std::string thrownMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const IndexReadError& e) {
    return e.what();
  }
  return {};
}

// Damage inside the records: the index opens, and the first read of the
// damaged record throws with the file's damaged-file message.
TEST_F(IndexReadersTest, DamagedRecordsThrowWhenFirstRead) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 8;
  auto sound = makeIndex(spec);
  const std::uint64_t dictRecord = indexer::dictRecordSize(1);
  using Damage = std::function<void(const std::filesystem::path&)>;
  using Read = std::function<void(IndexReaders&)>;
  auto lastText = [](IndexReaders& r) { (void)r.words.Text(r.words.WordCount() - 1); };
  auto rowZero = [](IndexReaders& r) {
    for (std::int32_t n = 0; n < r.dictionary.Count(); ++n) {
      const auto e = r.dictionary.Entry(n);
      if (e.accelerator == 1) (void)r.accelerators.RangeStart(0, 0, e.first, e.first + e.frequency);
    }
  };
  auto baseLemmas = [](IndexReaders& r) { (void)r.LemmaTable(-1)->Lemma(0); };
  // The last word's next-in-chain field names word 0.
  const Damage chainRunsBack = [](auto d) { server::testing::setI32(d / "nvdbwl", wordRecordAt(d, -1) + 4, 0); };
  struct Case { const char* why; Damage damage; Read read; std::string message; };
  const Case cases[] = {
      {"word list cut short by a character", [](auto d) { server::testing::truncateBy(d / "nvdbwl", 2); },
       lastText, "nvdbwl is damaged: the texts"},
      {"word list cut short, scanned for a prefix", [](auto d) { server::testing::truncateBy(d / "nvdbwl", 2); },
       [](IndexReaders& r) { r.words.ForEachWithPrefix(0, r.words.WordCount(), u"", [](std::int32_t) { return true; }); },
       "nvdbwl is damaged: the texts"},
      {"word list cut short, searched for a prefix", [](auto d) { server::testing::truncateBy(d / "nvdbwl", 2); },
       [](IndexReaders& r) { (void)r.words.IdsWithPrefix(u"zzz"); }, "nvdbwl is damaged: the texts"},
      {"word record with a chain that runs backwards",
       chainRunsBack, lastText, "is not sound"},
      {"word record with a chain that runs backwards, searched for a prefix",
       chainRunsBack, [](IndexReaders& r) { (void)r.words.IdsWithPrefix(u"zzz"); }, "is not sound"},
      {"dictionary names a string id beyond the word list",
       [=](auto d) { server::testing::setI32(d / "nvdbdict", 2 * dictRecord + 24, 999); },
       [](IndexReaders& r) { (void)r.dictionary.Entry(2); }, "nvdbdict is damaged: entry 2 names string id 999"},
      {"dictionary ranges overlap",
       [=](auto d) { server::testing::setI32(d / "nvdbdict", 3 * dictRecord + 36, 0); },
       [](IndexReaders& r) { (void)r.dictionary.Entry(3); }, "nvdbdict is damaged: entry 3 claims occurrences"},
      {"the entry before an overlap",
       [=](auto d) { server::testing::setI32(d / "nvdbdict", 3 * dictRecord + 36, 0); },
       [](IndexReaders& r) { (void)r.dictionary.Entry(2); }, "nvdbdict is damaged: entry 2 claims occurrences"},
      {"accelerator row element outside its entry",
       [](auto d) { server::testing::setI32(d / "nvdbaccel", 8 + 4, 0); }, rowZero,
       "nvdbaccel is damaged: row 0 element 1 (0) lies outside"},
      // The chain is checked when first followed.
      {"a lemma's frequency chain runs back into itself",
       [](auto d) { server::testing::setI32(d / "nvdblemma0", 16 + 8, 0); },
       [](IndexReaders& r) { (void)r.LemmaTable(-1)->Next(r.LemmaTable(-1)->Head()); },
       "nvdblemma0 is damaged: the frequency chain"},
      {"a lemma out of column order",
       [](auto d) {
         // Lemma 0 of the first key's table takes the last lemma's value.
         std::string b;
         ASSERT_TRUE(platform::readWholeFile(d / "nvdblemma1", b));
         const auto* p = reinterpret_cast<const unsigned char*>(b.data());
         const std::int32_t lemmas = indexer::getI32(p + 4), columns = indexer::getI32(p + 12);
         ASSERT_EQ(columns, 1);
         ASSERT_GE(lemmas, 2);
         std::uint64_t at = 16, last = 16;
         for (std::int32_t l = 0; l < lemmas; ++l) {
           last = at;
           at += 12 + 4 + 12 * static_cast<std::uint64_t>(indexer::getI32(p + at + 4));
         }
         server::testing::setI32(d / "nvdblemma1", 16 + 12, indexer::getI32(p + last + 12));
       },
       [](IndexReaders& r) { (void)r.LemmaTable(0)->Lemma(0); }, "nvdblemma1 is damaged: lemma 1 does not follow lemma 0"},
      {"lemma form names an entry beyond the dictionary",
       [](auto d) { server::testing::setI32(d / "nvdblemma0", 16 + 16, 500); }, baseLemmas,
       "nvdblemma0 is damaged: a form names entries 500"},
      {"a lemma form whose entries run past the largest entry number",
       [](auto d) { server::testing::setI32(d / "nvdblemma0", 16 + 16, 2147483647); }, baseLemmas,
       "nvdblemma0 is damaged: a form names entries 2147483647"},
  };
  for (const Case& c : cases) {
    auto copy = dir_ / "damaged";
    std::filesystem::remove_all(copy);
    server::testing::copyIndex(sound, copy);
    c.damage(copy);
    IndexReaders r;
    ASSERT_TRUE(load(r, copy)) << c.why << ": " << monitor_.all8();
    const std::string message = thrownMessage([&] { c.read(r); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
    // Once found, the damage is found again on every read.
    EXPECT_EQ(thrownMessage([&] { c.read(r); }), message) << c.why;
  }
}

TEST_F(IndexReadersTest, DamagedBlocksThrowWhenRead) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 8;
  auto sound = makeIndex(spec);
  struct Case { const char* why; std::function<void(const std::filesystem::path&)> damage; std::string message; };
  const Case cases[] = {
      {"a flipped byte inside block 1", [](auto d) { damageOccurrenceBlock(d, 1); }, "is damaged: block 1 "},
      {"block 1 replaced by a sound stream of other records", [](auto d) {
         // Point block 1 at block 0's bytes: it inflates, but to records of
         // other positions.
         std::string b;
         ASSERT_TRUE(platform::readWholeFile(d / "nvdblocs", b));
         std::int32_t off0 = indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 24);
         std::int32_t len0 = indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 28);
         server::testing::setI32(d / "nvdblocs", 20 + 12 + 4, off0);
         server::testing::setI32(d / "nvdblocs", 20 + 12 + 8, len0);
       }, "is damaged: block 1 holds record 8"},
  };
  for (const Case& c : cases) {
    auto copy = dir_ / "damaged";
    std::filesystem::remove_all(copy);
    server::testing::copyIndex(sound, copy);
    c.damage(copy);
    IndexReaders r;
    ASSERT_TRUE(load(r, copy)) << c.why << ": " << monitor_.all8();
    EXPECT_EQ(r.occurrences.Occurrence(0), model_.locs[0]) << c.why << ": block 0 is sound";
    std::string m = thrownMessage([&] { r.occurrences.Occurrence(9); });
    EXPECT_NE(m.find(c.message), std::string::npos) << c.why << ": " << m;
    EXPECT_NE(m.find("nvdblocs"), std::string::npos) << c.why;
    // The failed block is not cached: reading it again fails again.
    EXPECT_FALSE(thrownMessage([&] { r.occurrences.Occurrence(10); }).empty()) << c.why;
  }
  IndexReaders r;
  ASSERT_TRUE(load(r, sound));
  EXPECT_NE(thrownMessage([&] { r.occurrences.Occurrence(21); }).find("outside"), std::string::npos);
  EXPECT_NE(thrownMessage([&] { r.threads.EntryOfLocation(-1); }).find("outside"), std::string::npos);
}

TEST_F(IndexReadersTest, TheCacheEvictsTheLeastRecentlyUsedBlock) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto dir = makeIndex(spec);
  IndexReaders r;
  CacheOptions options;
  options.occurrenceBytes = 3 * 2 * indexer::kLocRecordSize;  // three blocks
  ASSERT_TRUE(load(r, dir, options));
  auto cached = [&] {
    auto b = r.occurrences.Cache().CachedBlocks();
    std::sort(b.begin(), b.end());
    return b;
  };
  auto readBlock = [&](std::int32_t b) { (void)r.occurrences.Occurrence(2 * b); };
  for (std::int32_t b : {0, 1, 2, 3}) readBlock(b);
  EXPECT_EQ(cached(), std::vector<std::int32_t>({1, 2, 3})) << "the block read first went";
  readBlock(1);  // used again: now block 2 is the oldest
  readBlock(4);
  EXPECT_EQ(cached(), std::vector<std::int32_t>({1, 3, 4}));
  EXPECT_EQ(r.occurrences.Cache().Inflations(), 5u);
  (void)r.occurrences.Occurrence(9);  // block 4 again: no inflation
  EXPECT_EQ(r.occurrences.Cache().Inflations(), 5u);
}

// A one-query process's cache starts with room for few blocks: a walk
// past every block recycles them, and a walk that comes back to blocks it
// let go soon after (more lists at once than the room holds) doubles the
// room until they fit, instead of inflating every block again. Readers
// of a process that did not say so, or with a budget of their own, keep
// the whole budget.
TEST_F(IndexReadersTest, AOneQueryCacheStartsSmallAndGrowsWhenBlocksComeBack) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto dir = makeIndex(spec);
  struct Case {
    const char* why;
    bool oneQuery;
    std::size_t budgetBlocks;  // 0: the default budget
    std::vector<std::int32_t> reads;
    std::size_t limit;  // room at the end
    std::uint64_t inflations;
  };
  std::vector<std::int32_t> cycle;  // five lists read side by side, three rounds
  for (int round = 0; round < 3; ++round)
    for (std::int32_t b : {0, 1, 2, 3, 4}) cycle.push_back(b);
  const std::vector<std::int32_t> walk = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Case cases[] = {
      {"a walk past every block", true, 0, walk, 2, 11},
      {"lists read side by side", true, 0, cycle, 11, 8},
      {"the same without the setting", false, 0, cycle, 11, 5},
      {"a budget of the host's own", true, 3, walk, 3, 11},
  };
  platform::setWorkerCountForTesting(1);
  for (const Case& c : cases) {
    setOneQueryProcess(c.oneQuery, 2);
    CacheOptions options;
    options.occurrenceBytes = c.budgetBlocks * 2 * indexer::kLocRecordSize;
    IndexReaders r;
    ASSERT_TRUE(load(r, dir, options));
    setOneQueryProcess(false);
    const std::size_t small = r.occurrences.Cache().SlotLimit();
    // A cache started small counts only its room as free slots, not the
    // whole budget's.
    EXPECT_EQ(r.occurrences.Cache().FreeSlots(), small) << c.why;
    for (std::int32_t b : c.reads) EXPECT_EQ(r.occurrences.Occurrence(2 * b), model_.locs[2 * static_cast<std::size_t>(b)]) << c.why;
    EXPECT_EQ(r.occurrences.Cache().SlotLimit(), c.limit) << c.why << " (from " << small << ")";
    EXPECT_LE(r.occurrences.Cache().CachedBlocks().size(), c.limit) << c.why;
    EXPECT_EQ(r.occurrences.Cache().FreeSlots(), c.limit - r.occurrences.Cache().CachedBlocks().size()) << c.why;
    EXPECT_EQ(r.occurrences.Cache().Inflations(), c.inflations) << c.why;
  }
  platform::setWorkerCountForTesting(0);
}

// A bulk read on threads keeps the blocks it inflated in the cache's free
// slots, but a one-query process's cache, still small, keeps none of them
// (its records are copied out), and a later read inflates a block again.
TEST_F(IndexReadersTest, AOneQueryCacheKeepsNothingOfABulkReadOnThreads) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto dir = makeIndex(spec);
  const std::vector<COccurrenceReader::Range> ranges = {{0, 7}, {9, 12}};
  platform::setWorkerCountForTesting(4);
  for (bool oneQuery : {false, true}) {
    setOneQueryProcess(oneQuery, 4);
    IndexReaders r;
    ASSERT_TRUE(load(r, dir, CacheOptions{}));
    setOneQueryProcess(false);
    std::vector<indexer::LocRecord> got;
    r.occurrences.AppendRanges(ranges, got);
    std::vector<indexer::LocRecord> want(model_.locs.begin(), model_.locs.begin() + 7);
    want.insert(want.end(), model_.locs.begin() + 9, model_.locs.end());
    EXPECT_EQ(got, want) << oneQuery;
    EXPECT_EQ(r.occurrences.Cache().Inflations(), 11u) << oneQuery;
    EXPECT_EQ(r.occurrences.Cache().CachedBlocks().size(), oneQuery ? 0u : 11u) << oneQuery;
    EXPECT_EQ(r.occurrences.Occurrence(8), model_.locs[8]) << oneQuery;
    EXPECT_EQ(r.occurrences.Cache().Inflations(), oneQuery ? 12u : 11u) << oneQuery;
  }
  platform::setWorkerCountForTesting(0);
}

// Blocks that a later query uses again are protected: a long scan in one
// query recycles the other slots and leaves them in place, where plain LRU
// would have replaced every one.
TEST_F(IndexReadersTest, AScanKeepsTheBlocksThatQueriesReuse) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto dir = makeIndex(spec);
  IndexReaders r;
  CacheOptions options;
  options.occurrenceBytes = 4 * 2 * indexer::kLocRecordSize;  // four blocks
  ASSERT_TRUE(load(r, dir, options));
  auto sorted = [](std::vector<std::int32_t> b) {
    std::sort(b.begin(), b.end());
    return b;
  };
  auto readBlocks = [&](std::initializer_list<std::int32_t> blocks) {
    r.occurrences.NewEpoch();
    for (std::int32_t b : blocks) EXPECT_EQ(r.occurrences.Occurrence(2 * b), model_.locs[2 * static_cast<std::size_t>(b)]);
  };
  readBlocks({0, 1});
  readBlocks({0, 1, 0});
  EXPECT_EQ(sorted(r.occurrences.Cache().ProtectedBlocks()), std::vector<std::int32_t>({0, 1}));
  readBlocks({2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(sorted(r.occurrences.Cache().CachedBlocks()), std::vector<std::int32_t>({0, 1, 9, 10}));
  // Protected blocks take at most three of the four slots: the least
  // recently used one (block 1) goes back on probation, and so is the next
  // to go.
  readBlocks({9, 10, 2});
  EXPECT_EQ(sorted(r.occurrences.Cache().ProtectedBlocks()), std::vector<std::int32_t>({0, 9, 10}));
  EXPECT_EQ(sorted(r.occurrences.Cache().CachedBlocks()), std::vector<std::int32_t>({0, 2, 9, 10}));
  // Protected blocks that five queries in a row left alone give way like
  // blocks on probation.
  for (int query = 0; query < 5; ++query) readBlocks({2});
  readBlocks({5, 6});
  EXPECT_EQ(sorted(r.occurrences.Cache().CachedBlocks()), std::vector<std::int32_t>({2, 5, 6, 10}));
}

// A block missed again soon after it was evicted is in use, not scanned
// past: it comes back protected, even within one epoch. A bulk read (the
// records of many blocks copied out once) recycles one slot and leaves the
// other blocks in place.
TEST_F(IndexReadersTest, ABlockMissedAgainSoonIsProtected) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;
  auto dir = makeIndex(spec);
  IndexReaders r;
  CacheOptions options;
  options.occurrenceBytes = 3 * 2 * indexer::kLocRecordSize;
  ASSERT_TRUE(load(r, dir, options));
  for (std::int32_t b : {0, 1, 2, 3, 0}) (void)r.occurrences.Occurrence(2 * b);
  EXPECT_EQ(r.occurrences.Cache().ProtectedBlocks(), std::vector<std::int32_t>({0}));
  // Record by record, as a pattern reads entry by entry: each block is
  // asked for twice.
  std::vector<indexer::LocRecord> rest;
  for (std::int64_t p = 9; p < static_cast<std::int64_t>(model_.locs.size()); ++p) r.occurrences.AppendRecords(p, 1, rest);
  EXPECT_EQ(rest, std::vector<indexer::LocRecord>(model_.locs.begin() + 9, model_.locs.end()));
  EXPECT_EQ(r.occurrences.Cache().ProtectedBlocks(), std::vector<std::int32_t>({0})) << "a scan of blocks 4 to 10";
  auto held = r.occurrences.Cache().CachedBlocks();
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, std::vector<std::int32_t>({0, 3, 10})) << "only block 2, the least recently used, made room";
}

// A bulk read gives the records of reading range by range on one thread,
// and fails the same way on damage. On one thread it leaves the cache as
// that serial read does; on several it inflates each block the cache does
// not hold once, however many ranges touch it, and keeps as many of them
// as there are free slots, the first it meets: the cache ends as a read of
// its cached blocks, then of those, leaves it.
TEST_F(IndexReadersTest, ABulkReadOnThreadsIsTheSerialRead) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto sound = makeIndex(spec);
  auto damaged = damagedCopy(sound, 6);
  using Ranges = std::vector<COccurrenceReader::Range>;
  struct Case {
    const char* why;
    Ranges ranges;
    std::size_t slots;
    std::vector<std::int32_t> warm;  // blocks an earlier query read
    bool damage;
  };
  const Case cases[] = {
      {"every record, cache of three", {{0, 21}}, 3, {}, false},
      {"ranges in and across blocks, some cached", {{0, 1}, {1, 4}, {7, 1}, {9, 8}, {20, 1}}, 4, {2, 8}, false},
      {"a cache that holds everything", {{3, 2}, {5, 10}, {18, 3}}, 11, {0, 9}, false},
      {"out of file order, empty ranges, a block read twice", {{14, 3}, {0, 0}, {2, 5}, {14, 1}}, 3, {1}, false},
      {"a damaged block on the way", {{0, 4}, {6, 9}}, 3, {}, true},
  };
  auto sorted = [](std::vector<std::int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const Case& c : cases) {
    // The blocks the ranges touch that the warm cache does not hold.
    std::set<std::int32_t> toInflate;
    for (const auto& range : c.ranges)
      for (std::int64_t p = range.first; p < range.first + range.count; ++p)
        if (std::find(c.warm.begin(), c.warm.end(), p / 2) == c.warm.end()) toInflate.insert(static_cast<std::int32_t>(p / 2));
    for (unsigned workers : {1u, 2u, 4u}) {
      platform::setWorkerCountForTesting(workers);
      const bool threaded = workers > 1 && toInflate.size() > 1;
      CacheOptions options;
      options.occurrenceBytes = c.slots * 2 * indexer::kLocRecordSize;
      IndexReaders bulk, serial, reference;
      for (IndexReaders* r : {&bulk, &serial, &reference}) {
        ASSERT_TRUE(load(*r, c.damage ? damaged : sound, options));
        for (std::int32_t b : c.warm) (void)r->occurrences.Occurrence(2 * b);
        r->occurrences.NewEpoch();
      }
      std::vector<indexer::LocRecord> got, expected, unused;
      const std::string bulkError = thrownMessage([&] { bulk.occurrences.AppendRanges(c.ranges, got); });
      const std::string serialError = thrownMessage([&] {
        for (const auto& range : c.ranges) serial.occurrences.AppendRecords(range.first, range.count, expected);
      });
      // The cached blocks, read in range order, then the first blocks met
      // that the free slots take.
      std::vector<std::int32_t> met;
      for (const auto& range : c.ranges)
        for (std::int64_t p = range.first; p < range.first + range.count; ++p) {
          const auto b = static_cast<std::int32_t>(p / 2);
          if (p != range.first && p % 2 != 0) continue;
          if (!toInflate.count(b)) reference.occurrences.AppendRecords(p, 1, unused);
          else if (std::find(met.begin(), met.end(), b) == met.end()) met.push_back(b);
        }
      const std::size_t free = c.slots - c.warm.size();
      for (std::size_t k = 0; k < std::min(free, met.size()); ++k)
        (void)thrownMessage([&] { reference.occurrences.AppendRecords(2 * met[k], 1, unused); });
      const std::string what = std::string(c.why) + ", " + std::to_string(workers) + " workers";
      EXPECT_EQ(bulkError, serialError) << what;
      EXPECT_EQ(!bulkError.empty(), c.damage) << what << ": " << bulkError;
      if (!c.damage) {
        EXPECT_EQ(got, expected) << what;
      }
      // (After damage met on the threads, what the cache holds is not
      // compared.)
      if (threaded && c.damage) continue;
      IndexReaders& like = threaded ? reference : serial;
      EXPECT_EQ(sorted(bulk.occurrences.Cache().CachedBlocks()), sorted(like.occurrences.Cache().CachedBlocks())) << what;
      EXPECT_EQ(sorted(bulk.occurrences.Cache().ProtectedBlocks()), sorted(like.occurrences.Cache().ProtectedBlocks())) << what;
      if (!threaded) {
        EXPECT_EQ(bulk.occurrences.Cache().Inflations(), serial.occurrences.Cache().Inflations()) << what;
      } else {
        EXPECT_EQ(bulk.occurrences.Cache().Inflations() - c.warm.size(), toInflate.size()) << what;
      }
      // And the caches go on alike.
      for (IndexReaders* r : {&bulk, &like}) {
        r->occurrences.NewEpoch();
        for (std::int32_t b : {0, 5, 10}) (void)r->occurrences.Occurrence(2 * b);
      }
      EXPECT_EQ(sorted(bulk.occurrences.Cache().CachedBlocks()), sorted(like.occurrences.Cache().CachedBlocks())) << what;
    }
  }
  platform::setWorkerCountForTesting(0);
}

// A read past the cache gives the records of a read through it, fails the
// same way on damage, and neither uses nor changes the cache.
TEST_F(IndexReadersTest, AReadPastTheCacheIsTheReadThroughIt) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto sound = makeIndex(spec);
  auto damaged = damagedCopy(sound, 6);
  const COccurrenceReader::Range ranges[] = {{0, 21}, {3, 1}, {5, 6}, {20, 1}, {0, 0}, {11, 3}, {21, 1}, {-1, 2}};
  for (bool damage : {false, true}) {
    for (const auto& range : ranges) {
      CacheOptions options;
      options.occurrenceBytes = 3 * 2 * indexer::kLocRecordSize;
      IndexReaders past, through;
      ASSERT_TRUE(load(past, damage ? damaged : sound, options));
      ASSERT_TRUE(load(through, damage ? damaged : sound, options));
      (void)past.occurrences.Occurrence(8);  // block 4 cached: read past all the same
      (void)through.occurrences.Occurrence(0);
      std::vector<indexer::LocRecord> got, expected;
      const std::string pastError =
          thrownMessage([&] { past.occurrences.AppendRecordsPastCache(range.first, range.count, got); });
      const std::string throughError =
          thrownMessage([&] { through.occurrences.AppendRecords(range.first, range.count, expected); });
      const std::string what = std::to_string(range.first) + "+" + std::to_string(range.count) + (damage ? ", damaged" : "");
      const bool touches6 = range.first <= 13 && range.first + range.count > 12;
      EXPECT_EQ(pastError.empty(), !(damage && touches6) && range.first >= 0 && range.first + range.count <= 21) << what;
      EXPECT_EQ(pastError, throughError) << what;
      if (pastError.empty()) {
        EXPECT_EQ(got, expected) << what;
      }
      EXPECT_EQ(past.occurrences.Cache().CachedBlocks(), std::vector<std::int32_t>({4})) << what;
      EXPECT_EQ(past.occurrences.Cache().Inflations(), 1u) << what;
    }
  }
}

// A bulk read past the cache inflates each block only as far as the last
// record it needs, and checks the records it copies out. What it reads is
// the read through the cache; damage in those records, or in the stream
// before them, fails it; a wrong checksum, or a record it does not copy
// out, is met only by a read of the whole block.
TEST_F(IndexReadersTest, ABulkReadOfBlockStartsReadsNoFurtherThanItNeeds) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 8;  // blocks 0-7, 8-15, 16-20
  auto sound = makeIndex(spec);
  auto badSum = dir_ / "badsum";
  server::testing::copyIndex(sound, badSum);
  {
    std::string b;
    ASSERT_TRUE(platform::readWholeFile(badSum / "nvdblocs", b));
    const auto* dir = reinterpret_cast<const unsigned char*>(b.data()) + 20 + 12;
    server::testing::flipByte(badSum / "nvdblocs",
                              static_cast<std::uint64_t>(indexer::getI32(dir + 4) + indexer::getI32(dir + 8) - 1));
  }
  auto damaged = damagedCopy(sound, 1);
  // Block 1 deflated again at the file's end with its first record (8)
  // naming no entry.
  auto badRecord = dir_ / "badrecord";
  server::testing::copyIndex(sound, badRecord);
  {
    std::string b;
    ASSERT_TRUE(platform::readWholeFile(badRecord / "nvdblocs", b));
    const auto* dir = reinterpret_cast<const unsigned char*>(b.data()) + 20 + 12;
    std::vector<unsigned char> plain(8 * indexer::kLocRecordSize);
    uLongf plainSize = static_cast<uLongf>(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainSize,
                         reinterpret_cast<const Bytef*>(b.data()) + indexer::getI32(dir + 4),
                         static_cast<uLong>(indexer::getI32(dir + 8))),
              Z_OK);
    std::fill(plain.begin() + 16, plain.begin() + 20, 0xff);  // entry -1
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<unsigned char> deflated(size);
    ASSERT_EQ(compress2(deflated.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 5), Z_OK);
    const auto at = static_cast<std::int32_t>(b.size());
    b.append(reinterpret_cast<const char*>(deflated.data()), size);
    writeBytes(badRecord / "nvdblocs", b);
    server::testing::setI32(badRecord / "nvdblocs", 20 + 12 + 4, at);
    server::testing::setI32(badRecord / "nvdblocs", 20 + 12 + 8, static_cast<std::int32_t>(size));
    server::testing::setI32(badRecord / "nvdblocs", 16,
                            std::max(indexer::getI32(reinterpret_cast<const unsigned char*>(b.data()) + 16),
                                     static_cast<std::int32_t>(size)));
  }
  using Ranges = std::vector<COccurrenceReader::Range>;
  struct Case {
    const char* why;
    const std::filesystem::path& index;
    Ranges ranges;
    bool read;
  };
  const Case cases[] = {
      {"starts of blocks and a whole block", sound, {{1, 2}, {8, 1}, {9, 2}, {16, 5}}, true},
      {"a block's start, its checksum wrong", badSum, {{0, 3}, {8, 3}, {17, 1}}, true},
      {"the whole block, its checksum wrong", badSum, {{8, 8}}, false},
      {"a block's start, damaged inside it", damaged, {{8, 6}}, false},
      {"a record that names no entry, not read", badRecord, {{9, 3}}, true},
      {"a record that names no entry, read", badRecord, {{8, 2}}, false},
  };
  for (unsigned workers : {1u, 4u}) {
    platform::setWorkerCountForTesting(workers);
    for (const Case& c : cases) {
      const std::string what = std::string(c.why) + ", " + std::to_string(workers) + " workers";
      IndexReaders past, through;
      ASSERT_TRUE(load(past, c.index));
      ASSERT_TRUE(load(through, sound));
      std::vector<indexer::LocRecord> got{model_.locs[20]}, expected{model_.locs[20]};
      EXPECT_EQ(past.occurrences.AppendRangesPastCache(c.ranges, got, nullptr, 1), c.read) << what;
      through.occurrences.AppendRanges(c.ranges, expected);
      if (c.read) {
        EXPECT_EQ(got, expected) << what;
      } else {
        EXPECT_EQ(got, std::vector<indexer::LocRecord>{model_.locs[20]}) << what << ": left as it was";
      }
    }
  }
  platform::setWorkerCountForTesting(0);
  IndexReaders r;
  ASSERT_TRUE(load(r, badSum));
  EXPECT_NE(thrownMessage([&] { r.occurrences.Occurrence(8); }).find("is damaged: block 1 "), std::string::npos);
}

// Reading ahead changes where a block is inflated, nothing else: a walk
// through the records with a pin gives the same records, the same cache
// and the same inflations with helpers as without, also when the walk's
// records (or more, or fewer, or records outside the file) were asked for
// ahead, and a damaged block on the way fails the same way.
TEST_F(IndexReadersTest, AWalkWithReadAheadIsTheWalkWithout) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 2;  // 11 blocks
  auto sound = makeIndex(spec);
  auto damaged = damagedCopy(sound, 7);
  struct Asked {
    std::int64_t first, count;
  };
  const Asked asked[] = {{0, 0}, {0, 19}, {3, 4}, {-5, 100}, {15, 50}, {21, 3}, {9, -2}};
  for (bool damage : {false, true}) {
    std::vector<std::vector<indexer::LocRecord>> walks;
    std::vector<std::vector<std::int32_t>> caches;
    std::vector<std::string> errors;
    for (int run = 0; run <= static_cast<int>(std::size(asked)); ++run) {
      const int helpers = run == 0 ? 0 : 3;
      CacheOptions options;
      options.occurrenceBytes = 4 * 2 * indexer::kLocRecordSize;
      options.readAheadThreads = helpers;
      IndexReaders r;
      ASSERT_TRUE(load(r, damage ? damaged : sound, options));
      EXPECT_EQ(r.occurrences.Cache().ReadsAhead(), helpers > 0);
      std::vector<indexer::LocRecord> walk;
      COccurrenceReader::Pin pin;
      pin.limit = 19;
      errors.push_back(thrownMessage([&] {
        for (int pass = 0; pass < 2; ++pass) {
          r.occurrences.NewEpoch();
          if (run > 0) r.occurrences.ReadAhead(asked[run - 1].first, asked[run - 1].count);
          for (std::int64_t p = 0; p < 19; ++p) walk.push_back(r.occurrences.Occurrence(p, pin));
        }
      }));
      walks.push_back(walk);
      auto held = r.occurrences.Cache().CachedBlocks();
      std::sort(held.begin(), held.end());
      held.push_back(static_cast<std::int32_t>(r.occurrences.Cache().Inflations()));
      caches.push_back(held);
    }
    for (std::size_t run = 1; run < walks.size(); ++run) {
      const std::string what = std::to_string(damage) + ", run " + std::to_string(run);
      EXPECT_EQ(walks[0], walks[run]) << what;
      EXPECT_EQ(caches[0], caches[run]) << what;
      EXPECT_EQ(errors[0], errors[run]) << what;
    }
    EXPECT_EQ(errors[0].empty(), !damage) << errors[0];
    if (!damage) {
      EXPECT_EQ(walks[0].size(), 38u);
    }
  }
}

// A split file whose last block lies at the start of part 1: the reader
// follows the directory into the part and gives the same records.
TEST_F(IndexReadersTest, PartFilesHoldTheBlocksTheirDirectoryNames) {
  FixtureSpec spec = sampleSpec();
  spec.recordsPerBlock = 8;  // three blocks
  auto dir = makeIndex(spec);
  for (const char* name : {"nvdblocs", "nvdbthread"}) {
    std::string bytes;
    ASSERT_TRUE(platform::readWholeFile(dir / name, bytes));
    auto at = [&](std::size_t offset) {
      return indexer::getI32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
    };
    const std::size_t entry = 20 + 2 * 12;  // block 2
    writeBytes(dir / (std::string(name) + "1"),
                                bytes.substr(static_cast<std::size_t>(at(entry + 4)),
                                             static_cast<std::size_t>(at(entry + 8))));
    server::testing::setI32(dir / name, 12, 2);
    server::testing::setI32(dir / name, entry, 1);
    server::testing::setI32(dir / name, entry + 4, 0);
  }
  IndexReaders r;
  ASSERT_TRUE(load(r, dir)) << monitor_.all8();
  for (std::size_t p = 0; p < model_.locs.size(); ++p)
    EXPECT_EQ(r.occurrences.Occurrence(static_cast<std::int64_t>(p)), model_.locs[p]) << "occurrence " << p;
  for (std::size_t n = 0; n < spec.tokens.size(); ++n)
    EXPECT_EQ(r.threads.EntryOfLocation(static_cast<std::int64_t>(n)), spec.tokens[n].entry) << "location " << n;
}

TEST_F(IndexReadersTest, BlocksSplitAtTheirRecordCount) {
  FixtureSpec spec;
  FixtureEntry e;
  e.key = u"a";
  e.values.clear();
  spec.entries = {e};
  for (int i = 0; i < 30001; ++i) spec.tokens.push_back({0, 0, i});
  auto dir = makeIndex(spec);
  IndexReaders r;
  ASSERT_TRUE(load(r, dir)) << monitor_.all8();
  EXPECT_EQ(r.occurrences.File().BlockCount(), 2);
  EXPECT_EQ(r.occurrences.File().RecordsIn(1), 1) << "the last block is shorter";
  EXPECT_EQ(r.occurrences.Occurrence(30000).value, 30000);
  EXPECT_EQ(r.occurrences.Occurrence(29999).value, 29999);
  EXPECT_EQ(r.threads.EntryOfLocation(30000), 0);
  EXPECT_EQ(r.dictionary.Entry(0).accelerator, 1) << "more than 10000 occurrences";
}

}  // namespace
}  // namespace server::index
