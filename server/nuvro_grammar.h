// server/nuvro_grammar.h
//
// CNuvroGrammar: the corpus grammar of one index, nvgrammar.xml as the
// indexer wrote it, parsed and validated against nvgrammar.xsd from the
// program directory and kept as a DOM document for the life of the server.
// Loading binds the grammar to the index readers: the additional keys of
// the word list, the column lists of the lemma tables and the lemma-scheme
// names that scheme look-ups by name use.
//
// The nested objects (elements, attributes, code books, labels, regions,
// lemma schemes, partitions, namespaces) are thin wrappers around one DOM
// element each, made on first request and kept by the grammar, so every
// way of reaching an element gives the same object. All of them live as
// long as the server; callers never delete them. A partition loads its
// text-to-class table (from the indexer's "catref" markers) on first use.
//
// Threads: the DOM document and the tables read at load stay as they are;
// the lazy objects, the class tables and the dsc text are made on first
// request without a lock of their own, guarded by the server's call lock
// (every grammar call comes from a call of its server). The grammar's
// parser is used once, at load, under the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "server/include/nuvro.h"
#include "server/division_classes.h"
#include "server/validating_parser.h"

namespace server {

class CNuvroServer;

class CNuvroGrammar final : public NUVRO_NAMESPACE::CNuvroIGrammar {
 public:
  using IGrammar = NUVRO_NAMESPACE::CNuvroIGrammar;

  // What every nested object has: its DOM element (null only for an
  // additional key that never received a value, and for a namespace made
  // from an element's "ns") and its identifier, the element's "id".
  class Object {
   public:
    virtual ~Object() = default;
    const xercesc::DOMElement* DomElement() const { return element_; }
    const CNuvroGrammar& Grammar() const { return grammar_; }
    // The "id" attribute; empty when the element has none.
    std::u16string_view Identifier() const;

   protected:
    Object(const CNuvroGrammar& grammar, const xercesc::DOMElement* element)
        : grammar_(grammar), element_(element) {}
    // An attribute of the element, "" when absent (never null).
    const char16_t* attr(const char16_t* name) const;

    const CNuvroGrammar& grammar_;
    const xercesc::DOMElement* element_;
  };

  class Namespace final : public IGrammar::Namespace, public Object {
   public:
    Namespace(const CNuvroGrammar& g, const xercesc::DOMElement* e, std::u16string uri)
        : Object(g, e), uri_(std::move(uri)) {}
    const char16_t* getUrl() const override { return uri_.c_str(); }

   private:
    std::u16string uri_;
  };

  class Codebook final : public IGrammar::Codebook, public Object {
   public:
    Codebook(const CNuvroGrammar& g, const xercesc::DOMElement* e);
    // The gloss of the first code of that name; "" when none (never null).
    const char16_t* lookup(const char16_t* code) const override;
    int getCount() const override { return static_cast<int>(codes_.size()); }
    // Outputs unchanged for an index outside the code book.
    void getPair(int index, const char16_t** code, const char16_t** gloss) const override;

   private:
    std::vector<const xercesc::DOMElement*> codes_;
  };

  class Addkey final : public IGrammar::Addkey, public Object {
   public:
    Addkey(const CNuvroGrammar& g, const xercesc::DOMElement* e, std::u16string name,
           std::u16string gloss, bool lemma, int index)
        : Object(g, e), name_(std::move(name)), gloss_(std::move(gloss)), lemma_(lemma), index_(index) {}
    // The key's ident.
    const char16_t* getName() const override { return name_.c_str(); }
    // The key's default value (empty when the default is the word form).
    const char16_t* getGloss() const override { return gloss_.c_str(); }
    bool isLemmaScheme() const override { return lemma_; }
    // Null when the key has no addkey element or that no code book.
    const IGrammar::Codebook* getCodebook() const override;
    // The attribute the key reads; "" when the key has no element.
    const char16_t* getAttribute() const override;
    // Its index among the grammar's additional keys (= the key table).
    int Index() const { return index_; }

   private:
    std::u16string name_;
    std::u16string gloss_;
    bool lemma_;
    int index_;
  };

  class Region final : public IGrammar::Region, public Object {
   public:
    Region(const CNuvroGrammar& g, const xercesc::DOMElement* e);
    const char16_t* getName() const override { return attr(u"name"); }
    const char16_t* getGloss() const override { return attr(u"gloss"); }
    int getValueCount() const override { return static_cast<int>(values_.size()); }
    const char16_t* getValue(int index) const override;
    // The additional key the region watches: its "addkey" is the key's
    // position in the header's key list in hexadecimal, the form key being
    // 0, so position p is additional key p − 1. Null when p names none.
    const IGrammar::Addkey* getAddkey() const override;

   private:
    std::vector<const xercesc::DOMElement*> values_;
  };

  class LemmaScheme final : public IGrammar::LemmaScheme, public Object {
   public:
    LemmaScheme(const CNuvroGrammar& g, const xercesc::DOMElement* e);
    const char16_t* getName() const override { return attr(u"name"); }
    const char16_t* getGloss() const override { return attr(u"gloss"); }
    int getFacetCount() const override { return static_cast<int>(keys_.size()); }
    const char16_t* getFacet(int index) const override;

