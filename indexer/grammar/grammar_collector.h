// indexer/grammar/grammar_collector.h
//
// CGrammarCollector gathers, while phase 1 indexes the texts, what the
// corpus grammar reports about the texts as they really are: the elements,
// attributes, namespaces, additional-key values, attribute values, internal
// entities and Unicode blocks that occurred and how often, and one entry per
// document with its word count, its class in each taxonomy and its words per
// region. After phase 1 it writes dsc.txt and nvgrammar.xml from these
// statistics and from the corpus header's index specification.
//
// Every "Add" is a use: the entry of the item (found by its key, see each
// operation) counts up, or a new one starts at 1. Entries keep the order in
// which they were first met; each kind is looked up through a hash index,
// so a corpus of many documents, keys and values costs linear time.
//
// One collector lives in the run's CIndexer, which feeds it; the text
// content handler asks it for unique document labels. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corpus_model {
class CTarvHeaderReader;
}

namespace indexer {

namespace grammar_detail {
struct AttributeEntry;
}

class CGrammarCollector {
 public:
  // Empty: no header reader, no entries, no block used, no current document.
  CGrammarCollector();
  ~CGrammarCollector();
  CGrammarCollector(const CGrammarCollector&) = delete;
  CGrammarCollector& operator=(const CGrammarCollector&) = delete;

  // The run's header reader (not owned; must outlive the collector and keep
  // its specification unchanged while the collector is fed). Set it once,
  // when the corpus is set up and before anything is added: descriptions,
  // policies, code books, keys, taxonomies and regions are read from it.
  // Without one the collector still counts, but finds no declarations and
  // records no key values.
  void SetHeaderReader(const corpus_model::CTarvHeaderReader* header);

  // True between the start and the end of the "bibliography" element in the
  // bibliography namespace (CIndexer::StartElement / EndElement). Elements
  // and attributes met meanwhile are marked as occurring in the bibliography.
  void SetInBibliography(bool inside) { inBibliography_ = inside; }
  bool InBibliography() const { return inBibliography_; }

  // One use of a namespace URI (the empty one included). AddElement and
  // AddAttribute call it for the namespaces they are given.
  void AddNamespace(std::u16string_view uri);

  // One use of an element: CIndexer::StartElement reports every start,
  // CIndexer::EndElement the end of an indexed element. Elements are keyed
  // by name only: the same name in another namespace counts on the entry of
  // the first, which keeps its namespace.
  void AddElement(std::u16string_view name, std::u16string_view ns);

  // One use of an attribute with its value (global, local and pseudo
  // attributes). global: an attribute that is not the element's own (the
  // element name and namespace are then ignored for its key). Attributes in
  // the corpus namespace (the indexer's pseudo-attributes) count only their
  // namespaces. Values are kept as a code book while the attribute's
  // declaration has one and no more than 101 distinct values occurred.
  void AddAttribute(std::u16string_view elementName, std::u16string_view elementNs,
                    std::u16string_view attributeName, std::u16string_view attributeNs,
                    std::u16string_view value, bool global);

  // One value of the additional key with that identifier (IndexAddkeyValue
  // and CountAddkeyValue). The form key and identifiers the header's key list
  // does not have are not recorded, nor a key whose first element the
  // element specification does not declare, nor one whose attribute is
  // declared neither on that element nor globally. The key's attribute is
  // counted once when the key is first met. Values of lemma keys are not
  // kept; other keys keep at most 1001 distinct values.
  void AddKeyValue(std::u16string_view keyIdent, std::u16string_view value);

  // One declaration of an internal entity; the first declaration's
  // replacement text is kept.
  void AddEntity(std::u16string_view name, std::u16string_view replacementText);

  // Marks the Unicode blocks of the word's UTF-16 units as used (surrogate
  // units count in the surrogate blocks).
  void NoteWordCharacters(std::u16string_view word);
  // The blocks marked so far, moved into used; none is marked after.
  void TakeWordCharacters(std::vector<bool>& used);
  // Marks the blocks that used marks (as TakeWordCharacters gave them).
  void MergeWordCharacters(const std::vector<bool>& used);

  // A document boundary. runningWordCount: words indexed before this point
  // in the whole corpus; regionCounts: the words of the ending document in
  // each region of the header, in header order (missing slots count 0).
  // The current document, if any, is credited with the words since it
  // began and with regionCounts. A non-empty label then opens the document
  // of that label: a new entry, or (for a label met before) that label's
  // entry again, which adds to what it already has. An empty label (the
  // final boundary after the last text) opens nothing.
  void NewDocument(std::u16string_view label, std::int64_t runningWordCount,
                   std::span<const std::int64_t> regionCounts);

  // The current document's class in a taxonomy of the header: the index of
  // the top-level class (the number of top-level classes for the
  // unclassified class), and the element and attribute that classified it.
  // Ignored without a current document or for a taxonomy index outside the
  // header's taxonomies.
  void SetDocumentClass(int taxonomy, int classIndex, std::u16string_view elementName,
                        std::u16string_view attributeName);

  // The label itself when no document has it yet; otherwise the first of
  // label + "0", label + "1", ... that no document has. Does not register
  // the result (NewDocument does).
  std::u16string UniqueDocumentLabel(std::u16string_view label) const;
  // Whether a document has label.
  bool HasDocument(std::u16string_view label) const;

  // Write dsc.txt / nvgrammar.xml at path (UTF-16, a stored path; "/" or
  // "\" separators). The file is written beside and renamed into place, so a
  // failure never leaves a truncated grammar behind.
  // Throws: CDiskCreateErr* (new; the catcher deletes it) when the file
  // cannot be created, and, for nvgrammar.xml, with "DOM writer error" when
  // the DOM writer fails; CDiskWriteErr (label: the path, UTF-8) when a
  // write to it fails.
  void WriteDsc(std::u16string_view path) const;
  void WriteGrammarXml(std::u16string_view path) const;

 private:
  struct State;
  // AddAttribute without the value: counts the attribute (creating its
  // entry) and returns it; null for a pseudo-attribute.
  grammar_detail::AttributeEntry* useAttribute(std::u16string_view elementName,
                                               std::u16string_view elementNs,
                                               std::u16string_view attributeName,
                                               std::u16string_view attributeNs, bool global);

  const corpus_model::CTarvHeaderReader* header_ = nullptr;
  bool inBibliography_ = false;
  std::unique_ptr<State> state_;
};

}  // namespace indexer
