// corpus_model/tarv_header_reader.cpp
//
// Loading the corpus header and reading its specification sections.
#include "corpus_model/tarv_header_reader.h"

#include <climits>
#include <filesystem>
#include <unordered_set>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/bounded_dom_parser.h"
#include "corpus_model/contained_resolver.h"
#include "corpus_model/tarv_def_handler.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// HeaderErrorInfoOf uses the error id as the index, so the rows must stand in the order of the
// enumerators. Several rows share a number, so the number alone does not identify a row.
constexpr HeaderErrorInfo kHeaderErrors[] = {
    {0, false, u"Root of header is not teiHeader"},
    {1, false, u"Value source uses undeclared attribute (%s/@%s)"},
    {1, true, u"Index policy for undeclared global attribute (%s:%s)"},
    {1, true, u"Index policy for undeclared attribute (%s/@%s)"},
    {2, true, u"Addkey %d has no ident"},
    {3, true, u"Unknown index policy %s"},
    {4, false, u"No elementSpec"},
    {5, false, u"Undefined addkey %s in lemma scheme %d"},
    {6, true, u"Duplicate code %s in code book for %s"},
    {7, true, u"Bad item type (%s) in element spec"},
    {8, true, u"Missing or duplicate addkey for region %s"},
    {8, false, u"Bad addkey (%s) for region %s"},
    {9, true, u"Index policy for undeclared element (%s)"},
    {10, true, u"Unknown index policy (%s)"},
    {11, true, u"The bib.xsl file must have encoding UTF-16LE"},
    {12, true, u"Language identifier %s is longer than 9 characters"},
    {12, true, u"Locale %s of language %s is longer than 99 bytes"},
    {12, true, u"Classes of taxonomy %s nest deeper than %d levels"},
};

// Catches a row too many or too few, as long as kClassesTooDeep stays the last enumerator. It
// cannot notice two rows that changed places.
static_assert(std::size(kHeaderErrors) == static_cast<std::size_t>(HeaderErrorId::kClassesTooDeep) + 1,
              "one row per HeaderErrorId");

// The longest message, in UTF-16 units, that ReportMessage hands to the callback.
constexpr std::size_t kMaxMessageUnits = 999;

std::u16string_view tagName(const DOMElement* e) { return platform::xview(e->getTagName()); }

bool isNamed(const DOMNode* n, std::u16string_view name) {
  return n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE &&
         platform::xview(static_cast<const DOMElement*>(n)->getTagName()) == name;
}

// The next node after n in document order inside the subtree of root,
// without recursion (headers may nest deeply).
const DOMNode* nextInSubtree(const DOMNode* n, const DOMNode* root) {
  // Goes down first, then to the next sibling, then up until an ancestor has one. The climb stops
  // at root, so the siblings of root are never visited, and a childless root ends the walk at
  // once.
  if (n->getFirstChild() != nullptr) return n->getFirstChild();
  while (n != root) {
    if (n->getNextSibling() != nullptr) return n->getNextSibling();
    n = n->getParentNode();
  }
  return nullptr;
}

// Visits the elements below root in document order until visit returns
// false.
template <typename Visit>
void forEachElementBelow(const DOMNode* root, Visit visit) {
  // A null root visits nothing, which lets the finders built on this take the result of a failed
  // look-up. The root itself is not visited, only what lies below it.
  if (root == nullptr) return;
  for (const DOMNode* n = root->getFirstChild(); n != nullptr; n = nextInSubtree(n, root)) {
    if (n->getNodeType() == DOMNode::ELEMENT_NODE &&
        !visit(const_cast<DOMElement*>(static_cast<const DOMElement*>(n))))
      return;
  }
}

// Direct children only, unlike ElementsBelow, which also finds nested elements of the same name. A
// null node gives an empty list.
std::vector<DOMElement*> childElements(const DOMNode* node, std::u16string_view name) {
  std::vector<DOMElement*> out;
  if (node == nullptr) return out;
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (isNamed(c, name)) out.push_back(static_cast<DOMElement*>(c));
  return out;
}

// The node must not be null; nextSiblingElement asks the same. Both step over text and comments.
DOMElement* firstChildElementAny(const DOMNode* node) {
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(c);
  return nullptr;
}

