// samples/tests/corpus_check.cpp
#include "samples/tests/corpus_check.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace samples {
namespace {

using namespace xercesc;
using platform::utf16ToUtf8;
using platform::xview;

// xml:id is looked up by this namespace and the local name "id", never by its prefix.
constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

std::string u8(std::u16string_view s) { return utf16ToUtf8(s); }

// --- the two UTF-16 line files ---

// Splits a line file into its lines, checking the byte format every reader
// of these files relies on: FF FE, little-endian units, each line ended by
// exactly one U+000A, no carriage return.
bool readLineFile(const std::filesystem::path& path, std::vector<std::string>& lines,
                  std::vector<std::string>& problems) {
  std::string bytes;
  platform::Status s = platform::readWholeFile(path, bytes);
  const std::string where = path.filename().string();
  if (!s) {
    problems.push_back(s.message());
    return false;
  }
  // The even byte count matters to the loop below as well: it reads bytes[i + 1] without a check
  // of its own.
  if (bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xfe' || bytes.size() % 2 != 0) {
    problems.push_back(where + ": does not begin with FF FE or has an odd byte count");
    return false;
  }
  std::u16string line;
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    // Both casts to unsigned char prevent sign extension. The bytes E9 00 must give U+00E9; a
    // negative char would set all the upper bits of the unit.
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8);
    // The carriage return is reported but stays in the line, so a line that holds one will usually
    // fail its comparison in checkCorpus too.
    if (unit == u'\r') problems.push_back(where + ": carriage return in line " + std::to_string(lines.size() + 1));
    if (unit == u'\n') {
      lines.push_back(u8(line));
      line.clear();
    } else {
      line += unit;
    }
  }
  // The unended rest is reported but not added to lines. The result is still true, because the
  // lines before it can be checked.
  if (!line.empty()) problems.push_back(where + ": last line has no line end");
  return true;
}

// The value between prefix and suffix of a line, unescaped; false when the
// line is not of that form or holds an unescaped "<" or a bare "&".
bool lineValue(const std::string& line, std::string_view prefix, std::string_view suffix, std::string& value) {
  // The length test comes first so that prefix and suffix cannot overlap in a short line, and so
  // that the subtraction for raw below cannot wrap around.
  if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
      line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string raw = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  // A line of the wrong form leaves value as it was; one refused further down leaves the part
  // decoded so far. Callers that use value after a false result must expect either.
  value.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '<') return false;
    if (raw[i] == '&') {
      if (raw.compare(i, 5, "&amp;") == 0) {
        value += '&';
        // This stops on the semicolon, which the loop's own increment then passes. The same holds
        // for the step of 3 for "&lt;".
        i += 4;
      } else if (raw.compare(i, 4, "&lt;") == 0) {
        value += '<';
        i += 3;
      } else {
        // Just the two references above are accepted. "&gt;", "&quot;" and numeric references make
        // the line invalid here, although an XML parser would take them.
        return false;
      }
    } else {
      value += raw[i];
    }
  }
  return true;
}

// --- XML parsing ---

class CountingErrors : public ErrorHandler {
 public:
  // The list is held by reference and must outlive this object, which in turn must outlive the
  // parse it is registered for.
  explicit CountingErrors(std::string where, std::vector<std::string>& problems)
      : where_(std::move(where)), problems_(problems) {}
  void warning(const SAXParseException& e) override { note("warning", e); }
  void error(const SAXParseException& e) override { note("error", e); }
  // Like the other two handlers this records and returns instead of throwing, so a caller sees a
  // failed parse in the problem list or in the parser's error count, not as an exception.
  void fatalError(const SAXParseException& e) override { note("fatal error", e); }
  // The parser may call this when a parse begins. Doing nothing keeps the problems already
  // collected from earlier files.
  void resetErrors() override {}

 private:
  void note(const char* kind, const SAXParseException& e) {
    problems_.push_back(where_ + ":" + std::to_string(e.getLineNumber()) + ": " + kind + ": " +
                        u8(xview(e.getMessage())));
  }
  std::string where_;
  std::vector<std::string>& problems_;
};

std::u16string attr(const DOMElement* e, std::u16string_view name) {
  // The view need not end in a NUL, which Xerces wants, hence the temporary string. An absent
  // attribute gives an empty string, so callers cannot tell it from an empty value.
  const XMLCh* v = e->getAttribute(std::u16string(name).c_str());
  return std::u16string(xview(v));
}
std::u16string attrNs(const DOMElement* e, std::u16string_view ns, std::u16string_view name) {
  const XMLCh* v = e->getAttributeNS(std::u16string(ns).c_str(), std::u16string(name).c_str());
  return std::u16string(xview(v));
}
std::u16string localName(const DOMNode* n) {
  const XMLCh* l = n->getLocalName();
  // The DOM has no local name for nodes made without namespace processing; their node name stands
  // in.
  return std::u16string(xview(l != nullptr ? l : n->getNodeName()));
}
// Looks at direct children, in document order; an empty name accepts every element. Use
// descendants() where the elements may lie deeper.
std::vector<const DOMElement*> childElements(const DOMNode* n, std::u16string_view name = {}) {
  std::vector<const DOMElement*> out;
  for (const DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE && (name.empty() || localName(c) == name))
      out.push_back(static_cast<const DOMElement*>(c));
  return out;
}
const DOMElement* firstChild(const DOMNode* n, std::u16string_view name) {
  auto v = childElements(n, name);
  return v.empty() ? nullptr : v.front();
}
std::vector<const DOMElement*> descendants(const DOMElement* e, std::u16string_view name) {
  std::vector<const DOMElement*> out;
  // Searches the whole subtree below e, without e itself, in document order, and compares the
  // qualified name, so an element written with a prefix is not found by its local name. The list
  // belongs to the document and is not released here.
  DOMNodeList* list = e->getElementsByTagName(std::u16string(name).c_str());
  for (XMLSize_t i = 0; i < list->getLength(); ++i) out.push_back(static_cast<const DOMElement*>(list->item(i)));
  return out;
}
const DOMElement* firstBelow(const DOMElement* e, std::u16string_view name) {
  auto v = descendants(e, name);
  return v.empty() ? nullptr : v.front();
}
std::u16string text(const DOMElement* e) {
  // Null is accepted so that the result of firstChild() can be passed straight in; a missing
  // element then reads as empty text.
  if (e == nullptr) return {};
  // Returns the first text or CDATA child alone. In "ab<!-- x -->cd" the comment separates two
  // text nodes and the result is "ab".
  for (const DOMNode* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::TEXT_NODE || c->getNodeType() == DOMNode::CDATA_SECTION_NODE)
      return std::u16string(xview(c->getNodeValue()));
  return {};
}

