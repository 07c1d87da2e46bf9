// server/nuvro_server.cpp
#include "server/nuvro_server.h"
#include "server/taxonomy_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "index_core/block_inflater.h"
#include "index_core/locs_format.h"
#include "platform/block_pool.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/side_task.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/stream_factory.h"
#include "server/direct_solve.h"
#include "server/entry_tables.h"
#include "xmlrpc/handles.h"
#include "server/nuvro_error.h"
#include "server/nuvro_forms.h"
#include "server/nuvro_solution.h"
#include "server/one_query.h"
#include "server/stream_pieces.h"
#include "server/stub/stub_server.h"
#include "server/nuvro_texts.h"
#include "server/streams/atom_stream.h"
#include "server/streams/mem_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/stream.h"
#include "server/streams/stream_context.h"

namespace server {

using xmlrpc::formatHandle;
using xmlrpc::parseHandle;

using NUVRO_NAMESPACE::CNuvroIError;

namespace {

// Hits per piece of a stream held in memory below which another thread
// costs more than it saves.
constexpr std::size_t kMemoryHitsPerPiece = 2048;
// The most hits of such a stream a thread makes at once.
constexpr std::size_t kMaxHitsPerPiece = 1 << 16;

// The hits of records in ascending position, the first record at each
// position, starting with the first (the one before it, if any, lies at
// another position), encoded into piece with the texts they lie in.
void makeRecordsPiece(std::span<const indexer::LocRecord> records, const std::vector<std::int32_t>& starts,
                      HitPiece& piece) {
  auto hit = [&](std::size_t i) { return i == 0 || records[i - 1].location != records[i].location; };
  std::size_t hits = 0;
  for (std::size_t i = 0; i < records.size(); ++i) hits += hit(i) ? 1 : 0;
  piece.records.resize(hits * kHitRecordSize);
  unsigned char* out = piece.records.data();
  PieceTexts texts(starts, piece);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!hit(i)) continue;
    const indexer::LocRecord& r = records[i];
    encodeHitRecord(HitRecord{r.entity, 1, r.offset, r.length, r.value, r.location, 0}, out);
    out += kHitRecordSize;
    texts.Count(r.location);
  }
  piece.hits = hits;
}

// The hits of a query that is a stream of records held in memory (a
// pattern), as the walk would make them: from position −1 on, the first
// record at each position, up to the first at or past the last position.
// They are encoded in pieces on several threads (walked on the caller's
// thread, one after the other, they held up a large pattern's answer)
// and handed to take in order; records still to be sorted by their runs
// have each range's hits made on the thread that sorted it, as soon as it
// has. Returns where the walk goes on: the position count, or where the
// first piece that could not be made would have begun (−1, the start,
// when none was handed on).
std::int64_t solveRecordsInPieces(streams::CMemStream& memory, std::int64_t positions,
                                  const std::vector<std::int32_t>& starts,
                                  const std::function<void(HitPiece&)>& take) {
  if (const std::size_t ranges = memory.RangesToSort();
      ranges > 0 && memory.LowestPosition() >= -1 && memory.HighestPosition() <= positions - 1) {
    // Every record lies where the walk makes hits: each range's first
    // record makes one.
    std::vector<HitPiece> made(ranges);
    std::vector<char> failed(ranges, 0);
    std::vector<std::int32_t> last(ranges, -1);  // the range's last position
    memory.SortInRanges([&](std::size_t k, std::span<const indexer::LocRecord> part) {
      if (part.empty()) return;
      last[k] = part.back().location;
      if (!runAhead([&] { makeRecordsPiece(part, starts, made[k]); })) failed[k] = 1;
    });
    std::int64_t from = -1;
    for (std::size_t k = 0; k < ranges; ++k) {
      if (failed[k]) return from;
      if (made[k].hits == 0) continue;
      take(made[k]);
      from = static_cast<std::int64_t>(last[k]) + 1;
    }
    return positions;
  }
  const std::span<const indexer::LocRecord> records = memory.Records();
  const auto lo = static_cast<std::size_t>(
      std::partition_point(records.begin(), records.end(), [](const indexer::LocRecord& r) { return r.location < -1; }) -
      records.begin());
  auto hi = static_cast<std::size_t>(
      std::partition_point(records.begin() + static_cast<std::ptrdiff_t>(lo), records.end(),
                           [&](const indexer::LocRecord& r) { return r.location < positions - 1; }) -
      records.begin());
  if (hi < records.size()) ++hi;
  // In rounds of at most a piece of kMaxHitsPerPiece a thread, so that the
  // hits made and not yet taken stay a few megabytes however many there are.
  const std::size_t round = platform::workerCount() * kMaxHitsPerPiece;
  for (std::size_t first = lo; first < hi; first += round) {
    const std::size_t n = std::min(round, hi - first);
    const std::size_t pieces = platform::piecesFor(n, kMemoryHitsPerPiece);
    std::vector<HitPiece> made(pieces);
    std::vector<char> failed(pieces, 0);
    platform::runParallel(pieces, [&](std::size_t c) {
      std::size_t a = first + n * c / pieces;
      const std::size_t b = first + n * (c + 1) / pieces;
      // A record at the position of the one before it gives no hit.
      while (a < b && a > lo && records[a - 1].location == records[a].location) ++a;
      if (!runAhead([&] { makeRecordsPiece(records.subspan(a, b - a), starts, made[c]); })) failed[c] = 1;
    });
    // The walk goes on after the last hit taken.
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
      return first == lo ? -1 : static_cast<std::int64_t>(records[first - 1].location) + 1;
    for (HitPiece& piece : made) take(piece);
  }
  return positions;
}

