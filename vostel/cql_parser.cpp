// vostel/cql_parser.cpp
#include "vostel/cql_parser.h"

#include <cstring>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "index_core/tokeniser.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "vostel/lexicon.h"

namespace vostel {

// The grammar that queries are validated against. queryPrologue edits this text, so its layout
// matters: the cqlop entity must stay the first declaration, end its line, and be used as exactly
// "(%cqlop;)". The "no" defaults are filled in by the parser when an attribute is left out.
const char kCqlDtd[] =
    "<!ENTITY % cqlop \"seq | or | and | prod | bprod | neg | lemma | form | pos | phrase | "
    "element | pattern | scope\">\n"
    "<!ELEMENT cql (%cqlop;)>\n"
    "<!ELEMENT seq (%cqlop;)*>\n"
    "<!ELEMENT or (%cqlop;)*>\n"
    "<!ELEMENT and (%cqlop;)*>\n"
    "<!ELEMENT prod (%cqlop;)*>\n"
    "<!ELEMENT bprod (%cqlop;)*>\n"
    "<!ELEMENT neg (%cqlop;)>\n"
    "<!ELEMENT lemma (#PCDATA)>\n"
    "<!ELEMENT form (#PCDATA)>\n"
    "<!ATTLIST form\n"
    "\tindex CDATA #REQUIRED>\n"
    "<!ELEMENT pos (word,poscode)>\n"
    "<!ELEMENT phrase (#PCDATA)>\n"
    "<!ATTLIST phrase\n\tcase CDATA \"no\">\n"
    "<!ELEMENT element (attribute*)>\n"
    "<!ATTLIST element\n\tend CDATA \"no\"\n\tname CDATA #REQUIRED>\n"
    "<!ELEMENT pattern (#PCDATA)>\n"
    "<!ATTLIST pattern\n\tcase CDATA \"no\">\n"
    "<!ELEMENT scope ((%cqlop;),(element|span))>\n"
    "<!ELEMENT word (#PCDATA)>\n"
    "<!ELEMENT poscode (#PCDATA)>\n"
    "<!ATTLIST poscode\n"
    "\tkey CDATA #REQUIRED>\n"
    "<!ELEMENT attribute (#PCDATA)>\n"
    "<!ATTLIST attribute\n"
    "\tname CDATA #REQUIRED\n"
    "\tvar CDATA \"no\"\n"
    "\tpattern CDATA \"no\"\n"
    "\tvalue CDATA #IMPLIED>\n"
    "<!ELEMENT span EMPTY>\n"
    "<!ATTLIST span\n"
    "\tsize   CDATA  #REQUIRED >\n";

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// The tag table: the row selects the construction; children 0 is any
// number.
struct TagRow {
  const char16_t* name;
  int children;
};
// The order must match kTags, and the combinators must stay in front up to kBprod, because build
// tells them by row <= kBprod. kRows is the size of the table and also the mark of a tag that was
// not found.
enum Row { kSeq, kOr, kAnd, kProd, kBprod, kNeg, kLemma, kForm, kPos, kPhrase, kWord, kElement,
           kPattern, kScope, kRows };
// For tags that hold text the text node is the child counted, so an empty lemma has 0 children and
// is refused. phrase has no fixed number, and an empty one gets as far as its own method.
constexpr TagRow kTags[kRows] = {
    {u"seq", 0},   {u"or", 0},     {u"and", 0},   {u"prod", 0},   {u"bprod", 2},
    {u"neg", 1},   {u"lemma", 1},  {u"form", 1},  {u"pos", 2},    {u"phrase", 0},
    {u"word", 1},  {u"element", 0}, {u"pattern", 1}, {u"scope", 2}};

// Every identifier reads as empty: the query brings nothing in.
class RefusingResolver : public xercesc::EntityResolver {
 public:
  // The parser takes over the returned source and deletes it, so each call needs a new one.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::makeRefusedInputSource(platform::xview(systemId));
  }
};