   private:
    std::vector<const xercesc::DOMElement*> keys_;
  };

  class Attribute final : public IGrammar::Attribute, public Object {
   public:
    Attribute(const CNuvroGrammar& g, const xercesc::DOMElement* e, std::u16string owner)
        : Object(g, e), owner_(std::move(owner)) {}
    const char16_t* getName() const override { return attr(u"name"); }
    // Empty for every grammar the indexer writes (it gives attributes no
    // gloss; their descriptions reach only dsc.txt).
    const char16_t* getGloss() const override { return attr(u"gloss"); }
    const IGrammar::Namespace* getNamespace() const override;
    const IGrammar::Codebook* getCodebook() const override;
    // The owning element's name, "0" for a global attribute.
    const char16_t* getOwnerElement() const override { return owner_.c_str(); }
    ip getIP() const override;
    const char16_t* getTarget() const override { return attr(u"target"); }
    bool inBib() const override;
    // The namespace of the element that declares a local attribute (its
    // values are indexed in it); null for a global attribute, and for one
    // made for an owner other than its declaring element.
    const IGrammar::Namespace* OwnerNamespace() const;
    // The taxonomy of a MULTIDREFS item ("taxid"); empty for others.
    std::u16string_view Taxonomy() const { return attr(u"taxid"); }

   private:
    std::u16string owner_;
  };

  class Element final : public IGrammar::Element, public Object {
   public:
    Element(const CNuvroGrammar& g, const xercesc::DOMElement* e);
    const char16_t* getName() const override { return attr(u"name"); }
    const char16_t* getGloss() const override { return attr(u"gloss"); }
    int getAttributeCount() const override { return static_cast<int>(attributes_.size()); }
    const IGrammar::Attribute* getAttribute(int index) const override;
    const IGrammar::Namespace* getNamespace() const override;
    bool inBib() const override;

   private:
    std::vector<const xercesc::DOMElement*> attributes_;
  };

  class Label final : public IGrammar::Label, public Object {
   public:
    Label(const CNuvroGrammar& g, const xercesc::DOMElement* e) : Object(g, e) {}
    const char16_t* getElement() const override { return attr(u"element"); }
    const char16_t* getAttribute() const override { return attr(u"attribute"); }
  };

  // The root (the first "taxonomy" of the document), a taxonomy or one of
  // its classes. Also what a query run in a division needs of it.
  class Partition final : public IGrammar::Partition, public DivisionClasses, public Object {
   public:
    Partition(const CNuvroGrammar& g, const xercesc::DOMElement* e);
    // The taxonomy identifier or class code; empty for the root.
    const char16_t* getName() const override { return attr(u"taxid"); }
    const char16_t* getDescription() const override { return attr(u"desc"); }
    int getCount() const override { return static_cast<int>(children_.size()); }
    const IGrammar::Partition* getDivision(int index) const override;
    // True for a taxonomy whose texts carry class references.
    bool hasClasses() const override;
    // The words of the texts in this division of its parent (0 for the
    // root and for a taxonomy, whose parents have no classes).
    int getWordCount() const override;
    // Its position among its parent's divisions.
    int getIndex() const override;

    // The parent partition (null for the root) and this one's index in it.
    const Partition* ParentAndIndex(int& index) const;
    // The class of text t in this taxonomy: the index of its top-level
    // class, the class count for an unclassified text, −1 for none (no
    // table, a text outside the table, the header and the bibliography).
    int ClassOf(int text) const;
    bool IsInClass(int text, int classIndex) const { return ClassOf(text) == classIndex; }

    // --- DivisionClasses
    int DivisionIndex() const override { return getIndex(); }
    int ParentClassOf(int text) const override;

   private:
    void loadClasses() const;

    std::vector<const xercesc::DOMElement*> children_;
    // Loaded on first use, under the server's call lock.
    mutable bool loaded_ = false;
    mutable bool hasClasses_ = false;
    mutable std::vector<std::int32_t> classes_;  // by text number
  };

  explicit CNuvroGrammar(CNuvroServer& server);
  ~CNuvroGrammar();
  CNuvroGrammar(const CNuvroGrammar&) = delete;
  CNuvroGrammar& operator=(const CNuvroGrammar&) = delete;

  // Parses indexpath/nvgrammar.xml against <program path>/nvgrammar.xsd
  // and binds the keys. On the parser's first report sets message to
  // "Parser error in %s at %d,%d: %s\n", or to "The grammar names %d lemma
  // schemes, the word list %d\n" when the file names another number of
  // lemma schemes than the word list, and returns false. The word list and
  // the lemma tables must be loaded. Throws std::bad_alloc when memory runs
  // out.
  bool Load(std::u16string& message);