DOMElement* nextSiblingElement(const DOMNode* node) {
  for (DOMNode* c = node->getNextSibling(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(c);
  return nullptr;
}

// Every text and CDATA child, joined.
std::u16string allDirectText(const DOMElement* e) {
  // Unlike GetText this does not stop at the first text child. Text inside child elements is still
  // left out.
  std::u16string out;
  for (DOMNode* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::TEXT_NODE || c->getNodeType() == DOMNode::CDATA_SECTION_NODE)
      out += platform::xview(c->getNodeValue());
  return out;
}

// Counts and keeps the parser's errors.
class HeaderParseHandler : public CTarvDefHandler {
 public:
  explicit HeaderParseHandler(std::vector<std::u16string>& messages) : messages_(messages) {}
  void warning(const xercesc::SAXParseException&) override {}
  // Recoverable errors are kept just like fatal ones, so LoadFromBytes refuses a header for
  // either. Warnings leave no trace.
  void error(const xercesc::SAXParseException& e) override { record(e); }
  void fatalError(const xercesc::SAXParseException& e) override { record(e); }
  // Does nothing on purpose of the count: a reset called by the parser must not lose errors that
  // LoadFromBytes reads after the parse.
  void resetErrors() override {}
  int count() const { return count_; }

 private:
  void record(const xercesc::SAXParseException& e) {
    ++count_;
    messages_.push_back(platform::format(u"L %d C %d: %s", static_cast<long long>(e.getLineNumber()),
                                         static_cast<long long>(e.getColumnNumber()),
                                         platform::xview(e.getMessage())));
  }
  // Refers to the caller's list, which has to outlive the handler.
  std::vector<std::u16string>& messages_;
  int count_ = 0;
};

}  // namespace

const HeaderErrorInfo& HeaderErrorInfoOf(HeaderErrorId id) {
  return kHeaderErrors[static_cast<int>(id)];
}

// The value source of a key or a reference, as the header states it.
struct CTarvHeaderReader::ValueSource {
  std::u16string type, ident, ns;
  bool caseFold = false;
  std::vector<std::u16string> elements;
  // Without a defaultVal the default is empty, which is how the writer
  // leaves out a key whose default is neither the form nor a value.
  bool defaultFromForm = false;
  std::u16string defaultValue;
};

CTarvHeaderReader::CTarvHeaderReader() = default;

CTarvHeaderReader::~CTarvHeaderReader() { ReleaseDocument(); }

// The reader owns the document and frees it through release, as Xerces asks for a document that
// was adopted. Pointers to its nodes, such as those FindSection returns, are dead afterwards.
// Calling it again does no harm, as the pointer is cleared.
void CTarvHeaderReader::ReleaseDocument() {
  loaded_ = false;
  if (document_ != nullptr) {
    document_->release();
    document_ = nullptr;
  }
}

int CTarvHeaderReader::Load(std::u16string_view path) {
  // LoadFromBytes resets the same state again, but the early returns below never get that far, and
  // a failed load must not show the messages or the document of the one before.
  errorCount_ = 0;
  parseMessages_.clear();
  ReleaseDocument();

  if (platform::isDrivePath(path)) {
    parseMessages_.push_back(
        platform::format(u"%s is a drive-letter path, which this system cannot use", path));
    return kLoadCannotOpen;
  }
  std::string bytes;
  std::filesystem::path file = platform::fsPath(path);
  if (!platform::readWholeFile(file, bytes).isOk()) return kLoadCannotOpen;

  // The document's own identifier is absolute so relative DTD and entity
  // identifiers resolve beside the header, not beside the working directory.
  std::error_code ec;
  // If no absolute path can be made, the path as given serves as the identifier; the load does not
  // fail for that.
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  return LoadFromBytes(bytes, platform::pathText(ec ? file : absolute));
}

int CTarvHeaderReader::LoadFromBytes(std::string_view bytes, std::u16string_view systemId) {
  errorCount_ = 0;
  parseMessages_.clear();
  ReleaseDocument();
  // The parser's source wants a terminated string, which a view does not promise, so the
  // identifier is copied.
  const std::u16string id(systemId);

  HeaderParseHandler handler(parseMessages_);
  // Entities come only from the header's own directory tree; remote ones
  // are never fetched.
  CContainedResolver resolver;
  resolver.SetTrees({platform::directoryOf(id)});
  // A refused entity only leaves a message here. It does not raise the failure count, so it is the
  // parser's own errors that decide whether the load fails.
  resolver.SetSink([this](std::u16string_view refused, CContainedResolver::Refusal why) {
    parseMessages_.push_back(
        why == CContainedResolver::Refusal::kRemote
            ? platform::format(u"Remote entity not fetched: %s", refused)
            : platform::format(u"Entity %s not read: only files beside the header are", refused));
  });
  int failures = 0;
  {
    // Every header document, from a file or made in memory, is parsed the
    // same way: with namespaces on, so that xml:id and the specification's
    // names read alike whichever way the document came. Entity expansion
    // is bounded, so a header full of nested entities ends in a parse
    // error instead of exhausting time and memory.
    BoundedDomParser parser(false);
    // Told before the parse, as the parser's bounds apply while it runs.
    parser.SetDocumentSize(bytes.size());
    parser.setDoNamespaces(true);
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    // Entity text joins the text around it; reference nodes would hide it
    // from GetText, which takes the first text child.
    parser.setCreateEntityReferenceNodes(false);
    parser.setXMLEntityResolver(&resolver);
    parser.setErrorHandler(&handler);
    // The last argument, false, leaves the buffer with the caller: the bytes are not copied or
    // freed by the source and must stay valid until the parse has ended.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      id.c_str(), false);
    // The Xerces exceptions share no common base class, so each kind needs its own handler. All of
    // them become a message and a failure count, and the caller sees kLoadParseErrors instead of
    // an exception.
    try {
      parser.parse(source);
    } catch (const xercesc::XMLException& e) {
      ++failures;
      parseMessages_.push_back(std::u16string(platform::xview(e.getMessage())));
    } catch (const xercesc::SAXException& e) {
      ++failures;
      parseMessages_.push_back(std::u16string(platform::xview(e.getMessage())));
    } catch (const xercesc::DOMException& e) {
      ++failures;
      parseMessages_.push_back(std::u16string(platform::xview(e.getMessage())));
    } catch (const xercesc::OutOfMemoryException&) {
      ++failures;
      parseMessages_.push_back(u"Out of memory while parsing");
    } catch (const BoundedDomParser::Refused& e) {
      ++failures;
      parseMessages_.push_back(e.message);
    }
    // One error of any kind is enough to refuse the document, even if the parser could build a
    // tree in spite of it. Nothing has been adopted at this point, so the tree goes away with the
    // parser and document_ stays null.
    if (failures > 0 || handler.count() > 0 || parser.getErrorCount() > 0 ||
        parser.getDocument() == nullptr || parser.getDocument()->getDocumentElement() == nullptr)
      return kLoadParseErrors;
    // Takes the document out of the parser, which would otherwise destroy it at the end of this
    // block. From here on ReleaseDocument has to free it.
    document_ = parser.adoptDocument();
  }

  if (tagName(document_->getDocumentElement()) != u"teiHeader")
    Report(HeaderErrorId::kRootNotTeiHeader);
  // The document is still held here although loaded_ stays false. The section readers test loaded_
  // and read nothing, while FindSection and IsLegacyHeader look at document_ and still answer.
  if (errorCount_ > 0) return kLoadReported;
  loaded_ = true;
  modified = false;
  return kLoadOk;
}

// Every error is counted, also without a callback, and then the call simply returns, even for one
// that is not continuable. Code after a report therefore needs a sensible fallback value. With a
// callback, reading goes on only if the callback agrees and the error is continuable; otherwise
// this throws and the reader's lists may be half filled.
void CTarvHeaderReader::ReportMessage(int code, bool continuable, std::u16string message) {
  ++errorCount_;
  if (message.size() > kMaxMessageUnits) {
    // A message of 1200 units is cut to 999, or to 998 if unit 999 is the first half of a
    // surrogate pair.
    std::size_t cut = kMaxMessageUnits;
    // Never leave half of a surrogate pair behind.
    if (message[cut - 1] >= 0xD800 && message[cut - 1] <= 0xDBFF) --cut;
    message.resize(cut);
  }
  if (callback_ == nullptr) return;
  bool goOn = callback_(code, message, userData_);
  if (goOn && continuable) return;
  throw new CHeaderError();
}

// ---------------------------------------------------------------- DOM helpers

xercesc::DOMElement* CTarvHeaderReader::FindUniqueElement(std::u16string_view name) const {
  // An element that occurs twice counts as not found, since neither can be preferred. The walk
  // stops at the second one, so it need not read the rest of the document.
  if (document_ == nullptr) return nullptr;
  DOMElement* found = nullptr;
  int count = 0;
  forEachElementBelow(document_, [&](DOMElement* e) {
    if (tagName(e) == name) {
      found = e;
      ++count;
    }
    return count < 2;
  });
  return count == 1 ? found : nullptr;
}

xercesc::DOMElement* CTarvHeaderReader::FirstChildElement(const DOMNode* node,
                                                          std::u16string_view name) {
  if (node == nullptr) return nullptr;
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (isNamed(c, name)) return static_cast<DOMElement*>(c);
  return nullptr;
}

xercesc::DOMElement* CTarvHeaderReader::FirstElementBelow(const DOMNode* node,
                                                          std::u16string_view name) {
  // The visitor returns true to go on and false to stop, so the walk ends at the first match.
  DOMElement* found = nullptr;
  forEachElementBelow(node, [&](DOMElement* e) {
    if (tagName(e) != name) return true;
    found = e;
    return false;
  });
  return found;
}

std::vector<xercesc::DOMElement*> CTarvHeaderReader::ElementsBelow(const DOMNode* node,
                                                                   std::u16string_view name) {
  std::vector<DOMElement*> out;
  // Nested matches are listed too, each after the element that holds it, in document order.
  forEachElementBelow(node, [&](DOMElement* e) {
    if (tagName(e) == name) out.push_back(e);
    return true;
  });
  return out;
}

namespace {
DOMElement* findTyped(const DOMNode* node, std::u16string_view element, std::u16string_view type) {
  // The first element below node with that tag and exactly that type; a null node finds nothing.
  // The three finders after it differ in the tag alone.
  DOMElement* found = nullptr;
  forEachElementBelow(node, [&](DOMElement* e) {
    if (tagName(e) != element || CTarvHeaderReader::Attribute(e, u"type") != type) return true;
    found = e;
    return false;
  });
  return found;
}
}  // namespace

xercesc::DOMElement* CTarvHeaderReader::FindTypedSpecList(const DOMNode* node,
                                                          std::u16string_view type) {
  return findTyped(node, u"nuvraList", type);
}

xercesc::DOMElement* CTarvHeaderReader::FindTypedList(const DOMNode* node,
                                                      std::u16string_view type) {
  return findTyped(node, u"list", type);
}

xercesc::DOMElement* CTarvHeaderReader::FindTypedNote(const DOMNode* node,
                                                      std::u16string_view type) {
  return findTyped(node, u"note", type);
}

// Returns the first text or CDATA child alone, untrimmed, not the whole content: in "ab<x/>cd" it
// gives "ab". Null and an element without text both give an empty string, so callers can pass a
// look-up straight in but cannot tell the two apart.
std::u16string CTarvHeaderReader::GetText(const DOMElement* element) {
  if (element == nullptr) return {};
  for (DOMNode* c = element->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::TEXT_NODE || c->getNodeType() == DOMNode::CDATA_SECTION_NODE)
      return std::u16string(platform::xview(c->getNodeValue()));
  return {};
}

std::u16string CTarvHeaderReader::GetCollapsedText(const DOMElement* element) {
  return CollapseText(GetText(element));
}

// Leading and trailing blanks go and each run inside becomes one space: "  a \n b " gives "a b". A
// blank is only noted when met and written before the next character, so a run at the end leaves
// nothing.
std::u16string CTarvHeaderReader::CollapseText(std::u16string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size() && text[i] <= u' ') ++i;
  bool blank = false;
  for (; i < text.size(); ++i) {
    if (text[i] <= u' ') {
      blank = true;
      continue;
    }
    if (blank) out += u' ';
    blank = false;
    out += text[i];
  }
  return out;
}

