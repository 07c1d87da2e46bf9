// server/collocation.cpp
//
// Collocation over a solution: the words in a window around each hit (a
// number of words on each side, or the element occurrence that holds the
// hit), counted per key-table entry into a scored table, or used to keep
// the hits that have one of some words near them.
//
// Window words are read from the thread file position by position: tags,
// codes and other markers are passed over without using up the window, the
// end of a document ends the scan. The kind of every dictionary entry and
// its key-table entry are asked of the server's entry tables, which keep
// them, so a second table over the same hits reads nothing of them again.
//
// A table counts the windows of a chunk of hits at a time on several
// threads, each reading the thread blocks of its own hits with an inflater
// of its own; each sorts the window words it found, and the sorted runs are
// merged into one count per dictionary entry, which the caller's thread
// turns into collocates. Thinning by collocates walks the hits on the
// caller's thread, with the thread blocks ahead inflated by the thread
// reader's helpers.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "index_core/block_inflater.h"
#include "index_core/collocation_score.h"
#include "index_core/index_codec.h"
#include "platform/text.h"
#include "platform/workers.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/regexp.h"
#include "server/cql/stream_factory.h"
#include "server/division_classes.h"
#include "server/entry_tables.h"
#include "server/nuvro_error.h"
#include "server/nuvro_grammar.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "server/record_io.h"
#include "server/streams/stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace api = NUVRO_NAMESPACE;
using Window = api::CNuvroICollocationTable::_cwin;

namespace {

constexpr std::int32_t kUnset = INT32_MIN;
// Hits whose windows are read in one go.
constexpr std::size_t kChunk = 1 << 16;
// Window words a counting worker holds at least before it merges them.
constexpr std::size_t kMergeAt = 1 << 16;
// Corpus positions (about) whose entries the workers read between two
// polls of the interrupt: at first, at most, and at least per worker (so
// that a slow batch on a busy machine never leaves workers idle). Between
// those the batch follows the time a batch takes, so that the interrupt
// is asked about every kBatchTime however fast the machine or the build.
constexpr std::int64_t kFirstBatch = std::int64_t{1} << 22;
constexpr std::int64_t kMostBatch = std::int64_t{1} << 28;
constexpr std::int64_t kLeastBatchPerWorker = std::int64_t{1} << 18;
constexpr std::chrono::milliseconds kBatchTime{100};
// Positions that one worker takes at least.
constexpr std::size_t kPieceCost = 1 << 12;
std::int64_t batchCostForTesting = 0;

// The key table of a scheme name: a lemma scheme, else an additional key,
// else the base word table.
int collocateTable(CNuvroServer& server, std::u16string_view name) {
  const index::CWordListReader& words = server.readers().words;
  const int scheme = words.SchemeIndex(name);
  if (scheme >= 0) return scheme;
  return name.empty() ? -1 : std::max(words.AddkeyIndex(name), -1);
}

// The words the solution's counts are set against: its division's, or the
// corpus's.
std::int64_t wordsOf(CNuvroServer& server, const DivisionClasses* division) {
  if (const auto* p = dynamic_cast<const api::CNuvroIGrammar::Partition*>(division)) return p->getWordCount();
  return server.getWordCount();
}

// Where a hit's window may reach: positions strictly between low and high,
// at most left words before it and right words after it.
struct Reach {
  std::int64_t low = -1, high = 0;
  std::int64_t left = 0, right = 0;

  // About how many positions the scan reads: never more than lie between
  // the bounds, however wide the window asked for.
  std::int64_t Cost() const {
    const std::int64_t room = std::max<std::int64_t>(high - low, 0);
    return std::min(left, room) + std::min(right, room) + 1;
  }
};

// The window of each hit: a number of words on each side, or the
// occurrence of an element that holds it (its start tag at or before the
// hit, the end tag of the same element at or after it).
class Windows {
 public:
  Windows(CNuvroServer& server, const Window& window)
      : positions_(server.streamContext().PositionCount()), byElement_(window.byElement),
        left_(std::max(window.left, 0)), right_(std::max(window.right, 0)) {
    cql::CStreamFactory& factory = server.streamFactory();
    if (byElement_) {
      const std::u16string_view element = platform::view(window.element);
      const std::u16string_view ns = platform::view(window.elementNamespace);
      starts_ = factory.TagStream(element, ns, cql::kKindStartTag);
      ends_ = factory.TagStream(element, ns, cql::kKindEndTag);
    } else if (server.structure().endOfDocument >= 0) {
      documentEnds_ = factory.EntryStream(server.structure().endOfDocument);
    }
  }

