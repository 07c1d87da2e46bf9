// indexer/grammar/grammar_entries.h
//
// The entries CGrammarCollector keeps, shared by the collector and the two
// grammar writers (internal to indexer/grammar). Each kind lives in its own
// vector in first-use order, with a hash index from its key to its position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corpus_model/index_specification.h"
#include "indexer/grammar/grammar_collector.h"

namespace corpus_model {
class CTarvHeaderReader;
}

namespace indexer::grammar_detail {

// Hash lookups by string_view without building a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const noexcept {
    return std::hash<std::u16string_view>{}(s);
  }
};
using TextIndex = std::unordered_map<std::u16string, std::size_t, TextHash, std::equal_to<>>;

// The glosses of a code book by code; the first pair of a code wins.
class GlossIndex {
 public:
  GlossIndex() = default;
  explicit GlossIndex(const std::vector<corpus_model::CodePair>& codes);
  // The gloss of code; empty when the code book does not have it.
  std::u16string_view glossOf(std::u16string_view code) const;

 private:
  std::unordered_map<std::u16string_view, std::u16string_view> gloss_;
};

struct ValueEntry {
  std::u16string value;
  std::u16string gloss;  // from the code book; empty when it has none
  std::int64_t count = 1;
};

// The values of one attribute or key, in first-use order.
class ValueBook {
 public:
  std::size_t size() const { return entries_.size(); }
  // Counts the value up, or adds it with its code-book gloss.
  void use(std::u16string_view value, const GlossIndex& glosses);
  // The entries ordered by value (UTF-16 units compared one by one).
  std::vector<const ValueEntry*> sorted() const;

 private:
  std::vector<ValueEntry> entries_;
  TextIndex index_;
};

struct ElementEntry {
  std::u16string name;
  std::u16string ns;
  std::u16string description;
  bool inBibliography = false;
  std::int64_t count = 1;
};

struct AttributeEntry {
  std::u16string elementName;  // empty for a global attribute
  std::u16string elementNs;
  std::u16string name;
  std::u16string ns;
  bool global = false;
  bool inBibliography = false;
  std::u16string description;
  std::u16string joinTarget;
  int policy = corpus_model::kPolicyContent;
  // Cleared for good when the values outgrow the code book.
  bool codeBook = false;
  GlossIndex glosses;
  ValueBook values;
  std::int64_t count = 1;
};

struct KeyEntry {
  std::u16string ident;
  std::u16string description;
  bool lemmaKey = false;
  bool nameSource = false;
  std::u16string attribute;
  std::vector<std::u16string> elements;
  std::u16string defaultValue;
  int defaultFromForm = 1;
  bool collecting = false;
  GlossIndex glosses;
  ValueBook values;
  int position = 0;  // in the header's key list, minus 1 (the form key)
  std::int64_t count = 1;
};

struct EntityEntry {
  std::u16string name;
  std::u16string text;
  std::int64_t count = 1;
};

struct NamespaceEntry {
  std::u16string uri;
  std::int64_t count = 1;
};

struct DocumentEntry {
  std::u16string label;
  std::int64_t wordCount = 0;
  // Per taxonomy of the header: the class index (-1 for none) and the
  // element and attribute that gave it.
  std::vector<int> classIndex;
  std::vector<std::u16string> classElement;
  std::vector<std::u16string> classAttribute;
  std::vector<std::int64_t> regionWords;  // per region of the header
  std::int64_t count = 1;
};

// The elements by name, and the attributes met on each (by element name
// and namespace; the global ones under the empty name and namespace) in
// first-use order: what both grammar writers list.
class ElementListing {
 public:
  ElementListing(const std::vector<ElementEntry>& elements, const std::vector<AttributeEntry>& attributes) {
    for (const AttributeEntry& a : attributes) groups_[Key(a.elementName, a.elementNs)].push_back(&a);
    byName_.reserve(elements.size());
    for (const ElementEntry& e : elements) byName_.push_back(&e);
    std::sort(byName_.begin(), byName_.end(),
              [](const ElementEntry* a, const ElementEntry* b) { return a->name < b->name; });
  }
  const std::vector<const ElementEntry*>& ByName() const { return byName_; }
  const std::vector<const AttributeEntry*>& AttributesOf(std::u16string_view name, std::u16string_view ns) const {
    static const std::vector<const AttributeEntry*> kNone;
    auto it = groups_.find(Key(name, ns));
    return it == groups_.end() ? kNone : it->second;
  }
  // The key of a pair of names: the first, NUL, the second.
  static std::u16string Key(std::u16string_view name, std::u16string_view ns) {
    std::u16string key(name);
    key.push_back(u'\0');
    key.append(ns);
    return key;
  }

 private:
  std::unordered_map<std::u16string, std::vector<const AttributeEntry*>, TextHash, std::equal_to<>> groups_;
  std::vector<const ElementEntry*> byName_;
};

// The parts of the index specification the writers read; all empty for a
// collector that has no header reader.
struct SpecView {
  const std::vector<corpus_model::_lab>& references;
  const std::vector<std::u16string>& wordElements;
  const std::vector<corpus_model::_addkey>& keys;
  const std::vector<corpus_model::_ls>& lemmaSchemes;
  const std::vector<corpus_model::_region>& regions;
  const std::vector<corpus_model::_taxonomy>& taxonomies;

  static SpecView of(const corpus_model::CTarvHeaderReader* header);
};

}  // namespace indexer::grammar_detail

namespace indexer {

struct CGrammarCollector::State {
  std::vector<grammar_detail::ElementEntry> elements;
  grammar_detail::TextIndex elementIndex;  // by name
  std::vector<grammar_detail::AttributeEntry> attributes;
  grammar_detail::TextIndex attributeIndex;  // by AttributeKey
  std::vector<grammar_detail::KeyEntry> keys;
  // By identifier; kNoKey for an identifier that records nothing.
  grammar_detail::TextIndex keyIndex;
  std::vector<grammar_detail::EntityEntry> entities;
  grammar_detail::TextIndex entityIndex;
  std::vector<grammar_detail::NamespaceEntry> namespaces;
  grammar_detail::TextIndex namespaceIndex;
  std::vector<grammar_detail::DocumentEntry> documents;
  grammar_detail::TextIndex documentIndex;  // by label

  std::vector<bool> blockUsed;  // per block of the Unicode block table
  std::ptrdiff_t currentDocument = -1;
  std::int64_t documentStart = 0;
  // Per label that UniqueDocumentLabel had to number: the first counter not
  // yet tried. Labels are never unregistered, so earlier counters stay taken.
  mutable grammar_detail::TextIndex labelCounter;
  std::u16string scratchKey;  // reused for attribute keys

  static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
};

}  // namespace indexer
