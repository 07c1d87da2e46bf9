// Word, frequency and value lists of a generated corpus against brute force
// over its key tables and its truth file; the remote handle of every
// result kind, read back, and the handles and records that must name
// nothing.
#include <algorithm>
#include <map>
#include <functional>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "index_core/index_codec.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_solution.h"
#include "server/nuvro_texts.h"
#include "server/record_io.h"
#include "server/tests/support/opened_corpus.h"
#include "platform/format.h"
#include "server/tests/support/truth_corpus.h"

namespace server {
namespace {

using namespace server::testing;
namespace api = NUVRO_NAMESPACE;

// Only A to Z are folded, by adding 32: u'N' (78) becomes u'n' (110). Accented letters and letters
// of other scripts come back unchanged, so the helper suits comparisons with plain ASCII values
// such as noun.
std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}
// substr cuts the length down to what s holds, so a key shorter than the prefix compares unequal
// instead of throwing, and an empty prefix is a prefix of any string.
bool startsWith(std::u16string_view s, std::u16string_view p) { return s.substr(0, p.size()) == p; }

// Each test opens its own server on the corpus of TruthCorpus::get(). The helpers give two views
// of a word list in one form: entriesOf() reads what the server returned, and table() works out by
// brute force what it should have returned, so the tests can compare the two vectors directly.
class ListsTest : public ::testing::Test {
 protected:
  // The corpus is checked before its parameter file is asked for. A fatal failure in SetUp keeps
  // the test body from running, so the bodies may use s() without checking it again. On failure
  // the monitor's collected text is printed.
  void SetUp() override {
    ASSERT_TRUE(TruthCorpus::get().ready());
    server_ = std::make_unique<Opened>(TruthCorpus::get().parameterFile());
    ASSERT_TRUE(*server_) << server_->monitor().all8();
  }
  // The first star goes through the unique_ptr to the Opened object, the second through that
  // object to the server. It must not be called before SetUp has filled server_.
  CNuvroServer& s() { return **server_; }

  // One row of a key table: its number in the table and its frequency. Comparing two vectors of
  // these with the defaulted operator checks the order as well as the content.
  struct Entry {
    std::int32_t entry;
    std::int32_t frequency;
    bool operator==(const Entry&) const = default;
  };
  // Takes ownership of the list and deletes it on return. A null list, which is how the server
  // reports that nothing matched, becomes an empty vector, so a case that expects no entries needs
  // no special treatment.
  static std::vector<Entry> entriesOf(api::CNuvroIWordList* list) {
    std::vector<Entry> out;
    std::unique_ptr<api::CNuvroIWordList> owned(list);
    if (!owned) return out;
    for (int i = 0; i < owned->getCount(); ++i) {
      std::unique_ptr<api::CNuvroIWord> w(owned->getWord(i));
      // The entry number is not offered by the word interface; it is read from the handle, and
      // Handle() belongs to the concrete class, hence the cast.
      const std::u16string h = static_cast<CNuvroWord&>(*w).Handle();
      // A word handle is w(table,entry). For w(-1,42) the text after the comma is 42 followed by
      // the closing bracket, and stoi stops at the bracket and gives 42.
      const auto n = std::stoi(u8(h).substr(u8(h).find(',') + 1));
      out.push_back({n, w->getFrequency()});
    }
    return out;
  }
  // The entries of key table t for which keep holds, in table order.
  std::vector<Entry> table(int t, const std::function<bool(const index::LemmaRecord&)>& keep) {
    std::vector<Entry> out;
    // Table -1 is the base table of plain words; the lemma schemes have numbers from 0 up, as
    // SchemeIndex gives them.
    index::CLemmaTableReader* reader = s().readers().LemmaTable(t);
    // The loop index is the same entry number that a word handle carries, which is what makes
    // these rows comparable with those of entriesOf().
    for (std::int32_t i = 0; i < reader->Count(); ++i)
      if (keep(reader->Lemma(i))) out.push_back({i, reader->Lemma(i).frequency});
    return out;
  }
  // A record with fewer columns gives an empty string for the missing one, so a predicate may ask
  // for column 1 of any table without first checking how many columns it has.
  std::u16string column(const index::LemmaRecord& l, std::size_t c) {
    return c < l.columns.size() ? std::u16string(s().readers().words.Text(l.columns[c])) : std::u16string();
  }
  int lemmaTable() { return s().readers().words.SchemeIndex(u"lemma"); }