// --- the index specification, as far as the checks need it ---

struct AttrDecl {
  std::u16string name, ns;
  // Separates an attribute with no value list, which takes any value, from one whose list is
  // empty, which takes none.
  bool hasCodes = false;
  std::set<std::u16string> codes;
  // Stays "content" unless an attribute policy in the header's indexSpec names this attribute.
  std::string policy = "content";
};
struct ElemDecl {
  std::u16string name, ns;
  std::vector<AttrDecl> attrs;
};
struct KeyDecl {
  std::u16string ident, attribute;
  std::vector<std::u16string> elements;
};
struct Spec {
  // The find functions return pointers into this vector and into globals. Neither may grow while
  // such a pointer is held; readHeader completes both before it looks up policy targets.
  std::vector<ElemDecl> elements;
  std::vector<AttrDecl> globals;
  std::set<std::u16string> wordElements;
  std::vector<KeyDecl> keys;
  std::vector<KeyDecl> unitAttributes;  // unit references taken from an attribute
  // One map for all taxonomies, so a class code has to be unique across them and not just within
  // its own.
  std::map<std::u16string, std::u16string> classes;  // code -> taxonomy
  std::set<std::u16string> languages;

  // An element is identified by name and namespace together. Two records may share a name when
  // their namespaces differ, which declared() and findAttribute() do not look at.
  const ElemDecl* element(std::u16string_view name, std::u16string_view ns) const {
    for (const ElemDecl& e : elements)
      if (e.name == name && e.ns == ns) return &e;
    return nullptr;
  }
  bool declared(std::u16string_view name) const {
    return std::any_of(elements.begin(), elements.end(), [&](const ElemDecl& e) { return e.name == name; });
  }
  // Global by name when elementName is empty or "*"; else the first record
  // of that name that has the attribute.
  AttrDecl* findAttribute(std::u16string_view elementName, std::u16string_view name) {
    // With an element name given, the globals are not consulted. A caller that accepts either kind
    // has to ask twice, as policyOf and readValueSource do.
    if (elementName.empty() || elementName == u"*") {
      for (AttrDecl& a : globals)
        if (a.name == name) return &a;
      return nullptr;
    }
    for (ElemDecl& e : elements)
      if (e.name == elementName)
        for (AttrDecl& a : e.attrs)
          if (a.name == name) return &a;
    return nullptr;
  }
  AttrDecl* findGlobal(std::u16string_view name, std::u16string_view ns) {
    for (AttrDecl& a : globals)
      if (a.name == name && a.ns == ns) return &a;
    return nullptr;
  }
  // The declaration that decides an attribute's policy in the indexer: a
  // global one of that name first, then the element's own.
  const AttrDecl* policyOf(std::u16string_view elementName, std::u16string_view name) {
    // When a global attribute and an element's own share a name, the global one's policy wins,
    // even if it is just the default "content".
    AttrDecl* g = findAttribute(u"", name);
    return g != nullptr ? g : findAttribute(elementName, name);
  }
};

const DOMElement* uniqueElement(const DOMDocument* doc, std::u16string_view name) {
  DOMNodeList* list = doc->getElementsByTagName(std::u16string(name).c_str());
  // None and several both give null, so a null result means "not exactly one".
  return list->getLength() == 1 ? static_cast<const DOMElement*>(list->item(0)) : nullptr;
}

const DOMElement* specList(const DOMElement* encodingDesc, std::u16string_view type) {
  for (const DOMElement* l : descendants(encodingDesc, u"nuvraList"))
    if (attr(l, u"type") == type) return l;
  // A list the header does not have is null, which items() turns into an empty vector, so the
  // loops over optional lists need no test of their own.
  return nullptr;
}

std::vector<const DOMElement*> items(const DOMElement* list) {
  return list == nullptr ? std::vector<const DOMElement*>{} : descendants(list, u"nuvraItem");
}

std::vector<std::u16string> texts(const std::vector<const DOMElement*>& v) {
  std::vector<std::u16string> out;
  // An element without text adds an empty string, so the size of the result is the number of
  // elements; readHeader relies on that when it counts keys.
  for (const DOMElement* e : v) out.push_back(text(e));
  return out;
}

std::vector<AttrDecl> readAttributes(const DOMElement* item, const std::string& where,
                                     std::vector<std::string>& problems) {
  std::vector<AttrDecl> out;
  if (firstBelow(item, u"attList") == nullptr) return out;
  for (const DOMElement* d : descendants(item, u"attDef")) {
    AttrDecl a;
    a.name = attr(d, u"ident");
    a.ns = attr(d, u"ns");
    // The problem is noted but the record is still added, with an empty name. A missing ident
    // therefore does not hide the rest of the item.
    if (a.name.empty()) problems.push_back(where + ": attDef without ident");
    if (const DOMElement* vl = firstBelow(d, u"valList")) {
      a.hasCodes = true;
      for (const DOMElement* vi : descendants(vl, u"valItem"))
        if (!a.codes.insert(attr(vi, u"ident")).second)
          problems.push_back(where + ": duplicate code " + u8(attr(vi, u"ident")) + " for " + u8(a.name));
    }
    out.push_back(std::move(a));
  }
  return out;
}

