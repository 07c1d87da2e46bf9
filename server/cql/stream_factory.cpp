// server/cql/stream_factory.cpp
//
// The compiler's messages (all code 2):
//   "Parse error in %s at %d,%d: %s\n"   not well-formed or not valid
//   "Bad document type"                  the root is not cql
//   "<cql> tag must have just one child"
//   "<cql> content is not a query"
//   "Unknown tag %s"
//   "Wrong number of arguments for %s"
//   "Bad arg in neg", "Bad word arg in pos", "Bad postag arg in pos",
//   "In pos the word _ must have at least one tag", "Empty phrase",
//   "Too many substreams", "Illegal sequence",
//   "Unrecognised attribute specifier", "Bad first arg in scope",
//   "Bad second arg in scope", "Bad second argument in scope"
//   "Bad variable number %s (0 to 15)"   a var="yes" condition outside the
//                                        query's sixteen variables
//   "Query nested deeper than %d levels" more operators inside each other
//                                        than the compiler and the streams
//                                        can recurse through
#include "server/cql/stream_factory.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <functional>
#include <new>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include "index_core/index_readers.h"
#include "index_core/taxonomy_coding.h"
#include "platform/format.h"
#include "platform/side_task.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/regexp.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"
#include "server/streams/all_stream.h"
#include "server/streams/and_stream.h"
#include "server/streams/atom_stream.h"
#include "server/streams/bprod_stream.h"
#include "server/streams/limit_stream.h"
#include "server/streams/mem_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"

