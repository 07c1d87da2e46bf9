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

void addLabels(TreeBuilder& tree, DOMElement* root, const std::vector<corpus_model::_lab>& references) {
  DOMElement* labels = tree.add(root, u"labels", false);
  for (const corpus_model::_lab& lab : references) {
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
}

void addWordTags(TreeBuilder& tree, DOMElement* root, const std::vector<std::u16string>& wordElements) {
  DOMElement* wtags = tree.add(root, u"wtags", false);
  for (const std::u16string& w : wordElements) tree.set(tree.add(wtags, u"wtag", true), u"gi", w);
}

void addCode(TreeBuilder& tree, DOMElement* codebook, const ValueEntry& v) {
  DOMElement* code = tree.add(codebook, u"code", true);
  tree.set(code, u"name", v.value);
  tree.set(code, u"freq", v.count);
  tree.set(code, u"gloss", v.gloss.empty() ? v.value : v.gloss);
}

// The additional keys, each with the code book of its values (and its
// default value when the text never gave it).
void addKeys(TreeBuilder& tree, DOMElement* root, const std::vector<KeyEntry>& keys) {
  DOMElement* addkeys = tree.add(root, u"addkeys", false);
  for (const KeyEntry& k : keys) {
    DOMElement* addkey = tree.add(addkeys, u"addkey", true);
    tree.set(addkey, u"name", k.ident);
    if (k.lemmaKey) tree.set(addkey, u"lemma", u"yes");
    tree.set(addkey, u"freq", k.count);
    tree.set(addkey, u"gloss", k.description);
    tree.set(addkey, u"attribute", k.attribute);
    DOMElement* codebook = tree.add(addkey, u"codebook", true);
    for (const ValueEntry* v : k.values.sorted()) addCode(tree, codebook, *v);
    if (k.defaultFromForm == 0) {
      DOMElement* code = tree.add(codebook, u"code", true);
      tree.set(code, u"name", k.defaultValue);
      tree.set(code, u"gloss", k.defaultValue);
    }
  }
}

void addLemmaSchemes(TreeBuilder& tree, DOMElement* root, const std::vector<corpus_model::_ls>& lemmaSchemes) {
  DOMElement* schemes = tree.add(root, u"lemmaschemes", false);
  for (const corpus_model::_ls& ls : lemmaSchemes) {
    DOMElement* scheme = tree.add(schemes, u"lemmascheme", true);
    tree.set(scheme, u"name", ls.name);
    tree.set(scheme, u"gloss", ls.gloss);
    for (const std::u16string& key : ls.keyNames) tree.set(tree.add(scheme, u"key", false), u"name", key);
  }
}

void addRegions(TreeBuilder& tree, DOMElement* root, const std::vector<corpus_model::_region>& specRegions) {
  DOMElement* regions = tree.add(root, u"regions", false);
  for (const corpus_model::_region& r : specRegions) {
    DOMElement* region = tree.add(regions, u"region", true);
    tree.set(region, u"name", r.name);
    tree.set(region, u"gloss", r.gloss);
    // A region without a key reads as no key position at all.
    tree.set(region, u"addkey", hex4(static_cast<std::uint32_t>(r.keyIndex)));
    for (const std::u16string& value : r.elements) tree.set(tree.add(region, u"value", false), u"name", value);
  }
}

void addNamespaces(TreeBuilder& tree, DOMElement* root, const std::vector<NamespaceEntry>& entries) {
  DOMElement* namespaces = tree.add(root, u"namespaces", false);
  for (const NamespaceEntry& n : entries) {
    DOMElement* ns = tree.add(namespaces, u"namespace", true);
    tree.set(ns, u"uri", n.uri);
    tree.set(ns, u"freq", n.count);
  }
}

// An attribute's elements by its policy: a taxonomy attribute gets one
// more, beside it, per taxonomy, with the taxonomy's classes as its menu.
void addAttribute(TreeBuilder& tree, DOMElement* parent, const AttributeEntry& a,
                  const std::vector<corpus_model::_taxonomy>& taxonomies) {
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
        for (const ValueEntry* v : a.values.sorted()) addCode(tree, codebook, *v);
      }
      break;
    case corpus_model::kPolicyTaxonomy:
      for (const corpus_model::_taxonomy& tax : taxonomies) {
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
}

// The global attributes, then every element by name with its attributes.
void addElements(TreeBuilder& tree, DOMElement* root, const ElementListing& listing,
                 const std::vector<corpus_model::_taxonomy>& taxonomies) {
  DOMElement* elements = tree.add(root, u"elements", false);
  DOMElement* globals = tree.add(elements, u"globals", false);
  for (const AttributeEntry* a : listing.AttributesOf(u"", u"")) addAttribute(tree, globals, *a, taxonomies);
  for (const ElementEntry* e : listing.ByName()) {
    DOMElement* element = tree.add(elements, u"element", true);
    tree.set(element, u"name", e->name);
    tree.set(element, u"freq", e->count);
    tree.set(element, u"gloss", e->description);
    if (!e->ns.empty()) tree.set(element, u"ns", e->ns);
    if (e->inBibliography) tree.set(element, u"bib", u"yes");
    for (const AttributeEntry* a : listing.AttributesOf(e->name, e->ns)) addAttribute(tree, element, *a, taxonomies);
  }
}

// One root taxonomy holding each taxonomy with its classes and its class
// of the unclassified.
void addTaxonomies(TreeBuilder& tree, DOMElement* root, const std::vector<corpus_model::_taxonomy>& specTaxonomies) {
  DOMElement* taxonomies = tree.add(root, u"taxonomies", false);
  DOMElement* rootTaxonomy = tree.add(taxonomies, u"taxonomy", true);
  tree.set(rootTaxonomy, u"desc", u"root");
  for (const corpus_model::_taxonomy& tax : specTaxonomies) {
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
}

// The character entities met (none: no chartable), in hexadecimal.
void addCharTable(TreeBuilder& tree, DOMElement* root, const std::vector<EntityEntry>& entities) {
  if (entities.empty()) return;
  DOMElement* chartable = tree.add(root, u"chartable", false);
  tree.set(chartable, u"radix", u"16");
  for (const EntityEntry& e : entities) {
    DOMElement* ch = tree.add(chartable, u"char", true);
    tree.set(ch, u"name", e.name);
    tree.set(ch, u"freq", e.count);
    tree.set(ch, u"code", hex4(e.text.empty() ? 0xFFFFu : static_cast<unsigned>(e.text.front())));
  }
}

void addCodeRanges(TreeBuilder& tree, DOMElement* root, const std::vector<bool>& blockUsed) {
  DOMElement* coderanges = tree.add(root, u"coderanges", false);
  const UnicodeBlockLookup& blocks = UnicodeBlockLookup::instance();
  for (std::size_t b = 0; b < blockUsed.size(); ++b)
    if (blockUsed[b])
      tree.set(tree.add(coderanges, u"charset", true), u"name", std::u16string(blocks.name(static_cast<int>(b))));
}

// The document into the grammar file; "DOM writer error" when the
// serialiser fails or reports anything.
void serialise(DOMImplementation* impl, DOMDocument* document, std::u16string_view path) {
  GrammarOutput out(path);
  OutputTarget target(out);
  WriterErrors errors;
  std::unique_ptr<DOMLSSerializer, SerializerDeleter> serializer(impl->createLSSerializer());
  serializer->getDomConfig()->setParameter(XMLUni::fgDOMErrorHandler, &errors);
  std::unique_ptr<DOMLSOutput, OutputDeleter> output(impl->createLSOutput());
  output->setByteStream(&target);
  bool written = false;
  try {
    written = serializer->write(document, output.get());
  } catch (const XMLException&) {
    written = false;
  } catch (const DOMException&) {
    written = false;
  }
  out.check();
  if (!written || errors.failed) throw new CDiskCreateErr(out.path(), "DOM writer error");
  out.commit();
}

}  // namespace

void CGrammarCollector::WriteGrammarXml(std::u16string_view path) const {
  platform::XmlPlatform xml;
  const SpecView spec = SpecView::of(header_);
  const State& s = *state_;

  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"LS");
  std::unique_ptr<DOMDocument, DocumentDeleter> document(
      impl->createDocument(platform::kCorpusNamespace, u"nvgrammar", nullptr));
  DOMElement* root = document->getDocumentElement();
  // In document order, which the elements' ids follow.
  TreeBuilder tree(document.get());
  addLabels(tree, root, spec.references);
  addWordTags(tree, root, spec.wordElements);
  addKeys(tree, root, s.keys);
  addLemmaSchemes(tree, root, spec.lemmaSchemes);
  addRegions(tree, root, spec.regions);
  addNamespaces(tree, root, s.namespaces);
  addElements(tree, root, ElementListing(s.elements, s.attributes), spec.taxonomies);
  addTaxonomies(tree, root, spec.taxonomies);
  addCharTable(tree, root, s.entities);
  addCodeRanges(tree, root, s.blockUsed);
  serialise(impl, document.get(), path);
}

}  // namespace indexer