  std::unique_ptr<Opened> server_;
};

// Each case states its expectation twice: as patterns for the server, and as a predicate over the
// table's columns written without regular expressions. Pattern i applies to column i. The results
// must agree entry by entry and in table order, not only as sets.
TEST_F(ListsTest, WordListsAreTheTableEntriesThePatternsMatch) {
  struct Case {
    std::vector<const char16_t*> patterns;
    const char16_t* scheme;
    std::function<bool(const index::LemmaRecord&)> keep;
  };
  const Case cases[] = {
      {{u"th.*"}, u"", [&](const index::LemmaRecord& l) { return startsWith(column(l, 0), u"th"); }},
      // Patterns match without regard to case, but the literal prefix
      // selects keys as written: a capital letter finds only keys that
      // begin with it, none in the folded base table.
      {{u"TH.*"}, u"", [](const index::LemmaRecord&) { return false; }},
      {{u"tH.*"}, u"", [](const index::LemmaRecord&) { return false; }},
      {{u"S.*", u"noun"}, u"lemma",
       [&](const index::LemmaRecord& l) { return startsWith(column(l, 0), u"S") && lower(column(l, 1)) == u"noun"; }},
      {{u"t h  .* # free spacing and comments"}, u"", [&](const index::LemmaRecord& l) { return startsWith(column(l, 0), u"th"); }},
      // No literal prefix: the whole table is looked at.
      {{u".*ing"}, u"", [&](const index::LemmaRecord& l) { return column(l, 0).ends_with(u"ing"); }},
      {{u"(the|a)"}, u"", [&](const index::LemmaRecord& l) { return column(l, 0) == u"the" || column(l, 0) == u"a"; }},
      // Two keys of the lemma scheme; a third pattern matches nothing.
      {{u"s.*", u"noun"}, u"lemma",
       [&](const index::LemmaRecord& l) { return startsWith(column(l, 0), u"s") && lower(column(l, 1)) == u"noun"; }},
      {{u"s.*", u"NOUN", u".*"}, u"lemma", [](const index::LemmaRecord&) { return false; }},
      {{u"s.*", u".*"}, u"", [](const index::LemmaRecord&) { return false; }},
      // An unknown scheme is the base table.
      {{u"zu.*"}, u"nosuchscheme", [&](const index::LemmaRecord& l) { return startsWith(column(l, 0), u"zu"); }},
  };
  for (const Case& c : cases) {
    // The scheme's name is resolved in the same way for the expected rows as for the query, so an
    // empty or unknown name leads the brute force to the base table too.
    const int t = s().readers().words.SchemeIndex(c.scheme);
    // The predicate is tried on each row of the table, with no use of prefixes. An entry that the
    // server's prefix selection wrongly skipped would therefore show up here as a difference.
    const std::vector<Entry> want = table(t, c.keep);
    const std::vector<Entry> got = entriesOf(s().getWordList(static_cast<int>(c.patterns.size()), c.patterns.data(), c.scheme));
    EXPECT_EQ(got, want) << u8(c.patterns[0]) << " in " << u8(c.scheme);
  }
  // Every entry, for no pattern at all.
  EXPECT_EQ(entriesOf(s().getWordList(0, nullptr, u"")).size(), static_cast<std::size_t>(s().readers().LemmaTable(-1)->Count()));
  // Patterns that do not compile.
  for (const char16_t* bad : {u"(", u"", u"[a-"}) {
    std::string message;
    // The three patterns are an unclosed group, an empty pattern and an unclosed set. The empty
    // one is refused as well: asking for all entries is done with a count of 0, not with an empty
    // pattern.
    EXPECT_EQ(codeOf([&] { s().getWordList(1, &bad, u""); }, &message), 7) << u8(bad);
    EXPECT_EQ(message, "Badly formed regexp");
  }
  // A count of 2 with no array must be refused with the same code as a bad pattern, before any
  // pattern is read.
  EXPECT_EQ(codeOf([&] { s().getWordList(2, nullptr, u""); }), 7) << "patterns missing";
}

// The expected list is built in three steps: the rows within the frequency limits that match the
// patterns, sorted by falling frequency, then cut to the number asked for. Entries of equal
// frequency have no fixed order, so the comparison is by frequency at each place and by distinct
// entries, not by equal vectors.
TEST_F(ListsTest, FrequencyListsWalkTheTableByFrequency) {
  // most caps the number of entries, with 0 meaning no cap. lo and hi are inclusive frequency
  // limits, and a hi of -1 means no upper limit.
  struct Case {
    std::vector<const char16_t*> patterns;
    int most, lo, hi;
    const char16_t* scheme;
  };
  const Case cases[] = {
      {{}, 10, 5, -1, u""}, {{}, 0, 1, -1, u""}, {{u"a.*"}, 0, 2, 50, u"lemma"}, {{u".*"}, 7, 0, 30, u""},
      {{}, 100, 1000000, -1, u""}, {{u"s.*", u"x"}, 0, 0, -1, u"lemma"},
  };
  for (const Case& c : cases) {
    const int t = s().readers().words.SchemeIndex(c.scheme);
    // This predicate understands just the patterns of the table above. It takes the first
    // character of the first pattern as a literal prefix (a.* gives a), treats .* as matching all,
    // and compares the second pattern as a lower-case literal. A case with a longer prefix or
    // another kind of pattern needs more code here.
    std::vector<Entry> want = table(t, [&](const index::LemmaRecord& l) {
      if ((c.hi >= 0 && l.frequency > c.hi) || l.frequency < c.lo) return false;
      if (c.patterns.empty()) return true;
      // The view makes this a comparison of characters; comparing the two char16_t pointers would
      // depend on whether the compiler merges equal literals.
      if (!startsWith(column(l, 0), std::u16string(c.patterns[0]).substr(0, 1)) && c.patterns[0] != std::u16string_view(u".*"))
        return false;
      return c.patterns.size() < 2 || lower(column(l, 1)) == c.patterns[1];
    });
    std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) { return a.frequency > b.frequency; });
    // The cut must follow the sort, or it would keep the first entries of the table instead of the
    // most frequent ones.
    if (c.most > 0 && want.size() > static_cast<std::size_t>(c.most)) want.resize(static_cast<std::size_t>(c.most));
    const std::vector<Entry> got = entriesOf(s().getFrequencyList(static_cast<int>(c.patterns.size()), c.patterns.data(),
                                                                  c.most, c.lo, c.hi, c.scheme));
    // Fatal, because the loop below indexes want with positions of got.
    ASSERT_EQ(got.size(), want.size()) << c.most << " " << c.lo << " " << c.hi;
    std::set<std::int32_t> seen;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Equal frequencies may come in any order: the frequencies agree,
      // and each entry is one with that frequency.
      EXPECT_EQ(got[i].frequency, want[i].frequency) << i;
      // The reported frequency is checked against the table row that the handle names, so a list
      // that paired a right frequency with a wrong entry would fail.
      EXPECT_EQ(s().readers().LemmaTable(t)->Lemma(got[i].entry).frequency, got[i].frequency);
      // insert reports false for an entry already seen: with ties left open, an entry listed twice
      // could otherwise pass as two entries of equal frequency.
      EXPECT_TRUE(seen.insert(got[i].entry).second);
    }
    // Without a cap the set of entries is fully determined and is compared. With a cap, several
    // entries may tie at the cut and any of them may be the one kept, so their identity is not
    // checked.
    if (c.most <= 0) {
      std::set<std::int32_t> all;
      for (const Entry& e : want) all.insert(e.entry);
      EXPECT_EQ(seen, all);
    }
  }
}

