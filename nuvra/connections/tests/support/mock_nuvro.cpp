// nuvra/connections/tests/support/mock_nuvro.cpp
#include "nuvra/connections/tests/support/mock_nuvro.h"

#include <algorithm>
#include <set>

namespace connections::testing {

namespace {

// Answers object-API calls from scripted data instead of a corpus. The server copies its scripts
// into the solution, word list, value list or text list it returns, and these make a new hit,
// word, value or text at each request, which the caller has to release. Queries and patterns are
// recorded, not evaluated. Scripted failures are thrown as pointers to MockError after the call
// has been logged, so a failed call can still be found in the ledger. The grammar is different:
// the server makes it once, keeps it and lends it out.
std::string Ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class MockXpathValue : public api::CNuvroIXpathValue, public Counted {
 public:
  MockXpathValue(Ledger& l, std::u16string v) : Counted(l, "xpathValue"), v_(std::move(v)) {}
  const char16_t* getText() override { return v_.c_str(); }

 private:
  std::u16string v_;
};

class MockEntity : public api::CNuvroITextEntity, public Counted {
 public:
  MockEntity(Ledger& l, std::u16string url) : Counted(l, "entity"), url_(std::move(url)) {}
  const char16_t* getURL() override { return url_.c_str(); }

 private:
  std::u16string url_;
};

class MockCollocate : public api::CNuvroICollocate, public Counted {
 public:
  MockCollocate(Ledger& l, MockCollocationTable::Row row) : Counted(l, "collocate"), row_(std::move(row)) {}
  // Each call makes a new word for the caller to release. The row's hits become its frequency; it
  // has no forms and a filtered frequency of 0.
  api::CNuvroIWord* getWord() override { return new MockWord(ledger_, {row_.word, row_.hits, 0, {}}); }
  int getHits() override { return row_.hits; }
  double getScore() override { return row_.score; }

 private:
  MockCollocationTable::Row row_;
};

class MockAttributeValue : public api::CNuvroIAttributeValue, public Counted {
 public:
  MockAttributeValue(Ledger& l, MockAttributeValueList::Value v) : Counted(l, "attributeValue"), v_(std::move(v)) {}
  const char16_t* getValue() override { return v_.value.c_str(); }
  int getFrequency() override { return v_.frequency; }
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter*) override { return v_.filtered; }
  const char16_t* getGloss() override { return u""; }

 private:
  MockAttributeValueList::Value v_;
};

class MockAddkeyValue : public api::CNuvroIAddkeyValue, public Counted {
 public:
  MockAddkeyValue(Ledger& l, std::pair<std::u16string, int> v) : Counted(l, "addkeyValue"), v_(std::move(v)) {}
  const char16_t* getValue() override { return v_.first.c_str(); }
  int getFrequency() override { return v_.second; }

 private:
  std::pair<std::u16string, int> v_;
};

}  // namespace

// --- grammar: element "w" with the attribute "pos", the global attribute
// "lang" in "urn:x", the additional key "pos".

class MockNamespace : public api::CNuvroIGrammar::Namespace {
 public:
  explicit MockNamespace(std::u16string url) : url_(std::move(url)) {}
  const char16_t* getUrl() const override { return url_.c_str(); }

 private:
  std::u16string url_;
};

class MockAttribute : public api::CNuvroIGrammar::Attribute {
 public:
  MockAttribute(std::u16string name, const MockNamespace* ns, std::u16string owner)
      : name_(std::move(name)), ns_(ns), owner_(std::move(owner)) {}
  const char16_t* getName() const override { return name_.c_str(); }
  const char16_t* getGloss() const override { return u""; }
  const api::CNuvroIGrammar::Namespace* getNamespace() const override { return ns_; }
  const api::CNuvroIGrammar::Codebook* getCodebook() const override { return nullptr; }
  const char16_t* getOwnerElement() const override { return owner_.c_str(); }
  ip getIP() const override { return IP_CDATA; }
  const char16_t* getTarget() const override { return u""; }
  bool inBib() const override { return false; }

