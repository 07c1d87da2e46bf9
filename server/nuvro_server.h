// server/nuvro_server.h
//
// CNuvroServer: the in-process implementation of CNuvroInterface. One
// object opens one indexed corpus: start-up (Init) reads the parameter
// file, loads every index file, the text entities and the query
// machinery and probes the temporary directory (the grammar is read when
// first needed, and its errors come then); afterwards the
// server answers the corpus-level operations and runs queries into
// solution files. It owns every reader, the grammar, the stream factory,
// the text entities, the normaliser and the temporary store; result
// objects hold a pointer to it and must not outlive it.
// Threads: one caller at a time, under the call lock (callLock()): every
// stub server over this server holds it for the whole of each request and
// while it is made and released, so stub servers of several connections
// take turns; an in-process host that calls the object API itself keeps
// the rule by calling from one thread at a time. Everything a call may
// change (the members below, the readers' caches, the grammar's and the
// text entities' lazy tables, the stream factory and its parser, the
// temporary store) is guarded by that rule; work a call hands to other
// threads ends before the call returns. The corpus files and what the open
// read from them stay as they are. Several servers over one corpus may
// serve at once in one process (the daemon keeps a few): they share
// nothing but the process-wide state that is locked or atomic where it is
// declared, and the temporary directory, whose numbers they skip when
// taken (temp_store.h). One start-up at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml.h"
#include "server/division_classes.h"
#include "server/include/nuvro.h"
#include "index_core/index_readers.h"
#include "server/nuvro_grammar.h"
#include "server/server_context.h"
#include "server/temp_store.h"
#include "server/text_entities.h"

namespace server {

class EntryTables;
class TaxonomyValues;
namespace cql {
class CQueryNormaliser;
class CStreamFactory;
}  // namespace cql
namespace stub {
class CNuvroStubServer;
}
namespace streams {
class CAtomStream;
class StreamContext;
}

using NUVRO_NAMESPACE::CNuvroIGrammar;
using NUVRO_NAMESPACE::CNuvroInterface;
using NUVRO_NAMESPACE::CNuvroISolution;

// For tests: an open waits for the work begun aside (the guessed index,
// then an announced pattern's work), doing on its own thread what the side
// thread has not begun, before it decides which index it keeps: as a
// thread that starts at once and a slow parameter file would have it.
void setOpenAwaitsPatternAheadForTesting(bool on);

class CNuvroServer final : public CNuvroInterface {
 public:
  // Where the structure markers of the index are (dictionary entries, −1
  // when the index lacks one).
  struct StructureEntries {
    std::int32_t document = -1;
    std::int32_t endOfDocument = -1;
    std::int32_t unit = -1;
    std::int32_t scope = -1;
    std::int32_t locale = -1;
    std::int32_t documentStart = -1;  // the start tag of the document pseudo-element
  };

  // One corpus text (an occurrence of the document marker), as hit context,
  // titles, text entities and word counts need it.
  struct TextInfo {
    std::int32_t title = -1;        // string id of the document marker's value
    std::int32_t entity = -1;       // entity and byte offset of the marker
    std::int32_t offset = 0;
    std::int32_t endPosition = -1;  // the end-of-document marker that closes it; −1 none
    std::int32_t endEntity = -1;
    std::int32_t endOffset = 0;
    std::int32_t words = 0;         // words between its start and its end
  };

  // A new server with every member empty; Init opens the corpus.
  static CNuvroServer* getServer();
  ~CNuvroServer() override;

  // Start-up in the fixed order; the first step that fails has sent its
  // message to the boot monitor and makes Init return false. Never throws.
  // Called once.
  bool Init(const NUVRO_NAMESPACE::CNuvroIParameters& parameters);
  // True once Init succeeded: only then may the operations be called.
  bool isOpen() const { return open_; }

  // Stub servers over this server, deleted with it or by
  // ReleaseStubServer (false when the stub is not one of this server's).
  // Both take the call lock: a stub made or released while another stub
  // of this server answers waits for it.
  stub::CNuvroStubServer* AddStubServer(NUVRO_NAMESPACE::CNuvroIStubSession* session);
  bool ReleaseStubServer(const stub::CNuvroStubServer* stub);
  // The lock of the one-caller rule (see the top of this file).
  std::mutex& callLock() { return callLock_; }