// The reference is a count over the truth file's words, each with its key, part of speech and
// text. The same filters are then tried through the list, through single words and through their
// forms, which must all give the same numbers.
TEST_F(ListsTest, FilteredFrequenciesCountTheSelectedTextsAndValues) {
  const auto& truth = TruthCorpus::get();
  std::unique_ptr<api::CNuvroICorpusTextList> list(s().getCorpusTextList());
  const api::CNuvroIGrammar::Partition* genre = s().getGrammar()->getRootPartition()->getDivision(0);
  // Selects the texts of class 0 of the first taxonomy; classIn(..., 0) gives the same class
  // number from the truth file, so classOf[t] == 0 is the brute-force form of this filter.
  std::unique_ptr<api::CNuvroICorpusTextFilter> prose(list->getCorpusTextFilter(genre, 0));
  std::map<int, int> classOf;
  for (const auto& t : truth.texts()) classOf[t.index] = TruthCorpus::classIn(t.classes, 0);
  // The second value does not exist in the corpus. The filter must still work for the first, so
  // the expected counts below look at NOUN alone.
  const char16_t* nouns[] = {u"NOUN", u"NOSUCHVALUE"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> noun(s().getAddkeyFilter(u"pos", 2, nouns));
  const char16_t* s0[] = {u"st.*"};
  using Filters = std::tuple<const char*, api::CNuvroICorpusTextFilter*, api::CNuvroIAddkeyFilter*>;
  // A null pointer in a tuple means that filter is left out. The three rows cover both filters
  // together and each one alone.
  for (const auto& [name, texts, keys] : {Filters{"texts and keys", prose.get(), noun.get()},
                                          Filters{"texts", prose.get(), nullptr}, Filters{"keys", nullptr, noun.get()}}) {
    std::map<std::u16string, int> want;
    for (const auto& w : truth.words()) {
      if (!startsWith(w.key, u"st")) continue;
      if (texts != nullptr && classOf[w.text] != 0) continue;
      if (keys != nullptr && w.pos != "NOUN") continue;
      ++want[w.key];
    }
    // The lower limit of 1 applies to the filtered count, so words whose occurrences are all
    // filtered away are not listed. The map want has no such words either, as a key enters it only
    // when an occurrence is counted.
    std::unique_ptr<api::CNuvroIWordList> l(s().getFilteredFrequencyList(1, s0, 0, 1, -1, u"", texts, keys));
    ASSERT_TRUE(l) << name;
    std::map<std::u16string, int> got;
    int previous = INT32_MAX;
    for (int i = 0; i < l->getCount(); ++i) {
      std::unique_ptr<api::CNuvroIWord> w(l->getWord(i));
      got[w->getNorm(0)] = w->getFrequency();
      EXPECT_LE(w->getFrequency(), previous) << "highest first";
      previous = w->getFrequency();
      // In a filtered list a word's own frequency is already the filtered one. Counting again with
      // the same filters takes another route to the number and must agree.
      EXPECT_EQ(w->getFilteredFrequency(texts, keys), w->getFrequency()) << name;
    }
    EXPECT_EQ(got, want) << name;
  }
  // A word frequent enough to have an accelerator row is counted from it:
  // the same counts.
  const char16_t* the[] = {u"the"};
  std::unique_ptr<api::CNuvroIWordList> theList(s().getWordList(1, the, u""));
  ASSERT_TRUE(theList);
  std::unique_ptr<api::CNuvroIWord> theWord(theList->getWord(0));
  std::unique_ptr<api::CNuvroIForm> theForm(theWord->getForm(0));
  const std::u16string fh = static_cast<CNuvroForm&>(*theForm).Handle();
  // A form handle is f(table,entry,form). After the first comma of f(-1,42,0) comes 42,0 and stoi
  // stops at the second comma, giving the entry 42, whose record is then read from the base table.
  const index::LemmaRecord theLemma = s().readers().LemmaTable(-1)->Lemma(std::stoi(u8(fh).substr(u8(fh).find(',') + 1)));
  bool accelerated = false;
  // Each form covers a run of entryCount dictionary entries from firstEntry on. One entry with an
  // accelerator above 0 is enough for the check below.
  for (const auto& form : theLemma.forms)
    for (std::int32_t d = form.firstEntry; d < form.firstEntry + form.entryCount; ++d)
      accelerated = accelerated || s().readers().dictionary.Entry(d).accelerator > 0;
  // A precondition of what follows: without an accelerated word the counts could be right and
  // still say nothing about the accelerator.
  ASSERT_TRUE(accelerated) << "the generated corpus has a word of more than 10000 occurrences";
  std::vector<int> everyOther(static_cast<std::size_t>(list->getCount()));
  // Flags by text number: 0 for text 0, 1 for text 1, 0 for text 2 and so on, so the filter takes
  // the texts with odd numbers. Such a choice follows no class of a taxonomy.
  for (std::size_t t = 0; t < everyOther.size(); ++t) everyOther[t] = t % 2;
  std::unique_ptr<api::CNuvroICorpusTextFilter> odd(list->getCorpusTextFilter(list->getCount(), everyOther.data()));
  for (const auto& [name, filter, keep] :
       {std::tuple{"prose", prose.get(), std::function<bool(int)>([&](int t) { return classOf[t] == 0; })},
        std::tuple{"odd", odd.get(), std::function<bool(int)>([](int t) { return t % 2 == 1; })}}) {
    int want = 0;
    // The comparison and the predicate are joined first, and the resulting bool adds 0 or 1 to the
    // count.
    for (const auto& w : truth.words()) want += w.key == u"the" && keep(w.text);
    EXPECT_EQ(theWord->getFilteredFrequency(filter, nullptr), want) << name;
  }

  // Limits on the filtered frequency, the most entries, and the bound on
  // what a filtered list may hold.
  std::unique_ptr<api::CNuvroIWordList> few(s().getFilteredFrequencyList(1, s0, 3, 2, 20, u"", prose.get(), nullptr));
  ASSERT_TRUE(few);
  EXPECT_EQ(few->getCount(), 3);
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<api::CNuvroIWord> w(few->getWord(i));
    EXPECT_GE(w->getFrequency(), 2);
    EXPECT_LE(w->getFrequency(), 20);
  }
  const char16_t* every[] = {u".*"};
  std::string message;
  // The pattern takes in the whole base table, which exceeds what a filtered list may hold even
  // though both filters are null. The call must fail with an error, not return a shortened list.
  EXPECT_EQ(codeOf([&] { s().getFilteredFrequencyList(1, every, 0, 0, -1, u"", nullptr, nullptr); }, &message), 12);
  EXPECT_EQ(message, "Too many forms found");
  // Values the word list does not hold match nothing.
  const char16_t* unknown[] = {u"NOSUCHVALUE"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> none(s().getAddkeyFilter(u"pos", 1, unknown));
  // A filter can be made from a value that does not exist; it just lets nothing in, and an empty
  // result comes back as null. The same holds below for a key that does not exist.
  EXPECT_EQ(s().getFilteredFrequencyList(1, s0, 0, 1, -1, u"", nullptr, none.get()), nullptr);
  std::unique_ptr<api::CNuvroIAddkeyFilter> noKey(s().getAddkeyFilter(u"nosuchkey", 2, nouns));
  EXPECT_EQ(s().getFilteredFrequencyList(1, s0, 0, 1, -1, u"", nullptr, noKey.get()), nullptr);

  // Forms: a word's filtered frequency is that of its forms the key filter
  // lets in.
  std::unique_ptr<api::CNuvroIWordList> all(s().getFrequencyList(0, nullptr, 50, 1, -1, u""));
  for (int i = 0; i < all->getCount(); ++i) {
    std::unique_ptr<api::CNuvroIWord> w(all->getWord(i));
    int sum = 0;
    for (int f = 0; f < w->getFormCount(); ++f) {
      std::unique_ptr<api::CNuvroIForm> form(w->getForm(f));
      // A null text filter means all texts, so the filtered count is the plain one.
      EXPECT_EQ(form->getFilteredFrequency(nullptr), form->getFrequency());
      if (form->included(noun.get())) {
        // Since the filter's other value names nothing, a form it lets in can only be a NOUN.
        EXPECT_EQ(u8(form->getAdditionalKey(u"pos")), "NOUN");
        sum += form->getFilteredFrequency(prose.get());
      }
    }
    // Ties the two ways of counting together: the word with both filters at once, and the sum over
    // its forms, where the key filter chooses the forms and the text filter counts within each.
    EXPECT_EQ(w->getFilteredFrequency(prose.get(), noun.get()), sum) << u8(w->getNorm(0));
    EXPECT_EQ(w->getForm(w->getFormCount()), nullptr);
    EXPECT_EQ(w->getForm(-1), nullptr);
  }
}

TEST_F(ListsTest, AttributeAndKeyValues) {
  const auto& truth = TruthCorpus::get();
  const api::CNuvroIGrammar& g = *s().getGrammar();
  // Finds an attribute by element and attribute name, or gives null. An element of the right name
  // without the attribute does not end the search, as a later element may bear the same name. The
  // pointer belongs to the grammar and must not be deleted.
  auto attributeOf = [&](std::u16string_view element, std::u16string_view name) -> const api::CNuvroIGrammar::Attribute* {
    for (int i = 0; i < g.getElementCount(); ++i) {
      const api::CNuvroIGrammar::Element* e = g.getElement(i);
      if (e->getName() != element) continue;
      for (int a = 0; a < e->getAttributeCount(); ++a)
        if (e->getAttribute(a)->getName() == name) return e->getAttribute(a);
    }
    return nullptr;
  };
  const api::CNuvroIGrammar::Attribute* n = attributeOf(u"div", u"n");
  ASSERT_TRUE(n);
  std::unique_ptr<api::CNuvroIAttributeValueList> values(s().getAttributeValueList(n));
  ASSERT_TRUE(values);
  std::map<std::u16string, int> got;
  int previous = INT32_MAX;
  std::unique_ptr<api::CNuvroICorpusTextList> list(s().getCorpusTextList());
  const api::CNuvroIGrammar::Partition* genre = g.getRootPartition()->getDivision(0);
  for (int i = 0; i < values->getCount(); ++i) {
    std::unique_ptr<api::CNuvroIAttributeValue> v(values->getAttributeValue(i));
    got[v->getValue()] = v->getFrequency();
    EXPECT_LE(v->getFrequency(), previous);
    previous = v->getFrequency();
    EXPECT_EQ(u8(v->getGloss()), "");
    EXPECT_EQ(v->getFilteredFrequency(nullptr), v->getFrequency());
    // The classes of a taxonomy share out every value's occurrences.
    int sum = 0;
    // The last class holds the unclassified texts, so the loop covers those too. The sum can reach
    // the value's frequency only if each occurrence lies in a text of exactly one class.
    for (int c = 0; c < genre->getCount(); ++c) {
      std::unique_ptr<api::CNuvroICorpusTextFilter> f(list->getCorpusTextFilter(genre, c));
      const int inClass = v->getFilteredFrequency(f.get());
      sum += inClass;
      // The handle alone must be enough to rebuild the value, so that its filtered count is the
      // same as that of the object it came from.
      std::unique_ptr<CNuvroAttributeValue> again =
          CNuvroAttributeValue::FromHandle(s(), static_cast<CNuvroAttributeValue&>(*v).Handle());
      ASSERT_TRUE(again);
      EXPECT_EQ(again->getFilteredFrequency(f.get()), inClass);
    }
    EXPECT_EQ(sum, v->getFrequency()) << u8(v->getValue());
  }
  EXPECT_EQ(got, truth.divisionNumbers());
  EXPECT_EQ(values->getAttributeValue(values->getCount()), nullptr);
  // An attribute the index does not hold values of.
  const api::CNuvroIGrammar::Attribute* rend = attributeOf(u"hi", u"rend");
  // The grammar may lack this attribute altogether; the check is made only if it is there.
  if (rend != nullptr) {
    EXPECT_EQ(s().getAttributeValueList(rend), nullptr);
  }
  EXPECT_EQ(s().getAttributeValueList(nullptr), nullptr);

  // The values of the part-of-speech key and their frequencies (every word
  // outside a word element, the header's included, has the default X).
  std::map<std::u16string, int> pos;
  for (const auto& w : truth.words()) ++pos[platform::utf8ToUtf16(w.pos)];
  const api::CNuvroIGrammar::Addkey* key = nullptr;
  for (int i = 0; i < g.getAddkeyCount(); ++i)
    if (g.getAddkey(i)->getName() == std::u16string_view(u"pos")) key = g.getAddkey(i);
  ASSERT_TRUE(key);
  std::unique_ptr<api::CNuvroIAddkeyValueList> keyValues(s().getAddkeyValueList(key));
  ASSERT_TRUE(keyValues);
  std::map<std::u16string, int> listed;
  for (int i = 0; i < keyValues->getCount(); ++i) {
    std::unique_ptr<api::CNuvroIAddkeyValue> v(keyValues->getAddkeyValue(i));
    listed[v->getValue()] = v->getFrequency();
  }
  EXPECT_EQ(keyValues->getAddkeyValue(keyValues->getCount()), nullptr);
  // The index also counts words that the truth file does not list, such as those of the header,
  // and these have the value X. That count can therefore only be bounded from below; it is then
  // removed from both maps and the other values must match exactly.
  EXPECT_GE(listed[u"X"], pos[u"X"]);
  listed.erase(u"X");
  pos.erase(u"X");
  EXPECT_EQ(listed, pos);
  EXPECT_EQ(s().getAddkeyValueList(nullptr), nullptr);
}

// A record file of the temporary store holding the given 32-bit values.
int recordFile(CNuvroServer& server, std::size_t length, const std::vector<std::int32_t>& values) {
  // length is the size of one record, while the writer below adds plain 4-byte values. With a
  // length of 8, six values make three records of two numbers each.
  std::unique_ptr<CTempFile> file = server.tempStore().Create(length);
  RecordWriter out(server.tempStore(), *file, 4);
  for (std::int32_t v : values) {
    unsigned char r[4];
    indexer::putI32(r, v);
    out.Add(r);
  }
  out.Finish();
  server.tempStore().Materialise(*file);  // as a peer would find it
  // The number is what callers need: they put it into a handle and let the server open the record
  // file from that. The CTempFile object itself is gone once the function returns.
  return file->number();
}

// Objects of each kind are first made in the normal way, turned into handles and rebuilt. Then
// come handles with wrong syntax or numbers out of range, and last well-formed handles to files
// whose records are false, which are accepted as lists but must not yield objects.
TEST_F(ListsTest, EveryHandleComesBackAndForgedOnesNameNothing) {
  const char16_t* patterns[] = {u"t.*"};
  std::unique_ptr<api::CNuvroIWordList> wl(s().getWordList(1, patterns, u"lemma"));
  ASSERT_TRUE(wl);
  auto& list = static_cast<CNuvroWordList&>(*wl);
  std::unique_ptr<api::CNuvroIWord> word(wl->getWord(1));
  std::unique_ptr<api::CNuvroIForm> form(word->getForm(0));
  const char16_t* det[] = {u"DET"};
  std::unique_ptr<api::CNuvroIAddkeyFilter> filter(s().getAddkeyFilter(u"pos", 1, det));
  std::unique_ptr<api::CNuvroISolution> sol(s().solve(cqlOf(u"<phrase>of</phrase>").c_str()));
  const api::CNuvroICollocationTable::_cwin five{false, 5, 5, nullptr, nullptr};
  std::unique_ptr<api::CNuvroICollocationTable> table(
      sol->makeCollocationTable(u".*", u"pos", api::CNuvroICollocationTable::CM_Z, five, 50, -1e300, 1e300, 0));
  ASSERT_TRUE(table);

  // Each handle in the form the server writes, rebuilt with the same answers.
  const std::string lh = u8(list.Handle());
  // A list handle stores the table number plus one, so that the base table, -1, is written as 0.
  // If lemma is table 1, the handle ends in ,2 and the closing bracket.
  EXPECT_EQ(lh.substr(lh.find(',')), "," + std::to_string(lemmaTable() + 1) + ")") << lh;
  auto l2 = CNuvroWordList::FromHandle(s(), list.Handle());
  ASSERT_TRUE(l2);
  EXPECT_EQ(l2->getCount(), wl->getCount());
  const std::u16string wh = static_cast<CNuvroWord&>(*word).Handle();
  // A word handle carries the table number itself, without the shift of the list handle; the base
  // table appears as -1 here.
  EXPECT_EQ(u8(wh).rfind("w(" + std::to_string(lemmaTable()) + ",", 0), 0u) << u8(wh);
  auto w2 = CNuvroWord::FromHandle(s(), wh);
  ASSERT_TRUE(w2);
  EXPECT_EQ(u8(w2->getNorm(0)), u8(word->getNorm(0)));
  EXPECT_EQ(w2->getFrequency(), word->getFrequency());
  auto f2 = CNuvroForm::FromHandle(s(), static_cast<CNuvroForm&>(*form).Handle());
  ASSERT_TRUE(f2);
  EXPECT_EQ(u8(f2->getText()), u8(form->getText()));
  auto k2 = CNuvroAddkeyFilter::FromHandle(s(), static_cast<CNuvroAddkeyFilter&>(*filter).Handle());
  ASSERT_TRUE(k2);
  EXPECT_EQ(form->included(k2.get()), form->included(filter.get()));
  auto c2 = CNuvroCollocationTable::FromHandle(s(), static_cast<CNuvroCollocationTable&>(*table).Handle());
  ASSERT_TRUE(c2);
  ASSERT_EQ(c2->getCount(), table->getCount());
  std::unique_ptr<api::CNuvroICollocate> c0(c2->getCollocate(0)), t0(table->getCollocate(0));
  EXPECT_EQ(c0->getScore(), t0->getScore());
  std::unique_ptr<api::CNuvroIWord> cw(c0->getWord());
  EXPECT_EQ(u8(static_cast<CNuvroWord&>(*cw).Handle()).rfind("w(0,", 0), 0u) << "the pos key is table 0";
  auto a2 = CNuvroAddkeyValueList::FromHandle(s(), u"akvl(0)");
  ASSERT_TRUE(a2);
  EXPECT_GT(a2->getCount(), 5);
  EXPECT_EQ(u8(CNuvroAddkeyValueList(s(), 1).Handle()), "akvl(1)");

  // Forged and cut handles, numbers outside their range.
  for (const char16_t* bad : {u"wl", u"wl()", u"wl(1)", u"wl(1,2,3)", u"wl(01,1)", u"wl(1, 1)", u"wl(1,1) ", u"wl(-1,1)",
                              u"wl(1,99)", u"wl(1,-1)", u"wl(1,1)x", u"wl(2147483648,1)", u"wl(1,2147483647)", u"xwl(1,1)"})
    EXPECT_EQ(CNuvroWordList::FromHandle(s(), bad), nullptr) << u8(bad);
  // Table -1 is valid in a word handle, so the bad ones are a missing entry, tables -2 and 7,
  // entries outside the table, and numbers written with a plus sign or as -0. A number has one
  // accepted spelling.
  for (const char16_t* bad : {u"w(-1)", u"w(-2,0)", u"w(-1,-1)", u"w(-1,99999999)", u"w(7,0)", u"w(2147483647,0)", u"w(-1,+1)", u"w(-0,1)"})
    EXPECT_EQ(CNuvroWord::FromHandle(s(), bad), nullptr) << u8(bad);
  for (const char16_t* bad : {u"f(-1,0)", u"f(-1,0,-1)", u"f(-1,0,999)", u"f(-1,99999999,0)", u"f(9,0,0)", u"f(2147483647,0,0)"})
    EXPECT_EQ(CNuvroForm::FromHandle(s(), bad), nullptr) << u8(bad);
  for (const char16_t* bad : {u"col(1)", u"col(1,-2)", u"col(1,99)", u"col(-1,0)", u"col(1,2147483647)"})
    EXPECT_EQ(CNuvroCollocationTable::FromHandle(s(), bad), nullptr) << u8(bad);
  for (const char16_t* bad : {u"av(-1)", u"av(999999999)", u"av(x)", u"av()"})
    EXPECT_EQ(CNuvroAttributeValue::FromHandle(s(), bad), nullptr) << u8(bad);
  for (const char16_t* bad : {u"akvl(-1)", u"akvl(2)", u"akvl(99)", u"akvl(0"})
    EXPECT_EQ(CNuvroAddkeyValueList::FromHandle(s(), bad), nullptr) << u8(bad);
  for (const char16_t* bad : {u"ak(-1)", u"ak(1,2)", u"ak"})
    EXPECT_EQ(CNuvroAddkeyFilter::FromHandle(s(), bad), nullptr) << u8(bad);
  EXPECT_EQ(CNuvroAttributeValueList::FromHandle(s(), u"avl(-3)", nullptr), nullptr);

  // Records that name nothing give null, never another entry or a read
  // outside a table.
  const int bad = recordFile(s(), 8, {99999999, 5, -7, 1, 0, 3});
  auto forgedList = CNuvroWordList::FromHandle(s(), platform::format(u"wl(%d,0)", bad));
  ASSERT_TRUE(forgedList);
  EXPECT_EQ(forgedList->getCount(), 3);
  EXPECT_EQ(std::unique_ptr<api::CNuvroIWord>(forgedList->getWord(0)), nullptr);
  EXPECT_EQ(std::unique_ptr<api::CNuvroIWord>(forgedList->getWord(1)), nullptr);
  EXPECT_NE(std::unique_ptr<api::CNuvroIWord>(forgedList->getWord(2)), nullptr);
  auto forgedValues = CNuvroAttributeValueList::FromHandle(s(), platform::format(u"avl(%d)", bad), nullptr);
  EXPECT_EQ(std::unique_ptr<api::CNuvroIAttributeValue>(forgedValues->getAttributeValue(0)), nullptr);
  // Twelve values in records of 24 bytes make two records of six numbers. They differ just in the
  // fifth, 99999999 and then -4, and neither may lead to a collocate.
  const int badTable = recordFile(s(), 24, {1, 1, 0, 0, 99999999, 0, 1, 1, 0, 0, -4, 0});
  auto forgedTable = CNuvroCollocationTable::FromHandle(s(), platform::format(u"col(%d,-1)", badTable));
  ASSERT_EQ(forgedTable->getCount(), 2);
  EXPECT_EQ(std::unique_ptr<api::CNuvroICollocate>(forgedTable->getCollocate(1)), nullptr);
  EXPECT_EQ(std::unique_ptr<api::CNuvroICollocate>(forgedTable->getCollocate(0)), nullptr);
  // A filter file of forged string ids matches nothing.
  const int forgedKeys = recordFile(s(), 4, {-5, 123456789, -1});
  auto forgedFilter = CNuvroAddkeyFilter::FromHandle(s(), platform::format(u"ak(%d)", forgedKeys));
  EXPECT_FALSE(form->included(forgedFilter.get()));
  // Any file read as hits: positions outside the corpus and negative spans
  // are passed over.
  const int badHits = recordFile(s(), kHitRecordSize, {0, 1, 0, 1, 0, 2000000000, 0, -1, -5, 0, 0, 0, 10, 0,
                                                        0, 1, 0, 1, 0, -3, 0});
  std::unique_ptr<api::CNuvroISolution> garbage(
      static_cast<api::CNuvroISolution*>(s().deserialize(platform::format(u"sol(%d)", badHits).c_str())));
  ASSERT_TRUE(garbage);
  // A hit record takes seven 4-byte numbers, so the 21 values are three records. The count comes
  // from the size of the file and does not depend on what the records say.
  ASSERT_EQ(garbage->getCount(), 3);
  // Nothing is expected of the content of these two solutions; making them sends the forged
  // records through copying and thinning.
  std::unique_ptr<api::CNuvroISolution> copy(garbage->copy());
  std::unique_ptr<api::CNuvroISolution> one(garbage->thinOnePerText());
  EXPECT_EQ(garbage->makeCollocationTable(u".*", u"", api::CNuvroICollocationTable::CM_Z, five, 10, -1e300, 1e300, 0),
            nullptr);
  EXPECT_EQ(garbage->thinAddkeyFilter(filter.get()), nullptr);
  std::vector<int> hits(2), texts(2);
  garbage->getAnalysisScope(0, nullptr, 2, hits.data(), texts.data(), u"s");
  EXPECT_EQ(hits, (std::vector<int>{0, 0}));
  garbage->getAnalysis(0, nullptr, 2, hits.data(), texts.data());
  // Without a partition all hits fall into class 0. The plain analysis counts the three records as
  // they are, while the analysis by scope above finds none of them in a scope.
  EXPECT_EQ(hits[0], 3) << "no table: class 0";
  // A file that does not exist is an empty list.
  auto missing = CNuvroWordList::FromHandle(s(), u"wl(9999999,0)");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->getCount(), 0);
  EXPECT_EQ(std::unique_ptr<api::CNuvroIWord>(missing->getWord(0)), nullptr);
  // Another server's filter is refused.
  Opened other(TruthCorpus::get().parameterFile());
  std::unique_ptr<api::CNuvroIAddkeyFilter> foreign(other->getAddkeyFilter(u"pos", 1, det));
  EXPECT_EQ(codeOf([&] { form->included(foreign.get()); }), 8);
  EXPECT_EQ(codeOf([&] { sol->thinAddkeyFilter(foreign.get()); }), 8);
}