  // False for a window by an element whose tags are not indexed.
  bool Ready() const { return !byElement_ || (starts_ && ends_); }

  // The reach of a hit's window; nothing when it has none (a hit outside
  // the corpus, or outside every occurrence of the window's element).
  std::optional<Reach> Of(const HitRecord& h) {
    if (h.position < 0 || h.position >= positions_ || h.span < 0) return std::nullopt;
    if (!byElement_) return words(h);
    if (!starts_->find(h.position, false, -1)) return std::nullopt;
    const std::int64_t open = starts_->match().position;
    if (!known_ || open != lastOpen_) {
      known_ = false;
      const std::int32_t id = starts_->getElementId();
      for (std::int64_t q = open; ends_->find(q, true, -1); q = std::int64_t{ends_->match().position} + 1) {
        if (ends_->getElementId() != id) continue;
        known_ = true;
        lastOpen_ = open;
        lastClose_ = ends_->match().position;
        break;
      }
      if (!known_) return std::nullopt;
    }
    if (lastClose_ < h.position) return std::nullopt;
    return Reach{lastOpen_, lastClose_, INT64_MAX, INT64_MAX};
  }

 private:
  // A window of words is no wider than the text it lies in: the ends of
  // documents on either side of the hit bound it, as they end its scan.
  // Hits come mostly in corpus order, so the stretch between two ends that
  // was found for one hit serves the next ones too.
  Reach words(const HitRecord& h) {
    if (!documentEnds_) return Reach{-1, positions_, left_, right_};
    const std::int64_t p = h.position, q = p + h.span;
    if (p <= stretchLow_ || p > stretchHigh_) {
      stretchLow_ = p > 0 && documentEnds_->find(p - 1, false, -1) ? std::int64_t{documentEnds_->match().position} : -1;
      stretchHigh_ = documentEnds_->find(p, true, -1) ? std::int64_t{documentEnds_->match().position} : positions_;
    }
    std::int64_t high = stretchHigh_;
    if (q > stretchHigh_) high = documentEnds_->find(q, true, -1) ? std::int64_t{documentEnds_->match().position} : positions_;
    return Reach{stretchLow_, high, left_, right_};
  }

  const std::int64_t positions_;
  const bool byElement_;
  const std::int64_t left_, right_;
  std::unique_ptr<streams::CStream> starts_, ends_;
  bool known_ = false;
  std::int64_t lastOpen_ = 0, lastClose_ = 0;
  // The ends of documents, for windows of words; the last stretch found
  // between two of them (no end lies strictly between low and high).
  std::unique_ptr<streams::CStream> documentEnds_;
  std::int64_t stretchLow_ = 0, stretchHigh_ = -1;
};

// Hands the dictionary entries of the window words of a hit to word(e),
// nearest first to the left, then to the right, until it returns false.
// entryAt(p) gives the entry at position p, kind(e) its kind. Nothing is
// kept here, so a wide window costs time, not memory.
template <typename EntryAt, typename Kind, typename Word>
void windowWords(const HitRecord& h, const Reach& r, EntryAt&& entryAt, Kind&& kind, Word&& word) {
  std::int64_t n = 0;
  for (std::int64_t p = std::int64_t{h.position} - 1; p > r.low && n < r.left; --p) {
    const std::int32_t e = entryAt(p);
    const std::int32_t k = kind(e);
    if (k == cql::kKindEndOfDocument) break;
    if (k != cql::kKindWord) continue;
    if (!word(e)) return;
    ++n;
  }
  n = 0;
  for (std::int64_t p = std::int64_t{h.position} + h.span; p < r.high && n < r.right; ++p) {
    const std::int32_t e = entryAt(p);
    const std::int32_t k = kind(e);
    if (k == cql::kKindEndOfDocument) break;
    if (k != cql::kKindWord) continue;
    if (!word(e)) return;
    ++n;
  }
}

// The hits of a solution file, a chunk at a time.
bool nextChunk(RecordReader& in, std::vector<HitRecord>& chunk) {
  chunk.clear();
  while (chunk.size() < kChunk) {
    const unsigned char* r = in.Next();
    if (r == nullptr) break;
    chunk.push_back(decodeHitRecord(r));
  }
  return !chunk.empty();
}

// A worker's view of the thread file: the blocks it reads, inflated with
// an inflater of its own past the thread reader's cache (the last two kept,
// for windows that reach back over a block's start).
class ThreadBlocks {
 public:
  explicit ThreadBlocks(const index::CThreadReader& threads)
      : threads_(threads), inflater_(threads.InflaterEngine()),
        bytes_(static_cast<std::size_t>(threads.RecordsPerBlock()) * 4) {
    for (Held& h : held_) h.bytes.resize(bytes_);
  }

