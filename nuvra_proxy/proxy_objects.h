// nuvra_proxy/proxy_objects.h
//
// The proxy's result objects. Each holds the handle or number that names
// its counterpart on the server, the values an earlier reply already gave,
// and its proxy server; an operation answers from those values, makes
// another proxy object locally, or performs one remote call. Values that
// cannot change on the server (a word's frequency and form count from its
// list, a hit's unit and cursors, a value's text and gloss) are answered
// without a message. Deleting an object sends nothing, except a solution,
// which sends Solution_release.
// Not thread-safe, like the proxy server; every object must be deleted
// before its proxy server.
#pragma once

#include <string>

#include "nuvra_proxy/proxy_server.h"

namespace proxy {

class CNuvroProxyWord final : public api::CNuvroIWord {
 public:
  struct Cached {
    int frequency = 0;
    int formCount = 0;
    std::u16string norm;  // of lemma scheme 0
  };
  CNuvroProxyWord(CNuvroProxyServer& server, std::u16string handle) : server_(server), handle_(std::move(handle)) {}
  CNuvroProxyWord(CNuvroProxyServer& server, std::u16string handle, Cached cached)
      : server_(server), handle_(std::move(handle)), cached_(true), values_(std::move(cached)) {}
  const char16_t* getNorm(int schemeIndex) override;
  int getFrequency() override;
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter* textFilter,
                           const api::CNuvroIAddkeyFilter* addkeyFilter) override;
  int getFormCount() override;
  api::CNuvroIForm* getForm(int index) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
  bool cached_ = false;
  Cached values_;
  StringKeeper strings_;
};

class CNuvroProxyWordList final : public api::CNuvroIWordList {
 public:
  CNuvroProxyWordList(CNuvroProxyServer& server, std::u16string handle) : server_(server), handle_(std::move(handle)) {}
  int getCount() override;
  api::CNuvroIWord* getWord(int index) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
};

class CNuvroProxyForm final : public api::CNuvroIForm {
 public:
  CNuvroProxyForm(CNuvroProxyServer& server, std::u16string handle) : server_(server), handle_(std::move(handle)) {}
  int getFrequency() override;
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) override;
  const char16_t* getAdditionalKey(const char16_t* keyName) override;
  const char16_t* getNorm() override;
  const char16_t* getText() override;
  bool included(const api::CNuvroIAddkeyFilter* filter) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
  StringKeeper strings_;
};

// The usage of one token; its kind came with the reply that showed the
// token exists (see CNuvroProxyServer::getUsage).
class CNuvroProxyExtendedForm final : public api::CNuvroIExtendedForm {
 public:
  CNuvroProxyExtendedForm(CNuvroProxyServer& server, unsigned int usage, type kind)
      : server_(server), usage_(usage), type_(kind) {}
  const char16_t* getAdditionalKey(const char16_t* keyName) override;
  const char16_t* getNorm() override;
  const char16_t* getText() override;
  type getType() override { return type_; }

 private:
  CNuvroProxyServer& server_;
  unsigned int usage_;
  type type_;
  StringKeeper strings_;
};

class CNuvroProxyAttributeValue final : public api::CNuvroIAttributeValue {
 public:
  CNuvroProxyAttributeValue(CNuvroProxyServer& server, std::u16string value, std::u16string gloss, int frequency,
                            std::u16string handle)
      : server_(server), value_(std::move(value)), gloss_(std::move(gloss)), frequency_(frequency),
        handle_(std::move(handle)) {}
  const char16_t* getValue() override { return value_.c_str(); }
  int getFrequency() override { return frequency_; }
  int getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) override;
  const char16_t* getGloss() override { return gloss_.c_str(); }

 private:
  CNuvroProxyServer& server_;
  std::u16string value_, gloss_;
  int frequency_;
  std::u16string handle_;
};

