// nuvra/connections/tests/support/mock_nuvro.h
//
// Hand-written object-API objects for tests of the client's adapter: a
// server, solutions, hits, texts, word lists with words and forms, value
// lists, collocation tables and filters. Every object counts itself in a
// shared ledger while it lives (so a test sees what was released), every
// call of interest is logged, and failures are scripted as thrown errors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/include/nuvro.h"

namespace connections::testing {

namespace api = NUVRO_NAMESPACE;

// Lets a test script an object-API server, hand it to the client and check afterwards what was
// called and what was released. A test makes a Ledger, then a MockServer on it, and fills the
// server's public fields before the client makes the calls that read them. Counted objects pass
// the ledger on to the objects they make, so one ledger shows the whole tree; it must outlive
// them, since each destructor writes to it. Error fields start at -1, and a code from 0 up is
// thrown as a pointer to a MockError.
class MockError : public api::CNuvroIError {
 public:
  MockError(int code, std::u16string message) : code_(code), message_(std::move(message)) {}
  const char16_t* getMessage() const override { return message_.c_str(); }
  code getCode() const override { return static_cast<code>(code_); }

 private:
  int code_;
  std::u16string message_;
};

// What lives and what was called.
struct Ledger {
  std::map<std::string, int> live;  // kind -> objects alive
  std::vector<std::string> calls;
  // Uses find and not operator[], so asking for a kind that was never made adds no entry and works
  // on a const ledger.
  int Live(const std::string& kind) const {
    auto it = live.find(kind);
    return it == live.end() ? 0 : it->second;
  }
  // Adds up objects, not kinds: a server with two hits alive gives 3.
  int AllLive() const {
    int n = 0;
    for (const auto& [kind, count] : live) n += count;
    return n;
  }
  // rfind from position 0 matches the start of an entry only. The prefix "getCorpusText" therefore
  // counts both "getCorpusTextList" and "getCorpusTextFilter 0 1", and an empty prefix counts
  // every entry.
  int Calls(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Enters an object in the ledger for as long as it lives. Copying is deleted because a copy made
// by default would lower the count at its end without having raised it. Neither the counts nor the
// log have a lock, so objects on one ledger must not be used from two threads at once.
class Counted {
 public:
  // The count goes by the member kind_, since the parameter has been moved from by then.
  Counted(Ledger& ledger, std::string kind) : ledger_(ledger), kind_(std::move(kind)) { ++ledger_.live[kind_]; }
  virtual ~Counted() { --ledger_.live[kind_]; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 protected:
  void Log(const std::string& call) const { ledger_.calls.push_back(call); }
  Ledger& ledger_;

 private:
  std::string kind_;
};

class MockTextFilter : public api::CNuvroICorpusTextFilter, public Counted {
 public:
  MockTextFilter(Ledger& l, std::vector<int> flags) : Counted(l, "textFilter"), flags(std::move(flags)) {}
  const char16_t* serialize() override { return u"ctf(1)"; }
  // Public because thinCorpusTextFilter reads it: flags[i] belongs to text i, and any value but 0
  // selects the text.
  std::vector<int> flags;
};

// The key and the values are only kept for a test to read; neither thinAddkeyFilter nor
// MockForm::included looks at them.
class MockAddkeyFilter : public api::CNuvroIAddkeyFilter, public Counted {
 public:
  MockAddkeyFilter(Ledger& l, std::u16string key, std::vector<std::u16string> values)
      : Counted(l, "addkeyFilter"), key(std::move(key)), values(std::move(values)) {}
  std::u16string key;
  std::vector<std::u16string> values;
};

// One hit: its text, unit and XML (or the error its text throws).
struct HitData {
  // Index of the text in the corpus, used as the position in the filter's flags and in the class
  // array of getAnalysis.
  int text = 2;
  std::u16string unit = u"s1";
  std::u16string xml;
  int errorCode = -1;  // >= 0: getText throws this code
};

class MockCorpusText : public api::CNuvroICorpusText, public Counted {
 public:
  // values: XPath -> value; a missing XPath gives null.
  MockCorpusText(Ledger& l, int index, std::map<std::u16string, std::u16string> values, std::u16string url)
      : Counted(l, "text"), index_(index), values_(std::move(values)), url_(std::move(url)) {}
  const char16_t* getTitle() override { return u""; }
  api::CNuvroIXpathValue* evalXpath(const char16_t* expression) override;
  int classify(const api::CNuvroIGrammar::Partition*) override { return 0; }
  int getWordCount() override { return 0; }
  bool isSelected(api::CNuvroICorpusTextFilter*) override { return true; }
  api::CNuvroITextEntity* getTextEntity() override;
  int getIndex() override { return index_; }

 private:
  int index_;
  std::map<std::u16string, std::u16string> values_;
  std::u16string url_;
};

class MockHit : public api::CNuvroIHit, public Counted {
 public:
  MockHit(Ledger& l, HitData data) : Counted(l, "hit"), data_(std::move(data)) {}
  const char16_t* getText(int contextUnits, int maxContextCharacters) override;
  // Makes a text with the right index but no values and an empty URL, so evalXpath on it returns
  // null. Scripted values come only with texts taken from a MockTextList.
  api::CNuvroICorpusText* getCorpusText() override { return new MockCorpusText(ledger_, data_.text, {}, u""); }
  const char16_t* getUnit() override { return data_.unit.c_str(); }
  api::CNuvroITextEntity* getTextEntity() override { return nullptr; }
  unsigned int getCursorStart() override { return 0; }
  unsigned int getCursorEnd() override { return 0; }

 private:
  HitData data_;
};

class MockForm : public api::CNuvroIForm, public Counted {
 public:
  struct Data {
    std::u16string norm;
    int frequency = 0;
    int filteredFrequency = 0;            // under any text filter
    std::map<std::u16string, std::u16string> keys;  // additional key -> value
    bool included = true;                 // by any add-key filter
  };
  MockForm(Ledger& l, Data d) : Counted(l, "form"), d_(std::move(d)) {}
  int getFrequency() override { return d_.frequency; }
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter*) override { return d_.filteredFrequency; }
  const char16_t* getAdditionalKey(const char16_t* keyName) override {
    // An unknown key gives an empty string, not null. The pointer leads into this form's own map
    // and is good while the form lives.
    auto it = d_.keys.find(keyName);
    return it == d_.keys.end() ? u"" : it->second.c_str();
  }
  const char16_t* getNorm() override { return d_.norm.c_str(); }
  const char16_t* getText() override { return d_.norm.c_str(); }
  // Without a filter the answer is false, even for a form scripted as included.
  bool included(const api::CNuvroIAddkeyFilter* f) override { return f != nullptr && d_.included; }

 private:
  Data d_;
};

// The frequencies are scripted by themselves and not summed from the forms, so a test has to make
// them agree where that matters.
struct WordData {
  std::u16string norm;
  int frequency = 0;
  int filteredFrequency = 0;
  std::vector<MockForm::Data> forms;
};

class MockWord : public api::CNuvroIWord, public Counted {
 public:
  MockWord(Ledger& l, WordData d) : Counted(l, "word"), d_(std::move(d)) {}
  const char16_t* getNorm(int) override { return d_.norm.c_str(); }
  int getFrequency() override { return d_.frequency; }
  // Both filters are ignored: the scripted number is given for any pair, null or not.
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter*, const api::CNuvroIAddkeyFilter*) override {
    return d_.filteredFrequency;
  }
  int getFormCount() override { return static_cast<int>(d_.forms.size()); }
  // Each call makes a new form from a copy of the data, so asking twice for form 0 leaves two
  // objects to release.
  api::CNuvroIForm* getForm(int index) override {
    if (index < 0 || index >= getFormCount()) return nullptr;
    return new MockForm(ledger_, d_.forms[static_cast<std::size_t>(index)]);
  }

 private:
  WordData d_;
};

class MockWordList : public api::CNuvroIWordList, public Counted {
 public:
  MockWordList(Ledger& l, std::vector<WordData> words) : Counted(l, "wordList"), words_(std::move(words)) {}
  int getCount() override { return static_cast<int>(words_.size()); }
  api::CNuvroIWord* getWord(int index) override {
    if (index < 0 || index >= getCount()) return nullptr;
    return new MockWord(ledger_, words_[static_cast<std::size_t>(index)]);
  }