// The locale marker's entry, −1 without one.
std::int32_t localeMarker(const index::IndexReaders& readers) {
  return cql::EntryLookup(readers.words, readers.dictionary)
      .Element(u"locale", platform::kCorpusNamespace, cql::kKindAttributeByName);
}

// The value of the first locale marker, "#def" without one.
std::string localeOf(index::IndexReaders& readers, std::int32_t locale) {
  if (locale < 0) return "#def";
  const index::DictEntry marker = readers.dictionary.Entry(locale);
  if (marker.frequency <= 0) return "#def";
  // The indexer puts each locale marker (its value in its occurrence
  // record) at one location and the value's own entry (kind 4, keyed by
  // the value, of the same attribute) at the next. The first marker, the
  // corpus's own, stands before the first text, so the thread file's first
  // block (120 KB inflated) names the value where the marker's occurrence
  // block would be 840 KB.
  index::CThreadReader& threads = readers.threads;
  const std::int64_t end = std::min<std::int64_t>(threads.Count(), threads.RecordsPerBlock());
  for (std::int64_t n = 0; n + 1 < end; ++n) {
    if (threads.EntryOfLocation(n) != locale) continue;
    const index::DictEntry value = readers.dictionary.Entry(threads.EntryOfLocation(n + 1));
    if (value.kind == cql::kKindAttributeValue && value.qualifier1 == marker.qualifier1 &&
        value.qualifier2 == marker.qualifier2)
      return readers.words.NarrowText(value.key);
    break;
  }
  return readers.words.NarrowText(readers.occurrences.Occurrence(marker.first).value);
}

std::atomic<bool> openAwaitsPatternAhead{false};

}  // namespace

void setOpenAwaitsPatternAheadForTesting(bool on) { openAwaitsPatternAhead.store(on); }

// What the open does on a thread of its own while the XML parser library
// starts on the caller's, on the index directory that the parameter file
// most likely names (CServerParameters::Guess): the readers, the text
// entities and the corpus locale, each kept only when it succeeded. For a
// pattern announced as the process's one query, the pattern's work comes
// between the readers and the rest (on the worker threads, past the
// occurrence cache, its regexp compiled on a thread of its own meanwhile),
// kept only with the readers and taken by that query's PatternStream.
// Nothing is reported: the open, or the pattern, that follows meets any
// failure again, and reports it.
struct CNuvroServer::Ahead {
  // The pieces of the task, in order.
  enum Piece : std::size_t { kReaders, kPattern, kRest };

  Ahead(std::u16string file, const index::CacheOptions& cache, std::unique_ptr<cql::PatternAhead> announced)
      : parameterFile(std::move(file)),
        options(cache),
        pattern(std::move(announced)),
        compiling(pattern ? std::make_unique<platform::SideTask>(std::vector<std::function<void()>>{
                                [this] { pattern->Compile(); }, [] { prepareInflation(); }})
                          : nullptr),
        task({[this] { openIndex(); }, [this] { preparePattern(); }, [this] { openRest(); }}) {}
  // The pattern's bulk read inflates a block on each worker thread at
  // once, into buffers of the block pool: they are made and their pages
  // touched meanwhile, while the open keeps only a few cores busy.
  static void prepareInflation() {
    platform::prepareBlocks(indexer::kLocBlockBytes, platform::workerCount(), 2);
    index::BlockInflater::preparePrefixes();
  }
  // Whatever still runs stops soon after this, and is waited for. The
  // task's pieces begin and end the pattern's search of the word list
  // (openIndex, Prepare): each is dropped or has ended before the search
  // is ended here, so that one thread at a time owns it.
  ~Ahead() {
    if (!pattern) return;
    pattern->stop.store(true);
    for (const Piece piece : {kReaders, kPattern, kRest}) (void)task.Cancel(piece);
    pattern->EndSearch();  // before compiling, which it may use, goes
  }

