// server/tests/streams_rows_test.cpp
//
// Positional rules of the stream kinds on small corpora spelled token by
// token: tie-breaks, phrases across tags, anchoring, scopes, variables, and
// the kinds that match any position.
#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "platform/namespaces.h"
#include "server/streams/all_stream.h"
#include "server/streams/and_stream.h"
#include "server/streams/atom_stream.h"
#include "server/streams/bprod_stream.h"
#include "server/streams/id_stream.h"
#include "server/streams/limit_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"
#include "server/tests/support/naive_eval.h"
#include "server/tests/support/stream_fixture.h"
#include "server/tests/test_support.h"

namespace server::testing {
namespace {

using streams::CStream;
using Ptr = std::unique_ptr<CStream>;

// One corpus spelled by a script, opened for streams.
class Spelled {
 public:
  // The script is written to disk once and opened twice: corpus_ answers which entries and
  // positions a text has, index_ supplies the streams under test. Failures use EXPECT because the
  // ASSERT macros return from their function, which a constructor does not allow.
  explicit Spelled(std::u16string_view script) {
    writeScriptFixture(dir_.path() / "index", script);
    EXPECT_TRUE(corpus_.Load(dir_.path() / "index"));
    index_ = std::make_unique<OpenedIndex>(dir_.path() / "index");
  }
  streams::StreamContext& ctx() { return index_->streams(); }

  // The stream of every entry of a kind and key (on an element when given).
  Ptr any(std::int32_t kind, std::u16string_view key, std::u16string_view element = {},
          std::u16string_view ns = {}) {
    // Looks the entries up in corpus_ and makes one atom per entry that passes the filters. The
    // entry numbers are handed to streams over index_, so both must have been opened from the same
    // directory.
    std::vector<Ptr> c;
    for (std::int32_t e : corpus_.Entries(kind, key)) {
      const indexer::EntryTexts& k = corpus_.KeyOf(e);
      if (!element.empty() && k.texts[3] != element) continue;
      // The namespace is compared only for start and end tags. With the default empty ns this
      // picks tags whose texts[2] is empty, while words and attributes pass whatever they hold
      // there.
      if (k.texts[2] != ns && (kind == indexer::kStart || kind == indexer::kEnd)) continue;
      c.push_back(std::make_unique<streams::CAtomStream>(ctx(), ids_, e));
    }
    // A key that is not in the script fails the test here, though the code goes on and builds an
    // or stream without children. A script must therefore contain each word a test asks for.
    EXPECT_FALSE(c.empty());
    // A single entry is returned as a bare atom, so a test of one word does not also run through
    // the or stream.
    if (c.size() == 1) return std::move(c[0]);
    return std::make_unique<streams::COrStream>(ctx(), ids_, std::move(c));
  }
  Ptr word(std::u16string_view w) { return any(indexer::kContent, w); }
  Ptr tag(std::u16string_view e) { return any(indexer::kStart, e); }
  Ptr endTag(std::u16string_view e, std::u16string_view ns = {}) { return any(indexer::kEnd, e, {}, ns); }
  Ptr all() { return std::make_unique<streams::CAllStream>(ctx(), ids_); }
  template <typename S>
  Ptr of(std::vector<Ptr> c) {
    return std::make_unique<S>(ctx(), ids_, std::move(c));
  }
  Ptr limit(Ptr child, int mode, Ptr opener, Ptr closer, int size = 0) {
    return std::make_unique<streams::CLimitStream>(ctx(), ids_, std::move(child), mode, std::move(opener),
                                                   std::move(closer), size);
  }

  // The driver's walk: (position, ordinal span) of every hit.
  std::vector<std::pair<int, int>> hits(CStream& s) {
    // The pair leaves out the rest of what the walk reports. The span counts ordinals, so a phrase
    // of two words gives 2 even when a tag stands between them.
    std::vector<std::pair<int, int>> out;
    for (const auto& m : walkStream(s, ctx().PositionCount(), true, -1)) out.emplace_back(m.position, m.ordinalSpan);
    return out;
  }
  // The positions of the words of a form, in order.
  std::vector<int> at(std::u16string_view form) {
    // These are corpus positions, in which tags count too. In "ka <hi lo" the position of lo is
    // therefore not simply its index among the words.
    std::vector<int> out;
    for (std::int64_t p = 0; p < corpus_.Size(); ++p) {
      const indexer::EntryTexts& k = corpus_.KeyOf(corpus_.Token(p).entry);
      if (k.kind == indexer::kContent && k.texts[5] == form) out.push_back(static_cast<int>(p));
    }
    return out;
  }
  std::shared_ptr<streams::IdTable>& ids() { return ids_; }
  NaiveCorpus& corpus() { return corpus_; }