namespace server::cql {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;
using NUVRO_NAMESPACE::CNuvroIError;

// Operator kinds, as the streams number them.
constexpr int kSeq = 5, kOr = 2, kAnd = 7, kProd = 8, kBProd = 13;
// More children than this is "Too many substreams".
constexpr std::size_t kMaxSubstreams = 99;
// Dictionary keys a pattern matches on one thread before another helps:
// fewer are not worth a thread.
constexpr std::size_t kKeysPerThread = 4096;
constexpr std::size_t kSlicesPerThread = 16;
// Keys found by a prefix that one thread looks at before another helps.
constexpr std::size_t kFoundKeysPerThread = 32;
// Compiling, finding and freeing recurse once per level of the query, so
// a query from the network must not choose the depth of the stack.
constexpr int kMaxDepth = 200;

enum class Tag { kSeq, kOr, kAnd, kProd, kBProd, kNeg, kLemma, kLemmas, kForm, kPos, kPhrase,
                 kWord, kElement, kPattern, kScope };

struct TagInfo {
  const char16_t* name;
  Tag tag;
  int children;  // required number of child nodes, 0 for any
};

constexpr TagInfo kTags[] = {
    {u"seq", Tag::kSeq, 0},         {u"or", Tag::kOr, 0},         {u"and", Tag::kAnd, 0},
    {u"prod", Tag::kProd, 0},       {u"bprod", Tag::kBProd, 0},   {u"neg", Tag::kNeg, 1},
    {u"lemma", Tag::kLemma, 1},     {u"lemmas", Tag::kLemmas, 0}, {u"form", Tag::kForm, 1},
    {u"pos", Tag::kPos, 0},         {u"phrase", Tag::kPhrase, 0}, {u"word", Tag::kWord, 1},
    {u"element", Tag::kElement, 0}, {u"pattern", Tag::kPattern, 1}, {u"scope", Tag::kScope, 2},
};

std::u16string_view nameOf(const DOMNode* n) { return platform::xview(n->getNodeName()); }

bool isElement(const DOMNode* n) { return n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE; }

std::vector<const DOMNode*> children(const DOMNode* n) {
  std::vector<const DOMNode*> out;
  for (const DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling()) out.push_back(c);
  return out;
}

std::u16string textOf(const DOMNode* n) { return std::u16string(platform::xview(n->getTextContent())); }

std::u16string attributeOf(const DOMElement* e, const char16_t* name) {
  return std::u16string(platform::xview(e->getAttribute(name)));
}

bool isYes(const DOMElement* e, const char16_t* name) { return attributeOf(e, name) == u"yes"; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The decimal value of a text, white space around it allowed (queries may
// be pretty-printed); false when it is not a plain decimal number that
// fits.
bool decimal(std::u16string_view text, long long& out) {
  const std::string s = platform::utf16ToUtf8(text);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  while (first < last && isXmlSpace(*first)) ++first;
  while (last > first && isXmlSpace(last[-1])) --last;
  if (first < last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first < last;
}

std::u16string unescapeBrackets(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if ((text[i] == u'[' || text[i] == u']') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return out;
}

// The first single bracket c at or after from (a doubled one is a literal).
std::size_t findSingle(std::u16string_view text, std::size_t from, char16_t c) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != c) continue;
    if (i + 1 < text.size() && text[i + 1] == c) {
      ++i;
      continue;
    }
    return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

std::vector<std::u16string> SplitPhrase(std::u16string_view text, CQueryNormaliser& normaliser) {
  std::vector<std::u16string> words;
  std::u16string_view rest = text;
  for (;;) {
    const std::size_t open = findSingle(rest, 0, u'[');
    for (auto& w : normaliser.Words(unescapeBrackets(rest.substr(0, open)))) words.push_back(std::move(w));
    if (open == std::u16string_view::npos) break;
    const std::size_t close = findSingle(rest, open + 1, u']');
    const std::u16string group = unescapeBrackets(
        rest.substr(open + 1, close == std::u16string_view::npos ? std::u16string_view::npos
                                                                 : close - open - 1));
    std::size_t from = 0;
    for (;;) {
      const std::size_t space = group.find(u' ', from);
      words.push_back(group.substr(from, space == std::u16string::npos ? std::u16string::npos
                                                                        : space - from));
      if (space == std::u16string::npos) break;
      from = space + 1;
    }
    if (close == std::u16string_view::npos) break;
    rest = rest.substr(close + 1);
  }
  return words;
}

CStreamFactory::CStreamFactory(streams::StreamContext& context, CQueryNormaliser& normaliser,
                               std::string schemaPath)
    : CStreamFactory(context, normaliser, std::make_unique<CqlParser>(std::move(schemaPath))) {}

CStreamFactory::CStreamFactory(streams::StreamContext& context, CQueryNormaliser& normaliser,
                               std::unique_ptr<CqlParser> parser)
    : context_(context),
      normaliser_(normaliser),
      parser_(std::move(parser)),
      lookup_(context.words(), context.dictionary()),
      ids_(std::make_shared<streams::IdTable>()) {}

CStreamFactory::~CStreamFactory() = default;

void CStreamFactory::NewIds() { ids_ = std::make_shared<streams::IdTable>(); }

StreamPtr CStreamFactory::Parse(std::u16string_view query, std::u16string& message) {
  message.clear();
  try {
    DocumentPtr document = parser_->Parse(query, message);
    if (!document) return nullptr;
    const DOMElement* root = document->getDocumentElement();
    if (nameOf(root) != u"cql") {
      message = u"Bad document type";
      return nullptr;
    }
    const std::vector<const DOMNode*> kids = children(root);
    if (kids.size() != 1) {
      message = u"<cql> tag must have just one child";
      return nullptr;
    }
    if (!isElement(kids[0])) {
      message = u"<cql> content is not a query";
      return nullptr;
    }
    NewIds();
    heldRecords_ = 0;
    aheadInQuery_ = ahead_ != nullptr && query == ahead_->query;
    // A new query: the occurrence blocks it uses again from earlier
    // queries are the ones worth keeping.
    context_.occurrences().NewEpoch();
    return Compile(static_cast<const DOMElement*>(kids[0]), message);
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"No memory for streams");
  } catch (const xercesc::OutOfMemoryException&) {
    throwNuvroError(CNuvroIError::memory, u"No memory for streams");
  }
}

StreamPtr CStreamFactory::Compile(const DOMElement* e, std::u16string& message) {
  if (depth_ >= kMaxDepth) {
    message = platform::format(u"Query nested deeper than %d levels", kMaxDepth);
    return nullptr;
  }
  struct Level {
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
    int& depth;
  } level(depth_);
  const std::u16string_view name = nameOf(e);
  const TagInfo* info = nullptr;
  for (const TagInfo& t : kTags)
    if (name == t.name) info = &t;
  if (info == nullptr) {
    message = platform::format(u"Unknown tag %s", name);
    return nullptr;
  }
  const std::vector<const DOMNode*> kids = children(e);
  if (info->children != 0 && static_cast<int>(kids.size()) != info->children) {
    message = platform::format(u"Wrong number of arguments for %s", name);
    return nullptr;
  }
  switch (info->tag) {
    case Tag::kSeq: return compileOperator(e, kSeq, message);
    case Tag::kOr: return compileOperator(e, kOr, message);
    case Tag::kAnd: return compileOperator(e, kAnd, message);
    case Tag::kProd: return compileOperator(e, kProd, message);
    case Tag::kBProd: return compileOperator(e, kBProd, message);
    case Tag::kNeg: {
      if (!isElement(kids[0])) {
        message = u"Bad arg in neg";
        return nullptr;
      }
      StreamPtr child = Compile(static_cast<const DOMElement*>(kids[0]), message);
      if (!child) return nullptr;
      return std::make_unique<streams::CNegStream>(context_, ids_, std::move(child));
    }
    case Tag::kLemma:
      return LemmaStream(CQueryNormaliser::Normalise(textOf(e)), attributeOf(e, u"ls"));
    case Tag::kLemmas: {
      std::vector<std::u16string> keys;
      xercesc::DOMNodeList* words = e->getElementsByTagName(u"word");
      for (XMLSize_t i = 0; i < words->getLength(); ++i)
        keys.push_back(CQueryNormaliser::Normalise(textOf(words->item(i))));
      return LemmasStream(keys, attributeOf(e, u"ls"));
    }
    case Tag::kForm:
    case Tag::kWord: return nullptr;
    case Tag::kPos: return compilePos(e, message);
    case Tag::kPhrase: return compilePhrase(e, message);
    case Tag::kElement: return compileElement(e, message);
    case Tag::kPattern:
      // A pattern reads every occurrence it matches before the search
      // begins, and a query can hold many: the host may stop it before each.
      context_.PollNow();
      return PatternStream(textOf(e), isYes(e, u"case"));
    case Tag::kScope: return compileScope(e, message);
  }
  return nullptr;
}

StreamPtr CStreamFactory::compileOperator(const DOMElement* e, int kind, std::u16string& message) {
  const std::vector<const DOMNode*> kids = children(e);
  if (kids.empty()) return nullptr;
  if (kids.size() == 1) {
    if (!isElement(kids[0])) return nullptr;
    return Compile(static_cast<const DOMElement*>(kids[0]), message);
  }
  if (kids.size() > kMaxSubstreams) {
    message = u"Too many substreams";
    return nullptr;
  }
  std::vector<StreamPtr> parts;
  parts.reserve(kids.size());
  bool any = false;
  for (const DOMNode* k : kids) {
    StreamPtr part;
    if (isElement(k)) {
      part = Compile(static_cast<const DOMElement*>(k), message);
      if (!message.empty()) return nullptr;
    }
    // Only an or goes on without a part: it matches what the others match.
    if (!part && kind != kOr) return nullptr;
    any = any || part != nullptr;
    parts.push_back(std::move(part));
  }
  if (!any) return nullptr;
  StreamPtr op;
  switch (kind) {
    case kSeq: op = std::make_unique<streams::CSeqStream>(context_, ids_, std::move(parts)); break;
    case kOr: op = std::make_unique<streams::COrStream>(context_, ids_, std::move(parts)); break;
    case kAnd: op = std::make_unique<streams::CAndStream>(context_, ids_, std::move(parts)); break;
    case kProd: op = std::make_unique<streams::CProdStream>(context_, ids_, std::move(parts)); break;
    default: op = std::make_unique<streams::CBProdStream>(context_, ids_, std::move(parts)); break;
  }
  if (!op->isValid()) {
    message = u"Illegal sequence";
    return nullptr;
  }
  return op;
}

StreamPtr CStreamFactory::compilePos(const DOMElement* e, std::u16string& message) {
  const std::vector<const DOMNode*> kids = children(e);
  if (kids.empty() || !isElement(kids[0]) || nameOf(kids[0]) != u"word") {
    message = u"Bad word arg in pos";
    return nullptr;
  }
  std::vector<std::u16string> codes, keys;
  for (std::size_t i = 1; i < kids.size(); ++i) {
    if (!isElement(kids[i]) || nameOf(kids[i]) != u"poscode") {
      message = u"Bad postag arg in pos";
      return nullptr;
    }
    codes.push_back(textOf(kids[i]));
    keys.push_back(attributeOf(static_cast<const DOMElement*>(kids[i]), u"key"));
  }
  const std::u16string word = textOf(kids[0]);
  if (word != u"_") return PosWordStream(CQueryNormaliser::Normalise(word), codes, keys);
  if (codes.empty()) {
    message = u"In pos the word _ must have at least one tag";
    return nullptr;
  }
  return PosCodesStream(codes, keys);
}

StreamPtr CStreamFactory::compilePhrase(const DOMElement* e, std::u16string& message) {
  const std::vector<std::u16string> words =
      SplitPhrase(CQueryNormaliser::Normalise(textOf(e)), normaliser_);
  const bool caseSensitive = isYes(e, u"case");
  auto wordStream = [&](const std::u16string& w) -> StreamPtr {
    if (w == u"_") return std::make_unique<streams::CAllStream>(context_, ids_);
    return WordStream(w, caseSensitive);
  };
  if (words.empty()) {
    message = u"Empty phrase";
    return nullptr;
  }
  if (words.size() == 1) return wordStream(words[0]);
  if (words.size() > kMaxSubstreams) {
    message = u"Too many substreams";
    return nullptr;
  }
  std::vector<StreamPtr> parts;
  parts.reserve(words.size());
  for (const std::u16string& w : words) {
    StreamPtr part = wordStream(w);
    if (!part) return nullptr;
    parts.push_back(std::move(part));
  }
  auto seq = std::make_unique<streams::CSeqStream>(context_, ids_, std::move(parts));
  if (!seq->isValid()) {
    message = u"Illegal sequence";
    return nullptr;
  }
  return seq;
}

bool CStreamFactory::readElement(const DOMElement* e, std::u16string& name, std::u16string& ns,
                                 bool& end, std::vector<Condition>& conditions,
                                 std::u16string& message) {
  end = isYes(e, u"end");
  name = attributeOf(e, u"name");
  if (name.empty()) name = u"0";
  ns = attributeOf(e, u"ns");
  const std::vector<const DOMNode*> kids = children(e);
  if (kids.size() > kMaxSubstreams) {
    message = u"Too many substreams";
    return false;
  }
  conditions.clear();
  for (const DOMNode* k : kids) {
    if (!isElement(k) || nameOf(k) != u"attribute") {
      message = u"Unrecognised attribute specifier";
      return false;
    }
    const auto* a = static_cast<const DOMElement*>(k);
    conditions.push_back({attributeOf(a, u"name"), attributeOf(a, u"ns"), textOf(a),
                          attributeOf(a, u"value"), isYes(a, u"var"), isYes(a, u"pattern")});
  }
  return true;
}

StreamPtr CStreamFactory::compileElement(const DOMElement* e, std::u16string& message) {
  std::u16string name, ns;
  bool end = false;
  std::vector<Condition> conditions;
  if (!readElement(e, name, ns, end, conditions, message)) return nullptr;
  if (end) return TagStream(name, ns, kKindEndTag);
  return elementQuery(name, ns, conditions, message);
}

StreamPtr CStreamFactory::elementQuery(std::u16string_view name, std::u16string_view ns,
                                       const std::vector<Condition>& conditions,
                                       std::u16string& message) {
  std::vector<StreamPtr> parts;
  if (name != u"0") {
    // A tag the index lacks leaves the element part out; the conditions
    // still name the element.
    if (StreamPtr tag = TagStream(name, ns, kKindStartTag)) parts.push_back(std::move(tag));
  }
  bool nothing = false;
  for (std::size_t i = 0; i < conditions.size();) {
    std::size_t j = i + 1;
    while (j < conditions.size() && conditions[j].name == conditions[i].name) ++j;
    std::vector<StreamPtr> alternatives;
    bool anyAlternative = false;
    for (std::size_t k = i; k < j; ++k) {
      StreamPtr s = conditionStream(name, ns, conditions[k], message);
      if (!message.empty()) return nullptr;
      anyAlternative = anyAlternative || s != nullptr;
      alternatives.push_back(std::move(s));
    }
    if (!anyAlternative) {
      nothing = true;  // a condition no element can meet
    } else if (alternatives.size() == 1) {
      parts.push_back(std::move(alternatives[0]));
    } else {
      parts.push_back(std::make_unique<streams::COrStream>(context_, ids_, std::move(alternatives)));
    }
    i = j;
  }
  if (nothing || parts.empty()) return nullptr;
  if (parts.size() == 1) return std::move(parts[0]);
  return std::make_unique<streams::CAndStream>(context_, ids_, std::move(parts));
}

StreamPtr CStreamFactory::conditionStream(std::u16string_view element, std::u16string_view elementNs,
                                          const Condition& c, std::u16string& message) {
  if (c.pattern) return AttributePatternStream(element, elementNs, c.name, c.ns, c.text);
  if (c.var) {
    long long v = -1;
    if (!decimal(c.text, v) || v < 0 || v >= streams::IdTable::kVariables) {
      message = platform::format(u"Bad variable number %s (0 to 15)", c.text);
      return nullptr;
    }
    StreamPtr child = AttributeStream(element, elementNs, c.name, c.ns, c.name, true);
    if (!child) return nullptr;
    return std::make_unique<streams::CIdStream>(
        context_, ids_, std::move(child), static_cast<int>(v),
        streams::IdNames{std::u16string(element), std::u16string(elementNs), c.name, c.ns}, *this);
  }
  if (!c.value.empty()) {
    const std::int32_t valueId = lookup_.Id(c.value);
    if (valueId < 0) return nullptr;
    StreamPtr child = AttributeStream(element, elementNs, c.name, c.ns, c.text, true);
    if (!child) return nullptr;
    return std::make_unique<streams::CIDCStream>(context_, ids_, std::move(child), valueId);
  }
  StreamPtr plain = AttributeStream(element, elementNs, c.name, c.ns, c.text, false);
  if (!plain && element != u"0" && c.ns.empty()) refuseTaxonomyValue(element, elementNs, c, message);
  return plain;
}

void CStreamFactory::refuseTaxonomyValue(std::u16string_view element, std::u16string_view elementNs,
                                         const Condition& c, std::u16string& message) {
  // An attribute coded through taxonomies holds no values of its own in the
  // index, only the class each text matched in each taxonomy: the value
  // is asked of a taxonomy, and the message says how.
  const index::IndexReaders& readers = context_.readers();
  const std::vector<index::TaxonomyCoding> codings =
      index::TaxonomyCodings(readers.words, readers.dictionary, c.name, element, &elementNs);
  if (codings.empty()) return;
  std::size_t example = 0;
  const std::int32_t valueId = lookup_.Id(c.text);
  for (std::size_t i = 0; i < codings.size() && valueId >= 0; ++i) {
    StreamPtr classes = EntryStream(codings[i].entry);
    bool holds = false;
    for (std::int32_t at = 0; !holds && classes && classes->find(at, true, -1); at = classes->match().position + 1)
      holds = classes->match().ordinal == valueId;
    if (holds) {
      example = i;
      break;
    }
  }
  message = index::TaxonomyFormMessage(c.name, element, c.text, codings, example);
}

StreamPtr CStreamFactory::compileScope(const DOMElement* e, std::u16string& message) {
  const std::vector<const DOMNode*> kids = children(e);
  if (!isElement(kids[0])) {
    message = u"Bad first arg in scope";
    return nullptr;
  }
  StreamPtr child = Compile(static_cast<const DOMElement*>(kids[0]), message);
  if (!message.empty()) return nullptr;
  if (!isElement(kids[1])) {
    message = u"Bad second arg in scope";
    return nullptr;
  }
  const auto* limit = static_cast<const DOMElement*>(kids[1]);
  const std::u16string_view kind = nameOf(limit);
  if (kind != u"span" && kind != u"element") {
    message = u"Bad second argument in scope";
    return nullptr;
  }
  int mode = streams::kLimitSpan;
  int size = 0;
  StreamPtr opener, closer;
  if (kind == u"span") {
    // The schema lets only non-negative integers through; one that does
    // not fit limits nothing, like the largest that does.
    long long v = 0;
    if (decimal(attributeOf(limit, u"size"), v)) size = static_cast<int>(std::clamp<long long>(v, 0, INT_MAX));
    else size = INT_MAX;
    if (!child) return nullptr;
  } else {
    std::u16string name, ns;
    bool end = false;
    std::vector<Condition> conditions;
    if (!readElement(limit, name, ns, end, conditions, message)) return nullptr;
    if (end) {
      mode = streams::kLimitOutsideElement;
      opener = TagStream(name, ns, kKindEndTag);
      closer = TagStream(name, ns, kKindStartTag);
    } else {
      mode = streams::kLimitInsideElement;
      opener = elementQuery(name, ns, conditions, message);
      if (!message.empty()) return nullptr;
      closer = TagStream(name, ns, kKindEndTag);
    }
    if (!child || !opener || !closer) return nullptr;
  }
  if (child->restrict(mode, opener.get(), closer.get(), size)) return child;
  return std::make_unique<streams::CLimitStream>(context_, ids_, std::move(child), mode,
                                                 std::move(opener), std::move(closer), size);
}

// --- atoms

StreamPtr CStreamFactory::EntryStream(std::int32_t entry) {
  if (entry < 0 || entry >= context_.dictionary().Count()) return nullptr;
  return std::make_unique<streams::CAtomStream>(context_, ids_, entry);
}

StreamPtr CStreamFactory::AnyOf(std::span<const std::int32_t> entries) {
  if (entries.empty()) return nullptr;
  if (entries.size() == 1) return EntryStream(entries[0]);
  std::vector<StreamPtr> atoms;
  atoms.reserve(entries.size());
  for (std::int32_t n : entries) atoms.push_back(EntryStream(n));
  return std::make_unique<streams::COrStream>(context_, ids_, std::move(atoms));
}

StreamPtr CStreamFactory::WordStream(std::u16string_view word, bool caseSensitive) {
  const std::u16string key = CQueryNormaliser::Key(word);
  const std::vector<std::int32_t> entries = lookup_.Words(key, caseSensitive ? &word : nullptr);
  return AnyOf(entries);
}

StreamPtr CStreamFactory::TagStream(std::u16string_view name, std::u16string_view ns,
                                    std::int32_t kind) {
  return EntryStream(lookup_.Tag(name, ns, kind));
}

StreamPtr CStreamFactory::ElementStream(std::u16string_view name, std::u16string_view ns,
                                        std::int32_t kind) {
  return EntryStream(lookup_.Element(name, ns, kind));
}

namespace {

// The dictionary entries of every form of the lemmas.
std::vector<std::int32_t> entriesOfLemmas(const index::CLemmaTableReader& table,
                                          const std::vector<std::int32_t>& lemmas) {
  std::vector<std::int32_t> out;
  for (std::int32_t i : lemmas)
    for (const indexer::LemmaForm& f : table.Lemma(i).forms)
      for (std::int32_t k = 0; k < f.entryCount; ++k) out.push_back(f.firstEntry + k);
  return out;
}

}  // namespace

StreamPtr CStreamFactory::LemmaStream(std::u16string_view lemma, std::u16string_view scheme) {
  const int t = scheme.empty() ? -1 : context_.words().SchemeIndex(scheme);
  const index::CLemmaTableReader* table = context_.readers().LemmaTable(t);
  if (table == nullptr) return nullptr;
  const std::u16string_view words[] = {lemma};
  return AnyOf(entriesOfLemmas(*table, table->LemmasOfWords(words)));
}

StreamPtr CStreamFactory::LemmasStream(std::span<const std::u16string> keys,
                                       std::u16string_view scheme) {
  const int t = scheme.empty() ? -1 : context_.words().SchemeIndex(scheme);
  const index::CLemmaTableReader* table = context_.readers().LemmaTable(t);
  if (table == nullptr || keys.empty()) return nullptr;
  std::vector<std::u16string_view> views(keys.begin(), keys.end());
  return AnyOf(entriesOfLemmas(*table, table->LemmasOfWords(views)));
}

StreamPtr CStreamFactory::CodeStream(std::u16string_view code, std::u16string_view addkey) {
  return EntryStream(lookup_.Code(code, addkey));
}

StreamPtr CStreamFactory::PosCodesStream(std::span<const std::u16string> codes,
                                         std::span<const std::u16string> addkeys) {
  if (codes.empty()) return nullptr;
  if (codes.size() == 1) return CodeStream(codes[0], addkeys[0]);
  std::vector<StreamPtr> parts;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    StreamPtr s = CodeStream(codes[i], addkeys[i]);
    if (!s) return nullptr;
    parts.push_back(std::move(s));
  }
  return std::make_unique<streams::CAndStream>(context_, ids_, std::move(parts));
}

StreamPtr CStreamFactory::PosWordStream(std::u16string_view word,
                                        std::span<const std::u16string> codes,
                                        std::span<const std::u16string> addkeys) {
  std::vector<std::pair<int, std::int32_t>> required;  // key index, code id
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int k = context_.words().AddkeyIndex(addkeys[i]);
    const std::int32_t id = lookup_.Id(codes[i]);
    if (k < 0 || id < 0) return nullptr;
    required.emplace_back(k, id);
  }
  const index::CDictionaryReader& dict = context_.dictionary();
  const std::vector<std::int32_t> entries =
      lookup_.Entries(lookup_.Id(word), [&](const index::DictEntry& e) { return e.kind == kKindWord; });
  std::vector<std::int32_t> kept;
  for (std::int32_t n : entries) {
    const index::KeyValues values = dict.Values(n);
    bool all = true;
    for (const auto& [k, id] : required)
      all = all && static_cast<std::size_t>(k) < values.size() && values[static_cast<std::size_t>(k)] == id;
    if (all) kept.push_back(n);
  }
  return AnyOf(kept);
}

StreamPtr CStreamFactory::AttributeStream(std::u16string_view element,
                                          std::u16string_view elementNs,
                                          std::u16string_view attribute,
                                          std::u16string_view attributeNs, std::u16string_view key,
                                          bool byName) {
  const bool global = element == u"0" || !attributeNs.empty();
  const std::int32_t kind = global ? (byName ? kKindAttributeByName : kKindAttributeValue)
                                   : (byName ? kKindElementAttributeByName : kKindElementAttributeValue);
  const std::int32_t attId = lookup_.Id(attribute), attNsId = lookup_.Id(attributeNs);
  if (attId < 0 || attNsId < 0) return nullptr;
  std::int32_t eltId = -1, eltNsId = -1;
  if (!global) {
    eltId = lookup_.Id(element);
    eltNsId = lookup_.Id(elementNs);
    if (eltId < 0 || eltNsId < 0) return nullptr;
  }
  const std::vector<std::int32_t> entries =
      lookup_.Entries(lookup_.Id(key), [&](const index::DictEntry& e) {
        return e.kind == kind && e.qualifier2 == attId && e.qualifier1 == attNsId &&
               (global || (e.qualifier4 == eltId && e.qualifier3 == eltNsId));
      });
  return AnyOf(entries);
}

StreamPtr CStreamFactory::BoundValueStream(const streams::IdNames& names, std::int32_t valueId) {
  if (!context_.words().IsStringId(valueId)) return nullptr;
  return AttributeStream(names.element, names.elementNamespace, names.attribute,
                         names.attributeNamespace, context_.words().Text(valueId), false);
}

namespace {

// Work on a thread of its own beside the caller's, settled by Join or
// when this goes out of scope, on every path: work the thread has not
// begun by then is dropped, and what the work throws is dropped. Either
// way the caller does it again where it needs the result, and fails there
// (so a thread the machine starts late costs nothing). Without a thread to
// be had, nothing runs aside.
class Aside {
 public:
  Aside() = default;
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;
  ~Aside() { Join(); }
  void Start(std::function<void()> work) {
    (void)runAhead([&] {
      std::vector<std::function<void()>> pieces;
      pieces.push_back([work = std::move(work)] { (void)runAhead(work); });
      task_ = std::make_unique<platform::SideTask>(std::move(pieces));
    });
  }
  void Join() {
    if (task_ == nullptr) return;
    (void)task_->Cancel(0);
    task_.reset();
  }