void collectCategories(const DOMElement* parent, const std::u16string& taxonomy, Spec& spec,
                       std::vector<std::string>& problems) {
  for (const DOMElement* c : childElements(parent, u"category")) {
    const std::u16string code = attrNs(c, kXmlNamespace, u"id");
    if (code.empty()) problems.push_back("header: category without xml:id in " + u8(taxonomy));
    // The first taxonomy to claim a code keeps it: emplace leaves an existing entry alone and the
    // second use is only reported.
    if (!spec.classes.emplace(code, taxonomy).second)
      problems.push_back("header: class code " + u8(code) + " occurs twice");
    // Nested categories are filed under the same top taxonomy. In taxonomy "genre", a category
    // "prose" and its child "novel" both map to "genre".
    collectCategories(c, taxonomy, spec, problems);
  }
}

// Checks that a value source names declared things; returns its attribute
// name (empty for other sources) and element list.
KeyDecl readValueSource(const DOMElement* vs, const std::u16string& ident, Spec& spec, const std::string& where,
                        std::vector<std::string>& problems) {
  KeyDecl k;
  k.ident = ident;
  // The returned record then has its ident and nothing else. readHeader still stores it as a key,
  // so lemma and region lists that name it do not cause a second problem.
  if (vs == nullptr) {
    problems.push_back(where + ": no valSource");
    return k;
  }
  // The elements are read first because the attribute check below goes through them.
  if (const DOMElement* nl = firstChild(vs, u"nameList")) k.elements = texts(descendants(nl, u"gi"));
  for (const std::u16string& gi : k.elements)
    if (!spec.declared(gi)) problems.push_back(where + ": undeclared element " + u8(gi));
  const std::u16string type = attr(vs, u"type");
  const std::u16string id = attr(vs, u"ident");
  if (type == u"attribute") {
    k.attribute = id;
    // A global declaration is enough for every element. Without one, each listed element must
    // declare the attribute itself: for the elements "s" and "u" with @n declared on "s" alone,
    // the one problem is "u/@n".
    if (spec.findAttribute(u"", id) == nullptr) {
      if (k.elements.empty()) problems.push_back(where + ": undeclared global attribute " + u8(id));
      for (const std::u16string& gi : k.elements)
        if (spec.findAttribute(gi, id) == nullptr)
          problems.push_back(where + ": undeclared attribute " + u8(gi) + "/@" + u8(id));
    }
  } else if (type == u"pseudo") {
    // Pseudo sources and element sources leave k.attribute empty, which is how callers recognise
    // that there is no attribute to check in the texts.
    if (id != u"name()" && id != u"sysid()" && id != u"lineno()" && id != u"count()")
      problems.push_back(where + ": unknown pseudo source " + u8(id));
  } else if (type != u"element") {
    problems.push_back(where + ": unknown value source type " + u8(type));
  }
  return k;
}

