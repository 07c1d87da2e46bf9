// server/stub/remote_objects.cpp
//
// The kinds below are made by operations that this server build does not
// answer yet (word, frequency and value lists, collocation tables,
// additional-key filters, the grammar object): each function gives the
// error of the operation that would have made the object.
#include "server/stub/remote_objects.h"

#include "server/nuvro_error.h"
#include "server/nuvro_server.h"

namespace server::stub {

namespace {

[[noreturn]] void notInThisBuild(const char16_t* operation) {
  throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::general,
                  std::u16string(operation) + u" is not available in this build");
}

}  // namespace

std::unique_ptr<CNuvroIWordList> wordListFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getWordList");
}
std::unique_ptr<CNuvroIWord> wordFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getWordList");
}
std::unique_ptr<CNuvroIForm> formFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getWordList");
}
std::unique_ptr<CNuvroICollocationTable> collocationTableFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"CNuvroSolution::makeCollocationTable");
}
std::unique_ptr<CNuvroIAttributeValueList> attributeValueListFromHandle(CNuvroServer&, std::u16string_view,
                                                                        const CNuvroIGrammar::Codebook*) {
  notInThisBuild(u"getAttributeValueList");
}
std::unique_ptr<CNuvroIAttributeValue> attributeValueFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getAttributeValueList");
}
std::unique_ptr<CNuvroIAddkeyValueList> addkeyValueListFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getAddkeyValueList");
}
std::unique_ptr<CNuvroIAddkeyFilter> addkeyFilterFromHandle(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getAddkeyFilter");
}

std::u16string handleOf(CNuvroIWordList&) { notInThisBuild(u"getWordList"); }
std::u16string handleOf(CNuvroIWord&) { notInThisBuild(u"getWordList"); }
std::u16string handleOf(CNuvroIForm&) { notInThisBuild(u"getWordList"); }
std::u16string handleOf(CNuvroICollocationTable&) { notInThisBuild(u"CNuvroSolution::makeCollocationTable"); }
std::u16string handleOf(CNuvroIAttributeValueList&) { notInThisBuild(u"getAttributeValueList"); }
std::u16string handleOf(CNuvroIAttributeValue&) { notInThisBuild(u"getAttributeValueList"); }
std::u16string handleOf(CNuvroIAddkeyValueList&) { notInThisBuild(u"getAddkeyValueList"); }
std::u16string handleOf(CNuvroIAddkeyFilter&) { notInThisBuild(u"getAddkeyFilter"); }

std::u16string identifierOf(const CNuvroIGrammar::Element&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::Attribute&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::Codebook&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::Partition&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::LemmaScheme&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::Region&) { notInThisBuild(u"getGrammar"); }
std::u16string identifierOf(const CNuvroIGrammar::Addkey&) { notInThisBuild(u"getGrammar"); }

GrammarRef<CNuvroIGrammar::Element> elementById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::Attribute> attributeById(CNuvroServer&, std::u16string_view, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::Codebook> codebookById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::Partition> partitionById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::LemmaScheme> lemmaSchemeById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::Region> regionById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}
GrammarRef<CNuvroIGrammar::Addkey> addkeyById(CNuvroServer&, std::u16string_view) {
  notInThisBuild(u"getGrammar");
}

}  // namespace server::stub