// Stops after a number of polls.
class Countdown : public api::CNuvroIInterruptHandler {
 public:
  // The handler answers no to the given number of polls and yes from then on. With 3, left_ goes
  // 2, 1, 0 and the fourth poll takes it to -1.
  explicit Countdown(int polls) : left_(polls) {}
  bool isInterrupted() override { return --left_ < 0; }

 private:
  int left_;
};

// The budget of 20 polls must be enough to open the server and too small for a full word list, so
// the interrupt falls inside getWordList. For the solution a second server gets about a million
// polls, enough to open and to solve.
TEST_F(ListsTest, ListsAndThinningStopWhenTheHostAsks) {
  // Declared before the server that holds a pointer to it, so it is destroyed after that server.
  Countdown countdown(20);
  Opened stopping(TruthCorpus::get().parameterFile(), std::string(MF_BINARY_DIR) + "/bin", &countdown);
  ASSERT_TRUE(stopping);
  std::string message;
  EXPECT_EQ(codeOf([&] { stopping->getWordList(0, nullptr, u""); }, &message), 1);
  EXPECT_EQ(message, "Interrupt");
  Countdown later(1 << 20);
  Opened second(TruthCorpus::get().parameterFile(), std::string(MF_BINARY_DIR) + "/bin", &later);
  std::unique_ptr<api::CNuvroISolution> sol(second->solve(cqlOf(u"<phrase>the</phrase>").c_str()));
  ASSERT_TRUE(sol);
  // The assignment resets the counter inside the same object, which the server still points to. It
  // comes after the solution is made, so just the copy runs into the limit.
  later = Countdown(3);
  EXPECT_EQ(codeOf([&] { sol->copy(); }), 1);
}

}  // namespace
}  // namespace server