 private:
  std::u16string name_;
  const MockNamespace* ns_;
  std::u16string owner_;
};

class MockElement : public api::CNuvroIGrammar::Element {
 public:
  MockElement(std::u16string name, std::vector<const MockAttribute*> atts) : name_(std::move(name)), atts_(atts) {}
  const char16_t* getName() const override { return name_.c_str(); }
  const char16_t* getGloss() const override { return u""; }
  int getAttributeCount() const override { return static_cast<int>(atts_.size()); }
  const api::CNuvroIGrammar::Attribute* getAttribute(int i) const override {
    return i >= 0 && i < getAttributeCount() ? atts_[static_cast<std::size_t>(i)] : nullptr;
  }
  const api::CNuvroIGrammar::Namespace* getNamespace() const override { return nullptr; }
  bool inBib() const override { return false; }

 private:
  std::u16string name_;
  std::vector<const MockAttribute*> atts_;
};

class MockAddkey : public api::CNuvroIGrammar::Addkey {
 public:
  explicit MockAddkey(std::u16string name) : name_(std::move(name)) {}
  const char16_t* getName() const override { return name_.c_str(); }
  const char16_t* getGloss() const override { return u""; }
  bool isLemmaScheme() const override { return false; }
  const api::CNuvroIGrammar::Codebook* getCodebook() const override { return nullptr; }
  const char16_t* getAttribute() const override { return name_.c_str(); }

 private:
  std::u16string name_;
};

// The parts are plain members that point at one another, lang_ at ns_ and w_ at pos_, so a copied
// grammar would still point into the old one. The counts and the getters must agree: an index past
// the count gives null.
class MockGrammar : public api::CNuvroIGrammar {
 public:
  explicit MockGrammar(const MockServer& server)
      : server_(server),
        ns_(u"urn:x"),
        pos_(u"pos", nullptr, u"w"),
        lang_(u"lang", &ns_, u"0"),
        langElsewhere_(u"lang", nullptr, u"0"),
        w_(u"w", {&pos_}),
        key_(u"pos") {}
  ~MockGrammar() = default;
  int getNamespaceCount() const override { return 1; }
  const Namespace* getNamespace(int i) const override { return i == 0 ? &ns_ : nullptr; }
  int getAddkeyCount() const override { return 1; }
  const Addkey* getAddkey(int i) const override { return i == 0 ? &key_ : nullptr; }
  int getLemmaSchemeCount() const override { return 0; }
  const LemmaScheme* getLemmaScheme(int) const override { return nullptr; }
  int getRegionCount() const override { return 0; }
  const Region* getRegion(int) const override { return nullptr; }
  int getElementCount() const override { return 1; }
  const Element* getElement(int i) const override { return i == 0 ? &w_ : nullptr; }
  int getGlobalAttributeCount() const override { return 2; }
  const Attribute* getGlobalAttribute(int i) const override {
    // Two attributes are called lang, and the one without a namespace comes first. A search by
    // name alone stops at index 0 and shows up in the log as "getAttributeValueList other"; a
    // search that also compares the namespace reaches index 1.
    return i == 0 ? &langElsewhere_ : i == 1 ? &lang_ : nullptr;
  }
  const Partition* getRootPartition() const override { return nullptr; }
  int getLabelCount() const override { return 0; }
  const Label* getLabel(int) const override { return nullptr; }
  int getCodePageCount() const override { return 0; }
  const char16_t* getCodePage(int) const override { return nullptr; }
  int getCharacterEntityCount() const override { return 0; }
  void getCharacterEntity(int, const char16_t**, int*) const override {}
  int getWTagCount() const override { return 0; }
  const char16_t* getWTag(int) const override { return nullptr; }
  // Read from the server at each call, so a test can change dsc after the server is made. The
  // pointer holds until dsc is changed.
  const char* getDSC() const override { return server_.dsc.c_str(); }

  const MockAttribute* Pos() const { return &pos_; }
  const MockAttribute* Lang() const { return &lang_; }

