// server/tests/streams_oracle_test.cpp
//
// Every stream kind, alone and in seeded random trees, against the naive
// evaluator over the decoded token sequence: the driver's walk forward
// from −1 and backward from the end, in any text and inside each text, and
// finds from scattered positions, on a generated index and on its copy in
// the other byte order.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "index_core/dict_format.h"
#include "server/streams/stream_context.h"
#include "server/tests/support/naive_eval.h"
#include "server/tests/support/stream_fixture.h"
#include "server/tests/test_support.h"

namespace server::testing {
namespace {

using Q = NaiveQuery;
using K = NaiveQuery::Kind;

// Renders a match for failure messages. A "+" joins a start to its extent, so "ord 4+1" is ordinal
// 4 with an ordinalSpan of 1.
std::string show(const streams::StreamMatch& m) {
  return "{pos " + std::to_string(m.position) + " span " + std::to_string(m.span) + " ord " +
         std::to_string(m.ordinal) + "+" + std::to_string(m.ordinalSpan) + " ent " + std::to_string(m.entity) +
         " off " + std::to_string(m.byteOffset) + "+" + std::to_string(m.byteLength) + "}";
}

// Prints at most the first 12 matches so that a failed walk stays readable. A list of 15 shows 12
// of them and then "... (15)", the total count.
std::string show(const std::vector<streams::StreamMatch>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size() && i < 12; ++i) s += show(v[i]) + " ";
  if (v.size() > 12) s += "... (" + std::to_string(v.size()) + ")";
  return s;
}

// Holds one pair of indexes and one decoded corpus for the whole suite. The helpers turn fixture
// words and tags into query trees, and compare() runs such a tree through both the real streams
// and the naive evaluator.
class StreamOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    StreamFixtureOptions o;
    o.seed = 11;
    o.documents = 6;
    o.wordsPerDocument = 70;
    writeStreamFixture(dir_->path() / "little", o);
    // The copy is made from the index just written, so the two hold the same tokens. The corpus is
    // loaded from "little" alone, and its answers serve as the expected ones for "big" too.
    writeOtherEndianCopy(dir_->path() / "little", dir_->path() / "big");
    corpus_ = new NaiveCorpus;
    platform::Status s = corpus_->Load(dir_->path() / "little");
    ASSERT_TRUE(s) << s.message();
    // Each inconsistency found in the fixture index is a failure of its own, so a broken index
    // shows up here and not only as stream mismatches later.
    for (const std::string& problem : corpus_->Checker().Check()) ADD_FAILURE() << problem;
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete dir_;
  }
  static void writeOtherEndianCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    platform::Status s = indexer::WriteOtherEndianCopy(from, to);
    ASSERT_TRUE(s) << s.message();
  }

  // Entries of a kind and key, optionally on an element (text 3).
  static std::vector<std::int32_t> entries(std::int32_t kind, std::u16string_view key,
                                           std::u16string_view element = {}) {
    std::vector<std::int32_t> out;
    // An empty element means no filter, so entries of that key on every element are kept.
    for (std::int32_t e : corpus_->Entries(kind, key))
      if (element.empty() || corpus_->KeyOf(e).texts[3] == element) out.push_back(e);
    return out;
  }
  // One stream for a key: the atom of its one entry, or of all of them.
  static Q any(std::int32_t kind, std::u16string_view key, std::u16string_view element = {}) {
    std::vector<Q> c;
    for (std::int32_t e : entries(kind, key, element)) c.push_back(Q::atom(e));
    // This function returns a value, which rules out a fatal ASSERT. A missing key is recorded as
    // a failure, and the caller goes on with an or that has no children.
    EXPECT_FALSE(c.empty()) << "no entry for the fixture key";
    // A single entry gives a bare atom, so the tree has an or node only where a key really has
    // several entries.
    if (c.size() == 1) return c[0];
    return Q::of(K::kOr, std::move(c));
  }
  static Q word(std::u16string_view w) { return any(indexer::kContent, w); }
  static Q tag(std::u16string_view name) { return any(indexer::kStart, name); }
  static Q endTag(std::u16string_view name) { return any(indexer::kEnd, name); }
  static Q attr(std::u16string_view element, std::u16string_view value) {
    // The attribute's value is the lookup key and the element is only the filter, hence the
    // swapped argument order.
    return any(indexer::kLatt, value, element);
  }

  // Compares the stream with the oracle in every text and direction and at
  // scattered positions; false when the tree is outside the oracle's ground.
  bool compare(const Q& q, const std::string& why, std::mt19937& rng, int finds = 60) {
    // The result says whether the tree could be decided, not whether it matched: a mismatch is
    // recorded through EXPECT and still returns true. False means that an index did not open, no
    // stream was built or the oracle reported a domain error.
    NaiveEvaluator oracle(*corpus_);
    for (const char* order : {"little", "big"}) {
      OpenedIndex index(dir_->path() / order);
      if (!index.ok()) return false;
      // Each byte order gets its own id table and stream, so nothing found in one index carries
      // over to the other.
      auto ids = std::make_shared<streams::IdTable>();
      std::unique_ptr<streams::CStream> s = buildStreams(index.streams(), ids, q);
      if (!s) return false;
      const std::int64_t n = corpus_->Size();
      // Text -1 stands for the search across all texts; the other values are indexes into
      // TextStarts().
      for (int text = -1; text < static_cast<int>(corpus_->TextStarts().size()); ++text)
        for (bool forward : {true, false}) {
          auto expected = oracle.Walk(q, forward, text);
          // The oracle's error is known only after its walk, so it is checked before the stream's
          // result is compared with an answer that does not count.
          if (!oracle.DomainError().empty()) return false;
          auto got = walkStream(*s, n, forward, text);
          EXPECT_EQ(got, expected) << why << ": " << q.Describe() << " " << order << " text " << text
                                   << (forward ? " forward" : " backward") << "\n got " << show(got)
                                   << "\n want " << show(expected);
          // One differing walk is enough. Stopping here keeps the same fault from being reported
          // again for every text, direction and byte order.
          if (got != expected) return true;
        }
      // Both ends are inclusive, so finds also start at -1 and n, just outside the positions 0 to
      // n - 1.
      std::uniform_int_distribution<std::int64_t> pos(-1, n);
      for (int i = 0; i < finds; ++i) {
        const std::int64_t a = pos(rng);
        const bool forward = rng() % 2 == 0;
        // About one find in three is confined to a random text. The start is drawn independently,
        // so it often lies outside that text.
        const int text = rng() % 3 == 0 ? static_cast<int>(rng() % corpus_->TextStarts().size()) : -1;
        auto expected = oracle.Find(q, a, forward, text);
        // The one stream serves the walks and all the finds. Its ids are cleared before each find,
        // but its position stays wherever the previous search left it, which tests jumps from
        // arbitrary states.
        s->ClearIds();
        const bool found = s->find(a, forward, text);
        EXPECT_EQ(found, expected.has_value()) << why << ": " << q.Describe() << " from " << a
                                               << (forward ? " forward" : " backward") << " text " << text;
        if (found && expected) {
          EXPECT_EQ(s->match(), *expected) << why << ": " << q.Describe() << " from " << a
                                           << (forward ? " forward" : " backward") << " text " << text
                                           << "\n got " << show(s->match()) << "\n want " << show(*expected);
        }
        // The first condition short-circuits: *expected is read only when the stream and the
        // oracle both have a match.
        if (found != expected.has_value() || (found && s->match() != *expected)) return true;
      }
    }
    return true;
  }

  static ScratchDir* dir_;
  static NaiveCorpus* corpus_;
};

