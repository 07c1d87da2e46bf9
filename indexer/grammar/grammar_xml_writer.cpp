// indexer/grammar/grammar_xml_writer.cpp
//
// nvgrammar.xml: the corpus grammar the server loads (and validates against
// server/schemas/nvgrammar.xsd). The document element nvgrammar is in the
// corpus namespace; every other element is made without a namespace. Its
// children, in order: labels, wtags, addkeys, lemmaschemes, regions,
// namespaces, elements (globals first), taxonomies (one root taxonomy),
// chartable (only with entities), coderanges. Elements that the server
// finds again carry an id "id%08X" from one counter that starts at 1 and
// follows document order; the tree is built in document order so that the
// counter does.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "indexer/errors.h"
#include "indexer/grammar/grammar_collector.h"
#include "indexer/grammar/grammar_entries.h"
#include "indexer/grammar/grammar_output.h"
#include "indexer/grammar/unicode_block_lookup.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/xml.h"

namespace indexer {

using namespace grammar_detail;
using namespace xercesc;

namespace {

// Streams the serialiser's bytes into the grammar file. Xerces cannot take
// an exception through its writer, so a failure is kept and thrown after.
class OutputTarget : public XMLFormatTarget {
 public:
  explicit OutputTarget(GrammarOutput& out) : out_(out) {}
  void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                  XMLFormatter* const) override {
    out_.writeNoThrow(std::string_view(reinterpret_cast<const char*>(toWrite), count));
  }
  void flush() override {}

 private:
  GrammarOutput& out_;
};

// Any report of the serialiser fails the grammar: a document the server
// cannot read back must not count as written.
class WriterErrors : public DOMErrorHandler {
 public:
  bool handleError(const DOMError&) override {
    failed = true;
    return false;
  }
  bool failed = false;
};

struct DocumentDeleter {
  void operator()(DOMDocument* d) const { d->release(); }
};
struct SerializerDeleter {
  void operator()(DOMLSSerializer* s) const { s->release(); }
};
struct OutputDeleter {
  void operator()(DOMLSOutput* o) const { o->release(); }
};

// A value as XML 1.0 can carry it. A text with errors can hand the indexer
// characters XML forbids (a control character in an attribute value, which
// the parser reports and goes on past); they become U+FFFD instead of
// making the grammar unwritable.
std::u16string xmlCharacters(const std::u16string& value) {
  std::u16string out = value;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0xD800 && c <= 0xDFFF) ||
        c == 0xFFFE || c == 0xFFFF)
      out[i] = u'\uFFFD';
  }
  return out;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(DOMDocument* document) : document_(document) {}

  DOMElement* add(DOMElement* parent, const char16_t* tag, bool withId) {
    DOMElement* e = document_->createElement(tag);
    if (withId) {
      std::u16string id = platform::format(u"id%08X", ++idCounter_);
      e->setAttribute(u"id", id.c_str());
    }
    parent->appendChild(e);
    return e;
  }
  static void set(DOMElement* e, const char16_t* name, const std::u16string& value) {
    e->setAttribute(name, xmlCharacters(value).c_str());
  }
  static void set(DOMElement* e, const char16_t* name, std::int64_t value) {
    e->setAttribute(name, platform::decimal16(value).c_str());
  }

 private:
  DOMDocument* document_;
  std::uint32_t idCounter_ = 0;
};

std::u16string hex4(unsigned value) { return platform::format(u"%04x", value); }

}  // namespace

