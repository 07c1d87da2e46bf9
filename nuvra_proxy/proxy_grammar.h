// nuvra_proxy/proxy_grammar.h
//
// CNuvroProxyGrammar: the corpus grammar of a proxy server. Nothing of the
// grammar is cached between calls: counts are asked for on every call and
// each item is fetched when it is asked for. The objects made from the
// replies belong to the grammar and live until the proxy server is
// deleted; an item whose reply equals one already held is answered by the
// object already made, so asking again does not grow the proxy. Grammar
// objects name their counterparts on the server by the identifiers the
// server sent; the proxy never makes one up.
// Not thread-safe, like the proxy server.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>

#include "server/include/nuvro.h"

namespace proxy {

namespace api = NUVRO_NAMESPACE;
// Gives the client a read-only view of the corpus grammar through the nested interface types that
// the API defines. The grammar's own getters take an index and hand out nested objects as const
// pointers, which callers must not delete because the grammar owns them. A nested object answers
// plain questions from the values it was built with. Those that lead on to other items keep a
// reference to the grammar, or for a codebook to the server, and go back through it. Created
// objects share one map, which even const getters may fill. Only references to the server are
// needed here, so a forward declaration is enough.
class CNuvroProxyServer;

// Inside this class an unqualified Namespace, Codebook or Attribute means the proxy's own type,
// which hides the interface type of the same name. That is why the overriding getters spell out
// api::CNuvroIGrammar:: in their return types, while the private factories further down return the
// proxy types.
class CNuvroProxyGrammar final : public api::CNuvroIGrammar {
 public:
  // What every nested object is besides its interface: owned by the grammar.
  class Object {
   public:
    // The map of held objects deletes them through this base, so the destructor has to be virtual.
    // Without it the strings inside the derived objects would not be destroyed properly.
    virtual ~Object() = default;
  };

  class Namespace final : public api::CNuvroIGrammar::Namespace, public Object {
   public:
    explicit Namespace(std::u16string uri) : uri_(std::move(uri)) {}
    // The pointer leads into uri_, which is set once in the constructor, so it stays valid for as
    // long as the grammar keeps this object.
    const char16_t* getUrl() const override { return uri_.c_str(); }

   private:
    std::u16string uri_;
  };

  class Codebook final : public api::CNuvroIGrammar::Codebook, public Object {
   public:
    // Takes the server and not the grammar: its methods give back text and counts, never another
    // grammar object, so it has no need of the factories.
    Codebook(CNuvroProxyServer& server, std::u16string id) : server_(server), id_(std::move(id)) {}
    const char16_t* lookup(const char16_t* code) const override;
    int getCount() const override;
    void getPair(int index, const char16_t** code, const char16_t** gloss) const override;
    // The name by which the server knows this codebook. It is a different thing from the codes
    // passed to lookup().
    const std::u16string& identifier() const { return id_; }

   private:
    CNuvroProxyServer& server_;
    std::u16string id_;
  };