ScratchDir* StreamOracleTest::dir_ = nullptr;
NaiveCorpus* StreamOracleTest::corpus_ = nullptr;

TEST_F(StreamOracleTest, EveryKindMatchesTheOracle) {
  const std::u16string n = u"n";
  // The children are ordered: the limited stream first, then the tag that opens the region and the
  // one that closes it.
  Q limitInside = Q::of(K::kLimit, {word(u"lo"), tag(u"p"), endTag(u"p")});
  limitInside.mode = streams::kLimitInsideElement;
  // The opening child is an and, so only those s tags that carry the attribute value at the same
  // position open a region.
  Q limitInsideAttr = Q::of(K::kLimit, {word(u"ka"), Q::of(K::kAnd, {tag(u"s"), attr(u"s", u"1")}), endTag(u"s")});
  limitInsideAttr.mode = streams::kLimitInsideElement;
  Q limitSpan = Q::of(K::kLimit, {Q::of(K::kProd, {word(u"ka"), word(u"lo")})});
  limitSpan.mode = streams::kLimitSpan;
  limitSpan.size = 3;
  // Here the two tags trade places. The region wanted lies between elements, so it opens at an end
  // tag and closes at the next start tag.
  Q limitOutside = Q::of(K::kLimit, {word(u"mi"), endTag(u"q"), tag(u"q")});
  limitOutside.mode = streams::kLimitOutsideElement;
  Q limitOther = Q::of(K::kLimit, {word(u"mi")});
  limitOther.mode = 7;
  Q idc = Q::of(K::kIdc, {any(indexer::kLattv, n, u"p")});
  // The wanted value is given as the number the corpus holds for the text "2", not as the text
  // itself.
  idc.value = corpus_->Lookup(u"2");
  Q mem;
  // A memory query lists entry numbers instead of child queries, so the entries of both words are
  // pooled in one list.
  mem.kind = K::kMem;
  mem.entries = entries(indexer::kContent, u"ka");
  for (std::int32_t e : entries(indexer::kContent, u"mi")) mem.entries.push_back(e);
  Q unit = any(indexer::kGattv, u"unit");

  struct Case { const char* why; Q q; };
  const Case cases[] = {
      {"a word with two forms", word(u"ka")},
      {"a start tag", tag(u"p")},
      {"a marker with an accelerator row", unit},
      {"occurrences in memory", mem},
      {"or of words; the first child wins at one position", Q::of(K::kOr, {word(u"lo"), word(u"mi"), word(u"lo")})},
      {"or skips a null child", Q::of(K::kOr, {Q{}, word(u"mi")})},
      {"and: an element with an attribute value", Q::of(K::kAnd, {tag(u"p"), attr(u"p", u"1")})},
      {"and: a word and its code", Q::of(K::kAnd, {word(u"ka"), any(indexer::kAk, u"c1")})},
      {"and with a null child matches nothing", Q::of(K::kAnd, {tag(u"p"), Q{}})},
      {"seq of two words", Q::of(K::kSeq, {word(u"ka"), word(u"lo")})},
      {"seq of three with an alternative", Q::of(K::kSeq, {word(u"ka"), Q::of(K::kOr, {word(u"lo"), word(u"mi")}), word(u"ka")})},
      // "_" is the next word, across tags, and may be a word the next part
      // also matches.
      {"seq with a wildcard word", Q::of(K::kSeq, {word(u"ka"), Q::of(K::kAll, {}), word(u"lo")})},
      {"seq with two wildcard words", Q::of(K::kSeq, {word(u"lo"), Q::of(K::kAll, {}), Q::of(K::kAll, {}), word(u"lo")})},
      // A negation in a phrase: the next word, where its child has none.
      {"seq with a negation inside", Q::of(K::kSeq, {word(u"ka"), Q::of(K::kNeg, {word(u"lo")}), word(u"mi")})},
      {"seq ending in a negation", Q::of(K::kSeq, {word(u"mi"), word(u"ka"), Q::of(K::kNeg, {word(u"ka")})})},
      {"prod of two words", Q::of(K::kProd, {word(u"ka"), word(u"lo")})},
      {"prod of a tag and two words", Q::of(K::kProd, {tag(u"q"), word(u"mi"), word(u"ka")})},
      {"bprod of two", Q::of(K::kBProd, {word(u"ne"), word(u"lo")})},
      {"bprod of three", Q::of(K::kBProd, {tag(u"hi"), word(u"mi"), word(u"ka")})},
      {"scope inside an element", limitInside},
      {"scope inside an element with a condition", limitInsideAttr},
      {"scope by span", limitSpan},
      {"scope outside an element", limitOutside},
      {"scope of another mode accepts all", limitOther},
      {"attribute value by id", idc},
      {"wildcard alone", Q::of(K::kAll, {})},
      {"negation alone", Q::of(K::kNeg, {word(u"ka")})},
      {"negation inside or", Q::of(K::kOr, {word(u"mi"), Q::of(K::kNeg, {word(u"lo")})})},
  };
  std::mt19937 rng(5);
  // Every tree listed here must be decidable, so a false result fails the test. The generator is
  // shared, so adding or moving a case changes the find positions of those after it.
  for (const Case& c : cases) EXPECT_TRUE(compare(c.q, c.why, rng)) << c.why << " is outside the oracle's ground";
}