class CNuvroProxyAttributeValueList final : public api::CNuvroIAttributeValueList {
 public:
  CNuvroProxyAttributeValueList(CNuvroProxyServer& server, std::u16string handle, std::u16string codebook)
      : server_(server), handle_(std::move(handle)), codebook_(std::move(codebook)) {}
  int getCount() override;
  api::CNuvroIAttributeValue* getAttributeValue(int index) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
  std::u16string codebook_;  // its identifier, or "null"
};

class CNuvroProxyAddkeyValue final : public api::CNuvroIAddkeyValue {
 public:
  CNuvroProxyAddkeyValue(std::u16string value, int frequency) : value_(std::move(value)), frequency_(frequency) {}
  const char16_t* getValue() override { return value_.c_str(); }
  int getFrequency() override { return frequency_; }

 private:
  std::u16string value_;
  int frequency_;
};

class CNuvroProxyAddkeyValueList final : public api::CNuvroIAddkeyValueList {
 public:
  CNuvroProxyAddkeyValueList(CNuvroProxyServer& server, std::u16string handle)
      : server_(server), handle_(std::move(handle)) {}
  int getCount() override;
  api::CNuvroIAddkeyValue* getAddkeyValue(int index) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
};

class CNuvroProxyAddkeyFilter final : public api::CNuvroIAddkeyFilter {
 public:
  explicit CNuvroProxyAddkeyFilter(std::u16string handle) : handle_(std::move(handle)) {}
  const std::u16string& handle() const { return handle_; }

 private:
  std::u16string handle_;
};

class CNuvroProxyCollocate final : public api::CNuvroICollocate {
 public:
  CNuvroProxyCollocate(CNuvroProxyServer& server, std::u16string word, int hits, double score)
      : server_(server), word_(std::move(word)), hits_(hits), score_(score) {}
  // A word without cached values: its frequency and norms are asked for.
  api::CNuvroIWord* getWord() override { return new CNuvroProxyWord(server_, word_); }
  int getHits() override { return hits_; }
  double getScore() override { return score_; }

 private:
  CNuvroProxyServer& server_;
  std::u16string word_;
  int hits_;
  double score_;
};

class CNuvroProxyCollocationTable final : public api::CNuvroICollocationTable {
 public:
  CNuvroProxyCollocationTable(CNuvroProxyServer& server, std::u16string handle)
      : server_(server), handle_(std::move(handle)) {}
  int getCount() override;
  api::CNuvroICollocate* getCollocate(int index) override;

 private:
  CNuvroProxyServer& server_;
  std::u16string handle_;
};

class CNuvroProxyTextEntity final : public api::CNuvroITextEntity {
 public:
  explicit CNuvroProxyTextEntity(std::u16string url) : url_(std::move(url)) {}
  const char16_t* getURL() override { return url_.c_str(); }

 private:
  std::u16string url_;
};

class CNuvroProxyXpathValue final : public api::CNuvroIXpathValue {
 public:
  explicit CNuvroProxyXpathValue(std::u16string text) : text_(std::move(text)) {}
  const char16_t* getText() override { return text_.c_str(); }

 private:
  std::u16string text_;
};

class CNuvroProxyCorpusTextFilter final : public api::CNuvroICorpusTextFilter {
 public:
  explicit CNuvroProxyCorpusTextFilter(std::u16string handle) : handle_(std::move(handle)) {}
  const char16_t* serialize() override { return handle_.c_str(); }

 private:
  std::u16string handle_;
};

class CNuvroProxyCorpusText final : public api::CNuvroICorpusText {
 public:
  CNuvroProxyCorpusText(CNuvroProxyServer& server, int index) : server_(server), index_(index) {}
  const char16_t* getTitle() override;
  api::CNuvroIXpathValue* evalXpath(const char16_t* expression) override;
  int classify(const api::CNuvroIGrammar::Partition* partition) override;
  int getWordCount() override;
  bool isSelected(api::CNuvroICorpusTextFilter* filter) override;
  // Always throws code 10 "Text not available for remote access" (the
  // server's reply): a text's entity names a file of the server's machine.
  api::CNuvroITextEntity* getTextEntity() override;
  int getIndex() override;

