// server/tests/support/foreign_server.h
//
// An implementation of CNuvroInterface that is not the server library's
// (as a proxy is not), for tests of what the factories do with one. Every
// operation finds nothing.
#pragma once

#include "server/include/nuvro.h"

namespace server::testing {

class ForeignServer : public NUVRO_NAMESPACE::CNuvroInterface {
 public:
  using Grammar = NUVRO_NAMESPACE::CNuvroIGrammar;
  NUVRO_NAMESPACE::CNuvroIWordList* getWordList(int, const char16_t* const*, const char16_t*) override {
    return nullptr;
  }
  NUVRO_NAMESPACE::CNuvroIWordList* getFrequencyList(int, const char16_t* const*, int, int, int,
                                                     const char16_t*) override {
    return nullptr;
  }
  NUVRO_NAMESPACE::CNuvroIWordList* getFilteredFrequencyList(int, const char16_t* const*, int, int, int,
                                                             const char16_t*,
                                                             const NUVRO_NAMESPACE::CNuvroICorpusTextFilter*,
                                                             const NUVRO_NAMESPACE::CNuvroIAddkeyFilter*) override {
    return nullptr;
  }
  NUVRO_NAMESPACE::CNuvroIAttributeValueList* getAttributeValueList(const Grammar::Attribute*) override {
    return nullptr;
  }
  NUVRO_NAMESPACE::CNuvroIAddkeyValueList* getAddkeyValueList(const Grammar::Addkey*) override { return nullptr; }
  NUVRO_NAMESPACE::CNuvroISolution* solve(const char16_t*) override { return nullptr; }
  NUVRO_NAMESPACE::CNuvroICorpusTextList* getCorpusTextList() override { return nullptr; }
  const Grammar* getGrammar() override { return nullptr; }
  int getWordCount() override { return 0; }
  const char16_t* getCorpusName() override { return u""; }
  const char16_t* getDefaultLanguage() override { return u""; }
  NUVRO_NAMESPACE::CNuvroIExtendedForm* getUsage(unsigned int) override { return nullptr; }
  NUVRO_NAMESPACE::CNuvroIAddkeyFilter* getAddkeyFilter(const char16_t*, int, const char16_t* const*) override {
    return nullptr;
  }
  void* deserialize(const char16_t*) override { return nullptr; }
};

}  // namespace server::testing