  void openIndex() {
    CServerParameters guess;
    if (!guess.Guess(parameterFile) || guess.IsDrivePath(CServerParameters::kIndexPath)) return;
    directory = guess.MakePath(CServerParameters::kIndexPath, u"");
    index::PlainReadErrors plain;  // no error of the object API is thrown for nobody to take
    (void)runAhead([&] {
      auto r = std::make_unique<index::IndexReaders>();
      // The pattern's search of the word list, begun while the rest loads,
      // ends before readers that are not kept go.
      struct Searched {
        cql::PatternAhead* pattern;
        bool kept = false;
        ~Searched() {
          if (pattern != nullptr && !kept) {
            pattern->stop.store(true);
            pattern->EndSearch();
          }
        }
      } searched{pattern.get()};
      const auto search = [this](const index::CWordListReader& words) {
        if (pattern && !pattern->stop.load()) pattern->StartSearch(words, [this] { compiling->Finish(0); });
      };
      if (!r->LoadFrom(directory, quiet, options, search)) return;
      searched.kept = true;
      opened = r.get();
      readers = std::move(r);
      // The text starts are read from the starts of their blocks: what
      // reads those is loaded here, off the query's way, and not by the
      // text starts' own thread, which a query with few hits waits for.
      index::BlockInflater::preparePrefixes();
      startDocuments();
    });
  }

  // The pieces after the first need its readers: whoever runs them has it
  // run first (the task's thread runs the pieces in order, but a caller
  // may have taken the first).
  bool readersOpened() { return runAhead([this] { task.Finish(kReaders); }) && opened != nullptr; }

  void preparePattern() {
    if (pattern && readersOpened() && !pattern->stop.load())
      pattern->Prepare(*opened, streams::StreamContext::DefaultMemoryStreamLimit(), [this] { compiling->Finish(0); });
  }

  void openRest() {
    if (!readersOpened()) return;
    index::PlainReadErrors plain;
    (void)runAhead([this] {
      auto e = std::make_unique<CTextEntities>();
      if (e->Load(*opened, quiet)) entities = std::move(e);
      auto n = std::make_unique<cql::CQueryNormaliser>();
      n->DeferLocale([this] { return localeOf(*opened, localeMarker(*opened)); });
      (void)n->Locale();
      normaliser = std::move(n);
    });
  }

  // The document marker's occurrences (the text starts), read past the
  // occurrence cache on a thread of their own as soon as the index is
  // open: every query with hits needs them first, and their blocks held
  // up a fresh process's first query, or took a core from a pattern's
  // inflating threads when read beside them. Kept only when read whole.
  void startDocuments() {
    index::IndexReaders* r = opened;  // stays the server's once kept
    (void)runAhead([&] {
      documentsTask = std::make_unique<platform::SideTask>(std::vector<std::function<void()>>{[this, r] {
        index::PlainReadErrors plain;
        (void)runAhead([&] {
          const std::int32_t entry = cql::EntryLookup(r->words, r->dictionary)
                                         .Element(u"document", platform::kCorpusNamespace, cql::kKindAttributeByName);
          if (entry < 0) return;
          const index::DictEntry e = r->dictionary.Entry(entry);
          // A block a thread: the records of a few thousand texts often
          // lie across two.
          const index::COccurrenceReader::Range range{e.first, e.frequency};
          std::vector<indexer::LocRecord> records;
          if (!r->occurrences.AppendRangesPastCache({&range, 1}, records, nullptr, 1)) return;
          documents = std::move(records);
          documentsEntry = entry;
        });
      }});
    });
  }
  // The document records read ahead for the entry, moved into out; false
  // when there are none (not begun, failed, another entry), and the
  // caller reads them itself. Once.
  bool takeDocuments(std::int32_t entry, std::vector<indexer::LocRecord>& out) {
    if (documentsTask == nullptr) return false;
    documentsTask->Finish(0);
    documentsTask.reset();
    if (documentsEntry < 0 || documentsEntry != entry) return false;
    out = std::move(documents);
    documentsEntry = -1;
    return true;
  }
  // Stops the read ahead of the documents (for readers that are dropped).
  void dropDocuments() {
    documentsTask.reset();
    documentsEntry = -1;
  }

  // Stops the pattern's work, or waits for it to end: before the readers
  // it reads go.
  void dropPattern() {
    if (pattern) pattern->stop.store(true);
    (void)task.Cancel(kPattern);
    if (pattern) pattern->EndSearch();
  }