  // The entry at position p; nothing when its block is damaged.
  std::optional<std::int32_t> At(std::int64_t p) {
    const std::int32_t b = threads_.BlockOf(p);
    Held* h = held_[0].block == b ? &held_[0] : held_[1].block == b ? &held_[1] : nullptr;
    if (h == nullptr) {
      std::swap(held_[0], held_[1]);
      h = &held_[0];
      h->block = -1;
      if (!threads_.ReadBlock(b, h->bytes, inflater_)) return std::nullopt;
      h->block = b;
    } else if (h != &held_[0]) {
      std::swap(held_[0], held_[1]);
      h = &held_[0];
    }
    const std::int64_t i = p - std::int64_t{b} * threads_.RecordsPerBlock();
    return indexer::getI32(h->bytes.data() + 4 * static_cast<std::size_t>(i), threads_.Order());
  }

 private:
  struct Held {
    std::int32_t block = -1;
    std::vector<unsigned char> bytes;
  };
  const index::CThreadReader& threads_;
  index::BlockInflater inflater_;
  std::size_t bytes_;
  Held held_[2];
};

// Entry counts, sorted by entry.
struct Count {
  std::int32_t entry;
  std::int64_t count;
};

// Adds the sorted entries to the sorted counts.
void addSorted(std::vector<Count>& counts, const std::vector<std::int32_t>& sorted, std::vector<Count>& scratch) {
  scratch.clear();
  scratch.reserve(counts.size() + sorted.size() / 4);
  std::size_t i = 0, j = 0;
  while (i < counts.size() || j < sorted.size()) {
    if (j == sorted.size() || (i < counts.size() && counts[i].entry < sorted[j])) {
      scratch.push_back(counts[i++]);
      continue;
    }
    const std::int32_t e = sorted[j];
    std::int64_t c = 0;
    while (j < sorted.size() && sorted[j] == e) ++c, ++j;
    if (i < counts.size() && counts[i].entry == e) c += counts[i++].count;
    scratch.push_back({e, c});
  }
  counts.swap(scratch);
}

// How often each dictionary entry is a window word of the solution's hits,
// counted on several threads; also the number of hits.
class WindowCounter {
 public:
  WindowCounter(CNuvroServer& server, Windows& windows)
      : server_(server), windows_(windows), parts_(platform::workerCount()) {
    server.entryTables().PrepareKinds();
  }