  // --- CNuvroInterface
  NUVRO_NAMESPACE::CNuvroIWordList* getWordList(int n, const char16_t* const* patterns,
                                                const char16_t* schemeName) override;
  NUVRO_NAMESPACE::CNuvroIWordList* getFrequencyList(int n, const char16_t* const* patterns,
                                                     int maxEntries, int minFrequency,
                                                     int maxFrequency,
                                                     const char16_t* schemeName) override;
  NUVRO_NAMESPACE::CNuvroIWordList* getFilteredFrequencyList(
      int n, const char16_t* const* patterns, int maxEntries, int minFrequency, int maxFrequency,
      const char16_t* schemeName, const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* textFilter,
      const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* addkeyFilter) override;
  NUVRO_NAMESPACE::CNuvroIAttributeValueList* getAttributeValueList(
      const CNuvroIGrammar::Attribute* attribute) override;
  NUVRO_NAMESPACE::CNuvroIAddkeyValueList* getAddkeyValueList(
      const CNuvroIGrammar::Addkey* key) override;
  CNuvroISolution* solve(const char16_t* query) override;
  NUVRO_NAMESPACE::CNuvroICorpusTextList* getCorpusTextList() override;
  const CNuvroIGrammar* getGrammar() override;
  int getWordCount() override;
  const char16_t* getCorpusName() override;
  const char16_t* getDefaultLanguage() override;
  NUVRO_NAMESPACE::CNuvroIExtendedForm* getUsage(unsigned int usageNumber) override;
  NUVRO_NAMESPACE::CNuvroIAddkeyFilter* getAddkeyFilter(const char16_t* keyName, int n,
                                                        const char16_t* const* values) override;
  void* deserialize(const char16_t* handle) override;

  // "Nuvra-server version 1.22.12.24 built Dec 24 2006", kept by the server.
  const char16_t* getVersion();

  // Runs a query, keeping only hits in texts of the division when one is
  // given (a partition of this server's grammar). Null when the query can
  // have no hits or found none. Throws code 2 with the compiler's message,
  // code 7 for a bad pattern, code 4 when memory runs out, code 1 when
  // interrupted (the hits written so far stay in their file), code 0 when
  // the solution file cannot be written.
  CNuvroISolution* solveInDivision(const char16_t* query, const CNuvroIGrammar::Partition* division);
  CNuvroISolution* solveIn(std::u16string_view query, const DivisionClasses* division);

  // --- for the other parts of the server
  ServerContext& context() { return context_; }
  index::IndexReaders& readers() { return *readers_; }
  // Read on the first call. Throws code 9 with the grammar's message
  // ("Parser error in %s at %d,%d: %s\n", or the lemma schemes of the
  // grammar and the word list differing), again on every call while the
  // file stays bad; code 4 when memory runs out.
  CNuvroGrammar& grammar();
  cql::CQueryNormaliser& normaliser() { return *normaliser_; }
  cql::CStreamFactory& streamFactory() { return *factory_; }
  streams::StreamContext& streamContext() { return *streamContext_; }
  CTextEntities& textEntities() { return *entities_; }
  CTempStore& tempStore() { return tempStore_; }
  // Kinds and key-table entries of dictionary entries, made on first use.
  EntryTables& entryTables();
  // The class codes of taxonomy-coded attributes, made on first use.
  TaxonomyValues& taxonomyValues();
  // The value list of one taxonomy of a taxonomy-coded attribute of owner
  // (whose namespace, when known, is *ownerNs); null when it holds none.
  NUVRO_NAMESPACE::CNuvroIAttributeValueList* taxonomyValueList(std::u16string_view attribute, std::u16string_view owner,
                                                               const std::u16string* ownerNs,
                                                               std::u16string_view taxonomy,
                                                               const CNuvroIGrammar::Codebook* codebook);
  const StructureEntries& structure() const { return structure_; }
  // Indexed by text number, as context().textStarts(). Read from the
  // document markers on the first call (with the text starts); the end
  // markers and word counts are found on the first call of texts().
  const std::vector<TextInfo>& texts() {
    (void)context_.textStarts();
    if (!textEndsKnown_) findTextEnds();
    return texts_;
  }
  // The same without looking for the ends: count, titles, entities and
  // offsets of the document markers only.
  const std::vector<TextInfo>& textMarkers() const {
    (void)context_.textStarts();
    return texts_;
  }