// A missing attribute, an empty one and a null element all give an empty string. The name is
// copied because the DOM call needs a terminated string.
std::u16string CTarvHeaderReader::Attribute(const DOMElement* element, std::u16string_view name) {
  if (element == nullptr) return {};
  std::u16string n(name);
  return std::u16string(platform::xview(element->getAttribute(n.c_str())));
}

// Looks the attribute up by the XML namespace, which works only because the parser runs with
// namespaces on. A plain id attribute is not found this way.
std::u16string CTarvHeaderReader::XmlId(const DOMElement* element) {
  if (element == nullptr) return {};
  return std::u16string(
      platform::xview(element->getAttributeNS(xercesc::XMLUni::fgXMLURIName, u"id")));
}

xercesc::DOMElement* CTarvHeaderReader::FindSection(int n) const {
  if (document_ == nullptr) return nullptr;
  // Both encodingDesc and, further down, fileDesc must be unique in the document; with two of them
  // the sections inside count as missing.
  DOMElement* encodingDesc = FindUniqueElement(u"encodingDesc");
  // The legacy list is tried first, so in a header that holds both forms it hides the current one.
  auto legacyOrSpec = [&](std::u16string_view legacy, std::u16string_view type) -> DOMElement* {
    if (encodingDesc == nullptr) return nullptr;
    if (DOMElement* l = FindTypedList(encodingDesc, legacy)) return l;
    return FindTypedSpecList(encodingDesc, type);
  };
  auto spec = [&](std::u16string_view type) -> DOMElement* {
    return encodingDesc == nullptr ? nullptr : FindTypedSpecList(encodingDesc, type);
  };
  switch (n) {
    case kKeySpecSection:
      return legacyOrSpec(u"dulp:keyspec", u"keySpec");
    case kRefSpecSection:
      return legacyOrSpec(u"dulp:refspec", u"refSpec");
    case kIndexSpecSection:
      return legacyOrSpec(u"dulp:indexspec", u"indexSpec");
    // Falls back to encodingDesc itself when there is no list of code books. ReadCodeBooks tells
    // the two cases apart by the tag of the element it gets.
    case kCodeBookSection:
      if (encodingDesc == nullptr) return nullptr;
      if (DOMElement* l = FindTypedSpecList(encodingDesc, u"codebooks")) return l;
      return encodingDesc;
    case kBibTagUsageSection:
      return FirstElementBelow(document_, u"btagsDecl");
    case kBibRulesSection: {
      DOMElement* fileDesc = FindUniqueElement(u"fileDesc");
      return fileDesc == nullptr ? nullptr : FindTypedNote(fileDesc, u"dulp:bibdesc");
    }
    case kLemmaSpecSection:
      return spec(u"lemmaSpec");
    case kRegionSpecSection:
      return spec(u"regionSpec");
    case kElementSpecSection:
      return spec(u"elementSpec");
    default:
      return nullptr;
  }
}