  // Reads every hit of the file; the counts of all workers, merged.
  std::vector<Count> Run(RecordReader& in) {
    std::vector<HitRecord> chunk;
    std::vector<std::optional<Reach>> reach;
    std::vector<std::int64_t> costs;
    while (nextChunk(in, chunk)) {
      hits_ += static_cast<std::int64_t>(chunk.size());
      // Element windows are found with the streams, on this thread.
      reach.resize(chunk.size());
      costs.resize(chunk.size());
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        reach[i] = windows_.Of(chunk[i]);
        costs[i] = reach[i] ? reach[i]->Cost() : 1;
      }
      // The hits go to the workers a batch at a time, so that wide windows
      // (each may reach over a whole text) are stopped soon after an
      // interrupt: the interrupt handler answers this thread only.
      for (std::size_t from = 0; from < chunk.size();) {
        std::size_t to = from;
        std::int64_t cost = 0;
        const std::int64_t most = batchCostForTesting > 0 ? batchCostForTesting : batch_;
        while (to < chunk.size() && (to == from || cost + costs[to] <= most)) cost += costs[to++];
        const auto began = std::chrono::steady_clock::now();
        countBatch(chunk, reach, costs, from, to, cost);
        const auto took = std::chrono::steady_clock::now() - began;
        if (cost >= batch_ / 2 && took < kBatchTime / 2) batch_ = std::min(batch_ * 2, kMostBatch);
        if (took > kBatchTime * 2)
          batch_ = std::max(batch_ / 2, kLeastBatchPerWorker * static_cast<std::int64_t>(parts_.size()));
        server_.context().checkInterrupt();
        from = to;
      }
    }
    // The words each worker still holds; then the workers' counts, merged
    // in pairs on several threads until one run is left.
    platform::runParallel(parts_.size(), [&](std::size_t w) { parts_[w].Merge(); });
    std::vector<std::vector<Count>> runs;
    for (Part& part : parts_) {
      words_ += part.windowWords;
      runs.push_back(std::move(part.counts));
    }
    while (runs.size() > 1) {
      std::vector<std::vector<Count>> merged((runs.size() + 1) / 2);
      platform::runParallel(merged.size(), [&](std::size_t k) {
        if (2 * k + 1 == runs.size()) {
          merged[k] = std::move(runs[2 * k]);
          return;
        }
        const std::vector<Count>& a = runs[2 * k];
        const std::vector<Count>& b = runs[2 * k + 1];
        std::vector<Count>& out = merged[k];
        out.reserve(a.size() + b.size());
        std::size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
          if (a[i].entry < b[j].entry) out.push_back(a[i++]);
          else if (b[j].entry < a[i].entry) out.push_back(b[j++]);
          else out.push_back({a[i].entry, a[i++].count + b[j++].count});
        }
        out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
      });
      runs.swap(merged);
    }
    std::vector<Count> all;
    if (!runs.empty()) all.swap(runs[0]);
    return all;
  }

  std::int64_t Hits() const { return hits_; }
  std::int64_t Words() const { return words_; }

 private:
  struct Damaged {};
  struct Part {
    // Holds one more window word; merged into the counts once they
    // outnumber them, so that merging costs in proportion to the words and
    // not to the distinct words times the merges, and what is held never
    // grows with the width of the windows.
    void Add(std::int32_t e) {
      words.push_back(e);
      if (words.size() >= std::max(counts.size(), kMergeAt)) Merge();
    }
    // Adds the words held to the counts.
    void Merge() {
      if (words.empty()) return;
      std::sort(words.begin(), words.end());
      addSorted(counts, words, scratch);
      windowWords += static_cast<std::int64_t>(words.size());
      words.clear();
    }
    std::unique_ptr<ThreadBlocks> blocks;
    std::vector<std::int32_t> words;
    std::vector<Count> counts, scratch;
    std::int64_t windowWords = 0;
    std::int64_t damaged = -1;
    bool outOfMemory = false;
    bool failed = false;
  };

  // Counts the windows of hits from .. to of the chunk on the workers,
  // each taking a run of hits of about the same cost.
  void countBatch(const std::vector<HitRecord>& chunk, const std::vector<std::optional<Reach>>& reach,
                  const std::vector<std::int64_t>& costs, std::size_t from, std::size_t to, std::int64_t cost) {
    const std::size_t pieces =
        std::min(platform::piecesFor(static_cast<std::size_t>(cost), kPieceCost), to - from);
    // Piece w begins at the first hit before which a w-th of the cost lies.
    std::vector<std::size_t> begin(pieces + 1, to);
    begin[0] = from;
    std::int64_t before = 0;
    std::size_t w = 1;
    for (std::size_t i = from; i < to && w < pieces; ++i) {
      while (w < pieces && before >= cost * static_cast<std::int64_t>(w) / static_cast<std::int64_t>(pieces))
        begin[w++] = i;
      before += costs[i];
    }
    index::CThreadReader& threads = server_.readers().threads;
    EntryTables& tables = server_.entryTables();
    platform::runParallel(pieces, [&](std::size_t w) {
      Part& part = parts_[w];
      try {
        if (!part.blocks) part.blocks = std::make_unique<ThreadBlocks>(threads);
        auto entryAt = [&](std::int64_t p) {
          const std::optional<std::int32_t> e = part.blocks->At(p);
          if (!e) {
            part.damaged = p;
            throw Damaged{};
          }
          return *e;
        };
        auto kind = [&](std::int32_t e) { return tables.Kind(e); };
        auto word = [&](std::int32_t e) {
          part.Add(e);
          return true;
        };
        for (std::size_t i = begin[w]; i < begin[w + 1]; ++i)
          if (reach[i]) windowWords(chunk[i], *reach[i], entryAt, kind, word);
      } catch (Damaged) {
      } catch (const std::bad_alloc&) {
        part.outOfMemory = true;
      } catch (...) {
        part.failed = true;
      }
    });
    for (Part& part : parts_) {
      if (part.outOfMemory) throw std::bad_alloc();
      // A damaged block fails as the thread reader fails for it; any other
      // failure of a reader does the same when read again here. The counts
      // have lost that piece's words either way.
      if (part.damaged >= 0) threads.EntryOfLocation(part.damaged);
      if (part.failed || part.damaged >= 0)
        throwNuvroError(CNuvroIError::general, u"Cannot read the windows of the hits");
    }
  }

  CNuvroServer& server_;
  Windows& windows_;
  std::vector<Part> parts_;
  std::int64_t batch_ = kFirstBatch;  // positions of the next batch
  std::int64_t hits_ = 0;
  std::int64_t words_ = 0;
};

}  // namespace