 private:
  std::vector<WordData> words_;
};

// Rows come back as scripted: the score limits, the threshold and the maximum passed to
// makeCollocationTable neither filter nor sort them.
class MockCollocationTable : public api::CNuvroICollocationTable, public Counted {
 public:
  struct Row {
    std::u16string word;
    int hits;
    double score;
  };
  MockCollocationTable(Ledger& l, std::vector<Row> rows) : Counted(l, "table"), rows_(std::move(rows)) {}
  int getCount() override { return static_cast<int>(rows_.size()); }
  api::CNuvroICollocate* getCollocate(int index) override;

 private:
  std::vector<Row> rows_;
};

// The arguments of the last makeCollocationTable or thinCollocation.
struct CollocationCall {
  std::u16string pattern, scheme;
  // Stays -1 after thinCollocation, which is given no method, so a value from 0 up points to a
  // table call.
  int method = -1;
  bool byElement = false;
  int left = 0, right = 0;
  std::u16string element;
  int maxCollocates = 0;
  double minScore = 0, maxScore = 0;
  int threshold = 0;
  // Filled by thinCollocation only, in the order given; pattern and the limits are filled by
  // makeCollocationTable only.
  std::vector<std::u16string> words;
};

class MockSolution : public api::CNuvroISolution, public Counted {
 public:
  // hits: one entry per hit; the text count is the number of distinct texts.
  MockSolution(Ledger& l, std::vector<HitData> hits, std::string tag = "solution")
      : Counted(l, "solution"), hits_(std::move(hits)), tag_(std::move(tag)) {}
  // Shows the chain of thinnings that led here: thinInit and then thinRand on a fresh solution
  // give "solution+init+rand".
  const std::string& Tag() const { return tag_; }