// Decided by the lack of a nuvraSpecification element anywhere, not by the presence of legacy
// lists. Without a document the answer is false.
bool CTarvHeaderReader::IsLegacyHeader() const {
  return document_ != nullptr && FirstElementBelow(document_, u"nuvraSpecification") == nullptr;
}

// ------------------------------------------------------------------ look-ups

const _eltspec* CTarvHeaderReader::FindElement(std::u16string_view name) const {
  // The first element of that name, whatever its namespace; FindElementNs is the one to use where
  // two namespaces share a name. The pointer is good only until the elements list is read again.
  for (const _eltspec& e : elements)
    if (e.name == name) return &e;
  return nullptr;
}

const _eltspec* CTarvHeaderReader::FindElementNs(std::u16string_view name,
                                                 std::u16string_view ns) const {
  for (const _eltspec& e : elements)
    if (e.name == name && e.namespaceUri == ns) return &e;
  return nullptr;
}

const _attspec* CTarvHeaderReader::FindAttribute(std::u16string_view elementName,
                                                 std::u16string_view attributeName) const {
  // An empty name or "*" asks for the global attributes alone. A named element is searched for its
  // own attributes alone, so a caller that accepts either has to ask twice, as ReadValueSource
  // does.
  if (elementName.empty() || elementName == u"*") {
    for (const _attspec& a : globalAttributes)
      if (a.name == attributeName) return &a;
    return nullptr;
  }
  // The search goes on after the first element of that name, as the same name may be declared
  // again in another namespace.
  for (const _eltspec& e : elements) {
    if (e.name != elementName) continue;
    for (const _attspec& a : e.attributes)
      if (a.name == attributeName) return &a;
  }
  return nullptr;
}

_eltspec* CTarvHeaderReader::FindElement(std::u16string_view name) {
  // Reuses the const search. Casting the const away is sound because this object is itself not
  // const; as_const picks the other overload and keeps the call from recursing.
  return const_cast<_eltspec*>(std::as_const(*this).FindElement(name));
}

_eltspec* CTarvHeaderReader::FindElementNs(std::u16string_view name, std::u16string_view ns) {
  return const_cast<_eltspec*>(std::as_const(*this).FindElementNs(name, ns));
}

_attspec* CTarvHeaderReader::FindAttribute(std::u16string_view elementName,
                                           std::u16string_view attributeName) {
  return const_cast<_attspec*>(std::as_const(*this).FindAttribute(elementName, attributeName));
}

_attspec* CTarvHeaderReader::FindAttributeNs(std::u16string_view elementName,
                                             std::u16string_view attributeName,
                                             std::u16string_view ns) {
  // The namespace is compared with a different thing in each branch: with that of the attribute
  // for global attributes, and with that of the element otherwise.
  if (elementName.empty() || elementName == u"*") {
    for (_attspec& a : globalAttributes)
      if (a.name == attributeName && a.namespaceUri == ns) return &a;
    return nullptr;
  }
  for (_eltspec& e : elements) {
    if (e.name != elementName || e.namespaceUri != ns) continue;
    for (_attspec& a : e.attributes)
      if (a.name == attributeName) return &a;
  }
  return nullptr;
}

// ------------------------------------------------------- element specification

std::vector<_attspec> CTarvHeaderReader::ReadAttributeList(const DOMElement* item) {
  std::vector<_attspec> out;
  // Attribute definitions count only if the item has an attList somewhere below it; without one
  // they are ignored.
  if (FirstElementBelow(item, u"attList") == nullptr) return out;
  for (DOMElement* def : ElementsBelow(item, u"attDef")) {
    _attspec a;
    a.name = Attribute(def, u"ident");
    a.namespaceUri = Attribute(def, u"ns");
    a.gloss = GetCollapsedText(FirstChildElement(def, u"desc"));
    if (DOMElement* valList = FirstElementBelow(def, u"valList")) {
      // Set even if the value list is empty, so an attribute with an empty code book differs from
      // one without a code book.
      a.hasCodeBook = true;
      std::unordered_set<std::u16string> seen;
      for (DOMElement* v : ElementsBelow(valList, u"valItem")) {
        CodePair pair{Attribute(v, u"ident"), GetCollapsedText(FirstElementBelow(v, u"desc"))};
        // A repeated code is reported, but the pair is still added, so the list can hold the same
        // code twice.
        if (!seen.insert(pair.code).second)
          Report(HeaderErrorId::kDuplicateCode, pair.code, a.name);
        a.codes.push_back(std::move(pair));
      }
    }
    out.push_back(std::move(a));
  }
  return out;
}

void CTarvHeaderReader::ReadElementSpec() {
  // Fills the lists in which ReadValueSource, ReadIndexPolicies and ReadCodeBooks look up
  // attributes, so it has to run before them.
  if (legacyMode) {
    ReadLegacyTagsDecl();
    return;
  }
  elements.clear();
  globalAttributes.clear();
  if (!loaded_) return;
  DOMElement* section = FindSection(kElementSpecSection);
  if (section == nullptr) {
    Report(HeaderErrorId::kNoElementSpec);
    return;
  }
  std::vector<DOMElement*> items = ElementsBelow(section, u"nuvraItem");
  // The first pass reports items of a wrong type and counts the elements; the second skips those
  // items silently, so each is reported once. The "*" item is left out of the count because it
  // makes no element record.
  std::size_t count = 0;
  for (DOMElement* item : items) {
    std::u16string type = Attribute(item, u"type");
    if (type != u"element") {
      Report(HeaderErrorId::kBadElementItemType, type);
      continue;
    }
    if (Attribute(item, u"ident") != u"*") ++count;
  }
  elements.reserve(count);
  for (DOMElement* item : items) {
    if (Attribute(item, u"type") != u"element") continue;
    std::u16string ident = Attribute(item, u"ident");
    if (ident == u"*") {
      // The "*" item holds the global attributes. A second one replaces the first.
      globalAttributes = ReadAttributeList(item);
      continue;
    }
    _eltspec e;
    e.name = std::move(ident);
    e.namespaceUri = Attribute(item, u"ns");
    e.occurs = 0;
    e.gloss = GetCollapsedText(FirstChildElement(item, u"desc"));
    e.attributes = ReadAttributeList(item);
    elements.push_back(std::move(e));
  }
}

