// server/cql/stream_factory.h
//
// CStreamFactory turns a CQL text into a tree of streams: it parses and
// validates the document, compiles it element by element and, for each
// atom, looks words, lemmas, codes, tags and attribute values up in the
// index to build the leaf streams. The rest of the server asks it for
// streams over dictionary entries too (structure markers, texts,
// partitions).
//
// Outcomes of Parse and Compile: a stream; or null with a message (a code-2
// error: the messages are the compiler's own, listed in stream_factory.cpp);
// or null without a message (the query can match nothing: a word, lemma,
// element or value that the corpus lacks). A pattern that does not compile,
// or that is too costly to match, throws code 7 "Badly formed regexp"; a
// query whose patterns together hold more occurrences than the context's
// memory-stream limit throws code 4; running out of memory throws code 4
// "No memory for streams".
//
// Each parsed query gets an id table of its own, shared by its streams and
// living as long as the last of them, so compiling a second query never
// touches the first one's variables.
//
// Not thread-safe: one factory per server, one compile at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "server/cql/cql_parser.h"
#include "server/cql/entry_lookup.h"
#include "server/streams/id_stream.h"
#include "server/streams/stream.h"

namespace server::streams {
class StreamContext;
}

namespace server::cql {

class CQueryNormaliser;

using streams::CStream;
using StreamPtr = std::unique_ptr<CStream>;

// One attribute condition of an element query.
struct Condition {
  std::u16string name;
  std::u16string ns;
  std::u16string text;
  std::u16string value;
  bool var = false;
  bool pattern = false;
};

// The words of a phrase: text outside square brackets goes through the
// corpus word breaker; a bracketed group is split at every space and its
// parts are taken as written; "[[" and "]]" stand for literal brackets; an
// opening bracket without a closing one takes the rest of the text.
std::vector<std::u16string> SplitPhrase(std::u16string_view text, CQueryNormaliser& normaliser);

class CStreamFactory final : public streams::BoundValueSource {
 public:
  // The context and the normaliser must outlive the factory; schemaPath is
  // the cql.xsd file.
  CStreamFactory(streams::StreamContext& context, CQueryNormaliser& normaliser,
                 std::string schemaPath);
  ~CStreamFactory() override;

  // Parses and compiles a whole query (outcomes above).
  StreamPtr Parse(std::u16string_view query, std::u16string& message);
  // Compiles one query element with the current id table.
  StreamPtr Compile(const xercesc::DOMElement* element, std::u16string& message);

  const EntryLookup& Lookup() const { return lookup_; }
  streams::StreamContext& Context() const { return context_; }

  // The id table the streams made now share (a new one per Parse).
  const std::shared_ptr<streams::IdTable>& CurrentIds() const { return ids_; }
  // Starts a new id table (Parse does this itself).
  void NewIds();

  // --- atoms; each returns null when the index has nothing to match
  StreamPtr EntryStream(std::int32_t entry);
  // One entry: its atom; several: an or-stream of their atoms in order.
  StreamPtr AnyOf(std::span<const std::int32_t> entries);
  StreamPtr WordStream(std::u16string_view word, bool caseSensitive);
  StreamPtr TagStream(std::u16string_view name, std::u16string_view ns, std::int32_t kind);
  StreamPtr ElementStream(std::u16string_view name, std::u16string_view ns, std::int32_t kind);
  StreamPtr LemmaStream(std::u16string_view lemma, std::u16string_view scheme);
  StreamPtr LemmasStream(std::span<const std::u16string> keys, std::u16string_view scheme);
  StreamPtr CodeStream(std::u16string_view code, std::u16string_view addkey);
  StreamPtr PosCodesStream(std::span<const std::u16string> codes,
                           std::span<const std::u16string> addkeys);
  StreamPtr PosWordStream(std::u16string_view word, std::span<const std::u16string> codes,
                          std::span<const std::u16string> addkeys);
  StreamPtr AttributeStream(std::u16string_view element, std::u16string_view elementNs,
                            std::u16string_view attribute, std::u16string_view attributeNs,
                            std::u16string_view key, bool byName);
  StreamPtr PatternStream(std::u16string_view pattern, bool caseSensitive);
  StreamPtr AttributePatternStream(std::u16string_view element, std::u16string_view elementNs,
                                   std::u16string_view attribute, std::u16string_view attributeNs,
                                   std::u16string_view pattern);
  // For an id stream whose variable another condition bound.
  StreamPtr BoundValueStream(const streams::IdNames& names, std::int32_t valueId) override;

 private:
  StreamPtr compileOperator(const xercesc::DOMElement* e, int kind, std::u16string& message);
  StreamPtr compilePos(const xercesc::DOMElement* e, std::u16string& message);
  StreamPtr compilePhrase(const xercesc::DOMElement* e, std::u16string& message);
  StreamPtr compileElement(const xercesc::DOMElement* e, std::u16string& message);
  StreamPtr compileScope(const xercesc::DOMElement* e, std::u16string& message);
  StreamPtr elementQuery(std::u16string_view name, std::u16string_view ns,
                         const std::vector<Condition>& conditions, std::u16string& message);
  StreamPtr conditionStream(std::u16string_view element, std::u16string_view elementNs,
                            const Condition& c, std::u16string& message);
  StreamPtr memoryStream(std::span<const std::int32_t> entries);
  // The element's name, namespace, end flag and conditions; false with the
  // message set when a child is not an attribute condition.
  bool readElement(const xercesc::DOMElement* e, std::u16string& name, std::u16string& ns,
                   bool& end, std::vector<Condition>& conditions, std::u16string& message);

  streams::StreamContext& context_;
  CQueryNormaliser& normaliser_;
  CqlParser parser_;
  EntryLookup lookup_;
  std::shared_ptr<streams::IdTable> ids_;
  int depth_ = 0;  // elements being compiled, one inside the other
  // Occurrence records that the memory streams made since the last Parse
  // hold; with the next one's they stay within the context's limit.
  std::size_t heldRecords_ = 0;
};

}  // namespace server::cql