 private:
  std::unique_ptr<platform::SideTask> task_;
};

// A pattern reads every text of the word list, so the word list's offsets
// are summed once first: on threads of their own while the pattern
// compiles (a process's first regexp sets up ICU's tables).
void startOffsets(Aside& offsets, const index::CWordListReader& words) {
  if (words.WordCount() > 0 && !words.AllTextsPlaced())
    offsets.Start([&words] { (void)words.Text(words.WordCount() - 1); });
}

// The word-list keys that begin with the compiled pattern's literal
// prefix, and of their entries the words whose forms it matches, in key
// order (as one thread would find them); offsets: as startOffsets left
// them, or null when none were offered aside. Throws code 7 as
// PatternStream does; once *stop is raised the search ends early with
// what it found so far.
std::vector<std::int32_t> patternEntries(const index::CWordListReader& words, const index::CDictionaryReader& dict,
                                         CRegexp& regexp, Aside* offsets, const std::atomic<bool>* stop,
                                         std::vector<std::int32_t>* searched = nullptr) {
  const std::u16string prefix = CQueryNormaliser::Key(regexp.LiteralPrefix(10));
  // The keys that begin with the prefix are the word-list texts that do
  // and that name a first dictionary entry; a key's entries follow it.
  const std::int64_t ids = words.WordCount();
  std::atomic<bool> tooCostly{false};
  const auto ended = [&] {
    return tooCostly.load(std::memory_order_relaxed) || (stop != nullptr && stop->load(std::memory_order_relaxed));
  };
  // The entries of key whose forms the matcher matches, appended to out;
  // false once the search is to end. The entries of one key repeat a few
  // forms (one entry per combination of key values): each form is matched
  // once per key.
  const auto entriesOf = [&](std::int32_t key, CRegexp::Matcher& matcher, std::vector<std::pair<std::int32_t, bool>>& tested,
                             std::vector<std::int32_t>& out) {
    const std::int32_t firstEntry = words.FirstEntry(key);
    if (firstEntry < 0) return true;
    tested.clear();
    for (std::int32_t n = firstEntry; n < dict.Count(); ++n) {
      const index::DictEntry e = dict.Entry(n);
      if (e.key != key) break;
      if (e.kind != kKindWord) continue;
      auto seen = std::find_if(tested.begin(), tested.end(), [&](const auto& x) { return x.first == e.form; });
      if (seen == tested.end()) {
        const std::optional<bool> m = matcher.Matches(words.Text(e.form));
        if (!m) {
          tooCostly.store(true, std::memory_order_relaxed);
          return false;
        }
        tested.emplace_back(e.form, *m);
        seen = tested.end() - 1;
      }
      if (seen->second) out.push_back(n);
    }
    return !ended();
  };
  // With a prefix, the texts that begin with it are found first, in one
  // pass that sums the offsets too (the forms' texts need them); the few
  // keys among them are then looked at on as many threads as they need.
  std::vector<std::int32_t> keys;
  if (!prefix.empty()) {
    if (offsets != nullptr) offsets->Join();
    keys = searched != nullptr ? std::move(*searched) : words.IdsWithPrefix(prefix, stop);
  }
  const std::size_t items = prefix.empty() ? static_cast<std::size_t>(ids) : keys.size();
  // The keys are tested in slices on several threads, each slice's
  // entries kept apart and joined in slice order, so the entries come out
  // as one thread would find them. There are several slices per thread,
  // taken in turn, so that a thread the machine slows does not hold up
  // the others.
  // A key found by the prefix costs a page fault or two (its dictionary
  // entries, its forms' texts), a few microseconds each, and starting a
  // thread 40-70 µs on this kind of virtual machine: some thirty keys are
  // worth a thread. (At eight a thread, the 91 keys of "paiz.*" took
  // 1.4-1.7 ms against 0.7-0.8.)
  const std::size_t threads = platform::piecesFor(items, prefix.empty() ? kKeysPerThread : kFoundKeysPerThread);
  const std::size_t slices = platform::slicesFor(items, threads, kSlicesPerThread);
  std::vector<std::unique_ptr<CRegexp::Matcher>> matchers;
  for (std::size_t t = 0; t < threads; ++t) matchers.push_back(regexp.NewMatcher());
  if (prefix.empty()) {
    // Made here when they could not be made aside (what that throws
    // passes), else found made.
    if (offsets != nullptr) offsets->Join();
    if (ids > 0) (void)words.Text(static_cast<std::int32_t>(ids - 1));
  }
  std::vector<std::vector<std::int32_t>> found(slices);
  std::atomic<std::size_t> nextSlice{0};
  platform::runParallel(threads, [&](std::size_t t) {
    CRegexp::Matcher& matcher = *matchers[t];
    std::vector<std::pair<std::int32_t, bool>> tested;
    for (std::size_t w = nextSlice++; w < slices && !ended(); w = nextSlice++) {
      const std::size_t from = items * w / slices, to = items * (w + 1) / slices;
      if (prefix.empty()) {
        words.ForEachWithPrefix(static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), prefix,
                                [&](std::int32_t key) { return entriesOf(key, matcher, tested, found[w]); });
      } else {
        for (std::size_t i = from; i < to && entriesOf(keys[i], matcher, tested, found[w]); ++i) {
        }
      }
    }
  });
  if (tooCostly.load()) throwNuvroError(CNuvroIError::regexp, u"Badly formed regexp (too costly to match)");
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  std::vector<std::int32_t> entries;
  entries.reserve(total);
  for (const auto& f : found) entries.insert(entries.end(), f.begin(), f.end());
  return entries;
}

// The entries' occurrence records as ranges of the occurrence file, in
// file order: the entries come in key-text order, which jumps across the
// file, and a large pattern would inflate blocks again and again once
// they no longer fit the cache. The records are sorted by position
// afterwards anyway.
std::vector<index::COccurrenceReader::Range> patternRanges(const index::CDictionaryReader& dict,
                                                            std::span<const std::int32_t> entries) {
  // Each entry read once: sorting the entries by a comparison that read
  // both entries took a pattern of every word ending in "ing" 370 ms.
  std::vector<index::COccurrenceReader::Range> ranges;
  ranges.reserve(entries.size());
  for (std::int32_t n : entries) {
    const index::DictEntry e = dict.Entry(n);
    ranges.push_back({e.first, e.frequency});
  }
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return ranges;
}

std::atomic<std::uint64_t> takenAhead{0};
std::atomic<int> workRunning{0};

}  // namespace

