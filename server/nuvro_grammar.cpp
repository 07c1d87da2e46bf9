// server/nuvro_grammar.cpp
#include "server/nuvro_grammar.h"

#include <charconv>
#include <cstdlib>

#include <xercesc/dom/DOM.hpp>

#include "platform/file.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "index_core/index_readers.h"
#include "server/cql/entry_lookup.h"
#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/server_context.h"

namespace server {

namespace {

using namespace xercesc;

// Xerces gives an empty string for an absent attribute, so absent and empty look the same to
// callers. The result is never null and points into the document, which is why the wrappers can
// hand it out without copying.
const char16_t* attrOf(const DOMElement* e, const char16_t* name) {
  if (e == nullptr) return u"";
  const XMLCh* v = e->getAttribute(name);
  return v != nullptr ? v : u"";
}

bool hasTag(const DOMElement* e, std::u16string_view tag) {
  return platform::xview(e->getTagName()) == tag;
}

// Every element below e (at any depth) of that tag name, in document order.
std::vector<const DOMElement*> descendants(const DOMElement* e, const char16_t* tag) {
  std::vector<const DOMElement*> out;
  if (e == nullptr) return out;
  // The list Xerces returns is live and owned by the document. Copying it once gives the wrappers
  // a plain vector with a fixed count and direct access by index.
  DOMNodeList* list = e->getElementsByTagName(tag);
  out.reserve(list->getLength());
  for (XMLSize_t i = 0; i < list->getLength(); ++i) out.push_back(static_cast<const DOMElement*>(list->item(i)));
  return out;
}

// A null element gives null, so calls can be nested: when "elements" is missing, the search for
// "globals" inside it simply finds nothing.
const DOMElement* firstDescendant(const DOMElement* e, const char16_t* tag) {
  if (e == nullptr) return nullptr;
  DOMNodeList* list = e->getElementsByTagName(tag);
  return list->getLength() > 0 ? static_cast<const DOMElement*>(list->item(0)) : nullptr;
}

// Takes direct children only and skips text and comment nodes, unlike descendants. Partitions
// depend on this, because a deeper class must not show up as a division of the outer one. The
// element must not be null.
std::vector<const DOMElement*> childElements(const DOMElement* e) {
  std::vector<const DOMElement*> out;
  for (const DOMElement* c = e->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling())
    out.push_back(c);
  return out;
}

// An unsigned number in the given radix, the C library's strtoul way: it
// stops at the first character that is no digit of the radix.
unsigned long parseUnsigned(std::u16string_view text, int radix) {
  // strtoul needs a narrow, terminated string. Copying ends at the first non-ASCII character,
  // where the number would end anyway. Text without leading digits gives 0, and "1F" in radix 16
  // gives 31.
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  // A radix outside 2 to 36 falls back to decimal; this also covers a chartable whose radix
  // attribute is not a usable number.
  if (radix < 2 || radix > 36) radix = 10;
  return std::strtoul(narrow.c_str(), nullptr, radix);
}

// The one bounds check behind the indexed getters on DOM elements. A negative or too large index
// gives null, which each caller turns into its own "nothing" result.
template <typename T>
const T* item(const std::vector<const T*>& v, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ Object

std::u16string_view CNuvroGrammar::Object::Identifier() const {
  return platform::xview(attrOf(element_, u"id"));
}

const char16_t* CNuvroGrammar::Object::attr(const char16_t* name) const { return attrOf(element_, name); }

// ---------------------------------------------------------------- Codebook

CNuvroGrammar::Codebook::Codebook(const CNuvroGrammar& g, const DOMElement* e)
    : Object(g, e), codes_(descendants(e, u"code")) {}

// Codes are compared exactly, including case, in document order. An empty gloss therefore cannot
// be told apart from a code that is not in the book.
const char16_t* CNuvroGrammar::Codebook::lookup(const char16_t* code) const {
  const std::u16string_view wanted = platform::xview(code);
  for (const DOMElement* c : codes_)
    if (platform::xview(attrOf(c, u"name")) == wanted) return attrOf(c, u"gloss");
  return u"";
}

void CNuvroGrammar::Codebook::getPair(int index, const char16_t** code, const char16_t** gloss) const {
  const DOMElement* c = server::item(codes_, index);
  if (c == nullptr) return;
  if (code != nullptr) *code = attrOf(c, u"name");
  if (gloss != nullptr) *gloss = attrOf(c, u"gloss");
}

// ------------------------------------------------------------------ Addkey

const NUVRO_NAMESPACE::CNuvroIGrammar::Codebook* CNuvroGrammar::Addkey::getCodebook() const {
  return element_ != nullptr ? grammar_.firstCodebookBelow(element_) : nullptr;
}

const char16_t* CNuvroGrammar::Addkey::getAttribute() const { return attr(u"attribute"); }

// ------------------------------------------------------------------ Region

CNuvroGrammar::Region::Region(const CNuvroGrammar& g, const DOMElement* e)
    : Object(g, e), values_(descendants(e, u"value")) {}

const char16_t* CNuvroGrammar::Region::getValue(int index) const {
  const DOMElement* v = server::item(values_, index);
  return v != nullptr ? attrOf(v, u"name") : nullptr;
}

const NUVRO_NAMESPACE::CNuvroIGrammar::Addkey* CNuvroGrammar::Region::getAddkey() const {
  // For example "A" is position 10 and gives key index 9. A missing or unreadable attribute parses
  // to 0 and is refused by the lower bound; a number too large for strtoul becomes its maximum and
  // is refused by the upper one.
  const unsigned long position = parseUnsigned(platform::xview(attr(u"addkey")), 16);
  if (position < 1 || position > static_cast<unsigned long>(grammar_.getAddkeyCount())) return nullptr;
  return grammar_.getAddkey(static_cast<int>(position - 1));
}

// ------------------------------------------------------------- LemmaScheme

CNuvroGrammar::LemmaScheme::LemmaScheme(const CNuvroGrammar& g, const DOMElement* e)
    : Object(g, e), keys_(descendants(e, u"key")) {}

const char16_t* CNuvroGrammar::LemmaScheme::getFacet(int index) const {
  const DOMElement* k = server::item(keys_, index);
  return k != nullptr ? attrOf(k, u"name") : nullptr;
}

// --------------------------------------------------------------- Attribute

const NUVRO_NAMESPACE::CNuvroIGrammar::Namespace* CNuvroGrammar::Attribute::getNamespace() const {
  // Not null even when the attribute has no "ns": namespaceOf then returns the object kept for the
  // empty URI.
  return grammar_.namespaceOf(platform::xview(attr(u"ns")));
}

const NUVRO_NAMESPACE::CNuvroIGrammar::Namespace* CNuvroGrammar::Attribute::OwnerNamespace() const {
  const DOMNode* parent = element_ != nullptr ? element_->getParentNode() : nullptr;
  if (parent == nullptr || parent->getNodeType() != DOMNode::ELEMENT_NODE) return nullptr;
  const auto* owner = static_cast<const DOMElement*>(parent);
  // The tag test rules out attributes declared under another kind of parent, such as the globals.
  // The name test rules out an object that AttributeById made for a different owner.
  if (!hasTag(owner, u"element") || platform::xview(attrOf(owner, u"name")) != owner_) return nullptr;
  return grammar_.namespaceOf(platform::xview(attrOf(owner, u"ns")));
}

const NUVRO_NAMESPACE::CNuvroIGrammar::Codebook* CNuvroGrammar::Attribute::getCodebook() const {
  return grammar_.firstCodebookBelow(element_);
}

// The match is exact and case-sensitive; a missing "ip" is reported as IP_OTHER, like an unknown
// one.
NUVRO_NAMESPACE::CNuvroIGrammar::Attribute::ip CNuvroGrammar::Attribute::getIP() const {
  const std::u16string_view v = platform::xview(attr(u"ip"));
  if (v == u"CDATA") return IP_CDATA;
  if (v == u"MULTIDREFS") return IP_MULTIDREFS;
  if (v == u"IDREF") return IP_IDREF;
  if (v == u"ID") return IP_ID;
  return IP_OTHER;
}

bool CNuvroGrammar::Attribute::inBib() const { return platform::xview(attr(u"bib")) == u"yes"; }

// ----------------------------------------------------------------- Element

CNuvroGrammar::Element::Element(const CNuvroGrammar& g, const DOMElement* e)
    : Object(g, e), attributes_(descendants(e, u"attribute")) {}

const NUVRO_NAMESPACE::CNuvroIGrammar::Attribute* CNuvroGrammar::Element::getAttribute(int index) const {
  const DOMElement* a = server::item(attributes_, index);
  // The element's name becomes the owner of the attribute object, and OwnerNamespace later
  // compares it with the name of the declaring element.
  return a != nullptr ? grammar_.attributeOf(a, platform::xview(getName())) : nullptr;
}

const NUVRO_NAMESPACE::CNuvroIGrammar::Namespace* CNuvroGrammar::Element::getNamespace() const {
  return grammar_.namespaceOf(platform::xview(attr(u"ns")));
}

bool CNuvroGrammar::Element::inBib() const { return platform::xview(attr(u"bib")) == u"yes"; }

// --------------------------------------------------------------- Partition

CNuvroGrammar::Partition::Partition(const CNuvroGrammar& g, const DOMElement* e)
    : Object(g, e), children_(childElements(e)) {}

const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* CNuvroGrammar::Partition::getDivision(int index) const {
  const DOMElement* c = server::item(children_, index);
  return c != nullptr ? grammar_.partitionOf(c) : nullptr;
}

bool CNuvroGrammar::Partition::hasClasses() const {
  loadClasses();
  return hasClasses_;
}

// Counts the element siblings before this one, so it is the inverse of getDivision: the partition
// from getDivision(2) has index 2. The class numbers in the parent's table are compared with this
// value, so both must count elements in the same way.
int CNuvroGrammar::Partition::getIndex() const {
  int index = 0;
  for (const DOMElement* s = element_->getPreviousElementSibling(); s != nullptr;
       s = s->getPreviousElementSibling())
    ++index;
  return index;
}

// The index is set even when null is returned. A class nested in another class also gets null,
// since its parent's tag is not "taxonomy"; ParentClassOf then gives −1 and getWordCount 0 for it.
const CNuvroGrammar::Partition* CNuvroGrammar::Partition::ParentAndIndex(int& index) const {
  index = getIndex();
  const DOMNode* parent = element_->getParentNode();
  if (parent == nullptr || parent->getNodeType() != DOMNode::ELEMENT_NODE) return nullptr;
  const auto* p = static_cast<const DOMElement*>(parent);
  // Only taxonomy elements are partitions; the root's parent is not.
  if (!hasTag(p, u"taxonomy")) return nullptr;
  return grammar_.partitionOf(p);
}

// The table is loaded before its size is tested, so the first question about a text already gets
// the real answer. Without a table classes_ is empty and the result is −1 for every text.
int CNuvroGrammar::Partition::ClassOf(int text) const {
  loadClasses();
  return text >= 0 && static_cast<std::size_t>(text) < classes_.size()
             ? classes_[static_cast<std::size_t>(text)]
             : -1;
}

// A text lies in this division when the result equals DivisionIndex(). The table belongs to the
// parent taxonomy, so sibling divisions share one load.
int CNuvroGrammar::Partition::ParentClassOf(int text) const {
  int index = 0;
  const Partition* parent = ParentAndIndex(index);
  return parent != nullptr ? parent->ClassOf(text) : -1;
}

int CNuvroGrammar::Partition::getWordCount() const {
  int index = 0;
  const Partition* parent = ParentAndIndex(index);
  if (parent == nullptr) return 0;
  const std::vector<CNuvroServer::TextInfo>& texts = grammar_.server_.texts();
  // The sum is kept in 64 bits and cut to the int range only at the end. With text classes 0, 1, 0
  // and 100, 50 and 30 words, division 0 counts 130. If the parent has no table, ClassOf gives −1,
  // which matches no index, and the sum stays 0.
  std::int64_t words = 0;
  for (std::size_t t = 0; t < texts.size(); ++t)
    if (parent->ClassOf(static_cast<int>(t)) == index) words += texts[t].words;
  return static_cast<int>(std::min<std::int64_t>(words, INT32_MAX));
}

void CNuvroGrammar::Partition::loadClasses() const {
  if (loaded_) return;
  // Set before the work, so the early returns below also count as loaded: a partition without
  // references keeps an empty table and is not looked up again.
  loaded_ = true;
  hasClasses_ = false;
  CNuvroServer& server = grammar_.server_;
  index::IndexReaders& readers = server.readers();
  // The taxonomy's class references: the GATTV "catref" entry keyed by the
  // taxonomy identifier, in the corpus namespace. The root and the classes
  // have names that no such entry carries.
  const std::u16string_view taxid = platform::xview(getName());
  const cql::EntryLookup lookup(readers.words, readers.dictionary);
  const std::int32_t keyId = lookup.Id(taxid);
  const std::int32_t catref = lookup.Id(u"catref");
  const std::int32_t ns = lookup.Id(platform::kCorpusNamespace);
  // An identifier the word list does not know cannot have an entry, so the dictionary search is
  // skipped. The root leaves here too, because its name is empty.
  if (taxid.empty() || keyId < 0 || catref < 0 || ns < 0) return;
  // The key alone does not settle the entry, since the same text may also be keyed as something
  // else. Kind, attribute name and namespace must match as well.
  const std::int32_t entry = lookup.First(keyId, [&](const index::DictEntry& e) {
    return e.kind == cql::kKindAttributeByName && e.qualifier2 == catref && e.qualifier1 == ns;
  });
  if (entry < 0) return;
  const std::size_t n = server.textMarkers().size();
  // One slot per text marker, −1 meaning not classified. The loop below relies on that value to
  // see whether a text already has its class.
  classes_.assign(n, -1);
  const index::DictEntry& e = readers.dictionary.Entry(entry);
  const ServerContext& context = server.context();
  // Each reference is given to the text it lies in (the indexer writes one
  // per taxonomy for every corpus text, in text order, so this is the
  // text-by-order assignment, without trusting the order); a text's first
  // reference counts, and a value that is not a number classifies nothing.
  for (std::int64_t i = 0; i < e.frequency; ++i) {
    const indexer::LocRecord r = readers.occurrences.Occurrence(e.first + i);
    const int t = context.textOfPosition(r.location);
    // Skips references outside the texts and texts already classified. A value that cannot be used
    // leaves −1 behind, so a later reference in the same text can still fill the slot.
    if (t < 0 || static_cast<std::size_t>(t) >= n || classes_[static_cast<std::size_t>(t)] >= 0) continue;
    const std::string value = readers.words.IsStringId(r.value) ? platform::utf16ToUtf8(readers.words.Text(r.value)) : "";
    std::int32_t c = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), c);
    // The whole value must be a number that fits and is not negative: "12" gives class 12, while
    // "12a", "-1" and the empty string leave the slot at −1.
    if (ec == std::errc() && end == value.data() + value.size() && c >= 0) classes_[static_cast<std::size_t>(t)] = c;
  }
  // Tells that the reference entry exists, not that a text was classified; it is true even if no
  // value could be read as a number.
  hasClasses_ = true;
}

// ----------------------------------------------------------------- grammar

CNuvroGrammar::CNuvroGrammar(CNuvroServer& server) : server_(server) {}

CNuvroGrammar::~CNuvroGrammar() {
  // The objects point into the document: they go first.
  objects_.clear();
  namespacesByUri_.clear();
  addkeys_.clear();
  // The parser is still alive here, because members are destroyed after this body has run; the
  // document is thus released before the parser that made it.
  document_.reset();
}

// Runs in a fixed order: parse, collect the elements, bind the keys. The getters index
// collections_, which is sized only in indexCollections, so the grammar must not be queried before
// this has returned true.
bool CNuvroGrammar::Load(std::u16string& message) {
  ServerContext& context = server_.context();
  const std::string path = platform::utf16ToUtf8(
      context.parameters().MakePath(CServerParameters::kIndexPath, u"nvgrammar.xml"));
  // The schema is loaded from its file by path, never through a location
  // URI, so no character of the program path needs escaping.
  std::string schema = context.programPath();
  if (!schema.empty() && schema.back() != '/') schema += '/';
  schema += "nvgrammar.xsd";
  parser_ = std::make_unique<ValidatingParser>(schema);
  ParseReport report;
  document_ = parser_->ParseFile(path, report);
  if (!document_) {
    message = platform::format(u"Parser error in %s at %d,%d: %s\n", report.uri, report.line, report.column,
                               report.message);
    return false;
  }
  // Must come before bindKeys, which looks up the addkey elements through items().
  indexCollections();
  return bindKeys(message);
}

void CNuvroGrammar::indexCollections() {
  const DOMElement* top = document_->getDocumentElement();
  // Sized for the whole enum first, so items() can index by collection without a check of its own.
  collections_.assign(kCollectionCount, {});
  const struct {
    Collection c;
    const char16_t* container;
    const char16_t* item;
  } table[] = {
      {kNamespaces, u"namespaces", u"namespace"}, {kLabels, u"labels", u"label"},
      {kWTags, u"wtags", u"wtag"},                {kAddkeyElements, u"addkeys", u"addkey"},
      {kLemmaSchemes, u"lemmaschemes", u"lemmascheme"}, {kRegions, u"regions", u"region"},
      {kElements, u"elements", u"element"},       {kCodePages, u"coderanges", u"charset"},
      {kCharacters, u"chartable", u"char"},
  };
  // The counts and items never change after loading: they are found once.
  for (const auto& row : table)
    collections_[row.c] = descendants(firstDescendant(top, row.container), row.item);
  // Filled apart from the table because the globals sit two levels down, inside "elements", while
  // a row there names only one container.
  collections_[kGlobals] =
      descendants(firstDescendant(firstDescendant(top, u"elements"), u"globals"), u"attribute");
  root_ = firstDescendant(top, u"taxonomy");
  chartable_ = firstDescendant(top, u"chartable");
  radix_ = 10;
  if (chartable_ != nullptr) {
    const std::u16string_view r = platform::xview(attrOf(chartable_, u"radix"));
    // The radix itself is always written in decimal: "16" makes EntityCode read the codes as
    // hexadecimal. An absent attribute keeps 10.
    if (!r.empty()) radix_ = static_cast<int>(parseUnsigned(r, 10));
  }
}

// Joins the grammar with the word list by name and fills columns_. The word list decides how many
// additional keys exist and in which order; the XML only adds an element to a key where the names
// agree.
bool CNuvroGrammar::bindKeys(std::u16string& message) {
  index::IndexReaders& readers = server_.readers();
  const index::CWordListReader& words = readers.words;
  const int K = words.AddkeyCount();
  // Slot t + 1 belongs to key table t. With two keys and one scheme the slots are the base table,
  // key 0, key 1 and the scheme. The size comes from the readers, so the writes below are
  // bounds-checked.
  columns_.assign(static_cast<std::size_t>(readers.LemmaTableCount()), {});
  if (!columns_.empty()) columns_[0] = {-1};

  addkeys_.clear();
  for (int j = 0; j < K; ++j) {
    const auto& record = words.Addkeys()[static_cast<std::size_t>(j)];
    std::u16string name(words.Text(record.ident));
    // Stays null when no addkey element has the key's name. Such a key still gets an object, so
    // its place in addkeys_ equals its index in the word list.
    const DOMElement* element = nullptr;
    for (const DOMElement* e : items(kAddkeyElements)) {
      if (platform::xview(attrOf(e, u"name")) == name) {
        element = e;
        break;
      }
    }
    addkeys_.push_back(std::make_unique<Addkey>(*this, element, std::move(name),
                                                std::u16string(words.Text(record.defaultValue)),
                                                record.lemmaKey != 0, j));
    if (static_cast<std::size_t>(j + 1) < columns_.size()) columns_[static_cast<std::size_t>(j + 1)] = {j};
  }

  // Searched from the document element and not through items(kLemmaSchemes), so the count compared
  // below covers a lemmascheme wherever it stands in the file.
  const std::vector<const DOMElement*> schemes = descendants(document_->getDocumentElement(), u"lemmascheme");
  // Both come from one index specification; a grammar file from another
  // index would give tables columns they do not have.
  if (static_cast<int>(schemes.size()) != words.SchemeCount()) {
    message = platform::format(u"The grammar names %d lemma schemes, the word list %d\n",
                               static_cast<int>(schemes.size()), static_cast<int>(words.SchemeCount()));
    return false;
  }
  schemeNames_.clear();
  for (std::size_t s = 0; s < schemes.size(); ++s) {
    schemeNames_.emplace_back(platform::xview(attrOf(schemes[s], u"name")));
    std::vector<int> keys;
    for (const DOMElement* facet : descendants(schemes[s], u"key")) {
      const std::u16string_view name = platform::xview(attrOf(facet, u"name"));
      // K is the mark for a facet that matches no key. With the keys "pos" and "lemma", the facets
      // "lemma" and "other" give the columns 1 and 2, where 2 is K and not a valid index into
      // addkeys_.
      int column = K;
      for (int j = 0; j < K; ++j) {
        if (addkeys_[static_cast<std::size_t>(j)]->getName() == name) {
          column = j;
          break;
        }
      }
      keys.push_back(column);
    }
    // Schemes follow the base slot and the K key slots: with K = 2 the first scheme goes to slot
    // 3.
    const std::size_t t = static_cast<std::size_t>(K) + s + 1;
    if (t < columns_.size()) columns_[t] = std::move(keys);
  }
  // Reached only when the scheme counts agree, so a refused grammar leaves the names in the
  // readers unchanged.
  readers.words.SetSchemeNames(schemeNames_);
  return true;
}

const DOMElement* CNuvroGrammar::item(Collection c, int index) const { return server::item(items(c), index); }

// Objects are keyed by the element alone. The extra arguments count only when the object is made
// and are ignored on later requests. The map holds pointers, so a result handed out stays valid
// when the map grows. Asking for an element as another type than it was first made with gives null
// from the dynamic_cast.
template <typename T, typename... A>
const T* CNuvroGrammar::cached(const DOMElement* e, A&&... args) const {
  auto it = objects_.find(e);
  if (it == objects_.end())
    it = objects_.emplace(e, std::make_unique<T>(*this, e, std::forward<A>(args)...)).first;
  return dynamic_cast<const T*>(it->second.get());
}

// These objects have no DOM element and are kept apart from those getNamespace makes from the
// "namespaces" list. One URI can thus have two objects, so namespaces have to be compared by
// getUrl and not by pointer.
const CNuvroGrammar::Namespace* CNuvroGrammar::namespaceOf(std::u16string_view uri) const {
  auto it = namespacesByUri_.find(std::u16string(uri));
  if (it == namespacesByUri_.end())
    it = namespacesByUri_.emplace(std::u16string(uri), std::make_unique<Namespace>(*this, nullptr, std::u16string(uri))).first;
  return it->second.get();
}

const CNuvroGrammar::Codebook* CNuvroGrammar::firstCodebookBelow(const DOMElement* e) const {
  const DOMElement* book = firstDescendant(e, u"codebook");
  return book != nullptr ? cached<Codebook>(book) : nullptr;
}

const CNuvroGrammar::Partition* CNuvroGrammar::partitionOf(const DOMElement* e) const {
  return cached<Partition>(e);
}

// The owner is stored by the first request for the element. Both callers pass a value fixed by
// where the attribute is declared; a freely chosen owner needs AttributeById.
const CNuvroGrammar::Attribute* CNuvroGrammar::attributeOf(const DOMElement* e, std::u16string_view owner) const {
  return cached<Attribute>(e, std::u16string(owner));
}

int CNuvroGrammar::getNamespaceCount() const { return static_cast<int>(items(kNamespaces).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Namespace* CNuvroGrammar::getNamespace(int index) const {
  const DOMElement* e = item(kNamespaces, index);
  return e != nullptr ? cached<Namespace>(e, std::u16string(platform::xview(attrOf(e, u"uri")))) : nullptr;
}
int CNuvroGrammar::getAddkeyCount() const { return static_cast<int>(addkeys_.size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Addkey* CNuvroGrammar::getAddkey(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < addkeys_.size() ? addkeys_[static_cast<std::size_t>(index)].get()
                                                                          : nullptr;
}
int CNuvroGrammar::getLemmaSchemeCount() const { return static_cast<int>(items(kLemmaSchemes).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::LemmaScheme* CNuvroGrammar::getLemmaScheme(int index) const {
  const DOMElement* e = item(kLemmaSchemes, index);
  return e != nullptr ? cached<LemmaScheme>(e) : nullptr;
}
int CNuvroGrammar::getRegionCount() const { return static_cast<int>(items(kRegions).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Region* CNuvroGrammar::getRegion(int index) const {
  const DOMElement* e = item(kRegions, index);
  return e != nullptr ? cached<Region>(e) : nullptr;
}
int CNuvroGrammar::getElementCount() const { return static_cast<int>(items(kElements).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Element* CNuvroGrammar::getElement(int index) const {
  const DOMElement* e = item(kElements, index);
  return e != nullptr ? cached<Element>(e) : nullptr;
}
int CNuvroGrammar::getGlobalAttributeCount() const { return static_cast<int>(items(kGlobals).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Attribute* CNuvroGrammar::getGlobalAttribute(int index) const {
  const DOMElement* e = item(kGlobals, index);
  // "0" stands in place of an element name and marks the attribute as global for getOwnerElement.
  return e != nullptr ? attributeOf(e, u"0") : nullptr;
}
const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* CNuvroGrammar::getRootPartition() const {
  return root_ != nullptr ? partitionOf(root_) : nullptr;
}
int CNuvroGrammar::getLabelCount() const { return static_cast<int>(items(kLabels).size()); }
const NUVRO_NAMESPACE::CNuvroIGrammar::Label* CNuvroGrammar::getLabel(int index) const {
  const DOMElement* e = item(kLabels, index);
  return e != nullptr ? cached<Label>(e) : nullptr;
}
int CNuvroGrammar::getCodePageCount() const { return static_cast<int>(items(kCodePages).size()); }
const char16_t* CNuvroGrammar::getCodePage(int index) const {
  const DOMElement* e = item(kCodePages, index);
  return e != nullptr ? attrOf(e, u"name") : nullptr;
}
int CNuvroGrammar::getCharacterEntityCount() const { return static_cast<int>(items(kCharacters).size()); }
void CNuvroGrammar::getCharacterEntity(int index, const char16_t** name, int* code) const {
  const DOMElement* e = item(kCharacters, index);
  if (e == nullptr) return;
  if (name != nullptr) *name = attrOf(e, u"name");
  // The mask clears the top bit, so the code cannot turn negative in the int.
  if (code != nullptr) *code = static_cast<int>(parseUnsigned(platform::xview(attrOf(e, u"code")), 16) & 0x7FFFFFFF);
}
int CNuvroGrammar::getWTagCount() const { return static_cast<int>(items(kWTags).size()); }
const char16_t* CNuvroGrammar::getWTag(int index) const {
  const DOMElement* e = item(kWTags, index);
  return e != nullptr ? attrOf(e, u"gi") : nullptr;
}

const char* CNuvroGrammar::getDSC() const {
  // dsc_ is set only after a complete read, so a failed call throws and the next one tries the
  // file again. Once it is set, the returned pointer stays valid for the life of the grammar.
  if (!dsc_) {
    const std::u16string path = server_.context().parameters().MakePath(CServerParameters::kIndexPath, u"dsc.txt");
    platform::InputFile in;
    std::string bytes;
    if (!in.open(platform::fsPath(path))) throwNuvroError(CNuvroIError::general, u"No DSC file");
    bytes.resize(static_cast<std::size_t>(in.size()));
    // An empty file is accepted without a read and gives an empty string, not an error.
    if (!bytes.empty() && !in.readAt(0, bytes.data(), bytes.size()))
      throwNuvroError(CNuvroIError::general, u"No DSC file");
    dsc_ = std::move(bytes);
  }
  return dsc_->c_str();
}

char16_t CNuvroGrammar::EntityCode(std::u16string_view name) const {
  // The chartable is asked first, so an entry there named "amp" or "lt" takes precedence over the
  // predefined one. With radix 16 the code "E9" gives 233; with the default radix the same
  // character is written "233".
  if (chartable_ != nullptr) {
    for (const DOMElement* c : items(kCharacters))
      if (platform::xview(attrOf(c, u"name")) == name)
        return static_cast<char16_t>(parseUnsigned(platform::xview(attrOf(c, u"code")), radix_) & 0xFFFF);
  }
  if (name == u"amp") return 38;
  if (name == u"lt") return 60;
  if (name == u"gt") return 62;
  if (name == u"apos") return 39;
  if (name == u"quot") return 34;
  return 0;
}

const DOMElement* CNuvroGrammar::FindById(std::u16string_view id) const {
  const std::u16string key(id);
  // getElementById finds only attributes the document knows as type ID, which comes from
  // validating against the schema; an attribute that is merely named "id" is not enough. The view
  // is copied into key because the call needs a terminated string.
  const DOMElement* e = key.empty() ? nullptr : document_->getElementById(key.c_str());
  if (e == nullptr) throwNuvroError(CNuvroIError::grammar, u"No grammar element for node id");
  return e;
}

namespace {
// Gives an identifier of the wrong kind the same error as an unknown one. Being noreturn, it lets
// the checks below stand without a return after them.
[[noreturn]] void noSuchElement() { throwNuvroError(CNuvroIError::grammar, u"No grammar element for node id"); }
}  // namespace

const CNuvroGrammar::Element* CNuvroGrammar::ElementById(std::u16string_view id) const {
  const DOMElement* e = FindById(id);
  // The tag is checked before cached, which would otherwise wrap the element in the wrong type and
  // keep that object for later requests. The other look-ups by identifier follow the same order.
  if (!hasTag(e, u"element")) noSuchElement();
  return cached<Element>(e);
}

std::unique_ptr<CNuvroGrammar::Attribute> CNuvroGrammar::AttributeById(std::u16string_view id,
                                                                      std::u16string_view owner) const {
  const DOMElement* e = FindById(id);
  if (!hasTag(e, u"attribute")) noSuchElement();
  // Made anew and owned by the caller, because a cached object would keep the owner of whoever
  // asked first.
  return std::make_unique<Attribute>(*this, e, std::u16string(owner));
}

const CNuvroGrammar::Codebook* CNuvroGrammar::CodebookById(std::u16string_view id) const {
  const DOMElement* e = FindById(id);
  if (!hasTag(e, u"codebook")) noSuchElement();
  return cached<Codebook>(e);
}

const CNuvroGrammar::Region* CNuvroGrammar::RegionById(std::u16string_view id) const {
  const DOMElement* e = FindById(id);
  if (!hasTag(e, u"region")) noSuchElement();
  return cached<Region>(e);
}

const CNuvroGrammar::LemmaScheme* CNuvroGrammar::LemmaSchemeById(std::u16string_view id) const {
  const DOMElement* e = FindById(id);
  if (!hasTag(e, u"lemmascheme")) noSuchElement();
  return cached<LemmaScheme>(e);
}

const CNuvroGrammar::Partition* CNuvroGrammar::PartitionById(std::u16string_view id) const {
  const DOMElement* e = FindById(id);
  // Two tags are accepted, since the root and the taxonomies are "taxonomy" elements and their
  // classes "class"; both are wrapped as the same type.
  if (!hasTag(e, u"taxonomy") && !hasTag(e, u"class")) noSuchElement();
  return partitionOf(e);
}

const CNuvroGrammar::Addkey* CNuvroGrammar::FindAddkey(std::u16string_view id) const {
  // Without this test an empty id would match the first key whose element has no "id", because
  // Identifier is empty there.
  if (id.empty()) return nullptr;
  for (const auto& k : addkeys_)
    if (k->DomElement() != nullptr && k->Identifier() == id) return k.get();
  return nullptr;
}

const std::vector<int>& CNuvroGrammar::ColumnKeys(int t) const {
  static const std::vector<int> kNone;
  // Table −1 maps to slot 0, and with two keys table 2 maps to slot 3, the first scheme. A t below
  // −1 wraps to a huge index, but the test on t comes first. The static empty list keeps the
  // returned reference valid.
  const std::size_t i = static_cast<std::size_t>(t + 1);
  return t >= -1 && i < columns_.size() ? columns_[i] : kNone;
}

}  // namespace server
