// indexer/store/test_feeder.cpp
#include "indexer/store/test_feeder.h"

#include <algorithm>
#include <cmath>

#include "index_core/case_fold.h"
#include "index_core/dict_format.h"
#include "platform/format.h"
#include "platform/namespaces.h"

namespace indexer {
namespace {

// Makes up a corpus and passes it to CDict entry by entry. The constructor builds the word forms,
// their search keys and a cumulative frequency table; Run then wraps feedDocument calls in a
// corpus element until the dictionary holds enough locations. Entries from markup, pseudo and
// feedDocument all go through Add, which can also record them. entity_, wordCount_ and offset_
// carry the reading position from one entry to the next. Random choices come from the single
// state_, so adding, dropping or moving a draw changes what follows it.
const char16_t* const kSyllables[] = {u"ka", u"lo", u"mi", u"ne", u"ru", u"sa", u"ti", u"vo",
                                      u"be", u"da", u"fu", u"go", u"hi", u"ja", u"ke", u"li",
                                      u"mo", u"nu", u"pa", u"re"};
constexpr std::uint32_t kSyllableCount = 20;
const char16_t* const kTags[] = {u"NN", u"VB", u"JJ", u"RB", u"DT", u"IN"};
const char16_t* const kElements[] = {u"p", u"s", u"hi", u"q"};

// Writes j in base 20, lowest digit first, one syllable per digit, so different j give different
// words: 0 is "ka", 20 is "kalo" and 21 is "lolo". The do-while is what gives 0 a syllable.
std::u16string baseWord(std::uint32_t j) {
  std::u16string w;
  do {
    w += kSyllables[j % kSyllableCount];
    j /= kSyllableCount;
  } while (j > 0);
  return w;
}

}  // namespace

StoreFeeder::StoreFeeder(CDict& dict, const StoreSpec& spec, FeederOptions options)
    : dict_(dict), spec_(spec), options_(options), state_(options.seed * 0x9E3779B97F4A7C15ull + 1) {
  // Words share prefixes (syllables), some come capitalised beside their
  // lower-case form (one key, two forms), some carry a non-ASCII letter.
  for (std::uint32_t j = 0; static_cast<std::int32_t>(forms_.size()) < options_.vocabulary; ++j) {
    std::u16string w = baseWord(j);
    if (j % 11 == 3) w += u"\u00e4";
    forms_.push_back(w);
    // The second size check keeps forms_ at exactly the vocabulary size when a capitalised twin
    // would be one too many. The list starts "ka", "Ka", "lo", "mi".
    if (j % 5 == 0 && static_cast<std::int32_t>(forms_.size()) < options_.vocabulary) {
      w[0] = static_cast<char16_t>(w[0] - u'a' + u'A');
      forms_.push_back(w);
    }
  }
  // keys_ runs parallel to forms_, so one word index serves both; "ka" and "Ka" share a key.
  for (const std::u16string& f : forms_) keys_.push_back(foldCase(f));
  // Rank i weighs 1/(i+1). For three forms the sums are 1, 1.5 and 1.833, which divide to about
  // 0.545, 0.818 and 1.
  double sum = 0;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    sum += 1.0 / static_cast<double>(i + 1);
    cdf_.push_back(sum);
  }
  for (double& c : cdf_) c /= sum;
}

std::uint64_t StoreFeeder::next() {
  // splitmix64: the same sequence on every platform.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::int32_t StoreFeeder::zipfWord() {
  // The top 53 bits over 2^53 give a fraction from 0 up to but not including 1, which a double
  // holds exactly. The first table entry not below it is the word: in a three-form table 0.6 picks
  // index 1.
  const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
  auto it = std::lower_bound(cdf_.begin(), cdf_.end(), u);
  return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(it - cdf_.begin(), cdf_.size() - 1));
}