// -------------------------------------------------------------- value sources

CTarvHeaderReader::ValueSource CTarvHeaderReader::ReadValueSource(const DOMElement* element) {
  // Null gives the empty source, which has no type, no elements and an empty default.
  ValueSource src;
  if (element == nullptr) return src;
  src.type = Attribute(element, u"type");
  src.ident = Attribute(element, u"ident");
  src.ns = Attribute(element, u"ns");
  src.caseFold = Attribute(element, u"caseFold") == u"true";
  if (DOMElement* nameList = FirstChildElement(element, u"nameList"))
    for (DOMElement* gi : ElementsBelow(nameList, u"gi")) src.elements.push_back(GetText(gi));
  // A global attribute of that name satisfies the check for all the elements. Otherwise each
  // listed element must declare it, and each that does not is reported. With no elements listed
  // there is nothing to check it against. This needs the element specification to have been read.
  if (src.type == u"attribute" && FindAttribute(u"", src.ident) == nullptr) {
    for (const std::u16string& name : src.elements)
      if (FindAttribute(name, src.ident) == nullptr)
        Report(HeaderErrorId::kValueSourceUndeclaredAttribute, name, src.ident);
  }
  if (DOMElement* def = FirstChildElement(element, u"defaultVal")) {
    src.defaultValue = GetText(def);
    src.defaultFromForm = Attribute(def, u"source") == u"form";
  }
  return src;
}

// ----------------------------------------------------------- key specification

void CTarvHeaderReader::FillKey(const DOMElement* item, int r) {
  // The record is replaced as a whole first, so it holds only what this item says. The record
  // numbered r must exist already.
  keys[r] = _addkey();
  std::u16string ident = Attribute(item, u"ident");
  if (ident.empty()) {
    // The message counts from 1 while the made-up name uses the record number: for r = 2 it
    // reports key 3 and calls the key "k2". The name lets the key be found by ident later on.
    Report(HeaderErrorId::kAddkeyNoIdent, r + 1);
    ident = u"k" + platform::decimal16(r);
  }
  _addkey& key = keys[r];
  key.ident = std::move(ident);
  if (DOMElement* desc = FirstChildElement(item, u"desc")) key.gloss = GetText(desc);
  // A type other than pseudo or attribute, a missing valSource included, leaves nameSource and
  // attribute as the fresh record has them.
  ValueSource src = ReadValueSource(FirstChildElement(item, u"valSource"));
  if (src.type == u"pseudo") {
    key.nameSource = true;
  } else if (src.type == u"attribute") {
    key.nameSource = false;
    key.attribute = src.ident;
    key.attributeNamespace = src.ns;
  }
  key.caseKept = !src.caseFold;
  key.elements = std::move(src.elements);
  if (src.defaultFromForm) {
    key.defaultFromForm = 1;
  } else {
    key.defaultFromForm = 0;
    key.defaultValue = std::move(src.defaultValue);
  }
}

void CTarvHeaderReader::ReadKeySpec() {
  if (legacyMode) {
    ReadLegacyKeySpec();
    return;
  }
  // Emptied before the section is sought, so a header without one ends up with just the built-in
  // form key and nothing left over from before.
  keys.clear();
  lemmaSchemes.clear();
  regions.clear();
  wordElements.clear();
  DOMElement* section = loaded_ ? FindSection(kKeySpecSection) : nullptr;
  std::vector<DOMElement*> items = ElementsBelow(section, u"nuvraItem");

  const DOMElement* formItem = nullptr;
  std::vector<const DOMElement*> addKeyItems;
  for (DOMElement* item : items) {
    std::u16string type = Attribute(item, u"type");
    if (type == u"form") {
      DOMElement* vs = FirstChildElement(item, u"valSource");
      // A form item whose source is an element names a word element and makes no key. Any other
      // form item describes the form key itself.
      if (Attribute(vs, u"type") == u"element")
        wordElements.push_back(Attribute(vs, u"ident"));
      else
        formItem = item;  // the last one counts
    } else if (type == u"addKey") {
      addKeyItems.push_back(item);
    }
  }

  // The form key is record 0 wherever its item stands: the indexer and the
  // writer both take record 0 as the form key.
  keys.resize(1 + addKeyItems.size());
  if (formItem == nullptr)
    InitFormAddKey(keys[0]);
  else
    FillKey(formItem, 0);
  for (std::size_t i = 0; i < addKeyItems.size(); ++i)
    FillKey(addKeyItems[i], static_cast<int>(i + 1));

  // Finds a key by ident. Where two keys share one, last decides which counts: lemma schemes take
  // the first, regions the last. Gives -1 if there is none, so the result must be tested before it
  // is used as an index.
  auto keyIndex = [&](std::u16string_view ident, bool last) {
    int found = -1;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].ident != ident) continue;
      found = static_cast<int>(k);
      if (!last) break;
    }
    return found;
  };

  // The keys have to be complete by now, as schemes and regions refer to them by ident and mark
  // them as lemma keys.
  if (DOMElement* lemmaSection = loaded_ ? FindSection(kLemmaSpecSection) : nullptr) {
    int number = 0;
    for (DOMElement* item : ElementsBelow(lemmaSection, u"nuvraItem")) {
      if (Attribute(item, u"type") != u"lemmaScheme") continue;
      ++number;
      _ls scheme;
      scheme.name = Attribute(item, u"ident");
      if (DOMElement* desc = FirstChildElement(item, u"desc")) scheme.gloss = GetText(desc);
      if (DOMElement* nameList = FirstChildElement(item, u"nameList"))
        for (DOMElement* id : ElementsBelow(nameList, u"ident"))
          scheme.keyNames.push_back(GetText(id));
      // Each name is checked, but only the first key of a scheme is marked as a lemma key. An
      // unknown name is reported with the number of the scheme, counted from 1, and stays in the
      // list.
      for (std::size_t j = 0; j < scheme.keyNames.size(); ++j) {
        int k = keyIndex(scheme.keyNames[j], false);
        if (k < 0)
          Report(HeaderErrorId::kUndefinedLemmaKey, scheme.keyNames[j], number);
        else if (j == 0)
          keys[k].lemmaKey = true;
      }
      lemmaSchemes.push_back(std::move(scheme));
    }
  }

  if (DOMElement* regionSection = loaded_ ? FindSection(kRegionSpecSection) : nullptr) {
    for (DOMElement* item : ElementsBelow(regionSection, u"nuvraItem")) {
      if (Attribute(item, u"type") != u"region") continue;
      _region region;
      region.name = Attribute(item, u"ident");
      if (DOMElement* desc = FirstChildElement(item, u"desc")) region.gloss = GetText(desc);
      DOMElement* nameList = FirstChildElement(item, u"nameList");
      std::vector<DOMElement*> keyNames = ElementsBelow(nameList, u"ident");
      // A region needs exactly one key. If the report lets reading go on, the first of several is
      // used, and with none the region is kept without a key.
      if (keyNames.size() != 1) Report(HeaderErrorId::kRegionKeyCount, region.name);
      if (!keyNames.empty()) {
        std::u16string keyName = GetText(keyNames[0]);
        int k = keyIndex(keyName, true);
        if (k < 0) {
          Report(HeaderErrorId::kBadRegionKey, keyName, region.name);
        } else {
          // The region stores the key's number, so the keys must not be reordered afterwards. Its
          // elements are read only when the key was found.
          keys[k].lemmaKey = true;
          region.keyIndex = k;
          for (DOMElement* gi : ElementsBelow(nameList, u"gi")) region.elements.push_back(GetText(gi));
        }
      }
      regions.push_back(std::move(region));
    }
  }
}