  int getCount() override { return static_cast<int>(hits_.size()); }
  int getCorpusTextCount() override;
  api::CNuvroIHit* getHit(int index) override;
  api::CNuvroISolution* thinInit(int n) override;
  api::CNuvroISolution* thinRand(int n, int seed) override;
  api::CNuvroISolution* thinOnePerText() override;
  api::CNuvroISolution* thinSelection(int n, const int* hitIndexes) override;
  api::CNuvroISolution* thinCollocation(const char16_t* schemeName, api::CNuvroICollocationTable::_cwin window, int n,
                                        const char16_t* const* collocates) override;
  api::CNuvroICollocationTable* makeCollocationTable(const char16_t* collocatePattern, const char16_t* schemeName,
                                                     api::CNuvroICollocationTable::cmeth method,
                                                     api::CNuvroICollocationTable::_cwin window, int maxCollocates,
                                                     double minScore, double maxScore,
                                                     int frequencyThreshold) override;
  api::CNuvroISolution* thinCorpusTextFilter(const api::CNuvroICorpusTextFilter* filter) override;
  api::CNuvroISolution* thinAddkeyFilter(const api::CNuvroIAddkeyFilter* filter) override;
  const char16_t* serialize() override { return u"sol(1)"; }
  // The object API's counting: hits and new texts per class of the text.
  void getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass) override;
  // Each hit adds scopeSize instead of 1.
  void getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass,
                        const char16_t* scopeElement) override;
  // Takes over the hits and the tag but not the scripts: a copy starts with no tableRows, a
  // thinError of -1 and a scopeSize of 10.
  api::CNuvroISolution* copy() override { return new MockSolution(ledger_, hits_, tag_); }

  // Scripts: the rows of the next tables; an error for the thinnings.
  std::vector<MockCollocationTable::Row> tableRows;
  // Read by Made and by makeCollocationTable, in both cases once the call has been logged.
  int thinError = -1;
  int scopeSize = 10;
  // Static, so it can still be read after the client has released the solution. The next such call
  // on any solution replaces it whole, and nothing clears it between tests.
  static CollocationCall lastCollocation;

 private:
  MockSolution* Made(std::vector<HitData> hits, const std::string& tag);
  std::vector<HitData> hits_;
  std::string tag_;
};

class MockAttributeValueList : public api::CNuvroIAttributeValueList, public Counted {
 public:
  struct Value {
    std::u16string value;
    int frequency, filtered;
  };
  MockAttributeValueList(Ledger& l, std::vector<Value> v) : Counted(l, "attributeValues"), values_(std::move(v)) {}
  int getCount() override { return static_cast<int>(values_.size()); }
  api::CNuvroIAttributeValue* getAttributeValue(int index) override;

 private:
  std::vector<Value> values_;
};

class MockAddkeyValueList : public api::CNuvroIAddkeyValueList, public Counted {
 public:
  MockAddkeyValueList(Ledger& l, std::vector<std::pair<std::u16string, int>> v)
      : Counted(l, "addkeyValues"), values_(std::move(v)) {}
  int getCount() override { return static_cast<int>(values_.size()); }
  api::CNuvroIAddkeyValue* getAddkeyValue(int index) override;

