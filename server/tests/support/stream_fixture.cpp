// server/tests/support/stream_fixture.cpp
#include "server/tests/support/stream_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "index_core/dict_format.h"
#include "indexer/store/dictionary.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"

namespace server::testing {

namespace {

// Writes small synthetic indexes straight into the indexer's dictionary and opens them for stream
// tests. Generator draws a pseudo-random corpus from a seed, while ScriptWriter turns a written
// script into the same kinds of entries through Generator's private makers. Both stamp entries
// with running counters of entities, offsets and words, so the order of calls shapes the corpus.
// The write functions then save the dictionary and add the id file, and OpenedIndex loads the
// result and gives the server its text starts.
const char16_t* const kForms[] = {u"ka", u"lo", u"Ka", u"mi", u"ne", u"ru", u"sa", u"Lo",
                                  u"ti", u"vo", u"be", u"da", u"fu", u"go", u"hi", u"ja",
                                  u"ke", u"li", u"mo", u"nu"};
const char16_t* const kElements[] = {u"p", u"s", u"hi", u"q"};
const char16_t* const kTags[] = {u"NN", u"VB", u"JJ"};

std::u16string lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

class Generator {
 public:
  Generator(indexer::CDict& dict, const StreamFixtureOptions& o)
      : dict_(dict), o_(o), state_(o.seed * 0x9E3779B97F4A7C15ull + 7) {}

  void run() {
    const std::u16string ns = platform::kCorpusNamespace;
    markup(indexer::kStart, ns, u"corpus", 0);
    pseudo(u"locale", u"#def", 0);
    for (std::int32_t d = 0; d < o_.documents; ++d) document();
    markup(indexer::kEnd, ns, u"corpus", 0);
  }
  std::int32_t documents() const { return documents_; }

 private:
  // This is SplitMix64: unsigned wraparound is part of it, and one seed gives the same sequence on
  // every platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0, so the vocabulary must be at least 1.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