void readHeader(const std::filesystem::path& path, Spec& spec, CorpusFacts& facts,
                std::vector<std::string>& problems) {
  // The parser owns the document, so every element pointer in this function ends with it. What
  // later checks need is copied into spec as strings.
  XercesDOMParser parser;
  // Needed before the parse: without namespace processing the lookup of xml:id by its namespace
  // would find nothing.
  parser.setDoNamespaces(true);
  CountingErrors errors("header", problems);
  parser.setErrorHandler(&errors);
  parser.parse(path.c_str());
  const DOMDocument* doc = parser.getDocument();
  // The details are already in problems through the handler; this line adds the summary. Returning
  // here leaves spec empty, so the texts checked later will report their elements as undeclared.
  if (parser.getErrorCount() > 0 || doc == nullptr || doc->getDocumentElement() == nullptr) {
    problems.push_back("header: does not parse");
    return;
  }
  if (localName(doc->getDocumentElement()) != u"teiHeader") problems.push_back("header: root is not teiHeader");
  for (const char16_t* unique : {u"teiHeader", u"encodingDesc", u"fileDesc", u"langUsage"})
    if (uniqueElement(doc, unique) == nullptr) problems.push_back("header: not exactly one " + u8(unique));
  const DOMElement* enc = uniqueElement(doc, u"encodingDesc");
  // All the lists up to the index policies hang below this element. Without it the function ends,
  // and the taxonomies and languages are not read either.
  if (enc == nullptr) return;
  if (firstBelow(enc, u"nuvraSpecification") == nullptr) problems.push_back("header: no nuvraSpecification");

  // Element declarations come first, since every section after this one checks its names against
  // them. Moving a section above this loop would make its names look undeclared.
  const DOMElement* elementSpec = specList(enc, u"elementSpec");
  if (elementSpec == nullptr) problems.push_back("header: no elementSpec");
  for (const DOMElement* item : items(elementSpec)) {
    const std::u16string ident = attr(item, u"ident");
    const std::string where = "header: element spec " + u8(ident);
    if (attr(item, u"type") != u"element") problems.push_back(where + ": item type is not element");
    if (ident == u"*") {
      // The item "*" holds the global attributes. It assigns rather than appends, so with two such
      // items the later one counts.
      spec.globals = readAttributes(item, where, problems);
      continue;
    }
    // A repeated declaration is reported and still stored; lookups return the first record.
    if (spec.element(ident, attr(item, u"ns")) != nullptr) problems.push_back(where + ": declared twice");
    spec.elements.push_back({ident, attr(item, u"ns"), readAttributes(item, where, problems)});
  }

  const DOMElement* keySpec = specList(enc, u"keySpec");
  for (const DOMElement* item : items(keySpec)) {
    const std::u16string type = attr(item, u"type");
    const std::u16string ident = attr(item, u"ident");
    const DOMElement* vs = firstChild(item, u"valSource");
    const std::string where = "header: key " + u8(ident);
    // A form item whose source is an element defines word elements, not a key. TextChecker uses
    // this set to decide where words begin and end, so the item does not go into spec.keys.
    if (type == u"form" && vs != nullptr && attr(vs, u"type") == u"element") {
      const std::u16string w = attr(vs, u"ident");
      if (!spec.declared(w)) problems.push_back("header: undeclared word element " + u8(w));
      spec.wordElements.insert(w);
    } else if (type == u"addKey" || type == u"form") {
      if (ident.empty()) problems.push_back("header: key without ident");
      // The comparison runs before the new key is added, otherwise each key would be found as its
      // own duplicate.
      for (const KeyDecl& k : spec.keys)
        if (k.ident == ident) problems.push_back(where + ": defined twice");
      // Any attribute in the source is checked here against the declarations, and again by
      // TextChecker, which reports empty values of it in the texts.
      spec.keys.push_back(readValueSource(vs, ident, spec, where, problems));
    }
  }
  const bool explicitForm = std::any_of(spec.keys.begin(), spec.keys.end(),
                                        [](const KeyDecl& k) { return k.ident == u"form"; });
  for (const DOMElement* item : items(specList(enc, u"lemmaSpec"))) {
    const std::string where = "header: lemma scheme " + u8(attr(item, u"ident"));
    const DOMElement* nl = firstChild(item, u"nameList");
    const auto names = nl != nullptr ? texts(descendants(nl, u"ident")) : std::vector<std::u16string>{};
    if (names.empty()) problems.push_back(where + ": no keys");
    for (const std::u16string& n : names) {
      const bool known = std::any_of(spec.keys.begin(), spec.keys.end(), [&](const KeyDecl& k) { return k.ident == n; });
      // A lemma scheme may name "form" although no key defines it. Any other name has to be in
      // spec.keys, so the key list must have been read before this loop.
      if (!known && !(n == u"form" && !explicitForm)) problems.push_back(where + ": undefined key " + u8(n));
    }
  }
  for (const DOMElement* item : items(specList(enc, u"regionSpec"))) {
    const std::string where = "header: region " + u8(attr(item, u"ident"));
    const DOMElement* nl = firstChild(item, u"nameList");
    const auto keys = nl != nullptr ? texts(descendants(nl, u"ident")) : std::vector<std::u16string>{};
    // A region without a nameList has no keys and is caught here too.
    if (keys.size() != 1) problems.push_back(where + ": needs exactly one key");
    if (nl != nullptr)
      for (const std::u16string& gi : texts(descendants(nl, u"gi")))
        if (!spec.declared(gi)) problems.push_back(where + ": undeclared element " + u8(gi));
  }

  bool textRefSeen = false;
  for (const DOMElement* item : items(specList(enc, u"refSpec"))) {
    const std::u16string type = attr(item, u"type");
    if (type == u"textRef") {
      if (textRefSeen) problems.push_back("header: second textRef (ignored by the reader)");
      textRefSeen = true;
      // Called for its checks alone; the record it returns is dropped. A second textRef is checked
      // in the same way as the first.
      readValueSource(firstChild(item, u"valSource"), u"text reference", spec, "header: textRef", problems);
    } else if (type == u"unitRef" || type == u"scopeRef") {
      KeyDecl k = readValueSource(firstChild(item, u"valSource"), u"unit reference", spec,
                                  "header: " + u8(type), problems);
      // Sources other than attributes have nothing to look for in a start tag. For those kept
      // here, TextChecker reports each listed element that lacks the attribute.
      if (!k.attribute.empty()) spec.unitAttributes.push_back(std::move(k));
    } else {
      problems.push_back("header: reference item of type " + u8(type));
    }
  }

  static const std::set<std::u16string> kElementWords = {u"all", u"markup", u"content", u"none"};
  // Case matters: "content" and "CONTENT" are two different words here, and "Content" is neither.
  static const std::set<std::u16string> kAttributeWords = {u"content", u"none", u"taxonomy", u"joinfrom",
                                                          u"jointo", u"CONTENT", u"LEMMA", u"CONTENTA"};
  for (const DOMElement* item : items(specList(enc, u"indexSpec"))) {
    if (attr(item, u"type") != u"indexPol") problems.push_back("header: index item not of type indexPol");
    if (const DOMElement* ep = firstChild(item, u"elementPolicy")) {
      const std::u16string word = attr(ep, u"type");
      // Recorded before it is checked, so the facts list the words the header really uses, unknown
      // ones included.
      facts.elementPolicies.insert(u8(word));
      if (!kElementWords.contains(word)) problems.push_back("header: unknown element policy " + u8(word));
      if (spec.element(attr(ep, u"ident"), attr(ep, u"ns")) == nullptr)
        problems.push_back("header: element policy for undeclared element " + u8(attr(ep, u"ident")));
    }
    if (const DOMElement* ap = firstChild(item, u"attributePolicy")) {
      const std::u16string word = attr(ap, u"type"), ident = attr(ap, u"ident"), ns = attr(ap, u"ns");
      facts.attributePolicies.insert(u8(word));
      if (!kAttributeWords.contains(word)) problems.push_back("header: unknown attribute policy " + u8(word));
      std::vector<AttrDecl*> targets;
      // An attribute with a namespace can only be a global one. One without is looked up for each
      // element of the nameList, where the entry "*" leads to the globals.
      if (!ns.empty()) {
        targets.push_back(spec.findGlobal(ident, ns));
        if (targets.back() == nullptr)
          problems.push_back("header: policy for undeclared global attribute " + u8(ns) + ":" + u8(ident));
      } else if (const DOMElement* nl = firstChild(ap, u"nameList")) {
        for (const std::u16string& gi : texts(descendants(nl, u"gi"))) {
          targets.push_back(spec.findAttribute(gi, ident));
          if (targets.back() == nullptr)
            problems.push_back("header: policy for undeclared attribute " + u8(gi) + "/@" + u8(ident));
        }
      }
      // Undeclared targets are null and were reported above. Writing through the rest is sound
      // because neither vector has grown since the pointers were taken.
      for (AttrDecl* a : targets)
        if (a != nullptr) a->policy = u8(word);
      if (word == u"joinfrom") {
        const DOMElement* jt = firstChild(ap, u"joinTo");
        // A missing joinTo or gi ends as an empty name, which no properly named element matches,
        // so it is reported as an undeclared target.
        const std::u16string target = jt != nullptr ? text(firstChild(jt, u"gi")) : std::u16string();
        if (!spec.declared(target)) problems.push_back("header: joinfrom target " + u8(target) + " is undeclared");
      }
    }
  }

  DOMNodeList* classDecls = doc->getElementsByTagName(u"classDecl");
  if (classDecls->getLength() > 0) {
    // Reads the first classDecl, and of its content the direct taxonomy children.
    for (const DOMElement* t : childElements(classDecls->item(0), u"taxonomy")) {
      const std::u16string id = attrNs(t, kXmlNamespace, u"id");
      if (id.empty() || firstChild(t, u"category") == nullptr) {
        problems.push_back("header: taxonomy " + u8(id) + " without xml:id or classes");
        // A taxonomy skipped here is not counted, and its codes stay out of spec.classes, so texts
        // that use them are reported as well.
        continue;
      }
      ++facts.taxonomies;
      collectCategories(t, id, spec, problems);
    }
  }

  int defaults = 0;
  if (const DOMElement* lu = uniqueElement(doc, u"langUsage")) {
    for (const DOMElement* l : childElements(lu, u"language")) {
      const std::u16string id = attr(l, u"id");
      if (id.empty() || id.size() > 9) problems.push_back("header: language id \"" + u8(id) + "\" empty or too long");
      if (!spec.languages.insert(id).second) problems.push_back("header: language " + u8(id) + " listed twice");
      bool hasLocale = false;
      for (const DOMElement* i : childElements(l, u"ident")) {
        const std::u16string type = attr(i, u"type");
        if (type != u"dulp:lang" && type != u"dulp:lang-default") continue;
        hasLocale = true;
        // Adds 1 for a default and 0 otherwise. The count runs over all languages, because the
        // rule checked at the end is one default for the whole header.
        defaults += type == u"dulp:lang-default";
        if (text(i).empty() || text(i).size() > 99) problems.push_back("header: bad locale for " + u8(id));
      }
      if (!hasLocale) problems.push_back("header: language " + u8(id) + " has no locale");
    }
  }
  // Reached without a langUsage too; the count is then 0 and gives a problem of its own.
  if (defaults != 1) problems.push_back("header: " + std::to_string(defaults) + " default languages");
}