// The document type declaration put before every query: the DTD as its
// internal subset, where a parameter entity may not stand inside a
// declaration, so %cqlop; is written out.
const std::u16string& queryPrologue() {
  // Built on the first call and kept; later queries share the same text.
  static const std::u16string prologue = [] {
    std::string dtd = kCqlDtd;
    const std::string declaration = "<!ENTITY % cqlop \"";
    const std::size_t from = dtd.find(declaration) + declaration.size();
    const std::size_t to = dtd.find('"', from);
    const std::string operators = "(" + dtd.substr(from, to - from) + ")";
    // Drops the entity's own line, then puts the list of operators wherever the entity was used:
    // "<!ELEMENT neg (%cqlop;)>" becomes "<!ELEMENT neg (seq | or | ... | scope)>". The
    // replacement does not contain the searched text, so the loop moves on and ends.
    dtd.erase(0, dtd.find('\n', to) + 1);
    for (std::size_t at = dtd.find("(%cqlop;)"); at != std::string::npos; at = dtd.find("(%cqlop;)", at))
      dtd.replace(at, 9, operators);
    return platform::utf8ToUtf16("<!DOCTYPE cql [\n" + dtd + "]>");
  }();
  return prologue;
}

// The view points into the document's memory and is good only while the parser that owns the
// document lives; textOf and attributeOf make copies.
std::u16string_view nameOf(const DOMNode* n) { return platform::xview(n->getNodeName()); }
std::u16string textOf(const DOMNode* n) { return std::u16string(platform::xview(n->getTextContent())); }
std::u16string attributeOf(const DOMElement* e, const char16_t* name) {
  return std::u16string(platform::xview(e->getAttribute(name)));
}
bool isElement(const DOMNode* n) { return n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE; }
// Only the exact text "yes" counts; "YES" or a missing attribute is a no.
bool isYes(const DOMElement* e, const char16_t* name) { return attributeOf(e, name) == u"yes"; }

// Takes every child, white space and comments included, for tags whose number of children is fixed
// to the node.
std::vector<const DOMNode*> childNodes(const DOMNode* e) {
  std::vector<const DOMNode*> out;
  for (const DOMNode* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling()) out.push_back(c);
  return out;
}

// Formatting between operands: white space, comments, processing
// instructions. Once a combinator that met any of these built nothing at
// all (a silent empty result for a query that was only laid out on lines).
bool isLayout(const DOMNode* n) {
  switch (n->getNodeType()) {
    case DOMNode::COMMENT_NODE:
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
      return true;
    case DOMNode::TEXT_NODE:
      return indexer::CTokeniser::IsWhite(platform::xview(n->getNodeValue()));
    default:
      return false;
  }
}