std::int32_t StoreFeeder::Add(std::int32_t kind, const KeyTexts& keys,
                              const std::vector<std::u16string>& values,
                              const LocationWords& location, const std::u16string* text) {
  LocationWords loc = location;
  std::int32_t number;
  if (text)
    number = dict_.AddItemWithText(kind, keys, std::span<const std::u16string>(values), loc, *text);
  else
    number = dict_.AddItem(kind, keys, std::span<const std::u16string>(values), loc);
  if (options_.record) {
    FedEntry e;
    e.kind = kind;
    e.texts[0] = keys.text1;
    e.texts[1] = keys.text2;
    e.texts[2] = keys.text3;
    e.texts[3] = keys.text4;
    e.texts[4] = keys.text5;
    e.texts[5] = keys.text6;
    e.values = values;
    e.location = loc;
    e.withText = text != nullptr;
    if (text) e.locationText = *text;
    // Entries fed before the first StartDocument count as document 0. The file mark, encoding and
    // name of a later document still carry the number of the one before, because feedDocument
    // sends them before it calls StartDocument.
    e.textNumber = documents_ > 0 ? documents_ - 1 : 0;
    e.number = number;
    fed_.push_back(std::move(e));
  }
  return number;
}

void StoreFeeder::StartDocument() {
  ++documents_;
  dict_.SetDocumentCount(documents_);
}

// The location number returned for a start mark becomes the scope of the entries inside it. An end
// mark is given the enclosing scope, the same one its start mark had.
std::int32_t StoreFeeder::markup(std::int32_t kind, std::u16string_view ns, std::u16string_view name,
                                 std::int32_t scope) {
  offset_ += 3;
  return Add(kind, {u"", u"0", ns, u"0", name, name}, {},
             {entity_, wordCount_, offset_, static_cast<std::int32_t>(name.size()) + 2, scope});
}

// A pseudo-attribute: the value in the location, then in the key.
void StoreFeeder::pseudo(std::u16string_view name, std::u16string_view value, std::int32_t scope) {
  const std::u16string ns = platform::kCorpusNamespace;
  const std::u16string v(value);
  // This entry is keyed by the name and carries the value as its location text, with 0 in place of
  // the word count. The next one has the value itself as key texts 5 and 6.
  Add(kGattv, {ns, name, u"", u"0", name, name}, {}, {entity_, 0, offset_, 0, scope}, &v);
  Add(kGatt, {ns, name, u"", u"0", value, value}, {}, {entity_, wordCount_, offset_, 0, scope});
}