// ----------------------------------------------------- reference specification

void CTarvHeaderReader::ReadRefSpec() {
  if (legacyMode) {
    ReadLegacyRefSpec();
    return;
  }
  // A header without a reference section has no references; what an
  // earlier header said must not linger.
  references.clear();
  if (!loaded_) return;
  // Set for any loaded header, even one without a reference section.
  nullLabel = u"none";
  DOMElement* section = FindSection(kRefSpecSection);
  if (section == nullptr) return;

  std::vector<DOMElement*> items = ElementsBelow(section, u"nuvraItem");
  std::size_t units = 0;
  for (DOMElement* item : items) {
    std::u16string type = Attribute(item, u"type");
    if (type == u"unitRef" || type == u"scopeRef") ++units;
  }
  // One record for the text reference plus one for each unit, and never fewer than two: four units
  // give five records, none gives two. All start from the default state, so fill need only set
  // what the item states.
  references.assign(std::max<std::size_t>(units, 1) + 1, _lab());

  auto fill = [&](const DOMElement* item, std::size_t r) {
    ValueSource src = ReadValueSource(FirstChildElement(item, u"valSource"));
    _lab& lab = references[r];
    // An unknown pseudo name sets no source at all, whereas any type other than pseudo, a missing
    // one too, is read as an attribute.
    if (src.type == u"pseudo") {
      if (src.ident == u"sysid()") {
        lab.pseudoSource = true;
        lab.pseudoKind = kPseudoSysId;
      } else if (src.ident == u"lineno()") {
        lab.pseudoSource = true;
        lab.pseudoKind = kPseudoLineNo;
      } else if (src.ident == u"count()") {
        lab.countSource = true;
      }
    } else {
      lab.attribute = src.ident;
      lab.attributeNamespace = src.ns;
    }
    lab.elements = std::move(src.elements);
    // Must follow the move of the elements, as it is worked out from the list just stored.
    lab.noElements = lab.elements.empty();
    if (DOMElement* gen = FirstChildElement(item, u"labelGen")) {
      lab.labelFormat = GetText(gen);
      lab.changeOnStart = Attribute(gen, u"change") == u"onStart";
    }
  };

  bool textSeen = false, scopeSeen = false;
  std::size_t next = 1;
  for (DOMElement* item : items) {
    std::u16string type = Attribute(item, u"type");
    if (type == u"textRef") {
      // Only the first text reference is read; later ones are ignored and take no record.
      if (!textSeen) fill(item, 0);
      textSeen = true;
    } else if (type == u"unitRef" || type == u"scopeRef") {
      fill(item, next);
      if (type == u"scopeRef") {
        references[next].scope = true;
        scopeSeen = true;
      }
      // Counts the same two types as the loop that sized the vector. If one test is changed, the
      // other must follow, or next runs past the end.
      ++next;
    }
  }
  // These defaults fill the records that no item described: the system identifier for the text and
  // the line number for the one unit that is always there.
  if (!textSeen) {
    references[0].pseudoSource = true;
    references[0].pseudoKind = kPseudoSysId;
  }
  if (next == 1) {
    references[1].pseudoSource = true;
    references[1].pseudoKind = kPseudoLineNo;
  }
  // With no scope named, the last unit becomes the scope: with units in records 1 to 3 that is
  // record 3. The vector has at least two records, so this never falls on the text reference.
  if (!scopeSeen) references.back().scope = true;
}

// ------------------------------------------------------------- index policies

int CTarvHeaderReader::ElementPolicyValue(std::u16string_view word) {
  // An unknown word is reported and, if reading goes on, treated as no policy.
  int switches = kNoElementPolicy;
  if (LookUpElementPolicyWord(word, switches)) return switches;
  Report(HeaderErrorId::kUnknownElementPolicy, word);
  return kNoElementPolicy;
}