// Seeded random trees of every kind; trees the oracle cannot decide are
// counted and must stay a minority.
TEST_F(StreamOracleTest, RandomTreesMatchTheOracle) {
  // The same generator builds the trees and picks the find positions in compare(). Changing the
  // number of draws in either place therefore changes all later trees.
  std::mt19937 rng(20261227);
  const char16_t* const words[] = {u"ka", u"lo", u"mi", u"ne", u"ru"};
  const char16_t* const elements[] = {u"p", u"s", u"hi", u"q"};
  auto pickOf = [&](auto& array) { return array[rng() % std::size(array)]; };
  // A std::function, because the lambda calls itself by name through the captured reference.
  std::function<Q(int)> make = [&](int depth) -> Q {
    // At depth 0 only cases 0 to 2 can be drawn. These do not recurse, so the tree ends there:
    // make(2) reaches leaves after at most two levels of make(depth - 1).
    const unsigned r = depth <= 0 ? rng() % 3 : rng() % 10;
    switch (r) {
      case 0: return word(pickOf(words));
      case 1: return tag(pickOf(elements));
      case 2: {
        const char16_t* e = pickOf(elements);
        // The tag and the attribute use the same element, since the and needs both at one
        // position.
        return Q::of(K::kAnd, {tag(e), attr(e, rng() % 2 ? u"1" : u"2")});
      }
      case 3: return Q::of(K::kOr, {make(depth - 1), make(depth - 1)});
      // The middle part is a word or a depth 0 tree, so a phrase does not nest further whatever
      // the depth.
      case 4: return Q::of(K::kSeq, {word(pickOf(words)), rng() % 2 ? word(pickOf(words)) : make(0), word(pickOf(words))});
      case 5: return Q::of(K::kProd, {make(depth - 1), make(depth - 1)});
      case 6: return Q::of(K::kBProd, {make(depth - 1), make(depth - 1), make(depth - 1)});
      case 7: {
        const char16_t* e = pickOf(elements);
        Q l = Q::of(K::kLimit, {make(depth - 1), tag(e), endTag(e)});
        l.mode = streams::kLimitInsideElement;
        return l;
      }
      case 8: {
        const char16_t* e = pickOf(elements);
        Q l = Q::of(K::kLimit, {make(depth - 1), endTag(e), tag(e)});
        l.mode = streams::kLimitOutsideElement;
        return l;
      }
      // Only 9 arrives here. The size is drawn from 0 to 2, so very tight spans are tried as well.
      default: {
        Q l = Q::of(K::kLimit, {Q::of(K::kSeq, {word(pickOf(words)), word(pickOf(words))})});
        l.mode = streams::kLimitSpan;
        l.size = static_cast<int>(rng() % 3);
        return l;
      }
    }
  };
  int decided = 0, undecided = 0;
  for (int i = 0; i < 80; ++i) {
    const Q q = make(2);
    // A tree that mismatches also counts as decided; the failure it recorded ends the loop below.
    if (compare(q, "random tree " + std::to_string(i), rng, 20))
      ++decided;
    else
      ++undecided;
    if (HasFailure()) break;
  }
  // With all 80 trees run, up to 19 may be undecided (61 > 57), while 20 fail the test (60 > 60 is
  // false). This keeps the test from passing with hardly any tree compared.
  EXPECT_GT(decided, 3 * undecided) << decided << " trees compared, " << undecided << " outside the oracle";
}

}  // namespace
}  // namespace server::testing