void StoreFeeder::feedDocument() {
  const std::u16string ns = platform::kCorpusNamespace;
  // entity_ starts at -1 and documents_ at 0, so in a plain Run the first file is entity 0,
  // "text0.xml", but holds "doc1".
  ++entity_;
  offset_ = 0;
  const std::int32_t file = markup(kStart, ns, u"file", 0);
  pseudo(u"encoding", u"UTF-8", file);
  pseudo(u"name", platform::format(u"text%d.xml", entity_), file);
  StartDocument();
  pseudo(u"document", platform::format(u"doc%d", documents_), file);
  const std::int32_t root = markup(kStart, u"", u"text", file);
  {
    const std::u16string id = platform::format(u"t%d", documents_);
    Add(kLattv, {u"", u"id", u"", u"text", u"id", u"id"}, {}, {entity_, 0, offset_, 2, root}, &id);
    Add(kLatt, {u"", u"id", u"", u"text", id, id}, {}, {entity_, wordCount_, offset_, 2, root});
  }
  if (below(4) == 0) {
    const std::u16string uri = u"urn:x-feeder";
    Add(kSpm, {u"", u"0", u"", u"0", u"f", u"f"}, {}, {entity_, 0, offset_, 0, root}, &uri);
  }
  std::int32_t line = 1;
  std::int32_t words = 0;
  // Tested only between elements, which have 3 to 14 words each, so a document set to 400 words
  // ends with 400 to 413.
  while (words < options_.wordsPerDocument) {
    const char16_t* name = kElements[below(4)];
    const std::int32_t element = markup(kStart, u"", name, root);
    if (below(3) == 0) {
      const std::u16string n = platform::decimal16(below(50));
      Add(kLattv, {u"", u"n", u"", name, u"n", u"n"}, {}, {entity_, 0, offset_, 1, element}, &n);
      Add(kLatt, {u"", u"n", u"", name, n, n}, {}, {entity_, wordCount_, offset_, 1, element});
    }
    if (below(5) == 0) {
      const std::u16string lang = below(2) ? u"en" : u"la";
      Add(kGatt, {u"http://www.w3.org/XML/1998/namespace", u"lang", u"", u"0", lang, lang}, {},
          {entity_, wordCount_, offset_, 2, element});
    }
    const std::uint32_t length = 3 + below(12);
    for (std::uint32_t i = 0; i < length; ++i) {
      // A new line is marked ahead of the word that begins it. Since line starts at 1, the first
      // mark in a document says 2.
      if (below(8) == 0) {
        ++line;
        pseudo(u"unit", platform::decimal16(line), element);
        pseudo(u"scope", u"0", element);
      }
      const std::int32_t w = zipfWord();
      const std::u16string& form = forms_[static_cast<std::size_t>(w)];
      const std::u16string& key = keys_[static_cast<std::size_t>(w)];
      std::vector<std::u16string> values;
      // Value 0 is a tag: 7w and w agree modulo 6, so three times in four word 8 gets index 2,
      // "JJ", and otherwise a random 0 to 5 is added first. Value 1 drops the last two letters of
      // forms longer than four, so "Kalomi" gives "Kalo" and "kalo" stays. Further values are
      // drawn at random, so the number of keys in the spec also shifts the random sequence.
      for (std::size_t k = 0; k < spec_.addkeys.size(); ++k) {
        if (k == 0)
          values.push_back(kTags[(static_cast<std::uint32_t>(w) * 7 + (below(4) == 0 ? below(6) : 0)) % 6]);
        else if (k == 1)
          values.push_back(form.size() > 4 ? form.substr(0, form.size() - 2) : form);
        else
          values.push_back(u"v" + platform::decimal16(below(3)));
      }
      offset_ += static_cast<std::int32_t>(form.size()) + 1;
      Add(kContent, {u"", u"0", u"", u"0", key, form}, values,
          {entity_, wordCount_, offset_, static_cast<std::int32_t>(form.size()), element});
      // Raised after the word is added, so the first word has count 0 and marks that follow a word
      // carry the count of the next. Unlike offset_, it runs on across documents.
      ++wordCount_;
      ++words;
      if (!spec_.addkeys.empty() && below(16) == 0) {
        const std::u16string& ident = spec_.addkeys.back().ident;
        const std::u16string value = u"k" + platform::decimal16(below(4));
        Add(kAk, {u"", ident, u"", u"0", value, value}, {}, {entity_, wordCount_, offset_, 0, element});
      }
    }
    if (below(10) == 0)
      Add(kPi, {u"", u"feeder", u"", u"0", u"mark", u"mark"}, {}, {entity_, wordCount_, offset_, 9, element});
    markup(kEnd, u"", name, root);
  }
  markup(kEnd, u"", u"text", file);
  Add(kEndDoc, {u"", u"0", u"", u"0", u"", u""}, {}, {entity_, wordCount_, offset_, 0, file});
  markup(kEnd, ns, u"file", 0);
}

// The location count is checked only between documents, so the last document is fed whole and its
// closing marks are not cut off. If the corpus marks alone reach the wanted number, no document is
// fed.
void StoreFeeder::Run() {
  const std::u16string ns = platform::kCorpusNamespace;
  markup(kStart, ns, u"corpus", 0);
  Add(kGatt, {ns, u"name", u"", u"0", u"feeder", u"feeder"}, {}, {entity_, wordCount_, 0, 0, 0});
  pseudo(u"locale", u"#def", 0);
  while (dict_.LocationCount() < options_.locations) feedDocument();
  markup(kEnd, ns, u"corpus", 0);
}

}  // namespace indexer