std::uint64_t patternsTakenAheadForTesting() { return takenAhead.load(); }
int patternWorkRunningForTesting() { return workRunning.load(); }

PatternAhead::PatternAhead(std::u16string q, std::u16string p, bool c)
    : query(std::move(q)), pattern(std::move(p)), caseSensitive(c), regexp_(std::make_unique<CRegexp>()) {}

PatternAhead::~PatternAhead() {
  stop.store(true);
  EndSearch();
}

void PatternAhead::Compile() noexcept {
  (void)runAhead([this] { compiled_ = regexp_->Compile(pattern, caseSensitive); });
}

void PatternAhead::Prepare(index::IndexReaders& readers, std::size_t limit,
                           const std::function<void()>& compiled) noexcept {
  struct Running {
    Running() { ++workRunning; }
    ~Running() { --workRunning; }
  } running;
  // A failure here is met again by the pattern's own work, which reports
  // it: nothing is thrown for the host.
  (void)runAhead([&] {
    const index::PlainReadErrors plain;
    // With the regexp compiled first, a pattern with a literal prefix sums
    // the word list's offsets in its scan's pass (none aside).
    compiled();
    EndSearch();
    if (!compiled_ || stop.load()) return;
    std::vector<std::int32_t> e =
        patternEntries(readers.words, readers.dictionary, *regexp_, nullptr, &stop, searched_ ? &keys_ : nullptr);
    if (stop.load()) return;
    entries = std::move(e);
    found = true;
    std::size_t total = 0;
    for (std::int32_t n : entries) total += static_cast<std::size_t>(std::max(readers.dictionary.Entry(n).frequency, 0));
    if (total > limit) return;
    const std::vector<index::COccurrenceReader::Range> ranges = patternRanges(readers.dictionary, entries);
    read = readers.occurrences.AppendRangesPastCache(ranges, records, &stop) && !stop.load();
  });
  if (!read) records = {};
}