 private:
  const MockServer& server_;
  MockNamespace ns_;
  MockAttribute pos_, lang_, langElsewhere_;
  MockElement w_;
  MockAddkey key_;
};

// --- texts and hits

api::CNuvroIXpathValue* MockCorpusText::evalXpath(const char16_t* expression) {
  Log("evalXpath " + std::to_string(index_) + " " + Ascii(expression));
  // The expression is looked up as plain text, so the same path written with one more space is not
  // found.
  auto it = values_.find(expression);
  return it == values_.end() ? nullptr : new MockXpathValue(ledger_, it->second);
}

api::CNuvroITextEntity* MockCorpusText::getTextEntity() { return new MockEntity(ledger_, url_); }

const char16_t* MockHit::getText(int contextUnits, int maxContextCharacters) {
  Log("getText " + std::to_string(contextUnits) + " " + std::to_string(maxContextCharacters));
  // Any code from 0 up is an error, which is why -1 can mean none. The error is thrown as a
  // pointer, must be caught as one, and is not counted in the ledger.
  if (data_.errorCode >= 0) throw new MockError(data_.errorCode, u"Cannot deduce text");
  return data_.xml.c_str();
}

api::CNuvroICorpusText* MockTextList::getCorpusText(int index) {
  if (index < 0 || index >= count_) return nullptr;
  // A text without scripted values is still a valid text, with an empty map. The URL takes the
  // last digit of the index: 3 gives texts/t3.xml and 12 gives texts/t2.xml.
  auto it = values_.find(index);
  return new MockCorpusText(ledger_, index, it == values_.end() ? std::map<std::u16string, std::u16string>{} : it->second,
                            u"texts/t" + std::u16string(1, static_cast<char16_t>(u'0' + index % 10)) + u".xml");
}

api::CNuvroICorpusTextFilter* MockTextList::getCorpusTextFilter(int n, const int* flags) {
  std::vector<int> f(flags, flags + n);
  std::string log = "getCorpusTextFilter";
  for (int x : f) log += " " + std::to_string(x);
  Log(log);
  // The scripted error wins over the check of the flags. An empty array counts as no selection
  // too, because none_of is true for an empty range: n = 0 and the flags {0, 0} both throw code 6.
  if (filterError_ >= 0) throw new MockError(filterError_, u"No texts selected");
  if (std::none_of(f.begin(), f.end(), [](int x) { return x != 0; })) throw new MockError(6, u"No texts selected");
  return new MockTextFilter(ledger_, std::move(f));
}

// --- solutions

CollocationCall MockSolution::lastCollocation;

int MockSolution::getCorpusTextCount() {
  std::set<int> texts;
  for (const HitData& h : hits_) texts.insert(h.text);
  return static_cast<int>(texts.size());
}

api::CNuvroIHit* MockSolution::getHit(int index) {
  if (index < 0 || index >= getCount()) return nullptr;
  return new MockHit(ledger_, hits_[static_cast<std::size_t>(index)]);
}

// Common end of the thinnings that can be scripted to fail. The error is thrown even when no hit
// is left; otherwise an empty result is null, not a solution without hits. The new solution gets a
// longer tag, such as "solution+init", but default scripts: its tableRows are empty and its
// thinError is -1, whatever this one holds.
MockSolution* MockSolution::Made(std::vector<HitData> hits, const std::string& tag) {
  if (thinError >= 0) throw new MockError(thinError, u"thinning failed");
  if (hits.empty()) return nullptr;
  return new MockSolution(ledger_, std::move(hits), tag_ + "+" + tag);
}

api::CNuvroISolution* MockSolution::thinInit(int n) {
  Log("thinInit " + std::to_string(n));
  // The clamp keeps the end iterator within the hits: of 3 hits, n = 5 keeps 3 and n = -1 keeps
  // none, so that Made returns null.
  std::vector<HitData> kept(hits_.begin(), hits_.begin() + std::clamp(n, 0, getCount()));
  return Made(std::move(kept), "init");
}