void CGrammarCollector::WriteGrammarXml(std::u16string_view path) const {
  platform::XmlPlatform xml;
  const SpecView spec = SpecView::of(header_);
  const State& s = *state_;

  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"LS");
  std::unique_ptr<DOMDocument, DocumentDeleter> document(
      impl->createDocument(platform::kCorpusNamespace, u"nvgrammar", nullptr));
  DOMElement* root = document->getDocumentElement();
  TreeBuilder tree(document.get());

  DOMElement* labels = tree.add(root, u"labels", false);
  for (const corpus_model::_lab& lab : spec.references) {
    std::u16string first = lab.elements.empty() ? std::u16string() : lab.elements.front();
    DOMElement* label = tree.add(labels, u"label", true);
    if (lab.pseudoSource && lab.pseudoKind == corpus_model::kPseudoLineNo) {
      tree.set(label, u"element", u"#LINE");
      tree.set(label, u"attribute", u"#AUTO");
    } else if (lab.pseudoSource) {
      tree.set(label, u"element", u"#FILE");
      tree.set(label, u"attribute", u"#AUTO");
    } else if (lab.countSource) {
      tree.set(label, u"element", first);
      tree.set(label, u"attribute", u"#AUTO");
    } else {
      tree.set(label, u"element", first);
      tree.set(label, u"attribute", lab.attribute);
    }
  }

  DOMElement* wtags = tree.add(root, u"wtags", false);
  for (const std::u16string& w : spec.wordElements)
    tree.set(tree.add(wtags, u"wtag", true), u"gi", w);

  auto codeElement = [&](DOMElement* codebook, const ValueEntry& v) {
    DOMElement* code = tree.add(codebook, u"code", true);
    tree.set(code, u"name", v.value);
    tree.set(code, u"freq", v.count);
    tree.set(code, u"gloss", v.gloss.empty() ? v.value : v.gloss);
  };

  DOMElement* addkeys = tree.add(root, u"addkeys", false);
  for (const KeyEntry& k : s.keys) {
    DOMElement* addkey = tree.add(addkeys, u"addkey", true);
    tree.set(addkey, u"name", k.ident);
    if (k.lemmaKey) tree.set(addkey, u"lemma", u"yes");
    tree.set(addkey, u"freq", k.count);
    tree.set(addkey, u"gloss", k.description);
    tree.set(addkey, u"attribute", k.attribute);
    DOMElement* codebook = tree.add(addkey, u"codebook", true);
    for (const ValueEntry* v : k.values.sorted()) codeElement(codebook, *v);
    if (k.defaultFromForm == 0) {
      DOMElement* code = tree.add(codebook, u"code", true);
      tree.set(code, u"name", k.defaultValue);
      tree.set(code, u"gloss", k.defaultValue);
    }
  }

  DOMElement* schemes = tree.add(root, u"lemmaschemes", false);
  for (const corpus_model::_ls& ls : spec.lemmaSchemes) {
    DOMElement* scheme = tree.add(schemes, u"lemmascheme", true);
    tree.set(scheme, u"name", ls.name);
    tree.set(scheme, u"gloss", ls.gloss);
    for (const std::u16string& key : ls.keyNames)
      tree.set(tree.add(scheme, u"key", false), u"name", key);
  }

  DOMElement* regions = tree.add(root, u"regions", false);
  for (const corpus_model::_region& r : spec.regions) {
    DOMElement* region = tree.add(regions, u"region", true);
    tree.set(region, u"name", r.name);
    tree.set(region, u"gloss", r.gloss);
    // A region without a key reads as no key position at all.
    tree.set(region, u"addkey", hex4(static_cast<std::uint32_t>(r.keyIndex)));
    for (const std::u16string& value : r.elements)
      tree.set(tree.add(region, u"value", false), u"name", value);
  }

  DOMElement* namespaces = tree.add(root, u"namespaces", false);
  for (const NamespaceEntry& n : s.namespaces) {
    DOMElement* ns = tree.add(namespaces, u"namespace", true);
    tree.set(ns, u"uri", n.uri);
    tree.set(ns, u"freq", n.count);
  }

  auto attributeElements = [&](DOMElement* parent, const AttributeEntry& a) {
    DOMElement* att = tree.add(parent, u"attribute", true);
    tree.set(att, u"name", a.name);
    tree.set(att, u"freq", a.count);
    if (a.inBibliography) tree.set(att, u"bib", u"yes");
    if (!a.ns.empty()) tree.set(att, u"ns", a.ns);
    switch (a.policy) {
      case corpus_model::kPolicyContent:
        tree.set(att, u"ip", u"CDATA");
        if (a.codeBook && a.values.size() > 0) {
          DOMElement* codebook = tree.add(att, u"codebook", true);
          for (const ValueEntry* v : a.values.sorted()) codeElement(codebook, *v);
        }
        break;
      case corpus_model::kPolicyTaxonomy:
        for (const corpus_model::_taxonomy& tax : spec.taxonomies) {
          DOMElement* multi = tree.add(parent, u"attribute", true);
          tree.set(multi, u"name", a.name);
          tree.set(multi, u"ip", u"MULTIDREFS");
          tree.set(multi, u"taxid", tax.identifier);
          DOMElement* menu = tree.add(multi, u"menu", false);
          for (const corpus_model::_category& c : tax.classes) {
            DOMElement* item = tree.add(menu, u"item", false);
            tree.set(item, u"taxid", c.code);
            tree.set(item, u"desc", c.gloss);
          }
        }
        break;
      case corpus_model::kPolicyJoinFrom:
        tree.set(att, u"ip", u"IDREF");
        tree.set(att, u"target", a.joinTarget);
        break;
      case corpus_model::kPolicyJoinTo:
        tree.set(att, u"ip", u"ID");
        break;
      default:
        break;
    }
  };

  // Attribute entries by (element name, element namespace), first-use order.
  std::unordered_map<std::u16string, std::vector<const AttributeEntry*>> groups;
  auto groupKey = [](std::u16string_view name, std::u16string_view ns) {
    std::u16string key(name);
    key.push_back(u'\0');
    key.append(ns);
    return key;
  };
  for (const AttributeEntry& a : s.attributes)
    groups[groupKey(a.elementName, a.elementNs)].push_back(&a);
  auto attributesOf = [&](std::u16string_view name,
                          std::u16string_view ns) -> const std::vector<const AttributeEntry*>& {
    static const std::vector<const AttributeEntry*> kNone;
    auto it = groups.find(groupKey(name, ns));
    return it == groups.end() ? kNone : it->second;
  };

  DOMElement* elements = tree.add(root, u"elements", false);
  DOMElement* globals = tree.add(elements, u"globals", false);
  for (const AttributeEntry* a : attributesOf(u"", u"")) attributeElements(globals, *a);
  std::vector<const ElementEntry*> sorted;
  sorted.reserve(s.elements.size());
  for (const ElementEntry& e : s.elements) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(),
            [](const ElementEntry* a, const ElementEntry* b) { return a->name < b->name; });
  for (const ElementEntry* e : sorted) {
    DOMElement* element = tree.add(elements, u"element", true);
    tree.set(element, u"name", e->name);
    tree.set(element, u"freq", e->count);
    tree.set(element, u"gloss", e->description);
    if (!e->ns.empty()) tree.set(element, u"ns", e->ns);
    if (e->inBibliography) tree.set(element, u"bib", u"yes");
    for (const AttributeEntry* a : attributesOf(e->name, e->ns)) attributeElements(element, *a);
  }

  DOMElement* taxonomies = tree.add(root, u"taxonomies", false);
  DOMElement* rootTaxonomy = tree.add(taxonomies, u"taxonomy", true);
  tree.set(rootTaxonomy, u"desc", u"root");
  for (const corpus_model::_taxonomy& tax : spec.taxonomies) {
    DOMElement* taxonomy = tree.add(rootTaxonomy, u"taxonomy", true);
    tree.set(taxonomy, u"taxid", tax.identifier);
    tree.set(taxonomy, u"desc", tax.gloss);
    for (const corpus_model::_category& c : tax.classes) {
      DOMElement* cls = tree.add(taxonomy, u"class", true);
      tree.set(cls, u"taxid", c.code);
      tree.set(cls, u"desc", c.gloss);
    }
    DOMElement* unclassified = tree.add(taxonomy, u"class", true);
    tree.set(unclassified, u"taxid", tax.unclassified);
    tree.set(unclassified, u"desc", tax.unclassified);
  }

  if (!s.entities.empty()) {
    DOMElement* chartable = tree.add(root, u"chartable", false);
    tree.set(chartable, u"radix", u"16");
    for (const EntityEntry& e : s.entities) {
      DOMElement* ch = tree.add(chartable, u"char", true);
      tree.set(ch, u"name", e.name);
      tree.set(ch, u"freq", e.count);
      tree.set(ch, u"code", hex4(e.text.empty() ? 0xFFFFu : static_cast<unsigned>(e.text.front())));
    }
  }

  DOMElement* coderanges = tree.add(root, u"coderanges", false);
  const UnicodeBlockLookup& blocks = UnicodeBlockLookup::instance();
  for (std::size_t b = 0; b < s.blockUsed.size(); ++b)
    if (s.blockUsed[b])
      tree.set(tree.add(coderanges, u"charset", true), u"name",
               std::u16string(blocks.name(static_cast<int>(b))));

  GrammarOutput out(path);
  OutputTarget target(out);
  WriterErrors errors;
  std::unique_ptr<DOMLSSerializer, SerializerDeleter> serializer(impl->createLSSerializer());
  serializer->getDomConfig()->setParameter(XMLUni::fgDOMErrorHandler, &errors);
  std::unique_ptr<DOMLSOutput, OutputDeleter> output(impl->createLSOutput());
  output->setByteStream(&target);
  bool written = false;
  try {
    written = serializer->write(document.get(), output.get());
  } catch (const XMLException&) {
    written = false;
  } catch (const DOMException&) {
    written = false;
  }
  out.check();
  if (!written || errors.failed) throw new CDiskCreateErr(out.path(), "DOM writer error");
  out.commit();
}

}  // namespace indexer