// --- texts ---

// The encoding the indexer's text reader will use, and a problem when a
// declaration names another one in a form the reader does not see.
std::string readerEncoding(const std::filesystem::path& path, const std::string& where,
                           std::vector<std::string>& problems) {
  std::string bytes;
  if (!platform::readWholeFile(path, bytes)) return "unreadable";
  UErrorCode status = U_ZERO_ERROR;
  int32_t signature = 0;
  // A signature stands at the very start, so a few bytes are enough, and the cap also keeps the
  // length within int32_t. ICU returns null when it recognises none.
  const char* name = ucnv_detectUnicodeSignature(bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 8)),
                                                 &signature, &status);
  // A signature wins over any declaration, which is then not looked at.
  if (U_SUCCESS(status) && name != nullptr) return std::string(name) + " with signature";
  std::string found = "UTF-8";
  const std::size_t close = bytes.find('>');
  // The first ">" ends the declaration. Requiring the match to lie before it keeps an
  // encoding="..." further down in the text from being taken.
  if (bytes.compare(0, 4, "<?xm") == 0 && close != std::string::npos) {
    const std::size_t at = bytes.find("encoding=\"");
    if (at != std::string::npos && at < close) {
      // Skips the ten characters of encoding=" itself. In <?xml version="1.0"
      // encoding="ISO-8859-1"?> the match is at 20, the name starts at 30 and ends before 40.
      const std::size_t from = at + 10;
      const std::size_t to = bytes.find_first_of("\">", from);
      // The name is cut at 128 bytes. This also covers a missing closing quote, where to is npos
      // and the minimum still gives a usable length.
      found = bytes.substr(from, std::min(to, from + 128) - from);
    } else if (bytes.substr(0, close).find("encoding") != std::string::npos &&
               bytes.substr(0, close).find("UTF-8") == std::string::npos &&
               bytes.substr(0, close).find("utf-8") == std::string::npos) {
      // Reached for encoding='ISO-8859-1' in single quotes, for example. A declaration that
      // mentions UTF-8 is left alone, since the assumed encoding then agrees with it.
      problems.push_back(where + ": the declared encoding is not written as encoding=\"...\", "
                         "so the indexer reads the text as UTF-8");
    }
  }
  return found;
}