  struct Quiet : index::BootReport {
    void reportBootText(std::u16string_view) override {}
  } quiet;
  const std::u16string parameterFile;
  const index::CacheOptions options;
  std::u16string directory;  // the guess
  std::unique_ptr<index::IndexReaders> readers;
  // The same readers, for the pieces after the first on the task's thread,
  // however readers moves meanwhile.
  index::IndexReaders* opened = nullptr;
  std::unique_ptr<CTextEntities> entities;
  std::unique_ptr<cql::CQueryNormaliser> normaliser;  // its locale set up
  std::vector<indexer::LocRecord> documents;
  std::int32_t documentsEntry = -1;  // whose records documents holds; −1: none
  std::unique_ptr<platform::SideTask> documentsTask;  // set by task's piece, reset by the server's thread
  const std::unique_ptr<cql::PatternAhead> pattern;    // null: none announced
  const std::unique_ptr<platform::SideTask> compiling;  // the pattern's regexp
  platform::SideTask task;  // last: done with the members above before they go
};

CNuvroServer::CNuvroServer() : tempStore_(context_) {}

CNuvroServer* CNuvroServer::getServer() { return new CNuvroServer(); }

CNuvroServer::~CNuvroServer() {
  if (factory_) factory_->OfferPatternAhead(nullptr, nullptr);
  ahead_.reset();
  stubServers_.clear();
  // Streams and the factory read the index: they go before the readers.
  unitStream_.reset();
  scopeStream_.reset();
  localeStream_.reset();
  endOfDocumentStream_.reset();
  factory_.reset();
  streamContext_.reset();
  normaliser_.reset();
  entities_.reset();
  grammar_.reset();
  readers_.reset();
}

bool CNuvroServer::Init(const NUVRO_NAMESPACE::CNuvroIParameters& parameters) {
  // A damaged index can surface as a thrown read error in any step that
  // reads occurrences, and memory can run out anywhere: both become the
  // step's start-up message, never an escaping exception.
  try {
    open_ = initSteps(parameters);
    return open_;
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    context_.reportBoot(u"%s\n", e->getMessage());
  } catch (const std::bad_alloc&) {
    context_.reportBoot(u"Insufficient memory to open the corpus\n");
  } catch (const std::exception& e) {
    context_.reportBoot(u"Cannot open the corpus: %S\n", e.what());
  }
  return false;
}