  // Stamps the entry with the current entity and offset, so callers move offset_ first. The result
  // is used as the entry's location, which nested entries take as their scope.
  std::int32_t add(std::int32_t kind, const indexer::KeyTexts& keys, std::vector<std::u16string> values,
                   std::int32_t value, std::int32_t length, std::int32_t scope,
                   const std::u16string* text = nullptr) {
    indexer::LocationWords w{entity_, value, offset_, length, scope};
    std::span<const std::u16string> v(values);
    return text ? dict_.AddItemWithText(kind, keys, v, w, *text) : dict_.AddItem(kind, keys, v, w);
  }
  // A tag carries the ordinal of the next word without using it up: after words 0 to 3 its value
  // is 4. Sequences that mix tags and words depend on this.
  std::int32_t markup(std::int32_t kind, std::u16string_view ns, std::u16string_view name, std::int32_t scope) {
    offset_ += 3;
    return add(kind, {u"", u"0", ns, u"0", name, name}, {}, words_, static_cast<std::int32_t>(name.size()) + 2,
               scope);
  }
  // Writes two entries at one offset: the first is keyed by the name and carries the value as
  // text, the second is keyed by the value and carries the word count. OpenedIndex finds the text
  // starts through the first kind, under the name document.
  void pseudo(std::u16string_view name, std::u16string_view value, std::int32_t scope) {
    const std::u16string ns = platform::kCorpusNamespace;
    const std::u16string v(value);
    add(indexer::kGattv, {ns, name, u"", u"0", name, name}, {}, 0, 0, scope, &v);
    add(indexer::kGatt, {ns, name, u"", u"0", value, value}, {}, words_, 0, scope);
  }
  void localAttribute(std::u16string_view element, std::u16string_view name, const std::u16string& value,
                      std::int32_t scope) {
    add(indexer::kLattv, {u"", name, u"", element, name, name}, {}, 0, 1, scope, &value);
    add(indexer::kLatt, {u"", name, u"", element, value, value}, {}, words_, 1, scope);
  }
  void word(std::int32_t scope) {
    // Low forms are frequent, so phrases and products have many matches.
    const std::uint32_t n = static_cast<std::uint32_t>(o_.vocabulary);
    // Takes the smaller of two draws: with a vocabulary of 20, form 0 comes up in 39 of 400 cases
    // and form 19 in 1 of 400.
    const std::uint32_t f = std::min(below(n), below(n));
    // A vocabulary above 20 wraps round to forms already listed. Ka and ka, like Lo and lo, are
    // separate forms that share a lower-case key.
    const std::u16string form = kForms[f % 20];
    offset_ += static_cast<std::int32_t>(form.size()) + 1;
    std::vector<std::u16string> values{kTags[(f + below(2)) % 3], lower(form)};
    add(indexer::kContent, {u"", u"0", u"", u"0", lower(form), form}, values, words_,
        static_cast<std::int32_t>(form.size()), scope);
    // Counted only after the word is added, so the word has its own ordinal and the code and unit
    // entries below carry the next one.
    ++words_;
    if (below(5) == 0) {
      const std::u16string code = u"c" + platform::decimal16(below(3));
      add(indexer::kAk, {u"", u"pos", u"", u"0", code, code}, {}, words_, 0, scope);
    }
    if (below(9) == 0) {
      ++line_;
      pseudo(u"unit", platform::decimal16(line_), scope);
    }
  }
  // One element with its content; parent is the location of the enclosing
  // element's start tag, which both tags of this element carry.
  void element(std::int32_t parent, std::int32_t depth, std::int32_t& budget) {
    const char16_t* name = kElements[below(4)];
    const std::int32_t start = markup(indexer::kStart, u"", name, parent);
    if (below(2) == 0) localAttribute(name, u"n", platform::decimal16(below(4)), start);
    if (below(4) == 0) localAttribute(name, u"type", below(2) ? u"a" : u"b", start);
    if (below(5) == 0) {
      const std::u16string lang = below(2) ? u"en" : u"la";
      add(indexer::kGatt, {u"http://www.w3.org/XML/1998/namespace", u"lang", u"", u"0", lang, lang}, {},
          words_, 2, start);
    }
    const std::int32_t parts = 1 + static_cast<std::int32_t>(below(5));
    // The budget is shared through the recursion, so every level stops once the document has its
    // words.
    for (std::int32_t i = 0; i < parts && budget > 0; ++i) {
      if (depth < o_.maxDepth && below(3) == 0) {
        element(start, depth + 1, budget);
      } else {
        word(start);
        --budget;
      }
    }
    if (below(12) == 0) add(indexer::kPi, {u"", u"gen", u"", u"0", u"mark", u"mark"}, {}, words_, 9, start);
    markup(indexer::kEnd, u"", name, parent);
  }
  // Starts a new entity: offsets and unit numbers restart, while word ordinals run on through the
  // whole corpus. Entities count from 0 and documents from 1, so text0.xml goes with doc1.
  void document() {
    const std::u16string ns = platform::kCorpusNamespace;
    ++entity_;
    offset_ = 0;
    line_ = 0;
    const std::int32_t file = markup(indexer::kStart, ns, u"file", 0);
    pseudo(u"name", platform::format(u"text%d.xml", entity_), file);
    ++documents_;
    dict_.SetDocumentCount(documents_);
    pseudo(u"document", platform::format(u"doc%d", documents_), file);
    const std::int32_t root = markup(indexer::kStart, u"", u"text", file);
    // An element entered with budget left places at least one word, since depth is bounded, so the
    // loop below ends with exactly wordsPerDocument words.
    std::int32_t budget = o_.wordsPerDocument;
    while (budget > 0) element(root, 1, budget);
    markup(indexer::kEnd, u"", u"text", file);
    add(indexer::kEndDoc, {u"", u"0", u"", u"0", u"", u""}, {}, words_, 0, file);
    markup(indexer::kEnd, ns, u"file", 0);
  }

