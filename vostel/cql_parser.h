// vostel/cql_parser.h
//
// The legacy server's query language: a CQL document validated against
// the server's own DTD (kCqlDtd; it adds `form`, a lemma's form by number,
// to the object-API language), compiled element by element into a tree of
// stream nodes in the session's pool.
//
// The DTD is served from memory: the query is parsed behind a document
// type declaration whose internal subset is the DTD (its parameter entity
// written out), and the entity resolver gives an empty input for every
// identifier, so no file is written or read and nothing is fetched. Not an
// external subset: Debian's Xerces-C never frees the entity it makes for
// one, and every SOLVE of a long-running server leaked it.
//
// Outcomes of Parse: a root node; or null with a message (a syntax error,
// one of the fixed messages below or "Parser error: " and the XML parser's
// first report); or null without a message (a term the index lacks: the
// query has no hits); the pool's exhausted() flag says when a leaf found
// no free slot. Messages (exact): "Bad document type", "<cql> tag must
// have just one child", "<cql> content is not a query", "Unknown tag %s",
// "Wrong number of arguments for %s", "Too many substreams", "No more
// streams", "Bad arg in neg", "Bad word arg in pos", "Bad postag arg in
// pos", "Unrecognised attribute specifier", "Bad first arg in scope", "Bad
// second arg in scope", "Bad second argument in scope", and "Bad variable
// number %s (0 to 19)".
//
// Not thread-safe: one parser per session, one parse at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "platform/xml.h"
#include "vostel/element_streams.h"
#include "vostel/streams.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace vostel {

// The document type of legacy queries, line by line as the server has
// always defined it.
extern const char kCqlDtd[];

// The leaves a query's words, lemmas, forms, codes and patterns become:
// made by the word services. Each returns null when the index has nothing
// to match (or the pool is exhausted: the pool's flag says so).
class QueryTerms {
 public:
  virtual ~QueryTerms() = default;
  // The words of a phrase as the corpus's word breaker cuts it.
  virtual std::vector<std::u16string> SplitWords(std::u16string_view text) = 0;
  // Every occurrence of the word form (case-sensitive: the form as written).
  virtual StreamNode* WordStream(std::u16string_view word, bool caseSensitive) = 0;
  // All forms of the lemma of text.
  virtual StreamNode* LemmaStream(std::u16string_view text) = 0;
  // Form group n (0-based) of the lemma of text.
  virtual StreamNode* FormStream(std::u16string_view text, std::int32_t n) = 0;
  // Every occurrence carrying code under the scheme key.
  virtual StreamNode* CodeStream(std::u16string_view code, std::u16string_view key) = 0;
  // The occurrences of word whose value under the named scheme is code.
  virtual StreamNode* WordCodeStream(std::u16string_view word, std::u16string_view code,
                                     std::u16string_view scheme) = 0;
  // Every occurrence of the words that match the pattern.
  virtual StreamNode* PatternStream(std::u16string_view pattern, bool caseSensitive) = 0;
  // Every occurrence of an attribute whose value matches the pattern
  // (element "0": the attribute of any element).
  virtual StreamNode* AttributePatternStream(std::u16string_view pattern,
                                             std::u16string_view attribute,
                                             std::u16string_view element) = 0;
};

class CqlParser {
 public:
  static constexpr std::int32_t kMaxSubstreams = 99;

  // The index, the pool the nodes come from and the source of the leaves
  // must outlive the parser.
  CqlParser(const LegacyIndex& index, StreamPool& pool, QueryTerms& terms);
  ~CqlParser();
  CqlParser(const CqlParser&) = delete;
  CqlParser& operator=(const CqlParser&) = delete;

  // Parses and compiles a query (outcomes above). message is emptied first.
  StreamNode* Parse(std::u16string_view query, std::string& message);

 private:
  StreamNode* build(const xercesc::DOMElement* e, std::string& message);
  StreamNode* combinator(const xercesc::DOMElement* e, StreamKind kind, bool keepEmpty,
                         std::string& message);
  StreamNode* neg(const xercesc::DOMElement* e, std::string& message);
  StreamNode* pos(const xercesc::DOMElement* e, std::string& message);
  StreamNode* phrase(const xercesc::DOMElement* e, std::string& message);
  StreamNode* element(const xercesc::DOMElement* e, std::string& message);
  StreamNode* scope(const xercesc::DOMElement* e, std::string& message);
  // The attribute conditions of an element query; false with the message
  // set when a child is not one.
  bool conditions(const xercesc::DOMElement* e, std::vector<AttributeCondition>& out,
                  std::string& message);
  // Replaces seq children of a seq node by their own children; false with
  // the message set when the node would hold more than it can.
  bool flattenChildren(StreamNode& node, std::string& message);
  StreamNode* newNode(StreamKind kind, std::string& message);

  platform::XmlPlatform xml_;
  const LegacyIndex& index_;
  StreamPool& pool_;
  QueryTerms& terms_;
  ElementStreams elements_;
};

}  // namespace vostel