bool CNuvroServer::initSteps(const NUVRO_NAMESPACE::CNuvroIParameters& parameters) {
  openTimes_.clear();
  double last = platform::steadySeconds();
  auto mark = [&](std::string step) {
    const double now = platform::steadySeconds();
    openTimes_.emplace_back(std::move(step), (now - last) * 1000);
    last = now;
  };
  // 1. Host pointers and directories.
  context_.Setup(parameters);
  std::u16string parameterFile;
  if (parameters.parameterFile != nullptr && *parameters.parameterFile != '\0') {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(parameters.parameterFile, ec);
    parameterFile = platform::utf8ToUtf16(ec ? std::string(parameters.parameterFile) : absolute.string());
  }
  // The parameter file needs the XML parser library, which takes a fresh
  // process longer to start than anything else the open does, and the
  // index needs the parameter file. While the library starts here, a
  // thread of its own opens the index directory that the file most likely
  // names, to be kept if the parsed file names that directory.
  {
    index::CacheOptions options = cacheOptions_;
    options.failure = &nuvroReadFailure();
    // The work of a pattern announced as the process's one query begins
    // there too, once that index is open (a quick look at the query).
    std::unique_ptr<cql::PatternAhead> pattern;
    if (std::optional<std::u16string> query = takeAnnouncedQuery())
      if (std::optional<PlainPattern> plain = plainPattern(*query))
        pattern = std::make_unique<cql::PatternAhead>(std::move(*query), std::move(plain->text), plain->caseSensitive);
    ahead_ = std::make_unique<Ahead>(parameterFile, options, std::move(pattern));
  }
  mark("index opening aside");
  // 2. The XML parser library, for the server's lifetime.
  xml_ = std::make_unique<platform::XmlPlatform>();
  mark("XML parser library");
  // The query parser's schema loads on a thread of its own while the
  // parameter file and the index are read: a fresh process's first query
  // waited for it.
  std::string schema = context_.programPath();
  if (!schema.empty() && schema.back() != '/') schema += '/';
  auto cqlParser = std::make_unique<cql::CqlParser>(schema + "cql.xsd");
  cqlParser->LoadAhead();
  // 3. The parameter file, by its absolute path.
  if (!context_.parameters().Read(parameterFile, context_)) return false;
  mark("parameter file");
  // 4. The index files.
  if (openAwaitsPatternAhead.load(std::memory_order_relaxed)) {
    ahead_->task.Finish(Ahead::kReaders);
    ahead_->task.Finish(Ahead::kPattern);
  }
  const CServerParameters& named = context_.parameters();
  const bool opened = ahead_->task.Cancel(Ahead::kReaders) && ahead_->readers &&
                      !named.IsDrivePath(CServerParameters::kIndexPath) &&
                      named.MakePath(CServerParameters::kIndexPath, u"") == ahead_->directory;
  if (opened) {
    readers_ = std::move(ahead_->readers);
    // The text entities and the locale: done aside, unless the side
    // thread has not begun them (a pattern's work comes first), then here.
    (void)ahead_->task.Cancel(Ahead::kRest);
  } else {
    // Nothing more is read of the guessed index.
    ahead_->dropDocuments();
    ahead_->dropPattern();
    (void)ahead_->task.Cancel(Ahead::kRest);
    ahead_->normaliser.reset();
    ahead_->entities.reset();
    ahead_->readers.reset();
    readers_ = std::make_unique<index::IndexReaders>();
    if (!loadIndexReaders(*readers_, context_, cacheOptions_)) return false;
  }
  for (const auto& [step, ms] : readers_->loadTimes) openTimes_.emplace_back("index: " + step, ms);
  last = platform::steadySeconds();
  // 5. The grammar is read when first needed (a query naming a lemma
  // scheme, a hit's text, the host asking for it): most queries never
  // need it, and validating it is a good part of an open.
  readers_->words.DeferSchemeNames([this] { (void)grammar(); });
  // 6. The stream factory and the text entities.
  streamContext_ = std::make_unique<streams::StreamContext>(*readers_, context_);
  const bool localeSettled = ahead_->normaliser != nullptr;
  normaliser_ = localeSettled ? std::move(ahead_->normaliser) : std::make_unique<cql::CQueryNormaliser>();
  factory_ = std::make_unique<cql::CStreamFactory>(*streamContext_, *normaliser_, std::move(cqlParser));
  if (opened && ahead_->pattern)
    factory_->OfferPatternAhead(ahead_->pattern.get(),
                                [ahead = ahead_.get()] { return ahead->task.Cancel(Ahead::kPattern); });
  mark("stream factory");
  if (ahead_->entities) {
    entities_ = std::move(ahead_->entities);
  } else {
    entities_ = std::make_unique<CTextEntities>();
    if (!entities_->Load(*readers_, context_)) return false;
  }
  mark("text entities");
  // 7. The structure markers.
  const cql::EntryLookup& lookup = factory_->Lookup();
  const std::u16string_view ns = platform::kCorpusNamespace;
  structure_.document = lookup.Element(u"document", ns, cql::kKindAttributeByName);
  structure_.endOfDocument = lookup.Element(u"", u"", cql::kKindEndOfDocument);
  structure_.unit = lookup.Element(u"unit", ns, cql::kKindAttributeByName);
  structure_.scope = lookup.Element(u"scope", ns, cql::kKindAttributeByName);
  structure_.locale = lookup.Element(u"locale", ns, cql::kKindAttributeByName);
  structure_.documentStart = lookup.Tag(u"document", ns, cql::kKindStartTag);
  unitStream_ = markerStream(structure_.unit);
  scopeStream_ = markerStream(structure_.scope);
  localeStream_ = markerStream(structure_.locale);
  endOfDocumentStream_ = markerStream(structure_.endOfDocument);
  // 8. Text starts: the document marker's occurrences ascend by position.
  // They are read when first needed; their number is known now.
  std::int32_t texts = 0;
  if (structure_.document >= 0) texts = readers_->dictionary.Entry(structure_.document).frequency;
  context_.deferTextStarts(texts, [this] { return readTextTable(); }, true);
  mark("structure markers and text starts");
  // 9. The corpus locale: the value of the first locale marker, read when
  // a query or the host first needs it (unless it was set up ahead).
  if (!localeSettled) normaliser_->DeferLocale([this] { return corpusLocale(); });
  mark("corpus locale");
  // 10. The temporary directory.
  const bool probed = tempStore_.Probe(context_);
  mark("temporary directory");
  return probed;
}

stub::CNuvroStubServer* CNuvroServer::AddStubServer(NUVRO_NAMESPACE::CNuvroIStubSession* session) {
  std::lock_guard<std::mutex> lock(callLock_);
  stubServers_.push_back(std::make_unique<stub::CNuvroStubServer>(*this, session));
  return stubServers_.back().get();
}

bool CNuvroServer::ReleaseStubServer(const stub::CNuvroStubServer* stub) {
  // The stub's paging keeps a solution over the temporary store: it goes
  // under the lock too.
  std::lock_guard<std::mutex> lock(callLock_);
  for (auto it = stubServers_.begin(); it != stubServers_.end(); ++it) {
    if (it->get() == stub) {
      stubServers_.erase(it);
      return true;
    }
  }
  return false;
}