api::CNuvroISolution* MockSolution::thinRand(int n, int seed) {
  Log("thinRand " + std::to_string(n) + " " + std::to_string(seed));
  // The limit is on the number asked for: 1001 throws code 12 even when the solution has fewer
  // hits. Up to 1000 the first n hits are taken in order and the seed is only logged, so the
  // result is the same in each run.
  if (n > 1000) throw new MockError(12, u"Too many random solutions");
  std::vector<HitData> kept(hits_.begin(), hits_.begin() + std::clamp(n, 0, getCount()));
  return Made(std::move(kept), "rand");
}

api::CNuvroISolution* MockSolution::thinOnePerText() {
  Log("thinOnePerText");
  std::vector<HitData> kept;
  std::set<int> seen;
  // insert reports true only for a text not seen before, so hits in texts 2, 2, 5, 2 leave the
  // first and the third.
  for (const HitData& h : hits_)
    if (seen.insert(h.text).second) kept.push_back(h);
  return Made(std::move(kept), "one");
}

api::CNuvroISolution* MockSolution::thinSelection(int n, const int* hitIndexes) {
  Log("thinSelection " + std::to_string(n));
  std::vector<HitData> kept;
  // Order and repeats are kept, and indexes out of range are dropped: with 3 hits, the indexes 2,
  // 0, 2, 9 give the hits 2, 0, 2.
  for (int i = 0; i < n; ++i)
    if (hitIndexes[i] >= 0 && hitIndexes[i] < getCount()) kept.push_back(hits_[static_cast<std::size_t>(hitIndexes[i])]);
  return Made(std::move(kept), "selection");
}

api::CNuvroISolution* MockSolution::thinCollocation(const char16_t* schemeName,
                                                    api::CNuvroICollocationTable::_cwin window, int n,
                                                    const char16_t* const* collocates) {
  // The record starts fresh, so fields that this call has no argument for, such as method and
  // maxCollocates, show their defaults and not those of an earlier table.
  CollocationCall c;
  c.scheme = schemeName;
  c.byElement = window.byElement;
  c.left = window.left;
  c.right = window.right;
  c.element = window.element != nullptr ? window.element : u"";
  for (int i = 0; i < n; ++i) c.words.emplace_back(collocates[i]);
  lastCollocation = c;
  Log("thinCollocation");
  // The collocates are not searched for; the first hit alone survives, if there is one.
  std::vector<HitData> kept(hits_.begin(), hits_.begin() + std::min(1, getCount()));
  return Made(std::move(kept), "collocation");
}

api::CNuvroICollocationTable* MockSolution::makeCollocationTable(
    const char16_t* collocatePattern, const char16_t* schemeName, api::CNuvroICollocationTable::cmeth method,
    api::CNuvroICollocationTable::_cwin window, int maxCollocates, double minScore, double maxScore,
    int frequencyThreshold) {
  CollocationCall c;
  c.pattern = collocatePattern;
  c.scheme = schemeName;
  c.method = method;
  c.byElement = window.byElement;
  c.left = window.left;
  c.right = window.right;
  c.element = window.byElement && window.element != nullptr ? window.element : u"";
  c.maxCollocates = maxCollocates;
  c.minScore = minScore;
  c.maxScore = maxScore;
  c.threshold = frequencyThreshold;
  // Stored before the error and the null return below, so a test can check the arguments even when
  // no table comes back.
  lastCollocation = c;
  Log("makeCollocationTable");
  if (thinError >= 0) throw new MockError(thinError, u"table failed");
  if (tableRows.empty()) return nullptr;
  return new MockCollocationTable(ledger_, tableRows);
}