 private:
  // Members are destroyed in reverse order, so the opened index goes before the directory that
  // holds its files. Keep dir_ first.
  ScratchDir dir_;
  NaiveCorpus corpus_;
  std::unique_ptr<OpenedIndex> index_;
  // One id table is handed to the streams built here. Streams that must agree on a variable's
  // value have to share it.
  std::shared_ptr<streams::IdTable> ids_ = std::make_shared<streams::IdTable>();
};

using Hits = std::vector<std::pair<int, int>>;

TEST(StreamRowsTest, OrReportsTheEarlierChildAtOnePosition) {
  Spelled c(u"ka lo mi");
  std::vector<Ptr> a, b;
  a.push_back(c.word(u"ka"));
  // The vector is filled inside a lambda because a braced list would copy its elements, and
  // unique_ptr cannot be copied.
  a.push_back(c.of<streams::CSeqStream>([&] { std::vector<Ptr> v; v.push_back(c.word(u"ka")); v.push_back(c.word(u"lo")); return v; }()));
  b.push_back(c.of<streams::CSeqStream>([&] { std::vector<Ptr> v; v.push_back(c.word(u"ka")); v.push_back(c.word(u"lo")); return v; }()));
  b.push_back(c.word(u"ka"));
  Ptr wordFirst = c.of<streams::COrStream>(std::move(a));
  Ptr phraseFirst = c.of<streams::COrStream>(std::move(b));
  const int ka = c.at(u"ka")[0];
  // Both children start at the same ka. With the word first its span 1 is reported, with the
  // phrase first span 2; the position gives one hit, not two.
  EXPECT_EQ(c.hits(*wordFirst), (Hits{{ka, 1}}));
  EXPECT_EQ(c.hits(*phraseFirst), (Hits{{ka, 2}}));
}

TEST(StreamRowsTest, SequenceRules) {
  // The starts are indexes among the script's words, not corpus positions. In "ka mi lo ka lo" the
  // start 3 means the second ka.
  struct Case { const char* why; std::u16string script; std::vector<std::u16string> phrase; std::vector<int> starts; };
  const Case cases[] = {
      {"a tag between two words still makes a phrase", u"ka <hi lo </hi mi", {u"ka", u"lo"}, {0}},
      {"the first attempt's words are not adjacent; the next ka starts a phrase", u"ka mi lo ka lo", {u"ka", u"lo"}, {3}},
      {"a wildcard takes one word", u"ka mi lo ka lo", {u"ka", u"_", u"lo"}, {0}},
      {"regression: a wildcard anchored on a word that cannot end the phrase no longer hides the phrase ending on the next one",
       u"lo ka <s ka", {u"lo", u"_", u"ka"}, {0}},
      {"overlapping phrases are all found", u"ka ka ka", {u"ka", u"ka"}, {0, 1}},
  };
  for (const Case& k : cases) {
    Spelled c(k.script);
    std::vector<Ptr> parts;
    // "_" in a phrase stands for the stream that matches any position.
    for (const auto& w : k.phrase) parts.push_back(w == u"_" ? c.all() : c.word(w));
    Ptr seq = c.of<streams::CSeqStream>(std::move(parts));
    std::vector<int> words;
    // The positions are collected form by form, so they must be sorted to get back to corpus
    // order. Only ka, lo and mi are counted; another form in a script would not be given an index.
    for (const auto& w : {u"ka", u"lo", u"mi"}) for (int p : c.at(w)) words.push_back(p);
    std::sort(words.begin(), words.end());
    Hits want;
    // The expected span is the number of parts: a wildcard counts as one, and a tag that lies
    // between two words adds nothing.
    for (int i : k.starts) want.emplace_back(words[static_cast<std::size_t>(i)], static_cast<int>(k.phrase.size()));
    EXPECT_EQ(c.hits(*seq), want) << k.why;
  }
}

TEST(StreamRowsTest, SequenceWithAWildcardAtAnEndIsInvalid) {
  // Validity is known from the parts alone, so the streams are asked without being walked. The
  // leading wildcard is refused, the one between two words is accepted.
  Spelled c(u"ka lo");
  std::vector<Ptr> v;
  v.push_back(c.all());
  v.push_back(c.word(u"ka"));
  EXPECT_FALSE(c.of<streams::CSeqStream>(std::move(v))->isValid());
  std::vector<Ptr> w;
  w.push_back(c.word(u"ka"));
  w.push_back(c.all());
  w.push_back(c.word(u"lo"));
  EXPECT_TRUE(c.of<streams::CSeqStream>(std::move(w))->isValid());
}

TEST(StreamRowsTest, BackwardProductKeepsLastPartsWithEarlierPartsInTheirText) {
  // The bars separate three texts. The first has its lo before ka and the third has no ka, so only
  // lo[1], in "ka mi lo", can have a ka before it in its own text.
  Spelled c(u"lo ka mi | ka mi lo | mi lo");
  auto make = [&](std::vector<std::u16string> words) {
    std::vector<Ptr> v;
    for (const auto& w : words) v.push_back(c.word(w));
    return c.of<streams::CBProdStream>(std::move(v));
  };
  const std::vector<int> lo = c.at(u"lo");
  // The hit is the last part alone, at its own position with span 1, however many earlier parts
  // were required.
  Hits second{{lo[1], 1}};
  EXPECT_EQ(c.hits(*make({u"ka", u"lo"})), second) << "a ka before the lo of the same text";
  EXPECT_EQ(c.hits(*make({u"ka", u"mi", u"lo"})), second);
  EXPECT_EQ(c.hits(*make({u"mi", u"ka", u"lo"})), second) << "the order of the earlier parts does not matter";
}

TEST(StreamRowsTest, ScopeInsideAnEnclosingInstance) {
  Spelled c(u"<p ka </p <p <p lo </p mi </p ne");
  // The child hits each of the four words, so what is left shows the scope alone. Here ne is
  // dropped because both nested p instances have closed before it.
  Ptr s = c.limit(c.of<streams::COrStream>([&] {
                    std::vector<Ptr> v;
                    for (auto w : {u"ka", u"lo", u"mi", u"ne"}) v.push_back(c.word(w));
                    return v;
                  }()),
                  streams::kLimitInsideElement, c.tag(u"p"), c.endTag(u"p"));
  // mi lies in the outer p, though its nearest opener is the inner p, closed before it.
  EXPECT_EQ(c.hits(*s), (Hits{{c.at(u"ka")[0], 1}, {c.at(u"lo")[0], 1}, {c.at(u"mi")[0], 1}}));
}

TEST(StreamRowsTest, ScopeOutsideAnElement) {
  struct Case { const char* why; std::u16string script; std::vector<std::u16string> outside; };
  const Case cases[] = {
      {"regressions: ka and mi end right before a start tag, ka precedes every end tag and ru follows "
       "the last instance; all three lie outside q",
       u"ka <q lo </q mi <q ne </q ru", {u"ka", u"mi", u"ru"}},
      {"regression: ne follows the end of an inner q but lies inside the outer one",
       u"ka <q lo <q mi </q ne </q ru", {u"ka", u"ru"}},
      {"the outer q encloses the inner one through another element", u"<q ka <s <q lo </q mi </s ne </q ru",
       {u"ru"}},
      {"after nested instances close, the next words are outside again", u"ka <q <q lo </q </q mi <q ne </q ru",
       {u"ka", u"mi", u"ru"}},
  };
  for (const Case& k : cases) {
    Spelled c(k.script);
    // The child asks for these five words in each case, so each script must contain them all or
    // the lookup of the missing one fails the test.
    Ptr s = c.limit(c.of<streams::COrStream>([&] {
                      std::vector<Ptr> v;
                      for (auto w : {u"ka", u"lo", u"mi", u"ne", u"ru"}) v.push_back(c.word(w));
                      return v;
                    }()),
                    streams::kLimitOutsideElement, c.endTag(u"q"), c.tag(u"q"));
    // Each word occurs once in its script, so index 0 is its position. The outside list must
    // follow script order, because hits are compared as a sequence.
    Hits want;
    for (const auto& w : k.outside) want.emplace_back(c.at(w)[0], 1);
    EXPECT_EQ(c.hits(*s), want) << k.why;
  }
}

TEST(StreamRowsTest, ScopeBySpan) {
  // There are two phrases of ka and lo, the second with a start tag between its words. A limit of
  // 2 keeps both, which shows that the tag is not counted; a limit of 1 drops both.
  Spelled c(u"ka lo mi ka <s lo");
  auto phrase = [&] {
    std::vector<Ptr> v;
    v.push_back(c.word(u"ka"));
    v.push_back(c.word(u"lo"));
    return c.of<streams::CSeqStream>(std::move(v));
  };
  EXPECT_EQ(c.hits(*c.limit(phrase(), streams::kLimitSpan, nullptr, nullptr, 2)).size(), 2u);
  EXPECT_EQ(c.hits(*c.limit(phrase(), streams::kLimitSpan, nullptr, nullptr, 1)).size(), 0u);
}

// Makes the value stream of a bound variable from the spelled corpus.
class SpelledValues : public streams::BoundValueSource {
 public:
  explicit SpelledValues(Spelled& c) : c_(c) {}
  // Turns the value id into its text, then looks for the attribute entry with that text on the
  // named element and attribute. The result is null when that element never carries the value in
  // the script.
  std::unique_ptr<CStream> BoundValueStream(const streams::IdNames& names, std::int32_t valueId) override {
    // Counted before the lookup, so calls that end in null count as well.
    ++made;
    const std::u16string value(c_.corpus().Checker().Text(valueId));
    for (std::int32_t e : c_.corpus().Entries(indexer::kLatt, value))
      if (c_.corpus().KeyOf(e).texts[3] == names.element && c_.corpus().KeyOf(e).texts[1] == names.attribute)
        return std::make_unique<streams::CAtomStream>(c_.ctx(), c_.ids(), e);
    return nullptr;
  }
  int made = 0;