void PatternAhead::StartSearch(const index::CWordListReader& words, std::function<void()> compiled) noexcept {
  (void)runAhead([&] {
    search_ = std::make_unique<platform::SideTask>(std::vector<std::function<void()>>{[this, &words, compiled] {
      const index::PlainReadErrors plain;
      // Prepare searches again, and PatternStream reports what fails.
      (void)runAhead([&] {
        compiled();
        if (!compiled_ || stop.load()) return;
        const std::u16string prefix = CQueryNormaliser::Key(regexp_->LiteralPrefix(10));
        if (prefix.empty()) return;
        std::vector<std::int32_t> keys = words.IdsWithPrefix(prefix, &stop);
        if (stop.load()) return;
        keys_ = std::move(keys);
        searched_ = true;
      });
    }});
  });
}

void PatternAhead::EndSearch() noexcept {
  if (search_ == nullptr) return;
  (void)runAhead([this] { search_->Finish(0); });
  search_.reset();
}

void CStreamFactory::OfferPatternAhead(PatternAhead* ahead, std::function<bool()> settle) {
  ahead_ = ahead;
  settle_ = std::move(settle);
}

StreamPtr CStreamFactory::memoryStream(std::span<const std::int32_t> entries,
                                       std::vector<indexer::LocRecord>* read) {
  // The size is known from the dictionary before anything is read, so a
  // pattern that would pass the limit costs no occurrence reads, and the
  // array is allocated once.
  // The limit is the whole query's: a pattern repeated in one query must
  // not multiply what the query holds.
  const index::CDictionaryReader& dict = context_.dictionary();
  const std::size_t limit = context_.MemoryStreamLimit();
  const std::size_t room = limit > heldRecords_ ? limit - heldRecords_ : 0;
  std::size_t total = 0;
  for (std::int32_t n : entries) {
    const std::size_t f = static_cast<std::size_t>(std::max(dict.Entry(n).frequency, 0));
    if (f > room || total > room - f) {
      throwNuvroError(CNuvroIError::memory,
                      platform::format(u"Pattern matches too many occurrences (more than %d)",
                                       static_cast<long long>(limit)));
    }
    total += f;
  }
  std::vector<indexer::LocRecord> records;
  if (read != nullptr) {
    records = std::move(*read);
  } else {
    const std::vector<index::COccurrenceReader::Range> ranges = patternRanges(dict, entries);
    records.reserve(total);
    // The solve needs the text starts next: a server's first query has
    // them read on a thread of their own meanwhile (one marker list, read
    // past the occurrence cache). Either thread may make them; the other
    // waits for them or finds them made.
    Aside starts;
    if (total > 0 && context_.server().textStartsToMakeAside())
      starts.Start([this] { (void)context_.server().textStarts(); });
    context_.occurrences().AppendRanges(ranges, records);
  }
  heldRecords_ += total;
  return std::make_unique<streams::CMemStream>(context_, ids_, std::move(records));
}