api::CNuvroISolution* MockSolution::thinCorpusTextFilter(const api::CNuvroICorpusTextFilter* filter) {
  Log("thinCorpusTextFilter");
  // A null filter, or one that is not a MockTextFilter, gives null here, and then no hit is kept.
  // With the flags {0, 0, 1}, a hit in text 2 stays and hits in texts 1 and 5 go.
  const auto* f = dynamic_cast<const MockTextFilter*>(filter);
  std::vector<HitData> kept;
  for (const HitData& h : hits_)
    if (f != nullptr && h.text >= 0 && h.text < static_cast<int>(f->flags.size()) &&
        f->flags[static_cast<std::size_t>(h.text)] != 0)
      kept.push_back(h);
  return kept.empty() ? nullptr : new MockSolution(ledger_, std::move(kept), tag_ + "+texts");
}

api::CNuvroISolution* MockSolution::thinAddkeyFilter(const api::CNuvroIAddkeyFilter*) {
  Log("thinAddkeyFilter");
  // Keeps every other hit.
  std::vector<HitData> kept;
  // The filter plays no part in the choice: 5 hits leave those at 0, 2 and 4.
  for (std::size_t i = 0; i < hits_.size(); i += 2) kept.push_back(hits_[i]);
  return kept.empty() ? nullptr : new MockSolution(ledger_, std::move(kept), tag_ + "+addkey");
}

void MockSolution::getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                               int* textsPerClass) {
  std::fill(hitsPerClass, hitsPerClass + nClasses, 0);
  std::fill(textsPerClass, textsPerClass + nClasses, 0);
  // A text is counted when it differs from the text of the hit before, so hits must be grouped by
  // text for a true text count. With texts 2, 2, 5, all in class 1, hitsPerClass[1] is 3 and
  // textsPerClass[1] is 2; in the order 2, 5, 2 the text count would be 3.
  int lastText = -1;
  for (const HitData& h : hits_) {
    // A text outside the array falls into class 0, while a class outside 0 to nClasses - 1 is
    // counted nowhere.
    const int c = h.text >= 0 && h.text < nTexts ? textClass[h.text] : 0;
    if (c >= 0 && c < nClasses) {
      ++hitsPerClass[c];
      if (h.text != lastText) ++textsPerClass[c];
    }
    lastText = h.text;
  }
}

void MockSolution::getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                    int* textsPerClass, const char16_t* scopeElement) {
  Log("getAnalysisScope " + Ascii(scopeElement));
  getAnalysis(nTexts, textClass, nClasses, hitsPerClass, textsPerClass);
  // Only the hits are scaled: 3 hits in a class with a scopeSize of 10 become 30, and the text
  // counts stay as getAnalysis left them.
  for (int c = 0; c < nClasses; ++c) hitsPerClass[c] *= scopeSize;
}

api::CNuvroICollocate* MockCollocationTable::getCollocate(int index) {
  if (index < 0 || index >= getCount()) return nullptr;
  return new MockCollocate(ledger_, rows_[static_cast<std::size_t>(index)]);
}

api::CNuvroIAttributeValue* MockAttributeValueList::getAttributeValue(int index) {
  if (index < 0 || index >= getCount()) return nullptr;
  return new MockAttributeValue(ledger_, values_[static_cast<std::size_t>(index)]);
}

api::CNuvroIAddkeyValue* MockAddkeyValueList::getAddkeyValue(int index) {
  if (index < 0 || index >= getCount()) return nullptr;
  return new MockAddkeyValue(ledger_, values_[static_cast<std::size_t>(index)]);
}

// --- the server

MockServer::MockServer(Ledger& l) : Counted(l, "server"), grammar_(std::make_unique<MockGrammar>(*this)) {}

MockServer::~MockServer() {
  // Result objects must be gone before their server.
  if (ledger_.AllLive() != 1) Log("server deleted before its results");
}

api::CNuvroIWordList* MockServer::getWordList(int n, const char16_t* const* p, const char16_t* schemeName) {
  Log("getWordList");
  // patterns is the member, which grows from call to call, while lastScheme holds the latest
  // scheme only. Both are stored before the error is thrown, so the arguments of a failed look-up
  // can be checked too.
  for (int i = 0; i < n; ++i) patterns.emplace_back(p[i]);
  lastScheme = schemeName;
  if (listError >= 0) throw new MockError(listError, u"Badly formed regexp");
  return words_.empty() ? nullptr : new MockWordList(ledger_, words_);
}