std::unique_ptr<streams::CAtomStream> CNuvroServer::markerStream(std::int32_t entry) {
  if (entry < 0) return nullptr;
  return std::make_unique<streams::CAtomStream>(*streamContext_, std::make_shared<streams::IdTable>(), entry);
}

std::vector<indexer::LocRecord> CNuvroServer::markerRecords(std::int32_t entry) {
  std::vector<indexer::LocRecord> out;
  if (entry < 0) return out;
  const index::DictEntry& e = readers_->dictionary.Entry(entry);
  out.reserve(static_cast<std::size_t>(e.frequency));
  // A marker's few thousand records often lie across two blocks: both are
  // inflated at once.
  readers_->occurrences.ReadAhead(e.first, e.frequency);
  readers_->occurrences.AppendRecords(e.first, e.frequency, out);
  return out;
}

std::string CNuvroServer::corpusLocale() { return localeOf(*readers_, structure_.locale); }

std::vector<std::int32_t> CNuvroServer::readTextTable() {
  // An entry's occurrences ascend by position. Read past the cache, so
  // that a query may have them read on another thread (and a block few
  // queries use again takes no slot).
  std::vector<indexer::LocRecord> documents;
  if (structure_.document >= 0 && (ahead_ == nullptr || !ahead_->takeDocuments(structure_.document, documents))) {
    const index::DictEntry e = readers_->dictionary.Entry(structure_.document);
    readers_->occurrences.AppendRecordsPastCache(e.first, e.frequency, documents);
  }
  std::vector<std::int32_t> starts;
  starts.reserve(documents.size());
  texts_.assign(documents.size(), {});
  for (std::size_t t = 0; t < documents.size(); ++t) {
    const indexer::LocRecord& d = documents[t];
    starts.push_back(d.location);
    texts_[t].title = d.value;
    texts_[t].entity = d.entity;
    texts_[t].offset = d.offset;
  }
  textEndsKnown_ = false;
  return starts;
}

void CNuvroServer::findTextEnds() {
  // Found on first use, so that opening the corpus stays one read of the
  // document markers.
  textEndsKnown_ = true;
  const std::vector<indexer::LocRecord> ends = markerRecords(structure_.endOfDocument);
  const std::vector<indexer::LocRecord> startTags = markerRecords(structure_.documentStart);
  const std::vector<std::int32_t>& starts = context_.textStarts();
  std::size_t end = 0, tag = 0;
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    TextInfo& info = texts_[t];
    const std::int64_t at = starts[t];
    const std::int64_t next = t + 1 < starts.size() ? starts[t + 1] : INT64_MAX;
    const std::int64_t previous = t > 0 ? starts[t - 1] : -1;
    // The document's start tag stands just before its marker, the
    // end-of-document marker that closes it before the next text's start.
    while (tag < startTags.size() && startTags[tag].location <= at) ++tag;
    const indexer::LocRecord* open = tag > 0 && startTags[tag - 1].location > previous ? &startTags[tag - 1] : nullptr;
    while (end < ends.size() && ends[end].location < at) ++end;
    const indexer::LocRecord* close = end < ends.size() && ends[end].location < next ? &ends[end] : nullptr;
    if (close != nullptr) {
      info.endPosition = close->location;
      info.endEntity = close->entity;
      info.endOffset = close->offset;
    }
    // Both carry the running word count: the difference is the text's
    // words, whatever tags, attributes and markers lie between.
    if (open != nullptr && close != nullptr && close->value >= open->value) info.words = close->value - open->value;
  }
}

const char16_t* CNuvroServer::getVersion() {
  if (version_.empty()) {
    version_ = platform::utf8ToUtf16(platform::format8(
        "Nuvra-server version %d.%d.%d.%d built %s", 1, 22, 12, 24, "Dec 24 2006"));
  }
  return version_.c_str();
}

int CNuvroServer::getWordCount() {
  index::CLemmaTableReader* base = readers_->LemmaTable(-1);
  return base != nullptr ? base->TotalFrequency() : 0;
}

const char16_t* CNuvroServer::getCorpusName() {
  const std::u16string* name = context_.parameters().Value(CServerParameters::kName);
  return name != nullptr ? name->c_str() : nullptr;
}

const std::string& CNuvroServer::localeName() { return normaliser_->Locale(); }

const char16_t* CNuvroServer::getDefaultLanguage() {
  locale16_ = platform::utf8ToUtf16(normaliser_->Locale());
  return locale16_.c_str();
}

CNuvroISolution* CNuvroServer::solve(const char16_t* query) {
  return solveInDivision(query, nullptr);
}