void setCollocationBatchForTesting(std::int64_t positions) { batchCostForTesting = positions; }

api::CNuvroISolution* CNuvroSolution::thinCollocation(const char16_t* schemeName, Window window, int n,
                                                      const char16_t* const* collocates) {
  const int table = collocateTable(server_, platform::view(schemeName));
  index::CLemmaTableReader* keys = keyTable(server_, table);
  Windows windows(server_, window);
  if (keys == nullptr || !windows.Ready()) return nullptr;
  std::unordered_set<std::int32_t> wanted;
  for (int i = 0; collocates != nullptr && i < n; ++i) {
    const std::int32_t id = collocates[i] != nullptr ? server_.readers().words.Lookup(platform::view(collocates[i])) : -1;
    if (id >= 0) wanted.insert(id);
  }
  if (wanted.empty()) return nullptr;
  index::CThreadReader& threads = server_.readers().threads;
  EntryTables& tables = server_.entryTables();
  // Per key-table entry: 1 when its headword is one of the words, 0 not,
  // −1 not yet looked at.
  std::vector<std::int8_t> near;
  try {
    near.assign(static_cast<std::size_t>(keys->Count()), -1);
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory allocating collocation table");
  }
  std::unique_ptr<CTempFile> file = server_.tempStore().Create(kHitRecordSize);
  RecordWriter out(server_.tempStore(), *file, kHitRecordSize);
  RecordReader in(server_.tempStore(), *file_);
  std::vector<HitRecord> chunk;
  std::deque<std::int32_t> requested;  // thread blocks asked to be read ahead, ascending
  const std::size_t ahead = std::max(2u * threads.ReadAheadThreads(), 1u);
  const std::int64_t positions = server_.streamContext().PositionCount();
  try {
    while (nextChunk(in, chunk)) {
      std::size_t next = 0;  // the next hit whose block may be asked for
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const std::optional<Reach> reach = windows.Of(chunk[i]);
        if (!reach) continue;
        // The blocks of the next hits' windows, inflated ahead.
        const std::int32_t current = threads.BlockOf(chunk[i].position);
        while (!requested.empty() && requested.front() <= current) requested.pop_front();
        for (next = std::max(next, i); requested.size() < ahead && next < chunk.size(); ++next) {
          const std::int64_t p = chunk[next].position;
          if (p < 0 || p >= positions) continue;
          const std::int32_t b = threads.BlockOf(p);
          if (b <= current || (!requested.empty() && b <= requested.back())) continue;
          threads.ReadAhead(b);
          requested.push_back(b);
        }
        bool keep = false;
        windowWords(chunk[i], *reach, [&](std::int64_t p) { return threads.EntryOfLocation(p); },
                    [&](std::int32_t e) { return tables.Kind(e); },
                    [&](std::int32_t w) {
                      const std::int32_t e = tables.TableEntry(table, w);
                      if (e < 0) return true;
                      std::int8_t& known = near[static_cast<std::size_t>(e)];
                      if (known < 0) {
                        const index::LemmaRecord lemma = keys->Lemma(e);
                        known = !lemma.columns.empty() && wanted.count(lemma.columns[0]) > 0;
                      }
                      keep = known == 1;
                      return !keep;
                    });
        if (keep) {
          unsigned char r[kHitRecordSize];
          encodeHitRecord(chunk[i], r);
          out.Add(r);
        }
        server_.context().checkInterrupt();
      }
    }
  } catch (...) {
    cleanUpAfterFailure([&] { out.Finish(); });
    throw;
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  return derived(std::move(file));
}