void CTarvHeaderReader::ReadIndexPolicies() {
  if (legacyMode) {
    ReadLegacyIndexSpec();
    return;
  }
  DOMElement* section = loaded_ ? FindSection(kIndexSpecSection) : nullptr;
  // Policies are written into the records of elements and attributes, so those must have been read
  // before. Items are applied in document order, and a later policy for the same name overwrites
  // an earlier one. One item may carry an element policy and an attribute policy together.
  for (DOMElement* item : ElementsBelow(section, u"nuvraItem")) {
    if (Attribute(item, u"type") != u"indexPol") continue;
    if (DOMElement* ep = FirstChildElement(item, u"elementPolicy")) {
      std::u16string ident = Attribute(ep, u"ident");
      if (_eltspec* e = FindElementNs(ident, Attribute(ep, u"ns")))
        e->switches = ElementPolicyValue(Attribute(ep, u"type"));
      else
        Report(HeaderErrorId::kPolicyUndeclaredElement, ident);
    }
    if (DOMElement* ap = FirstChildElement(item, u"attributePolicy")) {
      std::u16string ident = Attribute(ap, u"ident");
      std::u16string ns = Attribute(ap, u"ns");
      std::u16string type = Attribute(ap, u"type");
      int policy = AttributePolicyIndex(type);
      // The report may return, and a negative index must not reach the records, so the content
      // policy stands in.
      if (policy < 0) {
        Report(HeaderErrorId::kUnknownAttributePolicy, type);
        policy = kPolicyContent;
      }
      std::u16string target = GetText(FirstChildElement(FirstChildElement(ap, u"joinTo"), u"gi"));
      // A namespace marks the policy as one for a global attribute. The list of elements is then
      // not read, which is why the loop goes on to the next item.
      if (!ns.empty()) {
        if (_attspec* a = FindAttributeNs(u"", ident, ns)) {
          a->policy = policy;
          a->joinTarget = target;
        } else {
          Report(HeaderErrorId::kPolicyUndeclaredGlobalAttribute, ns, ident);
        }
        continue;
      }
      // Each gi is looked up by itself, so one undeclared element is reported and the others still
      // get the policy. A gi of "*" reaches the global attributes through FindAttribute.
      for (DOMElement* gi : ElementsBelow(FirstChildElement(ap, u"nameList"), u"gi")) {
        std::u16string element = GetText(gi);
        if (_attspec* a = FindAttribute(element, ident)) {
          a->policy = policy;
          a->joinTarget = target;
        } else {
          Report(HeaderErrorId::kPolicyUndeclaredAttribute, element, ident);
        }
      }
    }
  }
}

// ----------------------------------------------------------------- taxonomies

std::vector<_category> CTarvHeaderReader::ReadCategories(const DOMElement* node,
                                                         const std::u16string& taxonomy,
                                                         int depth) {
  std::vector<_category> out;
  std::vector<DOMElement*> children = childElements(node, u"category");
  // Tested before the depth, so a class at the last permitted level that has no sub-classes is not
  // reported.
  if (children.empty()) return out;
  // Classes at depths 0 to kMaxCategoryDepth - 1 are kept. What lies deeper is reported once for
  // each class it hangs from and dropped, which bounds the recursion here and in MatchCategory.
  if (depth >= kMaxCategoryDepth) {
    Report(HeaderErrorId::kClassesTooDeep, taxonomy, kMaxCategoryDepth);
    return out;
  }
  for (DOMElement* c : children) {
    _category cat;
    cat.code = XmlId(c);
    // The class's own description: a sub-class's catDesc must not stand in
    // for a class that has none.
    DOMElement* desc = FirstChildElement(c, u"catDesc");
    cat.gloss = desc != nullptr ? GetCollapsedText(desc) : cat.code;
    cat.subClasses = ReadCategories(c, taxonomy, depth + 1);
    out.push_back(std::move(cat));
  }
  return out;
}

void CTarvHeaderReader::ReadTaxonomies() {
  taxonomies.clear();
  if (!loaded_) return;
  DOMElement* classDecl = FirstElementBelow(document_, u"classDecl");
  if (classDecl == nullptr) return;
  for (DOMElement* t : childElements(classDecl, u"taxonomy")) {
    std::u16string id = XmlId(t);
    // A taxonomy needs an identifier to be referred to and at least one class; without either it
    // is left out without a report.
    if (id.empty() || FirstChildElement(t, u"category") == nullptr) continue;
    _taxonomy tax;
    tax.identifier = id;
    DOMElement* desc = FirstElementBelow(t, u"desc");
    tax.gloss = desc != nullptr ? GetCollapsedText(desc) : id;
    tax.classes = ReadCategories(t, id, 0);
    taxonomies.push_back(std::move(tax));
  }
}

// ------------------------------------------------------------------ languages

void CTarvHeaderReader::ReadLanguages() {
  languages.clear();
  // -1 means that no language is marked as the default. It is set again here because an index from
  // an earlier header could point outside the new list.
  defaultLanguage = -1;
  if (!loaded_) return;
  DOMElement* langUsage = FindUniqueElement(u"langUsage");
  for (DOMElement* el : childElements(langUsage, u"language")) {
    _lang lang;
    lang.identifier = Attribute(el, u"id");
    // The limit is checked by a report alone: if reading goes on, the long identifier is kept
    // whole, and so is a long locale further down.
    if (lang.identifier.size() > kMaxLanguageIdUnits)
      Report(HeaderErrorId::kLanguageIdTooLong, lang.identifier);
    lang.gloss = GetText(el);
    bool isDefault = false;
    // All children are visited, so if several idents give a locale, the last one counts.
    for (DOMNode* c = el->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
      if (c->getNodeType() != DOMNode::ELEMENT_NODE) continue;
      auto* ce = static_cast<DOMElement*>(c);
      std::u16string type = Attribute(ce, u"type");
      if (tagName(ce) == u"ident" && (type == u"dulp:lang" || type == u"dulp:lang-default")) {
        lang.locale = NewMultiByteString(GetText(ce));
        if (type == u"dulp:lang-default") isDefault = true;
      } else if (tagName(ce) == u"code" && type == u"dulp:wordbreak-rules") {
        lang.hasWordBreakRules = true;
        // All of the text: a hand-indented CDATA section must not lose its
        // rules to the blank line before it.
        lang.wordBreakRules = allDirectText(ce);
      }
    }
    // "#def" stands for no locale of its own and is stored as an empty one. This is done before
    // the length check and leaves the default mark alone.
    if (lang.locale == "#def") lang.locale.clear();
    if (lang.locale.size() > kMaxLocaleBytes)
      Report(HeaderErrorId::kLocaleTooLong, lang.locale, lang.identifier);
    languages.push_back(std::move(lang));
    // Taken after the push, so the size less one is the index of this language. If several are
    // marked as default, the last one wins.
    if (isDefault) defaultLanguage = static_cast<int>(languages.size()) - 1;
  }
}

// ----------------------------------------------------------------- code books