CNuvroISolution* CNuvroServer::solveInDivision(const char16_t* query,
                                               const CNuvroIGrammar::Partition* division) {
  const DivisionClasses* classes = nullptr;
  if (division != nullptr) {
    classes = dynamic_cast<const DivisionClasses*>(division);
    if (classes == nullptr)
      throwNuvroError(CNuvroIError::grammar, u"No grammar element for node id");
  }
  return solveIn(query != nullptr ? std::u16string_view(query) : std::u16string_view(), classes);
}

// Where solve puts its hits: encoded in large batches, appended to the
// solution's file, counted, and the texts they lie in counted as they pass
// (hits come in position order). The host's interrupt handler is asked
// after every hit.
class CNuvroServer::HitSink {
 public:
  HitSink(CTempStore& store, CTempFile& file, ServerContext& context)
      : writer_(store, file, kHitRecordSize),
        context_(context),
        interrupts_(context.interruptHandler() != nullptr),
        starts_(context.textStarts()) {}

  void Add(const HitRecord& h) {
    encodeHitRecord(h, writer_.Next());
    ++hits_;
    if (h.position >= nextStart_) countText(h.position);
    if (interrupts_) context_.checkInterrupt();
  }
  // A run of hits made elsewhere, after those added so far.
  void AddPiece(HitPiece& piece) {
    if (piece.hits == 0) return;
    if (piece.texts > 0) texts_ += piece.texts - (piece.firstText >= 0 && piece.firstText == current_ ? 1 : 0);
    current_ = piece.lastText;
    const std::size_t next = static_cast<std::size_t>(current_ + 1);
    nextStart_ = next < starts_.size() ? starts_[next] : INT64_MAX;
    hits_ += static_cast<std::int64_t>(piece.hits);
    writer_.Put(std::move(piece.records), piece.hits);
  }
  bool Interrupts() const { return interrupts_; }
  void Flush() { writer_.Flush(); }
  std::int64_t Hits() const { return hits_; }
  std::int64_t Texts() const { return texts_; }

 private:
  void countText(std::int32_t position) {
    const int t = context_.textOfPosition(position);
    if (t != current_ && t >= 0) ++texts_;  // the corpus's own opening lies in no text
    current_ = t;
    const std::size_t next = static_cast<std::size_t>(t + 1);
    nextStart_ = next < starts_.size() ? starts_[next] : INT64_MAX;
  }

  CRecordWriter writer_;
  ServerContext& context_;
  const bool interrupts_;
  const std::vector<std::int32_t>& starts_;
  std::int64_t hits_ = 0;
  std::int64_t texts_ = 0;
  int current_ = -2;
  std::int64_t nextStart_ = INT64_MIN;  // the text is looked up again from here on
};