StreamPtr CStreamFactory::PatternStream(std::u16string_view pattern, bool caseSensitive) {
  if (aheadInQuery_ && ahead_->pattern == pattern && ahead_->caseSensitive == caseSensitive) {
    aheadInQuery_ = false;
    PatternAhead* ahead = std::exchange(ahead_, nullptr);
    const std::function<bool()> settle = std::move(settle_);
    settle_ = nullptr;
    // The solve needs the text starts next: they are made here while the
    // work ends (read past the occurrence cache). What fails is met again
    // where they are needed.
    if (context_.server().textStartsToMakeAside()) (void)runAhead([this] { (void)context_.server().textStarts(); });
    if (settle() && ahead->found) {
      const bool read = ahead->read;
      StreamPtr stream = memoryStream(ahead->entries, read ? &ahead->records : nullptr);
      if (read) takenAhead.fetch_add(1, std::memory_order_relaxed);
      return stream;
    }
  }
  Aside offsets;
  startOffsets(offsets, context_.words());
  CRegexp regexp;
  if (!regexp.Compile(pattern, caseSensitive))
    throwNuvroError(CNuvroIError::regexp, u"Badly formed regexp");
  return memoryStream(patternEntries(context_.words(), context_.dictionary(), regexp, &offsets, nullptr));
}