  class Addkey final : public api::CNuvroIGrammar::Addkey, public Object {
   public:
    // The values are taken over as one block when the object is made and do not change afterwards.
    // Links to other items, such as codebook and attribute, are stored as text and not as
    // pointers, so an Addkey can exist before the items it refers to have been fetched.
    struct Values {
      std::u16string id, name, gloss;
      bool lemma = false;
      std::u16string codebook, attribute;
    };
    Addkey(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    // This pointer and those of the other text getters lead into v_. Since the accessors are const
    // and v_ is not mutable, no later call can invalidate them.
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getGloss() const override { return v_.gloss.c_str(); }
    bool isLemmaScheme() const override { return v_.lemma; }
    const api::CNuvroIGrammar::Codebook* getCodebook() const override;
    const char16_t* getAttribute() const override { return v_.attribute.c_str(); }
    const std::u16string& identifier() const { return v_.id; }

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  class Region final : public api::CNuvroIGrammar::Region, public Object {
   public:
    struct Values {
      std::u16string id, name, gloss;
      // Only the number of values is stored. The values themselves are not part of this block, so
      // getValue() cannot answer from it alone.
      int valueCount = 0;
      int key = -1;  // the index of its additional key in the grammar
    };
    Region(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getGloss() const override { return v_.gloss.c_str(); }
    int getValueCount() const override { return v_.valueCount; }
    const char16_t* getValue(int index) const override;
    const api::CNuvroIGrammar::Addkey* getAddkey() const override;

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  class LemmaScheme final : public api::CNuvroIGrammar::LemmaScheme, public Object {
   public:
    struct Values {
      std::u16string id, name, gloss;
      // As with a region, the count is held but the facets are not; getFacet() needs more than
      // this block.
      int facetCount = 0;
    };
    LemmaScheme(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getGloss() const override { return v_.gloss.c_str(); }
    int getFacetCount() const override { return v_.facetCount; }
    const char16_t* getFacet(int index) const override;

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  class Attribute final : public api::CNuvroIGrammar::Attribute, public Object {
   public:
    // namespaceUri and codebook are the textual forms of what getNamespace() and getCodebook()
    // return as objects, while owner and target are handed out as they stand.
    struct Values {
      std::u16string id, name, gloss, namespaceUri, codebook, owner;
      ip kind = IP_CDATA;
      std::u16string target;
      bool bib = false;
    };
    Attribute(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getGloss() const override { return v_.gloss.c_str(); }
    const api::CNuvroIGrammar::Namespace* getNamespace() const override;
    const api::CNuvroIGrammar::Codebook* getCodebook() const override;
    const char16_t* getOwnerElement() const override { return v_.owner.c_str(); }
    ip getIP() const override { return v_.kind; }
    const char16_t* getTarget() const override { return v_.target.c_str(); }
    bool inBib() const override { return v_.bib; }
    const std::u16string& identifier() const { return v_.id; }

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  class Element final : public api::CNuvroIGrammar::Element, public Object {
   public:
    struct Values {
      std::u16string id, name, gloss;
      // Bounds the indexes for getAttribute(). The attributes are separate objects and are not
      // stored in the element.
      int attributeCount = 0;
      std::u16string namespaceUri;
      bool bib = false;
    };
    Element(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getGloss() const override { return v_.gloss.c_str(); }
    int getAttributeCount() const override { return v_.attributeCount; }
    const api::CNuvroIGrammar::Attribute* getAttribute(int index) const override;
    const api::CNuvroIGrammar::Namespace* getNamespace() const override;
    bool inBib() const override { return v_.bib; }

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  class Label final : public api::CNuvroIGrammar::Label, public Object {
   public:
    // A label is complete with these two strings: it has no server identifier and no reference
    // back to the grammar, so it can never cause a remote call.
    Label(std::u16string element, std::u16string attribute)
        : element_(std::move(element)), attribute_(std::move(attribute)) {}
    const char16_t* getElement() const override { return element_.c_str(); }
    const char16_t* getAttribute() const override { return attribute_.c_str(); }

   private:
    std::u16string element_, attribute_;
  };

  class Partition final : public api::CNuvroIGrammar::Partition, public Object {
   public:
    // Holds what getName(), getDescription(), getCount() and hasClasses() answer. The word count
    // and the index have no field here, so getWordCount() and getIndex() cannot be answered from
    // this block.
    struct Values {
      std::u16string id, name, description;
      int count = 0;
      bool classes = false;
    };
    Partition(CNuvroProxyGrammar& grammar, Values v) : grammar_(grammar), v_(std::move(v)) {}
    const char16_t* getName() const override { return v_.name.c_str(); }
    const char16_t* getDescription() const override { return v_.description.c_str(); }
    int getCount() const override { return v_.count; }
    const api::CNuvroIGrammar::Partition* getDivision(int index) const override;
    bool hasClasses() const override { return v_.classes; }
    int getWordCount() const override;
    int getIndex() const override;
    // Sent to the server when a text is classified or a division is turned into a text filter.
    // Those operations accept only partitions of this class, because the interface type offers no
    // identifier.
    const std::u16string& identifier() const { return v_.id; }

   private:
    CNuvroProxyGrammar& grammar_;
    Values v_;
  };

  explicit CNuvroProxyGrammar(CNuvroProxyServer& server) : server_(server) {}
  // Nested objects hold a reference to the grammar that made them, so it must stay at one address.
  // Deleting the copy operations also keeps the compiler from supplying move operations.
  CNuvroProxyGrammar(const CNuvroProxyGrammar&) = delete;
  CNuvroProxyGrammar& operator=(const CNuvroProxyGrammar&) = delete;

  int getNamespaceCount() const override;
  const api::CNuvroIGrammar::Namespace* getNamespace(int index) const override;
  int getAddkeyCount() const override;
  const api::CNuvroIGrammar::Addkey* getAddkey(int index) const override;
  int getLemmaSchemeCount() const override;
  const api::CNuvroIGrammar::LemmaScheme* getLemmaScheme(int index) const override;
  int getRegionCount() const override;
  const api::CNuvroIGrammar::Region* getRegion(int index) const override;
  int getElementCount() const override;
  const api::CNuvroIGrammar::Element* getElement(int index) const override;
  int getGlobalAttributeCount() const override;
  const api::CNuvroIGrammar::Attribute* getGlobalAttribute(int index) const override;
  const api::CNuvroIGrammar::Partition* getRootPartition() const override;
  int getLabelCount() const override;
  const api::CNuvroIGrammar::Label* getLabel(int index) const override;
  int getCodePageCount() const override;
  const char16_t* getCodePage(int index) const override;
  int getCharacterEntityCount() const override;
  void getCharacterEntity(int index, const char16_t** name, int* code) const override;
  int getWTagCount() const override;
  const char16_t* getWTag(int index) const override;
  const char* getDSC() const override;

  // Gives nested objects that hold only the grammar a way to the connection.
  CNuvroProxyServer& server() const { return server_; }

  // The objects a reply describes, made once per distinct reply.
  const Namespace* namespaceFor(const std::u16string& uri) const;
  const Codebook* codebookFor(const std::u16string& id) const;  // null for "null"
  // Takes the nested Values type by name, so Attribute has to be declared above this line; the
  // same goes for Partition below.
  const Attribute* attributeFor(Attribute::Values v) const;
  const Partition* partitionFor(Partition::Values v) const;

 private:
  // Looks up or makes a T, with key as its identity in objects_. All kinds share that one map, so
  // the key must tell kinds apart as well as values: a namespace and a codebook with equal text
  // must not meet under one key. Where several strings go into a key, "ab" with "c" must also
  // differ from "a" with "bc".
  template <typename T, typename... A>
  const T* held(std::u16string key, A&&... args) const;

  CNuvroProxyServer& server_;
  // Every nested object made, by its kind and the values it holds.
  mutable std::map<std::u16string, std::unique_ptr<Object>> objects_;
  // Pointers from c_str() remain good when further texts are added. In a vector, growth would move
  // the strings, and pointers to short ones would dangle.
  mutable std::set<std::string> dsc_;  // each description text once; nodes never move
};

}  // namespace proxy