  // --- CNuvroIGrammar. Counts are those of the collections; an index
  // outside a collection gives null.
  int getNamespaceCount() const override;
  const IGrammar::Namespace* getNamespace(int index) const override;
  int getAddkeyCount() const override;
  const IGrammar::Addkey* getAddkey(int index) const override;
  int getLemmaSchemeCount() const override;
  const IGrammar::LemmaScheme* getLemmaScheme(int index) const override;
  int getRegionCount() const override;
  const IGrammar::Region* getRegion(int index) const override;
  int getElementCount() const override;
  const IGrammar::Element* getElement(int index) const override;
  int getGlobalAttributeCount() const override;
  const IGrammar::Attribute* getGlobalAttribute(int index) const override;
  const IGrammar::Partition* getRootPartition() const override;
  int getLabelCount() const override;
  const IGrammar::Label* getLabel(int index) const override;
  int getCodePageCount() const override;
  const char16_t* getCodePage(int index) const override;
  int getCharacterEntityCount() const override;
  // Outputs unchanged without a chartable or for an index outside it; the
  // code is read as hexadecimal.
  void getCharacterEntity(int index, const char16_t** name, int* code) const override;
  int getWTagCount() const override;
  const char16_t* getWTag(int index) const override;
  // The bytes of dsc.txt as the indexer wrote them, kept by the grammar.
  // Throws code 0 "No DSC file" when it cannot be read.
  const char* getDSC() const override;

  // --- for the rest of the server
  // The UTF-16 unit a named entity reference stands for: the chartable's
  // code for the name (in the table's radix, 10 when it has none), else
  // one of the five predefined entities; 0 when the name is unknown.
  char16_t EntityCode(std::u16string_view name) const;
  // The grammar element whose "id" is the identifier; throws code 9 "No
  // grammar element for node id" when there is none.
  const xercesc::DOMElement* FindById(std::u16string_view id) const;
  // The grammar's own object for an identifier (the same object the
  // operations above return); each throws code 9 when the identifier names
  // no element of that kind.
  const Element* ElementById(std::u16string_view id) const;
  // An attribute of an element, or a global one (owner "0").
  // A new attribute object for the identifier's element, with the owner
  // the caller names: its values are those of that element's attribute of
  // the name.
  std::unique_ptr<Attribute> AttributeById(std::u16string_view id, std::u16string_view owner) const;
  const Codebook* CodebookById(std::u16string_view id) const;
  const Region* RegionById(std::u16string_view id) const;
  const LemmaScheme* LemmaSchemeById(std::u16string_view id) const;
  const Partition* PartitionById(std::u16string_view id) const;
  // The first additional key whose identifier equals id; null when none
  // (keys without an addkey element have no identifier).
  const Addkey* FindAddkey(std::u16string_view id) const;

  // The column list of key table t (−1 the base table, then one per
  // additional key, then one per lemma scheme): per column an additional-key
  // index, −1 for the entry key, K for a scheme key that names no key.
  // Empty outside the tables.
  const std::vector<int>& ColumnKeys(int t) const;
  const std::vector<std::u16string>& SchemeNames() const { return schemeNames_; }
  const Addkey& AddkeyAt(int i) const { return *addkeys_[static_cast<std::size_t>(i)]; }
  xercesc::DOMDocument* Document() const { return document_.get(); }
  CNuvroServer& Server() const { return server_; }

 private:
  friend class Object;
  enum Collection : int {
    kNamespaces, kLabels, kWTags, kAddkeyElements, kLemmaSchemes, kRegions, kElements,
    kGlobals, kCodePages, kCharacters, kCollectionCount
  };

  bool bindKeys(std::u16string& message);
  void indexCollections();
  const std::vector<const xercesc::DOMElement*>& items(Collection c) const {
    return collections_[static_cast<std::size_t>(c)];
  }
  const xercesc::DOMElement* item(Collection c, int index) const;

  // The one object of a DOM element, made on first request.
  template <typename T, typename... A>
  const T* cached(const xercesc::DOMElement* e, A&&... args) const;
  const Namespace* namespaceOf(std::u16string_view uri) const;
  const Codebook* firstCodebookBelow(const xercesc::DOMElement* e) const;
  const Partition* partitionOf(const xercesc::DOMElement* e) const;
  const Attribute* attributeOf(const xercesc::DOMElement* e, std::u16string_view owner) const;

  CNuvroServer& server_;
  std::unique_ptr<ValidatingParser> parser_;
  DocumentPtr document_;
  std::vector<std::unique_ptr<Addkey>> addkeys_;
  std::vector<std::vector<int>> columns_;  // per key table t at t + 1
  std::vector<std::u16string> schemeNames_;
  std::vector<std::vector<const xercesc::DOMElement*>> collections_;
  const xercesc::DOMElement* root_ = nullptr;       // the first taxonomy
  const xercesc::DOMElement* chartable_ = nullptr;
  int radix_ = 10;

  // Made on first request, under the server's call lock.
  mutable std::unordered_map<const xercesc::DOMElement*, std::unique_ptr<Object>> objects_;
  mutable std::unordered_map<std::u16string, std::unique_ptr<Namespace>> namespacesByUri_;
  mutable std::optional<std::string> dsc_;
};

}  // namespace server
