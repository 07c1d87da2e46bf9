// server/stub/remote_objects.cpp
//
// The result kinds below are made by operations that this server build
// does not answer yet (word, frequency and value lists, collocation
// tables, additional-key filters): each function gives the error of the
// operation that would have made the object. Grammar objects are the
// grammar's own, found by their identifiers.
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

namespace {

std::u16string identifierOfObject(const void* object, const CNuvroGrammar::Object* g) {
  return object != nullptr && g != nullptr ? std::u16string(g->Identifier()) : std::u16string();
}

// The grammar owns its objects: the reference deletes nothing.
template <typename T>
GrammarRef<T> owned(const T* object) {
  return GrammarRef<T>(object, [](const T*) {});
}

}  // namespace

std::u16string identifierOf(const CNuvroIGrammar::Element& e) {
  return identifierOfObject(&e, dynamic_cast<const CNuvroGrammar::Object*>(&e));
}
std::u16string identifierOf(const CNuvroIGrammar::Attribute& a) {
  return identifierOfObject(&a, dynamic_cast<const CNuvroGrammar::Object*>(&a));
}
std::u16string identifierOf(const CNuvroIGrammar::Codebook& c) {
  return identifierOfObject(&c, dynamic_cast<const CNuvroGrammar::Object*>(&c));
}
std::u16string identifierOf(const CNuvroIGrammar::Partition& p) {
  return identifierOfObject(&p, dynamic_cast<const CNuvroGrammar::Object*>(&p));
}
std::u16string identifierOf(const CNuvroIGrammar::LemmaScheme& l) {
  return identifierOfObject(&l, dynamic_cast<const CNuvroGrammar::Object*>(&l));
}
std::u16string identifierOf(const CNuvroIGrammar::Region& r) {
  return identifierOfObject(&r, dynamic_cast<const CNuvroGrammar::Object*>(&r));
}
std::u16string identifierOf(const CNuvroIGrammar::Addkey& k) {
  // A key that never received a value has no element, so no identifier.
  const auto* g = dynamic_cast<const CNuvroGrammar::Object*>(&k);
  return g != nullptr && g->DomElement() != nullptr ? std::u16string(g->Identifier()) : std::u16string();
}

GrammarRef<CNuvroIGrammar::Element> elementById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::Element>(server.grammar().ElementById(id));
}
GrammarRef<CNuvroIGrammar::Attribute> attributeById(CNuvroServer& server, std::u16string_view id,
                                                    std::u16string_view owner) {
  return owned<CNuvroIGrammar::Attribute>(server.grammar().AttributeById(id, owner));
}
GrammarRef<CNuvroIGrammar::Codebook> codebookById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::Codebook>(server.grammar().CodebookById(id));
}
GrammarRef<CNuvroIGrammar::Partition> partitionById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::Partition>(server.grammar().PartitionById(id));
}
GrammarRef<CNuvroIGrammar::LemmaScheme> lemmaSchemeById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::LemmaScheme>(server.grammar().LemmaSchemeById(id));
}
GrammarRef<CNuvroIGrammar::Region> regionById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::Region>(server.grammar().RegionById(id));
}
GrammarRef<CNuvroIGrammar::Addkey> addkeyById(CNuvroServer& server, std::u16string_view id) {
  const CNuvroGrammar::Addkey* key = server.grammar().FindAddkey(id);
  if (key == nullptr) throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::grammar, u"No grammar element for node id");
  return owned<CNuvroIGrammar::Addkey>(key);
}

}  // namespace server::stub