class TextChecker : public DefaultHandler {
 public:
  // spec, facts and problems are held by reference and shared by the checkers of all files, so
  // counts and sets add up over the corpus. The other members start afresh with each file.
  TextChecker(Spec& spec, CorpusFacts& facts, std::vector<std::string>& problems, std::string where,
              std::filesystem::path textDirectory, bool bibliography)
      : spec_(spec), facts_(facts), problems_(problems), where_(std::move(where)),
        textDirectory_(std::move(textDirectory)), bibliography_(bibliography) {}

  // The parser owns the locator and it is valid during the parse only; problem() reads the current
  // line from it.
  void setDocumentLocator(const Locator* const locator) override { locator_ = locator; }

  void startElement(const XMLCh* const uri, const XMLCh* const local, const XMLCh* const,
                    const Attributes& attrs) override {
    const std::u16string name(xview(local)), ns(xview(uri));
    ++depth_;
    facts_.maxDepth = std::max(facts_.maxDepth, depth_);
    // Tested before inWord_ is set for this element, so a word element does not report itself. One
    // nested in another is reported.
    if (inWord_) problem("element " + u8(name) + " inside a word element");
    // Elements of the bibliography's own namespace are a frame around the entries and are not
    // declared in the header. They return early, but after depth_ was raised, because endElement
    // lowers it for every element.
    const bool wrapper = bibliography_ && ns == platform::kBibliographyNamespace;
    if (wrapper) {
      // Depth 2 is directly below the root. checkCorpus later compares this count with the number
      // of texts listed.
      if (name == u"bibliography" && depth_ == 2) ++facts_.bibliographyEntries;
      if (depth_ == 1 && name != u"bibfile") problem("bibliography root is not bibfile");
      return;
    }
    if (bibliography_ && depth_ == 1) problem("bibliography root is not in the bibliography namespace");
    const ElemDecl* decl = spec_.element(name, ns);
    if (decl == nullptr) problem("undeclared element " + u8(name));
    if (spec_.wordElements.contains(name)) {
      inWord_ = true;
      word_.clear();
      // Words quoted in the bibliography are checked like others but not counted, so the fact
      // describes the texts alone.
      if (!bibliography_) ++facts_.wordElements;
    }
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) checkAttribute(name, attrs, i);
    // Looks for a missing attribute, which the loop over the present ones cannot notice. getValue
    // gives null for absence; an empty value passes here.
    for (const KeyDecl& u : spec_.unitAttributes)
      if (std::find(u.elements.begin(), u.elements.end(), name) != u.elements.end() &&
          attrs.getValue(u.attribute.c_str()) == nullptr)
        problem(u8(name) + " without @" + u8(u.attribute) + ": its unit label would be \"?\"");
  }

  void endElement(const XMLCh* const, const XMLCh* const local, const XMLCh* const) override {
    --depth_;
    if (inWord_ && spec_.wordElements.contains(std::u16string(xview(local)))) {
      inWord_ = false;
      // Only these four characters count as blank, so a word made of a no-break space is not
      // reported as empty.
      if (word_.find_first_not_of(u" \t\r\n") == std::u16string::npos) problem("empty word element");
    }
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    const std::u16string_view s(chars, length);
    // A parser may deliver one run of text in several calls, so the word is gathered here and
    // judged at its end tag.
    if (inWord_) word_ += s;
    for (std::size_t i = 0; i < s.size();) {
      UChar32 c;
      // Advances i by one unit, or by two for a surrogate pair, which is why the loop has no
      // increment. D840 DC00 is read as the one character U+20000.
      U16_NEXT(s.data(), i, s.size(), c);
      // Digits, spaces and punctuation are passed over: they mostly belong to the script "Common",
      // which says nothing about a text's writing.
      if (!bibliography_ && u_isalpha(c)) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_SUCCESS(status)) facts_.scripts.insert(uscript_getName(script));
      }
    }
  }

  void internalEntityDecl(const XMLCh* const name, const XMLCh* const) override {
    // A leading "%" marks a parameter entity, which serves the DTD and not the text, so it is not
    // counted.
    if (xview(name).substr(0, 1) != u"%") ++facts_.internalEntities;
  }
  void externalEntityDecl(const XMLCh* const name, const XMLCh* const, const XMLCh* const systemId) override {
    if (xview(name).substr(0, 1) == u"%") return;
    const std::u16string id(xview(systemId));
    // The indexer reads an external entity's bytes from the text directory
    // and wants the identifier relative.
    if (platform::isAbsolutePath(id)) problem("external entity " + u8(xview(name)) + " has an absolute path");
    else if (!platform::fileExists(textDirectory_ / platform::fsPath(id)))
      problem("external entity file " + u8(id) + " is not in the text directory");
    // Remembered even after a problem, so that startEntity still recognises its uses.
    external_.insert(std::u16string(xview(name)));
  }
  void startEntity(const XMLCh* const name) override {
    // Counts uses: an external entity declared once and referenced three times adds 3. Internal
    // entities, by contrast, are counted by declaration.
    if (external_.contains(std::u16string(xview(name)))) ++facts_.externalEntities;
  }

  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    // For a local identifier the result is null and the parser opens the file itself. A remote one
    // is reported and replaced by a blank source, so the parse continues and the rest of the text
    // is still checked.
    return platform::refuseRemote(systemId, [this](std::u16string_view id) {
      problem("remote entity " + u8(id));
    });
  }

  void warning(const SAXParseException& e) override { parseProblem("warning", e); }
  void error(const SAXParseException& e) override { parseProblem("error", e); }
  void fatalError(const SAXParseException& e) override { parseProblem("fatal error", e); }

 private:
  void checkAttribute(const std::u16string& element, const Attributes& attrs, XMLSize_t i) {
    const std::u16string name(xview(attrs.getLocalName(i))), ns(xview(attrs.getURI(i)));
    const std::u16string value(xview(attrs.getValue(i)));
    const AttrDecl* decl = nullptr;
    // An attribute without a prefix has no namespace, whatever its element's is. xml:id therefore
    // has to be declared as a global attribute with the xml namespace.
    if (!ns.empty()) {
      decl = spec_.findGlobal(name, ns);
      if (decl == nullptr) problem("undeclared global attribute " + u8(ns) + ":" + u8(name));
    } else {
      const ElemDecl* e = spec_.element(element, u"");
      if (e != nullptr)
        for (const AttrDecl& a : e->attrs)
          if (a.name == name) decl = &a;
      // The element's own declaration comes first and the global one is the fallback, so an
      // element can narrow the permitted codes of a global attribute.
      if (decl == nullptr) decl = spec_.findGlobal(name, u"");
      if (decl == nullptr) problem("undeclared attribute " + u8(element) + "/@" + u8(name));
    }
    // The whole value is compared as one code: with the codes "a" and "b", the value "a b" is a
    // problem.
    if (decl != nullptr && decl->hasCodes && !decl->codes.contains(value))
      problem("value " + u8(value) + " of @" + u8(name) + " is not in its code book");
    // Compares the local name, so lang and xml:lang are both held against the header's languages.
    if (name == u"lang") {
      if (!spec_.languages.contains(value)) problem("language " + u8(value) + " is not in the header");
      if (!bibliography_) facts_.languages.insert(u8(value));
    }
    // Looked up separately from decl, because policies prefer the global declaration where the
    // code book prefers the element's own.
    const AttrDecl* policy = spec_.policyOf(element, name);
    if (policy != nullptr && policy->policy == "taxonomy") {
      std::size_t at = 0;
      // Splits at spaces, however many. For " a1  b2" the first code is found at 1 and ends at 3;
      // the second starts at 5, where find returns npos and the minimum gives the size, 7. A blank
      // value yields no code.
      while ((at = value.find_first_not_of(u' ', at)) != std::u16string::npos) {
        const std::size_t end = std::min(value.find(u' ', at), value.size());
        const std::u16string code = value.substr(at, end - at);
        if (!spec_.classes.contains(code)) problem("class code " + u8(code) + " is in no taxonomy");
        if (!bibliography_) facts_.classes.insert(u8(code));
        at = end;
      }
    }
    // A key whose source is not an attribute has an empty attribute name and matches nothing here.
    // A key without an element list applies to every element.
    for (const KeyDecl& k : spec_.keys)
      if (k.attribute == name && value.empty() &&
          (k.elements.empty() || std::find(k.elements.begin(), k.elements.end(), element) != k.elements.end()))
        problem("empty value for key " + u8(k.ident));
  }

  void problem(const std::string& what) {
    // Problems found before the parser has set a locator carry the file name without a line.
    const std::string line = locator_ != nullptr ? ":" + std::to_string(locator_->getLineNumber()) : "";
    problems_.push_back(where_ + line + ": " + what);
  }
  void parseProblem(const char* kind, const SAXParseException& e) {
    problems_.push_back(where_ + ":" + std::to_string(e.getLineNumber()) + ": " + kind + ": " +
                        u8(xview(e.getMessage())));
  }

  Spec& spec_;
  CorpusFacts& facts_;
  std::vector<std::string>& problems_;
  std::string where_;
  std::filesystem::path textDirectory_;
  bool bibliography_;
  const Locator* locator_ = nullptr;
  std::size_t depth_ = 0;
  bool inWord_ = false;
  std::u16string word_;
  std::set<std::u16string> external_;
};