// Leaves out layout only. Text that is not blank stays in the list, so that the callers meet it as
// an operand that is not an element.
std::vector<const DOMNode*> operands(const DOMNode* e) {
  std::vector<const DOMNode*> out;
  for (const DOMNode* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (!isLayout(c)) out.push_back(c);
  return out;
}

// The leading decimal number of a text as the C library's wide atoi reads
// it: white space, a sign, digits; anything else ends it; none gives 0.
// Saturates at 32 bits.
std::int32_t wideAtoi(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  // The sign is consumed in the same step; a plus leaves the number positive.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // The cap is one above INT32_MAX so that -2147483648 is still exact, while the positive value
    // is clamped to 2147483647 at the end. It also keeps a long run of digits from overflowing 64
    // bits.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The element streams are made over the same pool as the parser's own nodes, so trees of either
// kind are given back through pool_.
CqlParser::CqlParser(const LegacyIndex& index, StreamPool& pool, QueryTerms& terms)
    : index_(index), pool_(pool), terms_(terms), elements_(index, pool, terms) {}

CqlParser::~CqlParser() = default;

// Turns a query into a tree of stream nodes from the pool. Null with a message means that the
// query was refused; null with an empty message means that it is well formed but has nothing to
// match in the index. The message is cleared first because the build steps read a non-empty one as
// an error.
StreamNode* CqlParser::Parse(std::u16string_view query, std::string& message) {
  message.clear();
  // The query follows the declaration directly, as one UTF-16 text.
  const std::u16string text = queryPrologue() + std::u16string(query);
  // The low byte goes first whatever the machine's own order: 0x0041 becomes 0x41, 0x00. This must
  // agree with the encoding set on the source below, as the text carries no byte order mark.
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  // The client is told the parser's first report on the query, a warning
  // among them.
  corpus_model::FirstErrorHandler report(corpus_model::FirstErrorHandler::Warnings::kCounted);
  RefusingResolver resolver;
  xercesc::XercesDOMParser parser;
  // Validation checks the structure before any node is built, such as a form without its index.
  parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
  parser.setDoNamespaces(false);
  parser.setDoSchema(false);
  parser.setLoadExternalDTD(true);
  // With the default resolution off, external identifiers are left to the resolver, and the parser
  // does not open files or network addresses for them itself.
  parser.setDisableDefaultEntityResolution(true);
  // References would otherwise stand in the tree as nodes of their own and upset the child counts
  // in build.
  parser.setCreateEntityReferenceNodes(false);
  parser.setErrorHandler(&report);
  parser.setEntityResolver(&resolver);
  // The source reads the bytes in place and does not own them (the last argument), so the string
  // must outlive the parse.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                    u"xql-client", false);
  source.setEncoding(u"UTF-16LE");
  std::u16string failure;
  try {
    parser.parse(source);
  } catch (const xercesc::XMLException& e) {
    failure = platform::xview(e.getMessage());
  } catch (const xercesc::DOMException& e) {
    failure = platform::xview(e.getMessage());
  } catch (const xercesc::OutOfMemoryException&) {
    failure = u"out of memory";
  }
  // The parser's error count or an exception decides that the query fails; the handler supplies
  // only the text, and its first report takes the place of the exception's message.
  if (parser.getErrorCount() > 0 || !failure.empty()) {
    if (report.failed()) failure = report.first().message;
    message = "Parser error: " + WordText8(failure);
    return nullptr;
  }
  // The parser owns the document, so its nodes may be used only until this method returns.
  const xercesc::DOMDocument* doc = parser.getDocument();
  const DOMElement* root = doc != nullptr ? doc->getDocumentElement() : nullptr;
  if (root == nullptr || nameOf(root) != u"cql") {
    message = "Bad document type";
    return nullptr;
  }
  // The query is the one child, white space included.
  const std::vector<const DOMNode*> kids = childNodes(root);
  if (kids.size() != 1) {
    message = "<cql> tag must have just one child";
    return nullptr;
  }
  if (!isElement(kids[0])) {
    message = "<cql> content is not a query";
    return nullptr;
  }
  StreamNode* tree = build(static_cast<const DOMElement*>(kids[0]), message);
  // The message decides, whatever build returned; a null tree without one goes to the caller as a
  // query that matches nothing.
  if (!message.empty()) return nullptr;
  return tree;
}

// Takes a node from the pool and turns an exhausted pool into a message. The callers append
// children from childCount on, so they rely on a fresh node having none.
StreamNode* CqlParser::newNode(StreamKind kind, std::string& message) {
  StreamNode* node = pool_.NewStream();
  if (node == nullptr) {
    message = "No more streams";
    return nullptr;
  }
  node->kind = kind;
  return node;
}

// Builds the stream of one query element, calling itself through the combinators, neg and scope.
// As in Parse, a null result is an error only if the message is set; otherwise the operand has no
// stream in this index.
StreamNode* CqlParser::build(const DOMElement* e, std::string& message) {
  const std::u16string_view name = nameOf(e);
  int row = 0;
  while (row < kRows && name != kTags[row].name) ++row;
  if (row == kRows) {
    message = "Unknown tag " + WordText8(name);
    return nullptr;
  }
  // Combinators may be laid out freely: two operands with blanks before, between and after are 5
  // child nodes but count as 2. For the other tags every node counts, so white space between the
  // parts of a pos or a scope makes their number wrong.
  const bool combines = row <= kBprod;
  const std::size_t count = combines ? operands(e).size() : childNodes(e).size();
  // neg, pos and scope take their first and second child without testing that they exist; this
  // check is what allows it.
  if (kTags[row].children != 0 && count != static_cast<std::size_t>(kTags[row].children)) {
    message = "Wrong number of arguments for " + WordText8(name);
    return nullptr;
  }
  switch (row) {
    case kSeq: return combinator(e, kStreamSeq, false, message);
    case kOr: return combinator(e, kStreamOr, true, message);
    case kAnd: return combinator(e, kStreamAnd, false, message);
    case kProd: return combinator(e, kStreamProd, false, message);
    case kBprod: return combinator(e, kStreamBprod, false, message);
    case kNeg: return neg(e, message);
    case kLemma: return terms_.LemmaStream(textOf(e));
    case kForm: return terms_.FormStream(textOf(e), wideAtoi(attributeOf(e, u"index")));
    case kPos: return pos(e, message);
    case kPhrase: return phrase(e, message);
    // A word has meaning only inside pos, which reads it directly.
    case kWord: return nullptr;
    case kElement: return element(e, message);
    case kPattern: return terms_.PatternStream(textOf(e), isYes(e, u"case"));
    case kScope: return scope(e, message);
    default: return nullptr;
  }
}

// keepEmpty is for or, which can do without a branch the index lacks; the other combinators need
// every operand, and one missing stream makes the whole result null.
StreamNode* CqlParser::combinator(const DOMElement* e, StreamKind kind, bool keepEmpty,
                                  std::string& message) {
  const std::vector<const DOMNode*> kids = operands(e);
  // A combinator over a single element is that element, so no node is spent on it.
  if (kids.size() == 1 && isElement(kids[0])) return build(static_cast<const DOMElement*>(kids[0]), message);
  // Checked before a node is taken, so there is nothing to give back.
  if (kids.size() > static_cast<std::size_t>(kMaxSubstreams)) {
    message = "Too many substreams";
    return nullptr;
  }
  StreamNode* node = newNode(kind, message);
  if (node == nullptr) return nullptr;
  for (const DOMNode* k : kids) {
    StreamNode* child = isElement(k) ? build(static_cast<const DOMElement*>(k), message) : nullptr;
    // The message is tested first: under keepEmpty a null child is normal, and without this test a
    // real error in a branch would pass as a branch the index lacks. Freeing the tree also takes
    // the children attached so far.
    if (!message.empty() || (child == nullptr && !keepEmpty)) {
      pool_.FreeStreamTree(node);
      return nullptr;
    }
    if (child != nullptr) node->children[static_cast<std::size_t>(node->childCount++)] = child;
  }
  // An or whose every branch the index lacks matches nothing.
  if (node->childCount == 0) {
    pool_.FreeStreamTree(node);
    return nullptr;
  }
  if (!flattenChildren(*node, message)) {
    pool_.FreeStreamTree(node);
    return nullptr;
  }
  return node;
}

// Merges seq nodes inside a seq into the outer one, in order: seq(a, seq(b, c), d) becomes seq(a,
// b, c, d). Inner combinators are complete, and so already merged, when their parent is built; one
// level is therefore enough here.
bool CqlParser::flattenChildren(StreamNode& node, std::string& message) {
  if (node.kind != kStreamSeq) return true;
  std::vector<StreamNode*> flat;
  std::vector<StreamNode*> emptied;
  for (std::int32_t i = 0; i < node.childCount; ++i) {
    StreamNode* c = node.children[static_cast<std::size_t>(i)];
    if (c->kind != kStreamSeq) {
      flat.push_back(c);
      continue;
    }
    for (std::int32_t k = 0; k < c->childCount; ++k) flat.push_back(c->children[static_cast<std::size_t>(k)]);
    // Set aside to be freed singly: their children move to the outer node, and freeing them as
    // trees would take those children too.
    emptied.push_back(c);
  }
  // Tested before the node is changed, so on failure it still holds its old children and the
  // caller can free the whole tree.
  if (flat.size() > kMaxChildren) {
    message = "Too many substreams";
    return false;
  }
  node.childCount = 0;
  for (StreamNode* c : flat) node.children[static_cast<std::size_t>(node.childCount++)] = c;
  // The inner seq nodes hold nothing now.
  for (StreamNode* c : emptied) pool_.FreeStream(c);
  return true;
}

StreamNode* CqlParser::neg(const DOMElement* e, std::string& message) {
  const DOMNode* k = e->getFirstChild();
  if (!isElement(k)) {
    message = "Bad arg in neg";
    return nullptr;
  }
  StreamNode* child = build(static_cast<const DOMElement*>(k), message);
  // An operand without a stream makes the neg null as well, with or without a message.
  if (child == nullptr) return nullptr;
  StreamNode* node = newNode(kStreamNeg, message);
  if (node == nullptr) return nullptr;
  node->children[0] = child;
  node->childCount = 1;
  // A hit of neg has the length of one word, as has the any-word stream made in phrase.
  node->hit.wordLength = 1;
  return node;
}

StreamNode* CqlParser::pos(const DOMElement* e, std::string& message) {
  const std::vector<const DOMNode*> kids = childNodes(e);
  if (!isElement(kids[0]) || nameOf(kids[0]) != u"word") {
    message = "Bad word arg in pos";
    return nullptr;
  }
  if (!isElement(kids[1]) || nameOf(kids[1]) != u"poscode") {
    message = "Bad postag arg in pos";
    return nullptr;
  }
  const std::u16string word = textOf(kids[0]);
  const std::u16string code = textOf(kids[1]);
  const std::u16string key = attributeOf(static_cast<const DOMElement*>(kids[1]), u"key");
  // An underscore as the word stands for any word, so only the code and its key choose the stream.
  if (word == u"_") return terms_.CodeStream(code, key);
  return terms_.WordCodeStream(word, code, key);
}

// Makes a seq with one stream for each word of the text. A text without words gives null and no
// message, which means no hits and not an error.
StreamNode* CqlParser::phrase(const DOMElement* e, std::string& message) {
  const std::vector<std::u16string> words = terms_.SplitWords(textOf(e));
  if (words.empty()) return nullptr;
  if (words.size() > static_cast<std::size_t>(kMaxSubstreams)) {
    message = "Too many substreams";
    return nullptr;
  }
  const bool caseSensitive = isYes(e, u"case");
  // Makes the stream of one word; an underscore takes a position of its own and matches any word
  // there.
  auto one = [&](const std::u16string& w) -> StreamNode* {
    if (w != u"_") return terms_.WordStream(w, caseSensitive);
    StreamNode* any = pool_.NewStream();
    if (any == nullptr) return nullptr;
    any->kind = kStreamAnyWord;
    any->hit.wordLength = 1;
    return any;
  };
  // A single word needs no seq around it.
  if (words.size() == 1) return one(words[0]);
  StreamNode* node = newNode(kStreamSeq, message);
  if (node == nullptr) return nullptr;
  for (const std::u16string& w : words) {
    StreamNode* child = one(w);
    // Every word of a phrase has to be found, so one without a stream ends the whole phrase.
    if (child == nullptr) {
      pool_.FreeStreamTree(node);
      return nullptr;
    }
    node->children[static_cast<std::size_t>(node->childCount++)] = child;
  }
  return node;
}

// Reads the attribute children of an element or of a scope's limit. After false the list may be
// partly filled and must not be used.
bool CqlParser::conditions(const DOMElement* e, std::vector<AttributeCondition>& out,
                           std::string& message) {
  const std::vector<const DOMNode*> kids = operands(e);
  if (kids.size() > static_cast<std::size_t>(kMaxSubstreams)) {
    message = "Too many substreams";
    return false;
  }
  out.clear();
  for (const DOMNode* k : kids) {
    if (!isElement(k) || nameOf(k) != u"attribute") {
      message = "Unrecognised attribute specifier";
      return false;
    }
    const auto* a = static_cast<const DOMElement*>(k);
    AttributeCondition c;
    c.name = attributeOf(a, u"name");
    c.text = textOf(a);
    // The first that applies wins: var, then pattern, then the value. With var="yes" and value="x"
    // the specifier is "_" and the value is not looked at.
    c.specifier = isYes(a, u"var") ? u"_" : isYes(a, u"pattern") ? u"*" : attributeOf(a, u"value");
    out.push_back(std::move(c));
  }
  return true;
}

StreamNode* CqlParser::element(const DOMElement* e, std::string& message) {
  const std::u16string name = attributeOf(e, u"name");
  // For an end tag only the name matters; attribute children are not read.
  if (isYes(e, u"end")) return elements_.ElementStream(name, true);
  std::vector<AttributeCondition> list;
  if (!conditions(e, list, message)) return nullptr;
  return elements_.AttributeFilterStream(name, list, message);
}

// Limits a query, the first child, to a window of words or to an element, the second child. What
// has been built is freed on the ways out that give up.
StreamNode* CqlParser::scope(const DOMElement* e, std::string& message) {
  const std::vector<const DOMNode*> kids = childNodes(e);
  if (!isElement(kids[0])) {
    message = "Bad first arg in scope";
    return nullptr;
  }
  StreamNode* child = build(static_cast<const DOMElement*>(kids[0]), message);
  // A null child without a message is carried on for now, so that a wrong limit is still reported
  // as an error.
  if (!message.empty()) return nullptr;
  if (!isElement(kids[1])) {
    message = "Bad second arg in scope";
    pool_.FreeStreamTree(child);
    return nullptr;
  }
  const auto* limit = static_cast<const DOMElement*>(kids[1]);
  const std::u16string_view kind = nameOf(limit);
  if (kind != u"span" && kind != u"element") {
    message = "Bad second argument in scope";
    pool_.FreeStreamTree(child);
    return nullptr;
  }
  if (child == nullptr) return nullptr;
  // A product carries the scope on its own node; other kinds need a scope node around them for an
  // element and ignore a span.
  const bool product = child->kind == kStreamProd || child->kind == kStreamBprod;
  if (kind == u"span") {
    // A window means something only to the products.
    if (product) {
      child->scopeKind = kScopeWordWindow;
      child->windowSize = wideAtoi(attributeOf(limit, u"size"));
    }
    return child;
  }
  const std::u16string name = attributeOf(limit, u"name");
  std::vector<AttributeCondition> list;
  if (!conditions(limit, list, message)) {
    pool_.FreeStreamTree(child);
    return nullptr;
  }
  StreamNode* start = elements_.AttributeFilterStream(name, list, message);
  // Start tags are chosen by name and attribute conditions, end tags by name alone. The end stream
  // is not asked for when there is no start.
  StreamNode* end = start != nullptr ? elements_.ElementStream(name, true) : nullptr;
  // No hit lies inside an element the index lacks.
  if (start == nullptr || end == nullptr) {
    pool_.FreeStreamTree(start);
    pool_.FreeStreamTree(child);
    return nullptr;
  }
  // For a product the limit goes on the child itself, and no extra node is taken.
  StreamNode* node = child;
  if (!product) {
    node = newNode(kStreamScope, message);
    if (node == nullptr) {
      pool_.FreeStreamTree(start);
      pool_.FreeStreamTree(end);
      pool_.FreeStreamTree(child);
      return nullptr;
    }
    node->children[0] = child;
    node->childCount = 1;
  }
  // The two tag streams hang on fields of their own and are not counted in childCount.
  node->scopeKind = kScopeElement;
  node->scopeStart = start;
  node->scopeEnd = end;
  return node;
}

}  // namespace vostel
