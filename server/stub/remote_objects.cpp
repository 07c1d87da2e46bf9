// server/stub/remote_objects.cpp
//
// Result objects are rebuilt from their handles by the classes themselves
// (server/nuvro_lists.h), which read each handle strictly and check every
// number against the index; grammar objects are the grammar's own, found
// by their identifiers.
#include "server/stub/remote_objects.h"

#include "server/nuvro_error.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"

namespace server::stub {

namespace {

// The server's own object behind an interface the stub got from it.
template <typename Own, typename Interface>
Own& own(Interface& object) {
  // The pointer form of dynamic_cast gives null for an object of another class, where the
  // reference form would throw std::bad_cast. That lets the mismatch surface as the server's own
  // error, which the stub can turn into a fault.
  auto* o = dynamic_cast<Own*>(&object);
  if (o == nullptr) throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::nullKey, u"Null key accessed");
  return *o;
}

}  // namespace

// Null from FromHandle passes through unchanged here and in the functions below; the stub's
// callers turn it into their "null" reply. The returned object belongs to the caller.
std::unique_ptr<CNuvroIWordList> wordListFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroWordList::FromHandle(server, h);
}
std::unique_ptr<CNuvroIWord> wordFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroWord::FromHandle(server, h);
}
std::unique_ptr<CNuvroIForm> formFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroForm::FromHandle(server, h);
}
std::unique_ptr<CNuvroICollocationTable> collocationTableFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroCollocationTable::FromHandle(server, h);
}
// The codebook is only lent, so the caller keeps its reference alive for as long as it uses the
// list.
std::unique_ptr<CNuvroIAttributeValueList> attributeValueListFromHandle(CNuvroServer& server, std::u16string_view h,
                                                                        const CNuvroIGrammar::Codebook* codebook) {
  return CNuvroAttributeValueList::FromHandle(server, h, codebook);
}
std::unique_ptr<CNuvroIAttributeValue> attributeValueFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroAttributeValue::FromHandle(server, h);
}
std::unique_ptr<CNuvroIAddkeyValueList> addkeyValueListFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroAddkeyValueList::FromHandle(server, h);
}
std::unique_ptr<CNuvroIAddkeyFilter> addkeyFilterFromHandle(CNuvroServer& server, std::u16string_view h) {
  return CNuvroAddkeyFilter::FromHandle(server, h);
}

// The static type of the argument picks the overload, and own() then steps down to the server
// class, because Handle() is reached through that class. An interface object of another
// implementation ends in the null key error.
std::u16string handleOf(CNuvroIWordList& list) { return own<CNuvroWordList>(list).Handle(); }
std::u16string handleOf(CNuvroIWord& word) { return own<CNuvroWord>(word).Handle(); }
std::u16string handleOf(CNuvroIForm& form) { return own<CNuvroForm>(form).Handle(); }
std::u16string handleOf(CNuvroICollocationTable& table) { return own<CNuvroCollocationTable>(table).Handle(); }
std::u16string handleOf(CNuvroIAttributeValueList& list) { return own<CNuvroAttributeValueList>(list).Handle(); }
std::u16string handleOf(CNuvroIAttributeValue& value) { return own<CNuvroAttributeValue>(value).Handle(); }
std::u16string handleOf(CNuvroIAddkeyValueList& list) { return own<CNuvroAddkeyValueList>(list).Handle(); }
std::u16string handleOf(CNuvroIAddkeyFilter& filter) { return own<CNuvroAddkeyFilter>(filter).Handle(); }

namespace {

// The address of the interface object and its view as a grammar object come in separately, since
// the cast can fail on an object that exists. Either one being null gives an empty identifier.
std::u16string identifierOfObject(const void* object, const CNuvroGrammar::Object* g) {
  return object != nullptr && g != nullptr ? std::u16string(g->Identifier()) : std::u16string();
}

// The grammar owns its objects: the reference deletes nothing.
template <typename T>
GrammarRef<T> owned(const T* object) {
  // The empty deleter means that the reference does not keep the grammar alive either: it must be
  // dropped before the grammar goes away.
  return GrammarRef<T>(object, [](const T*) {});
}

}  // namespace

// Identifier() belongs to the grammar's own Object class, so each overload casts from its
// interface at run time. An object of another implementation gives an empty identifier, not an
// error.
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
  // The element is tested before Identifier() is called, so a key without one never gets that far.
  return g != nullptr && g->DomElement() != nullptr ? std::u16string(g->Identifier()) : std::u16string();
}

// The explicit template argument converts the grammar's object to the interface type, so the
// reference has the type that callers expect. A missing identifier is left to the grammar's lookup
// to report; the same holds for the lookups below, except addkeyById.
GrammarRef<CNuvroIGrammar::Element> elementById(CNuvroServer& server, std::u16string_view id) {
  return owned<CNuvroIGrammar::Element>(server.grammar().ElementById(id));
}
// The shared pointer gets no special deleter here, so it deletes the attribute with its last
// reference. Wrapping the result in owned() would leak one attribute per call.
GrammarRef<CNuvroIGrammar::Attribute> attributeById(CNuvroServer& server, std::u16string_view id,
                                                    std::u16string_view owner) {
  // A new object each call: the owner is the caller's.
  return GrammarRef<CNuvroIGrammar::Attribute>(server.grammar().AttributeById(id, owner));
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
  // FindAddkey reports a missing key as null, so the error is raised here. Callers can therefore
  // use the reference without a null test.
  const CNuvroGrammar::Addkey* key = server.grammar().FindAddkey(id);
  if (key == nullptr) throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::grammar, u"No grammar element for node id");
  return owned<CNuvroIGrammar::Addkey>(key);
}

}  // namespace server::stub