CNuvroISolution* CNuvroServer::solveIn(std::u16string_view query, const DivisionClasses* division) {
  try {
    std::u16string message;
    std::unique_ptr<streams::CStream> root;
    {
      // A pattern reads every text of the word list, placed by offsets
      // summed once: started while the query is parsed (a process's first
      // query waits for the sums otherwise), dropped if the parse is done
      // first.
      std::optional<platform::SideTask> offsets;
      const index::CWordListReader& words = readers_->words;
      if (query.find(u"<pattern") != std::u16string_view::npos && words.WordCount() > 0 && !words.AllTextsPlaced() &&
          !factory_->HasPatternAhead())
        offsets.emplace(std::vector<std::function<void()>>{
            [&words] { (void)runAhead([&words] { (void)words.Text(words.WordCount() - 1); }); }});
      root = factory_->Parse(query, message);
      if (offsets) (void)offsets->Cancel(0);
    }
    if (!root) {
      if (!message.empty()) throwNuvroError(CNuvroIError::query, message);
      return nullptr;
    }
    DirectQuery direct;
    const bool isDirect = division == nullptr && directSolve_ && directQueryOf(root.get(), direct);
    // Before the text table, which the first query reads: the blocks of a
    // word too rare to share out are inflated meanwhile.
    if (isDirect) readAheadDirect(direct, *readers_);
    std::unique_ptr<CTempFile> file = tempStore_.Create(kHitRecordSize);
    HitSink sink(tempStore_, *file, context_);
    const std::vector<std::int32_t>& starts = context_.textStarts();
    const int divisionIndex = division != nullptr ? division->DivisionIndex() : 0;
    bool inDivision = true;
    std::int64_t textEnd = -1;  // the division test is redone from here on
    try {
      if (isDirect) {
        if (direct.parts.size() == 1) {
          // A word's hits are its occurrences: when they will not fit in
          // the store's memory, they are not copied there first.
          std::int64_t hits = 0;
          for (std::int32_t n : direct.parts[0]) hits += readers_->dictionary.Entry(n).frequency;
          if (!tempStore_.WouldHold(static_cast<std::uint64_t>(hits) * kHitRecordSize))
            tempStore_.WriteThrough(*file);
        }
        // The hits are made block by block on several threads, unless the
        // host asks to be polled after every hit.
        if (sink.Interrupts() ||
            !solveInPieces(direct, *readers_, starts, [&](HitPiece& piece) { sink.AddPiece(piece); }))
          solveDirect(direct, *readers_, [&](const HitRecord& h) { sink.Add(h); },
                      [&] { context_.checkInterrupt(); });
      } else {
        root->ClearIds();
        std::int64_t from = -1;
        // A scope over words is walked in pieces of whole texts on several
        // threads, unless the host asks to be polled after every hit; the
        // walk here makes what they could not.
        if (division == nullptr && directSolve_ && !sink.Interrupts()) {
          const auto take = [&](HitPiece& piece) { sink.AddPiece(piece); };
          if (auto* memory = dynamic_cast<streams::CMemStream*>(root.get()))
            from = solveRecordsInPieces(*memory, streamContext_->PositionCount(), starts, take);
          else
            from = solveStreamInPieces(*root, *streamContext_, starts, take);
        }
        while (from < streamContext_->PositionCount() && root->find(from, true, -1)) {
          const streams::StreamMatch& m = root->match();
          from = static_cast<std::int64_t>(m.position) + 1;
          if (division != nullptr) {
            if (textEnd < 0 || m.position >= textEnd) {
              const int t = context_.textOfPosition(m.position);
              const std::size_t next = static_cast<std::size_t>(t + 1);
              textEnd = next < starts.size() ? starts[next] : INT64_MAX;
              inDivision = t >= 0 && division->ParentClassOf(t) == divisionIndex;
            }
            if (!inDivision) {
              root->ClearIds();
              continue;
            }
          }
          sink.Add(HitRecord{m.entity, m.span, m.byteOffset, m.byteLength, m.ordinal, m.position, 0});
          root->ClearIds();
        }
      }
      sink.Flush();
    } catch (...) {
      // The hits found so far stay in the file, as after any interrupt.
      cleanUpAfterFailure([&] {
        sink.Flush();
        tempStore_.Finish(*file);
        tempStore_.Materialise(*file);
      });
      throw;
    }
    tempStore_.Finish(*file);
    if (sink.Hits() == 0) return nullptr;
    return new CNuvroSolution(*this, std::move(file), division, sink.Texts());
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"No memory for streams");
  }
}

void* CNuvroServer::deserialize(const char16_t* handle) {
  const std::u16string_view h = platform::view(handle);
  // Only the form the server writes names a file: anything else (a cut or
  // padded number, a sign, text after it) is no object, never some other
  // object's file.
  if (h.substr(0, 3) == u"sol") {
    const auto n = parseHandle<1>(h, u"sol");
    if (!n || (*n)[0] < 0) return nullptr;
    return static_cast<CNuvroISolution*>(
        new CNuvroSolution(*this, tempStore_.Attach((*n)[0], kHitRecordSize), nullptr));
  }
  if (h.substr(0, 3) == u"ctf") {
    const auto n = parseHandle<1>(h, u"ctf");
    if (!n || (*n)[0] < 0) return nullptr;
    return static_cast<NUVRO_NAMESPACE::CNuvroICorpusTextFilter*>(
        new CNuvroCorpusTextFilter(*this, tempStore_.Attach((*n)[0], kTextFilterRecordSize)));
  }
  return nullptr;
}

NUVRO_NAMESPACE::CNuvroICorpusTextList* CNuvroServer::getCorpusTextList() {
  return new CNuvroCorpusTextList(*this);
}
const CNuvroIGrammar* CNuvroServer::getGrammar() { return &grammar(); }

CNuvroGrammar& CNuvroServer::grammar() {
  if (grammar_) return *grammar_;
  std::u16string message;
  try {
    auto grammar = std::make_unique<CNuvroGrammar>(*this);
    if (!grammar->Load(message)) throwNuvroError(CNuvroIError::grammar, message);
    grammar_ = std::move(grammar);
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Insufficient memory to read the grammar");
  }
  return *grammar_;
}
EntryTables& CNuvroServer::entryTables() {
  if (!entryTables_) entryTables_ = std::make_unique<EntryTables>(*this);
  return *entryTables_;
}
TaxonomyValues& CNuvroServer::taxonomyValues() {
  if (!taxonomyValues_) taxonomyValues_ = std::make_unique<TaxonomyValues>(*this);
  return *taxonomyValues_;
}
NUVRO_NAMESPACE::CNuvroIExtendedForm* CNuvroServer::getUsage(unsigned int usageNumber) {
  if (static_cast<std::int64_t>(usageNumber) >= readers_->threads.Count()) return nullptr;
  return new CNuvroExtendedForm(*this, readers_->threads.EntryOfLocation(usageNumber));
}
}  // namespace server