api::CNuvroICollocationTable* CNuvroSolution::makeCollocationTable(const char16_t* collocatePattern,
                                                                  const char16_t* schemeName,
                                                                  api::CNuvroICollocationTable::cmeth method,
                                                                  Window window, int maxCollocates,
                                                                  double minScore, double maxScore,
                                                                  int frequencyThreshold) {
  cql::CRegexp pattern;
  if (collocatePattern == nullptr ||
      !pattern.Compile(cql::CQueryNormaliser::Normalise(platform::view(collocatePattern)), false))
    return nullptr;
  if (method != api::CNuvroICollocationTable::CM_Z && method != api::CNuvroICollocationTable::CM_MI) return nullptr;
  const int table = collocateTable(server_, platform::view(schemeName));
  index::CLemmaTableReader* keys = keyTable(server_, table);
  Windows windows(server_, window);
  if (keys == nullptr || !windows.Ready()) return nullptr;

  struct Item {
    std::int32_t hits;
    std::int32_t frequency;
    double score;
    std::int32_t entry;
  };
  std::vector<Item> items;
  std::int64_t windowWords = 0;
  std::int64_t hits = 0;
  try {
    WindowCounter counter(server_, windows);
    RecordReader in(server_.tempStore(), *file_);
    const std::vector<Count> counts = counter.Run(in);
    hits = counter.Hits();
    windowWords = counter.Words();
    // Each counted dictionary entry to its key-table entry; the entries
    // met, in the order of the dictionary entries that lead to them, are
    // matched against the pattern on several threads; each that matches
    // is an item.
    EntryTables& tables = server_.entryTables();
    constexpr std::int32_t kPending = -2;
    std::vector<std::int32_t> itemOf(static_cast<std::size_t>(keys->Count()), kUnset);
    std::vector<std::int32_t> entryOf(counts.size());
    std::vector<std::int32_t> pending;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::int32_t e = tables.TableEntry(table, counts[i].entry);
      entryOf[i] = e;
      if (e >= 0 && itemOf[static_cast<std::size_t>(e)] == kUnset) {
        itemOf[static_cast<std::size_t>(e)] = kPending;
        pending.push_back(e);
      }
    }
    std::vector<std::int8_t> matches(pending.size(), 0);
    std::vector<std::int32_t> frequencies(pending.size(), 0);
    const std::size_t pieces = platform::piecesFor(pending.size(), 4096);
    std::vector<std::unique_ptr<cql::CRegexp::Matcher>> matchers;
    for (std::size_t t = 0; t < pieces; ++t) matchers.push_back(pattern.NewMatcher());
    std::vector<char> tooCostly(pieces, 0);
    const index::CWordListReader& words = server_.readers().words;
    platform::runParallel(pieces, [&](std::size_t t) {
      for (std::size_t k = pending.size() * t / pieces; k < pending.size() * (t + 1) / pieces; ++k) {
        const index::LemmaRecord lemma = keys->Lemma(pending[k]);
        if (lemma.columns.empty()) continue;
        const std::optional<bool> m = matchers[t]->Matches(words.Text(lemma.columns[0]));
        if (!m) {
          tooCostly[t] = 1;
          return;
        }
        matches[k] = *m ? 1 : 0;
        frequencies[k] = lemma.frequency;
      }
    });
    for (char c : tooCostly)
      if (c) throwNuvroError(CNuvroIError::regexp, u"Badly formed regexp (too costly to match)");
    for (std::size_t k = 0; k < pending.size(); ++k) {
      const std::int32_t e = pending[k];
      if (!matches[k]) {
        itemOf[static_cast<std::size_t>(e)] = -1;
        continue;
      }
      itemOf[static_cast<std::size_t>(e)] = static_cast<std::int32_t>(items.size());
      items.push_back({0, frequencies[k], 0.0, e});
    }
    std::vector<std::int64_t> hitsOf(items.size(), 0);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::int32_t e = entryOf[i];
      if (e < 0) continue;
      const std::int32_t item = itemOf[static_cast<std::size_t>(e)];
      if (item >= 0) hitsOf[static_cast<std::size_t>(item)] += counts[i].count;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i].hits = static_cast<std::int32_t>(std::min<std::int64_t>(hitsOf[i], INT32_MAX));
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory allocating collocation table");
  }

  // Scores. A row whose score is not a finite number (no words to set it
  // against, a collocate of no frequency, one that is every word) gets the
  // lowest score asked for, so that it is kept as before, ranks last and
  // sorts in a fixed place.
  const double N = static_cast<double>(wordsOf(server_, division_));
  const double H = static_cast<double>(hits);
  const double W = static_cast<double>(windowWords);
  const double floor = std::isnan(minScore) ? -std::numeric_limits<double>::infinity() : minScore;
  for (Item& item : items) {
    const double O = item.hits, F = item.frequency;
    const double score = method == api::CNuvroICollocationTable::CM_Z
                             ? index::collocationZScore(O, F, N, W)
                             : index::collocationMutualInformation(O, F, N, H);
    // The legacy library scores such a row -1000 instead: its tables take
    // no lowest score.
    item.score = std::isfinite(score) ? score : floor;
  }
  // Highest first; equal scores in the order of their key-table entries.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.score != b.score ? a.score > b.score : a.entry < b.entry;
  });

  std::unique_ptr<CTempFile> file = server_.tempStore().Create(kCollocationRecordSize);
  RecordWriter out(server_.tempStore(), *file, kCollocationRecordSize);
  const std::int64_t most = std::max(maxCollocates, 0);
  for (const Item& item : items) {
    if (out.Written() >= most) break;
    if (item.frequency <= frequencyThreshold) continue;
    if (!std::isnan(minScore) && item.score < minScore) continue;
    if (!std::isnan(maxScore) && item.score > maxScore) continue;
    unsigned char r[kCollocationRecordSize];
    encodeCollocateRecord({item.hits, item.frequency, item.score, item.entry}, r);
    out.Add(r);
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  CollocationWindow recorded;
  recorded.scheme = platform::view(schemeName);
  recorded.byElement = window.byElement;
  if (window.byElement) {
    recorded.element = platform::view(window.element);
    recorded.elementNamespace = platform::view(window.elementNamespace);
  } else {
    recorded.left = window.left;
    recorded.right = window.right;
  }
  return new CNuvroCollocationTable(server_, std::move(file), table, std::move(recorded));
}

}  // namespace server
