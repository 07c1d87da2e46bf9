// indexer/grammar/grammar_collector.cpp
#include "indexer/grammar/grammar_collector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "corpus_model/tarv_header_reader.h"
#include "indexer/grammar/grammar_entries.h"
#include "indexer/grammar/unicode_block_lookup.h"
#include "platform/format.h"
#include "platform/namespaces.h"

namespace indexer {

namespace grammar_detail {

// Gathers what occurs in the indexed texts, with counts, and joins it with what the header
// declares about it. Namespaces, elements, attributes, keys, entities and documents are kept as
// entry lists in order of first occurrence, with an index from name or composed key to list
// position. A repeat raises the count of its entry; the header's descriptions and code books are
// copied in only when an entry is new, so SetHeaderReader has to come before the first Add call.
// AddAttribute and AddKeyValue share useAttribute, and each NewDocument call closes the document
// that the one before it opened.
GlossIndex::GlossIndex(const std::vector<corpus_model::CodePair>& codes) {
  gloss_.reserve(codes.size());
  // A code listed twice keeps its first gloss, because emplace leaves an existing key alone.
  for (const corpus_model::CodePair& pair : codes) gloss_.emplace(pair.code, pair.gloss);
}

std::u16string_view GlossIndex::glossOf(std::u16string_view code) const {
  auto it = gloss_.find(code);
  return it == gloss_.end() ? std::u16string_view() : it->second;
}

// The gloss is looked up once, when the value is new, and stays empty for a value the header lists
// no code for. Later uses only raise the count.
void ValueBook::use(std::u16string_view value, const GlossIndex& glosses) {
  auto it = index_.find(value);
  if (it != index_.end()) {
    ++entries_[it->second].count;
    return;
  }
  index_.emplace(std::u16string(value), entries_.size());
  entries_.push_back({std::u16string(value), std::u16string(glosses.glossOf(value)), 1});
}

std::vector<const ValueEntry*> ValueBook::sorted() const {
  std::vector<const ValueEntry*> out;
  out.reserve(entries_.size());
  for (const ValueEntry& e : entries_) out.push_back(&e);
  // Values are distinct, so there are no ties to settle. The order goes by UTF-16 code unit, not
  // by locale: a character starting with the surrogate 0xD83D sorts before U+FB01.
  std::sort(out.begin(), out.end(),
            [](const ValueEntry* a, const ValueEntry* b) { return a->value < b->value; });
  return out;
}

SpecView SpecView::of(const corpus_model::CTarvHeaderReader* header) {
  if (header != nullptr)
    return {header->references,   header->wordElements, header->keys,
            header->lemmaSchemes, header->regions,      header->taxonomies};
  // The view still refers to these lists after the function has returned, so they are static
  // rather than local. Callers can then loop over them without testing for a missing header.
  static const std::vector<corpus_model::_lab> kReferences;
  static const std::vector<std::u16string> kWordElements;
  static const std::vector<corpus_model::_addkey> kKeys;
  static const std::vector<corpus_model::_ls> kLemmaSchemes;
  static const std::vector<corpus_model::_region> kRegions;
  static const std::vector<corpus_model::_taxonomy> kTaxonomies;
  return {kReferences, kWordElements, kKeys, kLemmaSchemes, kRegions, kTaxonomies};
}

}  // namespace grammar_detail

using namespace grammar_detail;
using corpus_model::_attspec;
using corpus_model::_eltspec;

namespace {

// A code book holds at most this many distinct values of an attribute, and
// a key keeps at most this many values; past that the list says nothing a
// reader could choose from.
constexpr std::size_t kAttributeValueCap = 101;
constexpr std::size_t kKeyValueCap = 1001;

// Each field goes in with its length, so no two keys can run together.
void appendField(std::u16string& key, std::u16string_view field) {
  // The length takes two units, high half first, so the field "id" becomes 0, 2, 'i', 'd'. Without
  // it "ab" + "c" and "a" + "bc" would give the same key.
  std::uint32_t n = static_cast<std::uint32_t>(field.size());
  key.push_back(static_cast<char16_t>(n >> 16));
  key.push_back(static_cast<char16_t>(n & 0xFFFF));
  key.append(field);
}

// The declaration of a new attribute entry: for a global attribute the
// first global attribute of that name and namespace; else, among the
// elements of that name and namespace, the first such attribute.
const _attspec* findDeclaration(const corpus_model::CTarvHeaderReader& header,
                                std::u16string_view elementName, std::u16string_view elementNs,
                                std::u16string_view name, std::u16string_view ns, bool global) {
  if (global) {
    for (const _attspec& a : header.globalAttributes)
      if (a.name == name && a.namespaceUri == ns) return &a;
    return nullptr;
  }
  for (const _eltspec& e : header.elements) {
    // Several declarations can share a name, so an element that lacks the attribute does not end
    // the search.
    if (e.name != elementName || e.namespaceUri != elementNs) continue;
    for (const _attspec& a : e.attributes)
      if (a.name == name && a.namespaceUri == ns) return &a;
  }
  return nullptr;
}

}  // namespace

// There is one flag per known block, so a block number from the lookup can index blockUsed
// directly.
CGrammarCollector::CGrammarCollector() : state_(std::make_unique<State>()) {
  state_->blockUsed.assign(static_cast<std::size_t>(UnicodeBlockLookup::instance().count()), false);
}

// Deleting through unique_ptr needs the complete State type, so the destructor is defined here,
// where State is complete.
CGrammarCollector::~CGrammarCollector() = default;

// The collector only keeps the pointer, so the reader has to stay alive while entries are being
// added. Null is allowed: entries then go without descriptions and AddKeyValue records nothing.
void CGrammarCollector::SetHeaderReader(const corpus_model::CTarvHeaderReader* header) {
  header_ = header;
}

// Counts uses, not declarations: an element adds one for its namespace, an attribute one for its
// element's and one for its own. The empty URI gets an entry like any other.
void CGrammarCollector::AddNamespace(std::u16string_view uri) {
  State& s = *state_;
  auto it = s.namespaceIndex.find(uri);
  if (it != s.namespaceIndex.end()) {
    ++s.namespaces[it->second].count;
    return;
  }
  s.namespaceIndex.emplace(std::u16string(uri), s.namespaces.size());
  s.namespaces.push_back({std::u16string(uri), 1});
}

void CGrammarCollector::AddElement(std::u16string_view name, std::u16string_view ns) {
  AddNamespace(ns);
  State& s = *state_;
  auto it = s.elementIndex.find(name);
  if (it != s.elementIndex.end()) {
    ElementEntry& e = s.elements[it->second];
    ++e.count;
    // The flag is only ever raised here: one occurrence inside the bibliography marks the element
    // for good, whatever comes later.
    if (inBibliography_) e.inBibliography = true;
    return;
  }
  ElementEntry e;
  e.name = name;
  e.ns = ns;
  if (header_ != nullptr)
    if (const _eltspec* spec = header_->FindElementNs(name, ns)) e.description = spec->gloss;
  e.inBibliography = inBibliography_;
  // The size is read before push_back, so it is the position the entry is about to get. The name
  // has to be copied into the index before the entry is moved away.
  s.elementIndex.emplace(e.name, s.elements.size());
  s.elements.push_back(std::move(e));
}

void CGrammarCollector::AddAttribute(std::u16string_view elementName, std::u16string_view elementNs,
                                     std::u16string_view attributeName,
                                     std::u16string_view attributeNs, std::u16string_view value,
                                     bool global) {
  AttributeEntry* entry = useAttribute(elementName, elementNs, attributeName, attributeNs, global);
  if (entry == nullptr || !entry->codeBook) return;
  // With 101 distinct values stored, the next occurrence, even of a known value, switches the code
  // book off. From then on the test above skips the values and only the attribute's count goes on
  // rising.
  if (entry->values.size() < kAttributeValueCap)
    entry->values.use(value, entry->glosses);
  else
    entry->codeBook = false;
}

// Registers one occurrence without looking at the value, which lets AddKeyValue announce an
// attribute it has no value for. The result is null for the indexer's own namespace; otherwise it
// points into the attribute list and is meant for use before another attribute is added.
grammar_detail::AttributeEntry* CGrammarCollector::useAttribute(std::u16string_view elementName,
                                                                std::u16string_view elementNs,
                                                                std::u16string_view attributeName,
                                                                std::u16string_view attributeNs,
                                                                bool global) {
  AddNamespace(elementNs);
  AddNamespace(attributeNs);
  // The indexer's own pseudo-attributes are no part of the texts' grammar.
  if (attributeNs == platform::kCorpusNamespace) return nullptr;

  State& s = *state_;
  // The buffer is reused from call to call, so looking up a known attribute need not allocate.
  // Only a new one copies the key into the index.
  std::u16string& key = s.scratchKey;
  key.clear();
  // The leading letter keeps global and local attributes of one name apart. A global "id" on "p"
  // and on "w" shares one entry, while a local "id" gets one for each element name.
  key.push_back(global ? u'G' : u'L');
  appendField(key, attributeName);
  appendField(key, attributeNs);
  if (!global) appendField(key, elementName);

  auto it = s.attributeIndex.find(std::u16string_view(key));
  if (it != s.attributeIndex.end()) {
    AttributeEntry& entry = s.attributes[it->second];
    ++entry.count;
    if (inBibliography_) entry.inBibliography = true;
    return &entry;
  }
  AttributeEntry a;
  a.name = attributeName;
  a.ns = attributeNs;
  a.global = global;
  a.inBibliography = inBibliography_;
  // A global entry stands for many elements, so it names none.
  if (!global) {
    a.elementName = elementName;
    a.elementNs = elementNs;
  }
  if (header_ != nullptr) {
    if (const _attspec* decl =
            findDeclaration(*header_, elementName, elementNs, attributeName, attributeNs, global)) {
      a.policy = decl->policy;
      a.codeBook = decl->hasCodeBook;
      a.description = decl->gloss;
      a.joinTarget = decl->joinTarget;
      a.glosses = GlossIndex(decl->codes);
    }
  }
  s.attributeIndex.emplace(key, s.attributes.size());
  s.attributes.push_back(std::move(a));
  return &s.attributes.back();
}

// The first call for an identifier settles from the header whether the key is recorded and builds
// its entry; later calls find that answer in keyIndex. Nothing is remembered while there is no
// header, so a reader set later still gets its say.
void CGrammarCollector::AddKeyValue(std::u16string_view keyIdent, std::u16string_view value) {
  if (header_ == nullptr) return;
  State& s = *state_;
  KeyEntry* entry = nullptr;
  auto it = s.keyIndex.find(keyIdent);
  if (it != s.keyIndex.end()) {
    if (it->second == State::kNoKey) return;
    entry = &s.keys[it->second];
    ++entry->count;
  } else {
    // Whether a key records anything depends on the header alone, so the
    // answer is kept for identifiers that record nothing too.
    auto refuse = [&] { s.keyIndex.emplace(std::u16string(keyIdent), State::kNoKey); };
    const auto& keys = header_->keys;
    std::size_t r = 1;  // the form key (position 0) is never recorded
    while (r < keys.size() && keys[r].ident != keyIdent) ++r;
    if (r >= keys.size()) return refuse();
    const corpus_model::_addkey& spec = keys[r];
    if (spec.elements.empty()) return refuse();
    // Only the first element listed for the key is consulted. If the header does not declare it,
    // the key is refused for the whole run.
    const _eltspec* element = header_->FindElement(spec.elements.front());
    if (element == nullptr) return refuse();
    const _attspec* attribute = nullptr;
    bool globalAttribute = false;
    // A key with nameSource set needs no attribute declaration. The pointer then stays null, and
    // the key gets no glosses and registers no attribute.
    if (!spec.nameSource) {
      for (const _attspec& a : element->attributes)
        if (a.name == spec.attribute) {
          attribute = &a;
          break;
        }
      // A key may read an attribute declared globally rather than on its
      // element; the global declaration then gives the code book.
      if (attribute == nullptr) {
        attribute = header_->FindAttribute(u"", spec.attribute);
        globalAttribute = attribute != nullptr;
      }
      if (attribute == nullptr) return refuse();
    }

    KeyEntry k;
    k.ident = spec.ident;
    k.description = spec.gloss;
    k.lemmaKey = spec.lemmaKey;
    k.nameSource = spec.nameSource;
    k.attribute = spec.attribute;
    k.elements = spec.elements;
    k.defaultValue = spec.defaultValue;
    k.defaultFromForm = spec.defaultFromForm;
    // A lemma key still gets an entry and a count, but its values are not listed.
    k.collecting = !spec.lemmaKey;
    // Positions leave out the form key, so the key at r = 1 gets position 0 and the one at r = 3
    // gets 2.
    k.position = static_cast<int>(r) - 1;
    if (attribute != nullptr) k.glosses = GlossIndex(attribute->codes);
    s.keyIndex.emplace(k.ident, s.keys.size());
    s.keys.push_back(std::move(k));
    std::size_t index = s.keys.size() - 1;
    // The key's attribute is registered as occurring; the registration is
    // no value of it, so the attribute's code book does not get an empty one.
    if (attribute != nullptr) {
      // The flag and namespace passed on become part of the attribute's lookup key, so they decide
      // which entry is registered. This happens once per key, when its entry is made.
      if (globalAttribute)
        useAttribute(element->name, element->namespaceUri, spec.attribute, attribute->namespaceUri,
                     true);
      else
        useAttribute(element->name, element->namespaceUri, spec.attribute, u"", false);
    }
    entry = &s.keys[index];
  }

  // Once 1001 distinct values are held, the list and its counts stand still, for known values too.
  // Unlike an attribute's code book, the list stays in use.
  if (entry->collecting && entry->values.size() < kKeyValueCap)
    entry->values.use(value, entry->glosses);
}

// The first replacement text seen for a name is the one kept; a later, different text only raises
// the count.
void CGrammarCollector::AddEntity(std::u16string_view name, std::u16string_view replacementText) {
  State& s = *state_;
  auto it = s.entityIndex.find(name);
  if (it != s.entityIndex.end()) {
    ++s.entities[it->second].count;
    return;
  }
  s.entityIndex.emplace(std::u16string(name), s.entities.size());
  s.entities.push_back({std::u16string(name), std::u16string(replacementText), 1});
}

void CGrammarCollector::NoteWordCharacters(std::u16string_view word) {
  const UnicodeBlockLookup& blocks = UnicodeBlockLookup::instance();
  std::vector<bool>& used = state_->blockUsed;
  // The lookup works on single UTF-16 units, so the two halves of a surrogate pair are looked up
  // separately. A negative answer means no block and leaves the flags as they are.
  for (char16_t unit : word) {
    int b = blocks.blockOfUnit(unit);
    if (b >= 0) used[static_cast<std::size_t>(b)] = true;
  }
}

// Hands over the flags and clears them, so a second call reports only blocks noted in between. The
// cleared list keeps its length, which NoteWordCharacters relies on for indexing.
void CGrammarCollector::TakeWordCharacters(std::vector<bool>& used) {
  std::vector<bool>& mine = state_->blockUsed;
  used.assign(mine.begin(), mine.end());
  std::fill(mine.begin(), mine.end(), false);
}

// Flags are only added, so sets can be merged in any order, and merging one twice changes nothing.
// Flags beyond the shorter list are ignored.
void CGrammarCollector::MergeWordCharacters(const std::vector<bool>& used) {
  std::vector<bool>& mine = state_->blockUsed;
  for (std::size_t b = 0; b < used.size() && b < mine.size(); ++b)
    if (used[b]) mine[b] = true;
}

bool CGrammarCollector::HasDocument(std::u16string_view label) const {
  return state_->documentIndex.find(label) != state_->documentIndex.end();
}

// Closes the current document, if there is one, and opens the labelled one. The word count is a
// running total: opened at 100 and closed at 250, a document gains 150 words. The region counts
// are added as they come, so they must cover the closing document alone. An empty label closes
// without opening, which is how the last document gets its words.
void CGrammarCollector::NewDocument(std::u16string_view label, std::int64_t runningWordCount,
                                    std::span<const std::int64_t> regionCounts) {
  State& s = *state_;
  if (s.currentDocument >= 0) {
    DocumentEntry& d = s.documents[static_cast<std::size_t>(s.currentDocument)];
    // Added rather than assigned: a label met again reopens its entry, and
    // the words of its first stretch must not be lost.
    d.wordCount += runningWordCount - s.documentStart;
    for (std::size_t r = 0; r < d.regionWords.size() && r < regionCounts.size(); ++r)
      d.regionWords[r] += regionCounts[r];
  }
  s.documentStart = runningWordCount;
  // Words that pass while no document is open belong to none, because the next call moves
  // documentStart past them.
  s.currentDocument = -1;
  if (label.empty()) return;

  auto it = s.documentIndex.find(label);
  if (it != s.documentIndex.end()) {
    ++s.documents[it->second].count;
    s.currentDocument = static_cast<std::ptrdiff_t>(it->second);
    return;
  }
  std::size_t taxonomies = header_ != nullptr ? header_->taxonomies.size() : 0;
  std::size_t regions = header_ != nullptr ? header_->regions.size() : 0;
  DocumentEntry d;
  d.label = label;
  // The value -1 means no class has been set yet. The class lists take their size from the header
  // at this moment, and SetDocumentClass checks against that size.
  d.classIndex.assign(taxonomies, -1);
  d.classElement.resize(taxonomies);
  d.classAttribute.resize(taxonomies);
  d.regionWords.assign(regions, 0);
  s.documentIndex.emplace(d.label, s.documents.size());
  s.currentDocument = static_cast<std::ptrdiff_t>(s.documents.size());
  s.documents.push_back(std::move(d));
}

// Applies to the document opened last, so it has to follow its NewDocument call. With no document
// open, or a taxonomy number out of range, it does nothing; a second call for the same taxonomy
// replaces the first.
void CGrammarCollector::SetDocumentClass(int taxonomy, int classIndex,
                                         std::u16string_view elementName,
                                         std::u16string_view attributeName) {
  State& s = *state_;
  if (s.currentDocument < 0) return;
  DocumentEntry& d = s.documents[static_cast<std::size_t>(s.currentDocument)];
  if (taxonomy < 0 || static_cast<std::size_t>(taxonomy) >= d.classIndex.size()) return;
  std::size_t t = static_cast<std::size_t>(taxonomy);
  d.classIndex[t] = classIndex;
  d.classElement[t] = elementName;
  d.classAttribute[t] = attributeName;
}

// Returns a free label without reserving it: until NewDocument registers the result, the same call
// gives the same answer. With "a" and "a0" taken it tries "a0", then returns "a1".
std::u16string CGrammarCollector::UniqueDocumentLabel(std::u16string_view label) const {
  const State& s = *state_;
  if (s.documentIndex.find(label) == s.documentIndex.end()) return std::u16string(label);
  auto hint = s.labelCounter.find(label);
  std::int64_t n = hint == s.labelCounter.end() ? 0 : static_cast<std::int64_t>(hint->second);
  std::u16string candidate;
  for (;; ++n) {
    candidate.assign(label);
    candidate += platform::decimal16(n);
    if (s.documentIndex.find(candidate) == s.documentIndex.end()) break;
  }
  // The number just found is stored rather than the one after it, since the caller may not use the
  // label. The next search starts there instead of at 0, which saves testing the taken numbers
  // again.
  if (hint == s.labelCounter.end())
    s.labelCounter.emplace(std::u16string(label), static_cast<std::size_t>(n));
  else
    hint->second = static_cast<std::size_t>(n);
  return candidate;
}

}  // namespace indexer