api::CNuvroIWordList* MockServer::getFrequencyList(int n, const char16_t* const* p, int maxEntries, int minFrequency,
                                                   int maxFrequency, const char16_t* schemeName) {
  // The limits are logged, not applied: the whole of words_ comes back even with maxEntries 1.
  Log("getFrequencyList " + std::to_string(maxEntries) + " " + std::to_string(minFrequency) + " " +
      std::to_string(maxFrequency));
  for (int i = 0; i < n; ++i) patterns.emplace_back(p[i]);
  lastScheme = schemeName;
  if (listError >= 0) throw new MockError(listError, u"Badly formed regexp");
  return words_.empty() ? nullptr : new MockWordList(ledger_, words_);
}

api::CNuvroIWordList* MockServer::getFilteredFrequencyList(int n, const char16_t* const* p, int maxEntries,
                                                           int minFrequency, int maxFrequency,
                                                           const char16_t* schemeName,
                                                           const api::CNuvroICorpusTextFilter* textFilter,
                                                           const api::CNuvroIAddkeyFilter* addkeyFilter) {
  // The entry names the filters that were given, so the prefix "getFilteredFrequencyList texts"
  // counts the calls with a text filter.
  Log(std::string("getFilteredFrequencyList ") + (textFilter != nullptr ? "texts " : "") +
      (addkeyFilter != nullptr ? "addkey" : ""));
  (void)maxEntries;
  (void)minFrequency;
  (void)maxFrequency;
  for (int i = 0; i < n; ++i) patterns.emplace_back(p[i]);
  lastScheme = schemeName;
  return words_.empty() ? nullptr : new MockWordList(ledger_, words_);
}

api::CNuvroIAttributeValueList* MockServer::getAttributeValueList(const api::CNuvroIGrammar::Attribute* attribute) {
  // Attributes are told apart by address, so only pointers taken from this server's grammar are
  // recognised. The list returned is the same for any attribute.
  Log(attribute == grammar_->Pos() ? "getAttributeValueList pos" : attribute == grammar_->Lang() ? "getAttributeValueList lang"
                                                                                                 : "getAttributeValueList other");
  return attributeValues.empty() ? nullptr : new MockAttributeValueList(ledger_, attributeValues);
}

api::CNuvroIAddkeyValueList* MockServer::getAddkeyValueList(const api::CNuvroIGrammar::Addkey*) {
  Log("getAddkeyValueList");
  return addkeyValues.empty() ? nullptr : new MockAddkeyValueList(ledger_, addkeyValues);
}

api::CNuvroISolution* MockServer::solve(const char16_t* query) {
  Log("solve " + Ascii(query));
  if (solveError >= 0) throw new MockError(solveError, solveMessage);
  return solveHits.empty() ? nullptr : new MockSolution(ledger_, solveHits);
}

api::CNuvroICorpusTextList* MockServer::getCorpusTextList() {
  Log("getCorpusTextList");
  // The list takes copies: a change to texts, textValues or filterError after this call reaches
  // the next list only.
  return new MockTextList(ledger_, texts, textValues, filterError);
}

const api::CNuvroIGrammar* MockServer::getGrammar() { return grammar_.get(); }

api::CNuvroIAddkeyFilter* MockServer::getAddkeyFilter(const char16_t* keyName, int n, const char16_t* const* values) {
  // The strings are copied, so the caller's array need not last beyond the call. The key "pos"
  // with the values "NN" and "VB" is logged as "getAddkeyFilter pos NN VB".
  std::vector<std::u16string> v(values, values + n);
  std::string log = "getAddkeyFilter " + Ascii(keyName);
  for (const auto& s : v) log += " " + Ascii(s);
  Log(log);
  return new MockAddkeyFilter(ledger_, keyName, std::move(v));
}

}  // namespace connections::testing