  // Streams over the structure markers (null when the index lacks one);
  // any caller may position them anywhere.
  streams::CAtomStream* unitStream() { return unitStream_.get(); }
  streams::CAtomStream* scopeStream() { return scopeStream_.get(); }
  streams::CAtomStream* localeStream() { return localeStream_.get(); }
  streams::CAtomStream* endOfDocumentStream() { return endOfDocumentStream_.get(); }
  // The corpus locale (read from the index the first time it is asked for).
  const std::string& localeName();

  // Options that Init applies; set before Init (tools, tests, benchmarks).
  index::CacheOptions& cacheOptions() { return cacheOptions_; }
  // Whether words, unions of words and phrases of them are solved straight
  // from the occurrence lists, and scopes over words in pieces on several
  // threads (true), or through the stream tree on one thread like every
  // other query (tests compare the two).
  void setDirectSolve(bool on) { directSolve_ = on; }
  // What each step of Init took, in milliseconds, in order (benchmarks).
  const std::vector<std::pair<std::string, double>>& OpenTimes() const { return openTimes_; }

 private:
  class HitSink;

  CNuvroServer();
  bool initSteps(const NUVRO_NAMESPACE::CNuvroIParameters& parameters);
  // The text table and the text starts, from the document markers.
  std::vector<std::int32_t> readTextTable();
  // The value of the first locale marker, "#def" without one.
  std::string corpusLocale();
  // Each text's end-of-document marker and words.
  void findTextEnds();
  std::vector<indexer::LocRecord> markerRecords(std::int32_t entry);
  std::unique_ptr<streams::CAtomStream> markerStream(std::int32_t entry);

  // The members below are set by Init and from then on guarded by the call
  // lock (the lazily made ones too: entryTables_, taxonomyValues_,
  // grammar_, the text table), unless they say otherwise.

  // The work an open does on a thread of its own (see initSteps).
  struct Ahead;
  std::unique_ptr<Ahead> ahead_;
  std::unique_ptr<platform::XmlPlatform> xml_;
  ServerContext context_;
  index::CacheOptions cacheOptions_;
  std::unique_ptr<index::IndexReaders> readers_;
  std::unique_ptr<CNuvroGrammar> grammar_;
  std::unique_ptr<streams::StreamContext> streamContext_;
  std::unique_ptr<cql::CStreamFactory> factory_;
  std::unique_ptr<CTextEntities> entities_;
  std::unique_ptr<cql::CQueryNormaliser> normaliser_;
  CTempStore tempStore_;
  std::unique_ptr<EntryTables> entryTables_;
  std::unique_ptr<TaxonomyValues> taxonomyValues_;
  StructureEntries structure_;
  // Filled with the text starts (see deferTextStarts), under the context's
  // lock, by whichever comes first: the open's thread aside or a call; the
  // ends and word counts later by a call, under the call lock.
  std::vector<TextInfo> texts_;
  bool textEndsKnown_ = false;  // under the call lock
  std::unique_ptr<streams::CAtomStream> unitStream_;
  std::unique_ptr<streams::CAtomStream> scopeStream_;
  std::unique_ptr<streams::CAtomStream> localeStream_;
  std::unique_ptr<streams::CAtomStream> endOfDocumentStream_;
  std::u16string locale16_;
  std::u16string version_;
  bool open_ = false;
  std::mutex callLock_;
  std::vector<std::unique_ptr<stub::CNuvroStubServer>> stubServers_;  // under callLock_
  std::vector<std::pair<std::string, double>> openTimes_;
  bool directSolve_ = true;
};

}  // namespace server