StreamPtr CStreamFactory::AttributePatternStream(std::u16string_view element,
                                                 std::u16string_view elementNs,
                                                 std::u16string_view attribute,
                                                 std::u16string_view attributeNs,
                                                 std::u16string_view pattern) {
  CRegexp regexp;
  if (!regexp.Compile(pattern, true)) throwNuvroError(CNuvroIError::regexp, u"Badly formed regexp");
  const bool global = element == u"0" || !attributeNs.empty();
  const std::int32_t attId = lookup_.Id(attribute), attNsId = lookup_.Id(attributeNs);
  const std::int32_t eltId = global ? -1 : lookup_.Id(element);
  const std::int32_t eltNsId = global ? -1 : lookup_.Id(elementNs);
  std::vector<std::int32_t> entries;
  if (attId >= 0 && attNsId >= 0 && (global || (eltId >= 0 && eltNsId >= 0))) {
    const index::CDictionaryReader& dict = context_.dictionary();
    std::int32_t n = context_.readers().types.FirstOfType(attribute, global ? u"0" : element);
    // The chain visits each value entry once; a damaged one cannot loop.
    for (std::int32_t steps = 0; n >= 0 && n < dict.Count() && steps < dict.Count(); ++steps) {
      const index::DictEntry& e = dict.Entry(n);
      const bool same = e.qualifier2 == attId && e.qualifier1 == attNsId &&
                        (global || (e.qualifier4 == eltId && e.qualifier3 == eltNsId));
      if (same && regexp.Matches(context_.words().Text(e.key))) entries.push_back(n);
      n = e.chain;
    }
  }
  return memoryStream(entries);
}

}  // namespace server::cql