 private:
  Spelled& c_;
};

TEST(StreamRowsTest, VariableBindsOneValuePerHit) {
  Spelled c(u"<p @n=1 ka </p <s @n=2 lo </s <s @n=1 mi </s <p @n=2 ne </p <s @n=2 ru </s");
  SpelledValues values(c);
  auto element = [&](const char16_t* name) {
    std::vector<Ptr> v;
    v.push_back(c.tag(name));
    // Both elements pass the same number 0 and the same id table, which is what makes the value
    // found on p bind the value asked of s.
    v.push_back(std::make_unique<streams::CIdStream>(c.ctx(), c.ids(), c.any(indexer::kLattv, u"n", name), 0,
                                                     streams::IdNames{name, u"", u"n", u""}, values));
    return c.of<streams::CAndStream>(std::move(v));
  };
  std::vector<Ptr> v;
  v.push_back(element(u"p"));
  v.push_back(element(u"s"));
  Ptr s = c.of<streams::CBProdStream>(std::move(v));
  // An s whose nearest earlier p in the text has the same n: the second s
  // (n=1 after the p with n=1) and the last (n=2 after the p with n=2).
  const auto hits = c.hits(*s);
  ASSERT_EQ(hits.size(), 2u);
  // The word of the element is expected three positions after the hit, so the first hit belongs to
  // the s around mi and the second to the s around ru.
  EXPECT_EQ(hits[0].first + 3, c.at(u"mi")[0]);
  EXPECT_EQ(hits[1].first + 3, c.at(u"ru")[0]);
  // Shows that bound values were really asked of this source during the walk.
  EXPECT_GT(values.made, 0);
}

TEST(StreamRowsTest, WildcardAndNegationAloneHitEveryPosition) {
  Spelled c(u"ka lo <s mi </s | lo ka");
  const std::int64_t n = c.ctx().PositionCount();
  EXPECT_EQ(static_cast<std::int64_t>(c.hits(*c.all()).size()), n);
  // Negation on its own excludes nothing: the position of mi is among the hits, and the loop below
  // checks that the hits run from 0 to n - 1 without gap or repeat.
  Ptr neg = std::make_unique<streams::CNegStream>(c.ctx(), c.ids(), c.word(u"mi"));
  const auto hits = c.hits(*neg);
  ASSERT_EQ(static_cast<std::int64_t>(hits.size()), n);
  for (std::int64_t p = 0; p < n; ++p) EXPECT_EQ(hits[static_cast<std::size_t>(p)].first, p);
  // Backward from past the end, too.
  EXPECT_EQ(static_cast<std::int64_t>(walkStream(*c.all(), n, false, -1).size()), n);
}

}  // namespace
}  // namespace server::testing
