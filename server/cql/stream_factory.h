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
// Threads: one factory per server, one compile at a time, under the
// server's call lock (its current id table and its parser are shared by
// every compile); the work a compile starts ahead on other threads is
// waited for by the call that uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "platform/side_task.h"
#include "index_core/locs_format.h"
#include "server/cql/cql_parser.h"
#include "server/cql/entry_lookup.h"
#include "server/streams/id_stream.h"
#include "server/streams/stream.h"

namespace server::streams {
class StreamContext;
}
namespace server::index {
class IndexReaders;
}

namespace server::cql {

class CQueryNormaliser;
class CRegexp;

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

// A pattern's work begun before its query is parsed, on threads beside the
// one that reads through the occurrence cache: a one-query process begins
// it for its announced query as the corpus opens (see the server's open).
struct PatternAhead {
  PatternAhead(std::u16string query, std::u16string pattern, bool caseSensitive);
  ~PatternAhead();
  PatternAhead(const PatternAhead&) = delete;
  PatternAhead& operator=(const PatternAhead&) = delete;

  // The work, in two steps that never throw: whatever fails (a bad regexp,
  // no memory, damage) leaves found or read unset, and PatternStream meets
  // it again. The pattern's compile needs no index, so it may run on a
  // thread of its own while the index opens.
  void Compile() noexcept;
  // The rest, on the readers and past the occurrence cache; compiled
  // returns once Compile is done (or does it).
  void Prepare(index::IndexReaders& readers, std::size_t limit, const std::function<void()>& compiled) noexcept;
  // Begins the search of the word list for the pattern's literal prefix
  // (CWordListReader::IdsWithPrefix) on a thread of its own, once compiled
  // returns, while the rest of the index loads; Prepare takes what it
  // found. Never throws; nothing is searched for a pattern without a
  // prefix.
  void StartSearch(const index::CWordListReader& words, std::function<void()> compiled) noexcept;
  // Returns once that search has ended or been dropped: before the word
  // list, or what compiled uses, goes.
  void EndSearch() noexcept;

  const std::u16string query;  // the whole query, which holds the pattern alone
  const std::u16string pattern;
  const bool caseSensitive;
  // Raised to end the work early (it is then dropped).
  std::atomic<bool> stop{false};
  // What Prepare found: the entries PatternStream finds (when found), and
  // their records as its bulk read appends them (when read: the records
  // are not read for a pattern of more than the limit's records).
  bool found = false;
  std::vector<std::int32_t> entries;
  bool read = false;
  std::vector<indexer::LocRecord> records;

 private:
  std::unique_ptr<CRegexp> regexp_;
  bool compiled_ = false;
  std::unique_ptr<platform::SideTask> search_;
  bool searched_ = false;  // keys_ holds the ids whose texts begin with the prefix
  std::vector<std::int32_t> keys_;
};

// How many PatternStreams took their records from work begun ahead, and
// how many PatternAhead::Prepare calls are running now (tests).
std::uint64_t patternsTakenAheadForTesting();
int patternWorkRunningForTesting();

class CStreamFactory final : public streams::BoundValueSource {
 public:
  // The context and the normaliser must outlive the factory; schemaPath is
  // the cql.xsd file.
  CStreamFactory(streams::StreamContext& context, CQueryNormaliser& normaliser,
                 std::string schemaPath);
  // The same with a query parser made beforehand (its schema perhaps
  // loading ahead).
  CStreamFactory(streams::StreamContext& context, CQueryNormaliser& normaliser,
                 std::unique_ptr<CqlParser> parser);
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

  // Offers work begun ahead (which must outlive the factory, or be offered
  // null first) to the PatternStream of exactly its pattern and case in the
  // first Parse of exactly its query, and to no other. settle returns once
  // the work is done or dropped, true when it was done; it is called once,
  // before the work is read.
  void OfferPatternAhead(PatternAhead* ahead, std::function<bool()> settle);
  bool HasPatternAhead() const { return ahead_ != nullptr; }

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
  // Sets the message that refuses a plain condition on an attribute coded
  // through taxonomies; leaves it for any other attribute.
  void refuseTaxonomyValue(std::u16string_view element, std::u16string_view elementNs, const Condition& c,
                           std::u16string& message);
  // A stream of the entries' records: read here, or taken from `read`
  // (made ahead), once the limit is checked.
  StreamPtr memoryStream(std::span<const std::int32_t> entries, std::vector<indexer::LocRecord>* read = nullptr);
  // The element's name, namespace, end flag and conditions; false with the
  // message set when a child is not an attribute condition.
  bool readElement(const xercesc::DOMElement* e, std::u16string& name, std::u16string& ns,
                   bool& end, std::vector<Condition>& conditions, std::u16string& message);

  streams::StreamContext& context_;
  CQueryNormaliser& normaliser_;
  std::unique_ptr<CqlParser> parser_;
  EntryLookup lookup_;
  std::shared_ptr<streams::IdTable> ids_;
  int depth_ = 0;  // elements being compiled, one inside the other
  // Occurrence records that the memory streams made since the last Parse
  // hold; with the next one's they stay within the context's limit.
  std::size_t heldRecords_ = 0;
  PatternAhead* ahead_ = nullptr;
  std::function<bool()> settle_;
  bool aheadInQuery_ = false;  // the query parsed now is ahead_'s
};

}  // namespace server::cql