  friend class ScriptWriter;
  indexer::CDict& dict_;
  StreamFixtureOptions o_;
  std::uint64_t state_;
  std::int32_t entity_ = -1;
  std::int32_t offset_ = 0;
  std::int32_t words_ = 0;
  std::int32_t line_ = 0;
  std::int32_t documents_ = 0;
};

// Spells a corpus token by token through the generator's entry makers.
class ScriptWriter {
 public:
  ScriptWriter(indexer::CDict& dict) : g_(dict, {}) {}
  // Tokens are split at spaces. A lone bar starts a new document, a leading less-than sign opens
  // an element, the same with a slash closes one, @ adds an attribute, % adds a code, and the rest
  // are words. In the script ka %c1 lo | mi the words get ordinals 0, 1 and 2, and c1 carries 1.
  void run(std::u16string_view script) {
    const std::u16string ns = platform::kCorpusNamespace;
    g_.markup(indexer::kStart, ns, u"corpus", 0);
    std::vector<std::u16string> tokens;
    std::u16string cur;
    for (char16_t c : script) {
      if (c == u' ') {
        if (!cur.empty()) tokens.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) tokens.push_back(cur);
    begin();
    for (const std::u16string& t : tokens) {
      if (t == u"|") {
        end();
        begin();
      } else if (t.size() > 2 && t.substr(0, 2) == u"</") {
        // Closes the innermost element whatever name the token gives, so a script must not close
        // more than it opened.
        const std::int32_t start = open_.back();
        open_.pop_back();
        names_.pop_back();
        g_.markup(indexer::kEnd, u"", t.substr(2), scopeOf(start));
      } else if (t.size() > 1 && t[0] == u'<') {
        const std::int32_t start = g_.markup(indexer::kStart, u"", t.substr(1), open_.back());
        // Remembered so that the end tag can carry the same scope as its start tag, by which the
        // evaluator pairs the two.
        parents_[start] = open_.back();
        open_.push_back(start);
        names_.push_back(t.substr(1));
      } else if (t.size() > 1 && t[0] == u'@') {
        // The token needs its equals sign: @n=1 has it at index 2, giving name n and value 1.
        const std::size_t eq = t.find(u'=');
        g_.localAttribute(names_.back(), t.substr(1, eq - 1), t.substr(eq + 1), open_.back());
      } else if (t.size() > 1 && t[0] == u'%') {
        g_.add(indexer::kAk, {u"", u"pos", u"", u"0", t.substr(1), t.substr(1)}, {}, g_.words_, 0, open_.back());
      } else {
        g_.offset_ += static_cast<std::int32_t>(t.size()) + 1;
        std::vector<std::u16string> values{u"NN", lower(t)};
        g_.add(indexer::kContent, {u"", u"0", u"", u"0", lower(t), t}, values, g_.words_,
               static_cast<std::int32_t>(t.size()), open_.back());
        ++g_.words_;
      }
    }
    end();
    g_.markup(indexer::kEnd, ns, u"corpus", 0);
  }
  std::int32_t documents() const { return g_.documents_; }

 private:
  std::int32_t scopeOf(std::int32_t start) { return parents_[start]; }
  void begin() {
    const std::u16string ns = platform::kCorpusNamespace;
    ++g_.entity_;
    g_.offset_ = 0;
    file_ = g_.markup(indexer::kStart, ns, u"file", 0);
    ++g_.documents_;
    g_.dict_.SetDocumentCount(g_.documents_);
    g_.pseudo(u"document", platform::format(u"doc%d", g_.documents_), file_);
    const std::int32_t root = g_.markup(indexer::kStart, u"", u"text", file_);
    parents_[root] = file_;
    open_ = {root};
    names_ = {u"text"};
  }
  void end() {
    // Closes what the script left open, innermost first, down to the text element, so closing
    // tokens at a document's end are optional.
    while (open_.size() > 1) {
      g_.markup(indexer::kEnd, u"", names_.back(), scopeOf(open_.back()));
      open_.pop_back();
      names_.pop_back();
    }
    g_.markup(indexer::kEnd, u"", u"text", file_);
    g_.add(indexer::kEndDoc, {u"", u"0", u"", u"0", u"", u""}, {}, g_.words_, 0, file_);
    g_.markup(indexer::kEnd, platform::kCorpusNamespace, u"file", 0);
  }

  Generator g_;
  std::int32_t file_ = 0;
  std::vector<std::int32_t> open_;
  std::vector<std::u16string> names_;
  std::map<std::int32_t, std::int32_t> parents_;
};

indexer::StoreSpec fixtureSpec() {
  indexer::StoreSpec spec;
  // The order matches the values given with each word: first the tag, then the lower-case form.
  for (const char16_t* name : {u"pos", u"lemma"}) {
    indexer::AddkeySpec key;
    key.ident = name;
    spec.addkeys.push_back(key);
  }
  return spec;
}

}  // namespace

// What the indexer writes before the rest: the server opens no index
// without it.
static void writeIndexId(const std::filesystem::path& dir) {
  std::ofstream(dir / "nvid.xml", std::ios::binary) << "<nuvro_index ver=\"26\"/>";
}

// Entries go in between SetUp and EndPhase1, and the document count is read after run, when it is
// final.
void writeScriptFixture(const std::filesystem::path& dir, std::u16string_view script) {
  std::filesystem::create_directories(dir);
  indexer::StoreOptions store;
  store.indexDirectory = dir;
  store.etcDirectory = dir;
  indexer::CDict dict(store);
  dict.SetUp(100000, 5, u"", fixtureSpec());
  ScriptWriter w(dict);
  w.run(script);
  dict.EndPhase1();
  dict.Save(w.documents());
  writeIndexId(dir);
}

void writeStreamFixture(const std::filesystem::path& dir, const StreamFixtureOptions& options) {
  std::filesystem::create_directories(dir);
  indexer::StoreOptions store;
  store.indexDirectory = dir;
  store.etcDirectory = dir;
  indexer::CDict dict(store);
  dict.SetUp(100000, 5, u"", fixtureSpec());
  Generator g(dict, options);
  g.run();
  dict.EndPhase1();
  dict.Save(g.documents());
  writeIndexId(dir);
}

OpenedIndex::OpenedIndex(const std::filesystem::path& dir, const index::CacheOptions& cache) {
  NUVRO_NAMESPACE::CNuvroIParameters p{"", nullptr, nullptr, "", ""};
  server_.Setup(p);
  // ADD_FAILURE does not stop the test, so after a failed load the test goes on with neither text
  // starts nor a stream context set up here.
  if (!readers_.LoadFrom(platform::pathText(dir), server_, cache)) {
    ADD_FAILURE() << "the fixture index in " << dir << " does not load";
    return;
  }
  // The text start table: the occurrences of the corpus's document marker.
  const std::int32_t key = readers_.words.Lookup(u"document");
  const std::int32_t ns = readers_.words.Lookup(platform::kCorpusNamespace);
  std::vector<std::int32_t> starts;
  // The scan relies on entries of one key standing together and ends where the key changes; an
  // unknown key starts at the count, which skips the loop.
  for (std::int32_t e = key < 0 ? readers_.dictionary.Count() : readers_.words.FirstEntry(key);
       e >= 0 && e < readers_.dictionary.Count() && readers_.dictionary.Entry(e).key == key; ++e) {
    const index::DictEntry& d = readers_.dictionary.Entry(e);
    if (d.kind != indexer::kGattv || d.qualifier1 != ns) continue;
    for (std::int32_t i = 0; i < d.frequency; ++i)
      starts.push_back(readers_.occurrences.Occurrence(d.first + i).location);
    break;
  }
  server_.setTextStarts(std::move(starts));
  streams_ = std::make_unique<streams::StreamContext>(readers_, server_);
}

OpenedIndex::~OpenedIndex() = default;

}  // namespace server::testing
