// nuvra_proxy/proxy_grammar.cpp
#include "nuvra_proxy/proxy_grammar.h"

#include <new>

#include "nuvra_proxy/proxy_server.h"
#include "platform/text.h"

namespace proxy {

namespace {

using xmlrpc::ParamList;
namespace m = xmlrpc;

// The single string "null" in place of an item's values: no such item.
bool isNullReply(const ParamList& r) { return r.size() == 1 && r.isString(0, u"null"); }

// Joins the parts into a key for the object table, each one followed by the character 1 so that
// the borders between parts count. The parts "ab", "c" and the parts "a", "bc" thus give different
// keys, where plain joining would give "abc" for both. Callers put a two-letter tag of the
// object's type first.
std::u16string key(std::initializer_list<std::u16string_view> parts) {
  std::u16string k;
  for (std::u16string_view p : parts) {
    k += p;
    k += u'\x01';
  }
  return k;
}

// For numeric parts of a key; std::to_string yields only ASCII characters here, so the conversion
// changes nothing.
std::u16string number(long long v) { return platform::utf8ToUtf16(std::to_string(v)); }

// A global attribute's or an element attribute's reply, from position 0.
CNuvroProxyGrammar::Attribute::Values attributeValues(const ParamList& r, std::u16string owner) {
  // Reads eight values by position, so the order must match the reply's. The owner is not among
  // them: the caller supplies it, because only the caller knows whether it asked for a global
  // attribute or for one of an element.
  CNuvroProxyGrammar::Attribute::Values v;
  v.id = r.string(0);
  v.name = r.string(1);
  v.gloss = r.string(2);
  v.namespaceUri = r.string(3);
  v.codebook = r.string(4);
  v.kind = static_cast<api::CNuvroIGrammar::Attribute::ip>(r.i4(5));
  v.target = r.string(6);
  v.bib = r.boolean(7);
  v.owner = std::move(owner);
  return v;
}

// The reply for the root and the reply for a division have the same five values, so both are read
// here.
CNuvroProxyGrammar::Partition::Values partitionValues(const ParamList& r) {
  return {r.string(0), r.string(1), r.string(2), r.i4(3), r.boolean(4)};
}

}  // namespace

// Returns the object stored under the key and builds it from the arguments only when there is
// none. Equal values therefore give the same pointer, and repeated questions do not pile up
// objects. The table owns each object through a unique_ptr, so its address stays the same when the
// table grows.
template <typename T, typename... A>
const T* CNuvroProxyGrammar::held(std::u16string k, A&&... args) const {
  auto it = objects_.find(k);
  if (it == objects_.end())
    it = objects_.emplace(std::move(k), std::make_unique<T>(std::forward<A>(args)...)).first;
  // The cast is unchecked. It is right only because each type has a tag of its own at the start of
  // its keys; a new type needs a new tag, or an object of another type could be returned as T.
  return static_cast<const T*>(it->second.get());
}

// Needs no request, as the URI is all there is to a namespace. It never returns null: an empty URI
// gets an object too.
const CNuvroProxyGrammar::Namespace* CNuvroProxyGrammar::namespaceFor(const std::u16string& uri) const {
  return held<Namespace>(key({u"ns", uri}), uri);
}

const CNuvroProxyGrammar::Codebook* CNuvroProxyGrammar::codebookFor(const std::u16string& id) const {
  // Here "null" is the value of a field in an item's reply, meaning that the item has no codebook;
  // isNullReply tests a whole reply instead.
  if (id == u"null") return nullptr;
  return held<Codebook>(key({u"cb", id}), server_, id);
}

const CNuvroProxyGrammar::Attribute* CNuvroProxyGrammar::attributeFor(Attribute::Values v) const {
  // The key is built in a statement of its own, before v is moved from. It holds every value of
  // the attribute, so if the server later reports a different value, a new object is made and
  // pointers given out earlier still show what they showed.
  std::u16string k = key({u"at", v.id, v.name, v.gloss, v.namespaceUri, v.codebook, v.owner,
                          number(v.kind), v.target, v.bib ? u"1" : u"0"});
  return held<Attribute>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

const CNuvroProxyGrammar::Partition* CNuvroProxyGrammar::partitionFor(Partition::Values v) const {
  // As with attributes, all the values are in the key: a partition whose count went from 5 to 6
  // becomes a second object beside the first.
  std::u16string k = key({u"pt", v.id, v.name, v.description, number(v.count), v.classes ? u"1" : u"0"});
  return held<Partition>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

// --- counts, asked for on every call

int CNuvroProxyGrammar::getNamespaceCount() const { return server_.call(m::Grammar_getNamespaceCount, {}).i4(0); }
int CNuvroProxyGrammar::getAddkeyCount() const { return server_.call(m::Grammar_getAddkeyCount, {}).i4(0); }
int CNuvroProxyGrammar::getLemmaSchemeCount() const {
  return server_.call(m::Grammar_getLemmaSchemeCount, {}).i4(0);
}
int CNuvroProxyGrammar::getRegionCount() const { return server_.call(m::Grammar_getRegionCount, {}).i4(0); }
int CNuvroProxyGrammar::getElementCount() const { return server_.call(m::Grammar_getElementCount, {}).i4(0); }
int CNuvroProxyGrammar::getGlobalAttributeCount() const {
  return server_.call(m::Grammar_getGlobalAttributeCount, {}).i4(0);
}
int CNuvroProxyGrammar::getLabelCount() const { return server_.call(m::Grammar_getLabelCount, {}).i4(0); }
int CNuvroProxyGrammar::getCodePageCount() const { return server_.call(m::Grammar_getCodePageCount, {}).i4(0); }
int CNuvroProxyGrammar::getCharacterEntityCount() const {
  return server_.call(m::Grammar_getCharacterEntityCount, {}).i4(0);
}
int CNuvroProxyGrammar::getWTagCount() const { return server_.call(m::Grammar_getWTagCount, {}).i4(0); }

// --- items

const api::CNuvroIGrammar::Namespace* CNuvroProxyGrammar::getNamespace(int index) const {
  // The index is not checked on this side; an index the server has no item for is answered with
  // the "null" reply, which becomes a null pointer. The other item getters work the same way.
  const ParamList r = server_.call(m::Grammar_getNamespace, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  return namespaceFor(r.string(0));
}

const api::CNuvroIGrammar::Addkey* CNuvroProxyGrammar::getAddkey(int index) const {
  const ParamList r = server_.call(m::Grammar_getAddkey, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // The positions follow the order of the fields in Values, so both must change together.
  Addkey::Values v{r.string(0), r.string(1), r.string(2), r.boolean(3), r.string(4), r.string(5)};
  std::u16string k = key({u"ak", v.id, v.name, v.gloss, v.lemma ? u"1" : u"0", v.codebook, v.attribute});
  return held<Addkey>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

const api::CNuvroIGrammar::LemmaScheme* CNuvroProxyGrammar::getLemmaScheme(int index) const {
  const ParamList r = server_.call(m::Grammar_getLemmaScheme, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  LemmaScheme::Values v{r.string(0), r.string(1), r.string(2), r.i4(3)};
  std::u16string k = key({u"ls", v.id, v.name, v.gloss, number(v.facetCount)});
  return held<LemmaScheme>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

const api::CNuvroIGrammar::Region* CNuvroProxyGrammar::getRegion(int index) const {
  const ParamList r = server_.call(m::Grammar_getRegion, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // The last value, the key, is an index for getAddkey, or negative when the region has none.
  Region::Values v{r.string(0), r.string(1), r.string(2), r.i4(3), r.i4(4)};
  std::u16string k = key({u"rg", v.id, v.name, v.gloss, number(v.valueCount), number(v.key)});
  return held<Region>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

const api::CNuvroIGrammar::Element* CNuvroProxyGrammar::getElement(int index) const {
  const ParamList r = server_.call(m::Grammar_getElement, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  Element::Values v{r.string(0), r.string(1), r.string(2), r.i4(3), r.string(4), r.boolean(5)};
  std::u16string k =
      key({u"el", v.id, v.name, v.gloss, number(v.attributeCount), v.namespaceUri, v.bib ? u"1" : u"0"});
  return held<Element>(std::move(k), const_cast<CNuvroProxyGrammar&>(*this), std::move(v));
}

const api::CNuvroIGrammar::Attribute* CNuvroProxyGrammar::getGlobalAttribute(int index) const {
  const ParamList r = server_.call(m::Grammar_getGlobalAttribute, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // Global attributes get the owner "0", while attributes of an element get the element's name. As
  // the owner is part of the key, two attributes alike in all else remain separate objects.
  return attributeFor(attributeValues(r, u"0"));
}

const api::CNuvroIGrammar::Partition* CNuvroProxyGrammar::getRootPartition() const {
  const ParamList r = server_.call(m::Grammar_getRootPartition, {});
  if (isNullReply(r)) return nullptr;
  return partitionFor(partitionValues(r));
}

const api::CNuvroIGrammar::Label* CNuvroProxyGrammar::getLabel(int index) const {
  const ParamList r = server_.call(m::Grammar_getLabel, {Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  std::u16string element = r.string(0), attribute = r.string(1);
  // The moves are safe beside key in the same call: held takes these arguments by reference, so
  // the strings are intact while key reads them and are emptied, if at all, only when a new Label
  // is built.
  return held<Label>(key({u"lb", element, attribute}), std::move(element), std::move(attribute));
}

const char16_t* CNuvroProxyGrammar::getCodePage(int index) const {
  const ParamList r = server_.call(m::Grammar_getCodePage, {Param::i4(index)});
  // The reply is gone when this function returns, so the pointer returned must be the one keep
  // gives, never one into the reply.
  return isNullReply(r) ? nullptr : server_.keep(r.string(0));
}

const char16_t* CNuvroProxyGrammar::getWTag(int index) const {
  const ParamList r = server_.call(m::Grammar_getWTag, {Param::i4(index)});
  return isNullReply(r) ? nullptr : server_.keep(r.string(0));
}

void CNuvroProxyGrammar::getCharacterEntity(int index, const char16_t** name, int* code) const {
  const ParamList r = server_.call(m::Grammar_getCharacterEntity, {Param::i4(index)});
  // No such entity: both outputs keep their values, as in process.
  if (isNullReply(r)) return;
  // Either output may be null when the caller does not want it.
  if (name != nullptr) *name = server_.keep(r.string(0));
  if (code != nullptr) *code = r.i4(1);
}

const char* CNuvroProxyGrammar::getDSC() const {
  // Outside the try block, so an error of the request itself passes through unchanged; only
  // running out of memory during the conversion or the insertion is reported as "malloc failed".
  const ParamList r = server_.call(m::Grammar_getDSC, {});
  try {
    // Each character back to the byte of the same number: the text is the
    // description file's Latin-1 bytes.
    return dsc_.insert(platform::utf16ToLatin1(r.string(0))).first->c_str();
  } catch (const std::bad_alloc&) {
    throwProxyError(api::CNuvroIError::xml, u"malloc failed");
  }
}

// --- nested objects

const char16_t* CNuvroProxyGrammar::Codebook::lookup(const char16_t* code) const {
  // A codebook object holds no entries, just its id, which goes with each request to tell the
  // server which codebook is meant.
  return server_.keep(server_.call(m::Grammar_Codebook_lookup, {Param::string(id_), Param::string(orEmpty(code))})
                          .string(0));
}

int CNuvroProxyGrammar::Codebook::getCount() const {
  return server_.call(m::Grammar_Codebook_getCount, {Param::string(id_)}).i4(0);
}

void CNuvroProxyGrammar::Codebook::getPair(int index, const char16_t** code, const char16_t** gloss) const {
  const ParamList r = server_.call(m::Grammar_Codebook_getPair, {Param::string(id_), Param::i4(index)});
  // Both outputs keep their values when there is no such pair, so the caller should set them
  // beforehand. A real pair whose code is the word "null" is not mistaken for this, since its
  // reply has two values and isNullReply wants exactly one.
  if (isNullReply(r)) return;
  if (code != nullptr) *code = server_.keep(r.string(0));
  if (gloss != nullptr) *gloss = server_.keep(r.string(1));
}

const api::CNuvroIGrammar::Codebook* CNuvroProxyGrammar::Addkey::getCodebook() const {
  // Built from the id that came with the item, without another request.
  return grammar_.codebookFor(v_.codebook);
}

const char16_t* CNuvroProxyGrammar::Region::getValue(int index) const {
  // The region is named by its id, not by the index it was fetched with.
  const ParamList r = grammar_.server().call(m::Grammar_Region_getValue, {Param::string(v_.id), Param::i4(index)});
  return isNullReply(r) ? nullptr : grammar_.server().keep(r.string(0));
}

const api::CNuvroIGrammar::Addkey* CNuvroProxyGrammar::Region::getAddkey() const {
  // With a key of 2 this asks the server for additional item 2, on each call; with -1 it returns
  // null without a request.
  return v_.key < 0 ? nullptr : grammar_.getAddkey(v_.key);
}

const char16_t* CNuvroProxyGrammar::LemmaScheme::getFacet(int index) const {
  const ParamList r =
      grammar_.server().call(m::Grammar_LemmaScheme_getFacet, {Param::string(v_.id), Param::i4(index)});
  return isNullReply(r) ? nullptr : grammar_.server().keep(r.string(0));
}

const api::CNuvroIGrammar::Namespace* CNuvroProxyGrammar::Attribute::getNamespace() const {
  return grammar_.namespaceFor(v_.namespaceUri);
}

const api::CNuvroIGrammar::Codebook* CNuvroProxyGrammar::Attribute::getCodebook() const {
  return grammar_.codebookFor(v_.codebook);
}

const api::CNuvroIGrammar::Attribute* CNuvroProxyGrammar::Element::getAttribute(int index) const {
  const ParamList r = grammar_.server().call(m::Grammar_getAttribute, {Param::string(v_.id), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // The request names the element by its id, but the owner recorded in the attribute is the
  // element's name.
  return grammar_.attributeFor(attributeValues(r, v_.name));
}

const api::CNuvroIGrammar::Namespace* CNuvroProxyGrammar::Element::getNamespace() const {
  return grammar_.namespaceFor(v_.namespaceUri);
}

const api::CNuvroIGrammar::Partition* CNuvroProxyGrammar::Partition::getDivision(int index) const {
  const ParamList r =
      grammar_.server().call(m::Grammar_Partition_getDivision, {Param::string(v_.id), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // Goes through the same table as the root, so a partition reached again by any path is the same
  // object as long as its values are unchanged.
  return grammar_.partitionFor(partitionValues(r));
}

int CNuvroProxyGrammar::Partition::getWordCount() const {
  // Not among the values kept in the object, so each call is a request; the same holds for
  // getIndex.
  return grammar_.server().call(m::Grammar_Partition_getWordCount, {Param::string(v_.id)}).i4(0);
}

int CNuvroProxyGrammar::Partition::getIndex() const {
  return grammar_.server().call(m::Grammar_Partition_getIndex, {Param::string(v_.id)}).i4(0);
}

}  // namespace proxy