void CTarvHeaderReader::ReadCodeBooks() {
  // Writes into attributes that ReadElementSpec has made and clears none of them, so it has to run
  // after it and leaves attributes without a book here as they are.
  DOMElement* section = loaded_ ? FindSection(kCodeBookSection) : nullptr;
  if (section == nullptr) return;

  // Does nothing for an undeclared attribute. Otherwise the codes given here replace those from
  // the attribute's own value list. The legacy layout keeps the code in a plain id attribute and
  // the current one in xml:id.
  auto fillBook = [&](_attspec* a, const DOMElement* list, bool legacy) {
    if (a == nullptr) return;
    a->hasCodeBook = true;
    a->codes.clear();
    for (DOMNode* c = list->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
      if (!isNamed(c, u"valItem") && !isNamed(c, u"item")) continue;
      auto* v = static_cast<DOMElement*>(c);
      a->codes.push_back({legacy ? Attribute(v, u"id") : XmlId(v), GetText(v)});
    }
  };

  if (tagName(section) == u"nuvraList") {
    for (DOMElement* item : ElementsBelow(section, u"nuvraItem")) {
      std::u16string ident = GetText(FirstElementBelow(item, u"ident"));
      // "p@n" means attribute n of element p, and "@n" a global one, as an empty element name asks
      // for those. An ident without "@" names no attribute and is skipped.
      std::size_t at = ident.find(u'@');
      if (at == std::u16string::npos) continue;
      DOMElement* list = FirstElementBelow(item, u"valList");
      fillBook(FindAttribute(std::u16string_view(ident).substr(0, at),
                             std::u16string_view(ident).substr(at + 1)),
               list != nullptr ? list : item, false);
    }
    return;
  }
  for (DOMElement* list : ElementsBelow(section, u"list")) {
    if (Attribute(list, u"type") != u"dulp:codebook") continue;
    fillBook(FindAttribute(Attribute(list, u"gi"), Attribute(list, u"n")), list, true);
  }
}

// ------------------------------------------- code ranges, bibliography tag usage

void CTarvHeaderReader::ReadCodeRanges() {
  codeRanges.clear();
  if (!loaded_) return;
  // A missing encodingDesc or note needs no test: the null passes through both look-ups and gives
  // an empty list.
  DOMElement* note = FindTypedNote(FindUniqueElement(u"encodingDesc"), u"dulp:encoding");
  for (DOMElement* id : childElements(note, u"ident"))
    if (Attribute(id, u"type") == u"dulp:range") codeRanges.push_back(GetText(id));
}

std::vector<_attspec> CTarvHeaderReader::ReadLegacyAttList(const DOMNode* node) {
  std::vector<_attspec> out;
  // Anything but a list of type attlist, null included, gives no attributes, so callers can pass
  // whatever element they found. Only the direct items are read.
  if (!isNamed(node, u"list") ||
      Attribute(static_cast<const DOMElement*>(node), u"type") != u"attlist")
    return out;
  for (DOMElement* item : childElements(node, u"item")) {
    _attspec a;
    a.name = Attribute(item, u"n");
    a.namespaceUri = Attribute(item, u"ns");
    a.gloss = GetCollapsedText(FirstChildElement(item, u"desc"));
    out.push_back(std::move(a));
  }
  return out;
}

void CTarvHeaderReader::ReadBibTagUsage() {
  bibElements.clear();
  if (!loaded_) return;
  for (DOMElement* usage : childElements(FindSection(kBibTagUsageSection), u"tagUsage")) {
    _eltspec e;
    e.name = Attribute(usage, u"gi");
    e.occurs = 0;
    // Child elements only: the blanks and comments of an indented header
    // must not hide the description or the attribute list.
    const DOMElement* list = firstChildElementAny(usage);
    // A description is optional, and if present it has to be the first child element; the
    // attribute list is then the next one. If there is none, list is null here, and
    // ReadLegacyAttList takes that.
    if (list != nullptr && tagName(list) == u"desc") {
      e.gloss = GetText(list);
      list = nextSiblingElement(list);
    }
    e.attributes = ReadLegacyAttList(list);
    bibElements.push_back(std::move(e));
  }
}

// --------------------------------------------------------------- bibliography

bool CTarvHeaderReader::LoadBibliography(std::u16string_view path) {
  // The old entries go first, so after a failure the list is empty. A file without any entry is
  // still a success.
  bibEntries.clear();
  if (platform::isDrivePath(path)) return false;
  std::string bytes;
  if (!platform::readWholeFile(platform::fsPath(path), bytes).isOk()) return false;
  std::size_t units = bytes.size() / 2;
  // Offsets and lengths are ints; a file beyond that cannot be indexed.
  if (units > static_cast<std::size_t>(INT_MAX)) return false;
  std::u16string text(units, u'\0');
  // Puts each unit together from two bytes, low byte first, so the result does not depend on the
  // byte order of the machine. An odd last byte is dropped by the halving above.
  for (std::size_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  // Only the length is reset; the text has been decoded and the bytes are not read again.
  bytes.clear();

  constexpr std::u16string_view kOpen = u"<nuvra:bibliography";
  constexpr std::u16string_view kClose = u"</nuvra:bibliography>";
  std::size_t pos = 0;
  for (;;) {
    // The open tag is searched for without its ">", so that attributes may follow the name. The
    // content starts after the next ">". An entry without its end tag stops the search, and the
    // entries found before it are kept.
    std::size_t open = text.find(kOpen, pos);
    if (open == std::u16string::npos) break;
    std::size_t gt = text.find(u'>', open + kOpen.size());
    if (gt == std::u16string::npos) break;
    std::size_t close = text.find(kClose, gt + 1);
    if (close == std::u16string::npos) break;
    // Stores the start and length of the content without its tags, in UTF-16 units from the start
    // of the file and not in bytes. With ">" at unit 30 and the end tag at 50, the entry is 31 and
    // 19.
    bibEntries.emplace_back(static_cast<int>(gt + 1), static_cast<int>(close - gt - 1));
    pos = close + kClose.size();
  }
  return true;
}

// ------------------------------------------------------------------- others

CTarvHeaderReader::FilePtr CTarvHeaderReader::OpenFile(std::u16string_view path,
                                                       const char* mode) {
  // Null stands for an empty path, a drive path and a file that fopen could not open, so the
  // result has to be tested before use.
  if (path.empty() || platform::isDrivePath(path)) return nullptr;
  return FilePtr(std::fopen(platform::fsPath(path).c_str(), mode));
}

std::string CTarvHeaderReader::NewMultiByteString(std::u16string_view text) {
  return platform::utf16ToUtf8(text);
}

// The counterpart of SplitAtCommas. A comma inside a string is not escaped, so such a string comes
// back as two. An empty list and a list of one empty string both give an empty text.
std::u16string CTarvHeaderReader::JoinWithCommas(const std::vector<std::u16string>& strings) {
  std::u16string out;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out += u',';
    out += strings[i];
  }
  return out;
}

}  // namespace corpus_model