// Parses one file with the settings the indexer uses for every text.
void checkText(const std::filesystem::path& path, const std::string& where, Spec& spec, CorpusFacts& facts,
               const std::filesystem::path& textDirectory, bool bibliography, std::vector<std::string>& problems) {
  // Returns before the encoding is recorded, so a missing text does not add "unreadable" to the
  // facts.
  if (!platform::fileExists(path)) {
    problems.push_back(where + ": missing");
    return;
  }
  const std::string encoding = readerEncoding(path, where, problems);
  if (!bibliography) facts.encodings.insert(encoding);
  std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
  // Any value but "on" switches validation off; checkCorpus has already reported one that is
  // neither on nor off.
  reader->setFeature(XMLUni::fgSAX2CoreValidation, facts.values["validate"] == "on");
  // With validation on, a document is validated only when it names a grammar, so a text without
  // one does not fail for that reason.
  reader->setFeature(XMLUni::fgXercesDynamic, true);
  if (facts.values["grammarcache"] == "on") {
    reader->setFeature(XMLUni::fgXercesCacheGrammarFromParse, true);
    reader->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
  }
  TextChecker checker(spec, facts, problems, where, textDirectory, bibliography);
  reader->setContentHandler(&checker);
  reader->setErrorHandler(&checker);
  // Each registration brings other callbacks: without this one startEntity is not called, and
  // without the declaration handler external_ stays empty. Either way no external entity would be
  // counted.
  reader->setLexicalHandler(&checker);
  reader->setDeclarationHandler(&checker);
  reader->setEntityResolver(&checker);
  try {
    reader->parse(path.c_str());
  } catch (...) {
    // Catches everything so that one bad file does not end the run. What the checker found up to
    // that point is kept.
    problems.push_back(where + ": the parser threw");
  }
}

}  // namespace