 private:
  CNuvroProxyServer& server_;
  int index_;
  StringKeeper strings_;
};

class CNuvroProxyCorpusTextList final : public api::CNuvroICorpusTextList {
 public:
  explicit CNuvroProxyCorpusTextList(CNuvroProxyServer& server) : server_(server) {}
  int getCount() override;
  // A text index outside the list gives null, as in process; the count is
  // asked for once per list.
  api::CNuvroICorpusText* getCorpusText(int index) override;
  // The protocol has no method for a division: the proxy classifies each
  // text and sends the flags, which gives the filter the server would make.
  api::CNuvroICorpusTextFilter* getCorpusTextFilter(const api::CNuvroIGrammar::Partition* partition,
                                                    int division) override;
  api::CNuvroICorpusTextFilter* getCorpusTextFilter(int n, const int* flags) override;

 private:
  int count();

  CNuvroProxyServer& server_;
  int count_ = -1;  // −1 until asked for
};

class CNuvroProxyHit final : public api::CNuvroIHit {
 public:
  struct Values {
    std::u16string unit, url;
    int text = 0;
    int entity = 0;
    unsigned int start = 0, end = 0;
  };
  CNuvroProxyHit(CNuvroProxyServer& server, std::u16string solution, int index, Values v)
      : server_(server), solution_(std::move(solution)), index_(index), v_(std::move(v)) {}
  const char16_t* getText(int contextUnits, int maxContextCharacters) override;
  api::CNuvroICorpusText* getCorpusText() override { return new CNuvroProxyCorpusText(server_, v_.text); }
  const char16_t* getUnit() override { return v_.unit.c_str(); }
  api::CNuvroITextEntity* getTextEntity() override { return new CNuvroProxyTextEntity(v_.url); }
  unsigned int getCursorStart() override { return v_.start; }
  unsigned int getCursorEnd() override { return v_.end; }

 private:
  CNuvroProxyServer& server_;
  std::u16string solution_;
  int index_;
  Values v_;
  StringKeeper strings_;
};

class CNuvroProxySolution final : public api::CNuvroISolution {
 public:
  CNuvroProxySolution(CNuvroProxyServer& server, std::u16string handle) : server_(server), handle_(std::move(handle)) {}
  // Sends Solution_release; an error of that call is not passed on.
  ~CNuvroProxySolution() override;
  int getCount() override;
  int getCorpusTextCount() override;
  api::CNuvroIHit* getHit(int index) override;
  api::CNuvroISolution* thinInit(int n) override;
  api::CNuvroISolution* thinRand(int n, int seed) override;
  api::CNuvroISolution* thinOnePerText() override;
  api::CNuvroISolution* thinSelection(int n, const int* hitIndexes) override;
  api::CNuvroISolution* thinCollocation(const char16_t* schemeName, api::CNuvroICollocationTable::_cwin window,
                                        int n, const char16_t* const* collocates) override;
  api::CNuvroICollocationTable* makeCollocationTable(const char16_t* collocatePattern, const char16_t* schemeName,
                                                     api::CNuvroICollocationTable::cmeth method,
                                                     api::CNuvroICollocationTable::_cwin window, int maxCollocates,
                                                     double minScore, double maxScore,
                                                     int frequencyThreshold) override;
  api::CNuvroISolution* thinCorpusTextFilter(const api::CNuvroICorpusTextFilter* filter) override;
  api::CNuvroISolution* thinAddkeyFilter(const api::CNuvroIAddkeyFilter* filter) override;
  const char16_t* serialize() override { return handle_.c_str(); }
  void getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass) override;
  void getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass,
                        const char16_t* scopeElement) override;
  api::CNuvroISolution* copy() override;

 private:
  api::CNuvroISolution* solutionFrom(const std::u16string& handle);

  CNuvroProxyServer& server_;
  std::u16string handle_;
};

}  // namespace proxy