 private:
  std::vector<std::pair<std::u16string, int>> values_;
};

class MockTextList : public api::CNuvroICorpusTextList, public Counted {
 public:
  MockTextList(Ledger& l, int count, std::map<int, std::map<std::u16string, std::u16string>> values, int filterError)
      : Counted(l, "textList"), count_(count), values_(std::move(values)), filterError_(filterError) {}
  int getCount() override { return count_; }
  api::CNuvroICorpusText* getCorpusText(int index) override;
  // Selection by partition gives null; a filter comes only from the overload that takes flags.
  api::CNuvroICorpusTextFilter* getCorpusTextFilter(const api::CNuvroIGrammar::Partition*, int) override {
    return nullptr;
  }
  api::CNuvroICorpusTextFilter* getCorpusTextFilter(int n, const int* flags) override;

 private:
  int count_;
  // May have gaps: a text without an entry still exists, because count_ alone sets the range of
  // indexes.
  std::map<int, std::map<std::u16string, std::u16string>> values_;
  int filterError_;
};

// Only declared here and defined in the .cpp file. The constructor and destructor of MockServer
// must therefore be defined there too, where unique_ptr can see the whole type it has to delete.
class MockGrammar;

class MockServer : public api::CNuvroInterface, public Counted {
 public:
  explicit MockServer(Ledger& l);
  ~MockServer() override;

  api::CNuvroIWordList* getWordList(int n, const char16_t* const* patterns, const char16_t* schemeName) override;
  api::CNuvroIWordList* getFrequencyList(int n, const char16_t* const* patterns, int maxEntries, int minFrequency,
                                         int maxFrequency, const char16_t* schemeName) override;
  api::CNuvroIWordList* getFilteredFrequencyList(int n, const char16_t* const* patterns, int maxEntries,
                                                 int minFrequency, int maxFrequency, const char16_t* schemeName,
                                                 const api::CNuvroICorpusTextFilter* textFilter,
                                                 const api::CNuvroIAddkeyFilter* addkeyFilter) override;
  api::CNuvroIAttributeValueList* getAttributeValueList(const api::CNuvroIGrammar::Attribute* attribute) override;
  api::CNuvroIAddkeyValueList* getAddkeyValueList(const api::CNuvroIGrammar::Addkey* key) override;
  api::CNuvroISolution* solve(const char16_t* query) override;
  api::CNuvroICorpusTextList* getCorpusTextList() override;
  const api::CNuvroIGrammar* getGrammar() override;
  int getWordCount() override { return words; }
  const char16_t* getCorpusName() override { return u"Mock"; }
  const char16_t* getDefaultLanguage() override { return u"en"; }
  api::CNuvroIExtendedForm* getUsage(unsigned int) override { return nullptr; }
  api::CNuvroIAddkeyFilter* getAddkeyFilter(const char16_t* keyName, int n, const char16_t* const* values) override;
  void* deserialize(const char16_t*) override { return nullptr; }

  // Scripts.
  std::vector<HitData> solveHits;     // hits of the next solution (none: null)
  int solveError = -1;                // >= 0: solve throws this code
  std::u16string solveMessage = u"bad query";
  // Entries of the word lists, not to be confused with words, the number that getWordCount
  // returns.
  std::vector<WordData> words_;       // every word list
  int listError = -1;                 // >= 0: the word lists throw this code
  // Sets the range of the text list: with 8, the texts 0 to 7 exist and index 8 gives null.
  int texts = 8;
  int words = 1000;
  std::map<int, std::map<std::u16string, std::u16string>> textValues;  // text -> XPath -> value
  int filterError = -1;               // >= 0: getCorpusTextFilter throws this code
  std::string dsc = "ver 100\n";
  std::vector<MockAttributeValueList::Value> attributeValues;
  // Pairs of value and frequency, given out for whichever key is asked; when empty, the list is
  // null.
  std::vector<std::pair<std::u16string, int>> addkeyValues;
  // What was asked.
  std::vector<std::u16string> patterns;
  std::u16string lastScheme;

 private:
  // Declared last, so it is built after the script fields and destroyed before them; the grammar
  // keeps a reference to this server and reads dsc through it.
  std::unique_ptr<MockGrammar> grammar_;
};

}  // namespace connections::testing