std::vector<std::string> checkCorpus(const std::filesystem::path& root, CorpusFacts& facts) {
  // Declared first and so destroyed last: every parser and document made below is gone before
  // Xerces can be terminated.
  platform::XmlPlatform xml;
  std::vector<std::string> problems;

  static const char* const kParameterOrder[] = {"etcpath", "name",    "textpath", "indexpath", "headerpath",
                                                "sourcepath", "bibpath", "validate", "grammarcache"};
  std::vector<std::string> lines;
  // Every path used later comes from this file, so without it nothing else can be checked.
  if (!readLineFile(root / "corpus_parameters.xml", lines, problems)) return problems;
  // Nine parameters and the opening and closing line. The exact count also makes the index i + 1
  // in the loop below valid.
  if (lines.size() != 11 || lines.front() != "<corpus_parameters>" || lines.back() != "</corpus_parameters>") {
    problems.push_back("corpus_parameters.xml: not the eleven lines of a parameter file");
    return problems;
  }
  for (std::size_t i = 0; i < 9; ++i) {
    std::string value;
    const std::string prefix = std::string("<parameter name=\"") + kParameterOrder[i] + "\">";
    if (!lineValue(lines[i + 1], prefix, "</parameter>", value))
      problems.push_back("corpus_parameters.xml: line " + std::to_string(i + 2) + " is not parameter " +
                         kParameterOrder[i]);
    // Stored even when the line was wrong, perhaps empty or in part, so that the later checks can
    // still run and report what follows from it.
    facts.values[kParameterOrder[i]] = value;
  }
  for (const char* flag : {"validate", "grammarcache"})
    if (facts.values[flag] != "on" && facts.values[flag] != "off")
      problems.push_back(std::string("corpus_parameters.xml: ") + flag + " is neither on nor off");
  const std::u16string rootText = platform::pathText(root);
  // Reads facts.values when called, so it must not be used before the loop above has filled them.
  auto resolved = [&](const char* parameter) {
    return platform::fsPath(platform::resolvePath(rootText, platform::utf8ToUtf16(facts.values[parameter])));
  };
  for (const char* dir : {"etcpath", "textpath", "indexpath"})
    if (!platform::directoryExists(resolved(dir)))
      problems.push_back(std::string("corpus_parameters.xml: ") + dir + " is not a directory");

  const std::filesystem::path textDirectory = resolved("textpath");
  const std::filesystem::path fileList = resolved("etcpath") / "file_index.xml";
  // readLineFile appends, so the parameter lines have to be cleared first.
  lines.clear();
  if (readLineFile(fileList, lines, problems)) {
    if (lines.size() < 2 || lines.front() != "<file_index>" || lines.back() != "</file_index>")
      problems.push_back("file_index.xml: not opened and closed by file_index");
    bool sourceSeen = false;
    // Leaves out the first and last line. Written as i + 1 < size because size() - 1 would wrap
    // around for an empty file.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      std::string name;
      if (lineValue(lines[i], "<file>", "</file>", name)) {
        if (sourceSeen) problems.push_back("file_index.xml: text entry after the source entries");
        if (!platform::fileExists(textDirectory / platform::fsPath8(name)))
          problems.push_back("file_index.xml: text " + name + " does not exist");
        // Added even when the file is missing, so it still counts against the bibliography's
        // entries, and checkText reports it under its own name. Disabled texts are not added and
        // need no entry.
        facts.texts.push_back(name);
      } else if (lineValue(lines[i], "<file disabled=\"yes\">", "</file>", name)) {
        if (sourceSeen) problems.push_back("file_index.xml: text entry after the source entries");
      } else if (lineValue(lines[i], "<sourcefile>", "</sourcefile>", name)) {
        // From here on, any text entry, disabled or not, is out of order.
        sourceSeen = true;
      } else {
        problems.push_back("file_index.xml: line " + std::to_string(i + 1) + " is not an entry");
      }
    }
  }
  // Both line files are XML documents too.
  for (const std::filesystem::path& p : {root / "corpus_parameters.xml", fileList}) {
    // The line checks compare bytes and fixed strings; this finds what they let through, such as a
    // character XML does not allow. Problems are reported under the file's name.
    XercesDOMParser parser;
    CountingErrors errors(p.filename().string(), problems);
    parser.setErrorHandler(&errors);
    parser.parse(p.c_str());
  }

  Spec spec;
  // Must come before any checkText: the texts and the bibliography are checked against the spec
  // filled here.
  readHeader(resolved("headerpath"), spec, facts, problems);

  std::string bibBytes;
  if (platform::readWholeFile(resolved("bibpath"), bibBytes)) {
    // What the set-up tool's bibliography build writes first.
    const std::u16string expected = u"\xfeff<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    // The length test guards the indexing below. Units are put together low byte first, so a file
    // in big-endian order fails at its first unit.
    bool same = bibBytes.size() >= expected.size() * 2;
    for (std::size_t i = 0; same && i < expected.size(); ++i)
      same = (static_cast<unsigned char>(bibBytes[2 * i]) | static_cast<unsigned char>(bibBytes[2 * i + 1]) << 8) ==
             expected[i];
    if (!same) problems.push_back("bibliography: does not begin like the set-up tool's UTF-16 bibliography");
  }
  checkText(resolved("bibpath"), "bibliography", spec, facts, textDirectory, true, problems);
  // The entries are counted while the bibliography is parsed, so this comparison has to follow
  // that call.
  if (facts.bibliographyEntries != facts.texts.size())
    problems.push_back("bibliography: " + std::to_string(facts.bibliographyEntries) + " entries for " +
                       std::to_string(facts.texts.size()) + " texts");

  for (const std::string& name : facts.texts)
    checkText(textDirectory / platform::fsPath8(name), name, spec, facts, textDirectory, false, problems);
  // An empty list means no check found anything. facts is filled as far as the checks got, even
  // when there are problems.
  return problems;
}

}  // namespace samples
