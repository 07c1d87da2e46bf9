// vostel/streams.h
//
// The legacy server's stream records: the StreamNode that walks a run of
// occurrence records (an index entry) or of hit records (a hit file), or
// combines other nodes; the fixed StreamPool that holds every node of one
// query; the table of variable bindings; and the operations that every
// node kind shares (size, loading the current hit, rewinding, winding to
// the end, narrowing a run to one text). The walking and combining of
// nodes (the evaluator) is given by a StreamWalker.
//
// A run index i lies in page startPage + (startOffset + i) / B at offset
// (startOffset + i) mod B, B the records per page; runs are read page by
// page through the index's page cache. Nodes never move in the pool, so
// children are plain pointers into it. A read that fails (a damaged page,
// a hit file that cannot be read) makes the operation fail and leaves the
// reason in the StreamContext.
// Not thread-safe: one session owns its pool; the index and its page
// cache are shared.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "vostel/legacy_index.h"

namespace vostel {

enum StreamKind : std::int32_t {
  kStreamNone = 0,
  kStreamEntry = 1,
  kStreamOr = 2,
  kStreamNeg = 3,
  kStreamAnyWord = 4,
  kStreamSeq = 5,
  kStreamHitFile = 6,
  kStreamAnd = 7,
  kStreamProd = 8,
  kStreamScope = 9,
  kStreamVariable = 11,
  kStreamValueCheck = 12,
  kStreamBprod = 13,
};

enum ScopeKind : std::int32_t { kScopeElement = 1, kScopeNone = 2, kScopeWordWindow = 3 };

// Thread of a node's current hit when it has none.
inline constexpr std::int32_t kNoHitThread = 0x1000000;
// An open upper bound.
inline constexpr std::int32_t kOpenBound = 0x7FFFFFFF;

inline constexpr std::size_t kMaxStreamText = 200;  // units of a node's texts
inline constexpr std::size_t kMaxChildren = 100;
inline constexpr std::size_t kPoolSlots = 400;
inline constexpr std::size_t kVariables = 20;

// An open file of hit records, read through the page cache under a number
// of its own.
class HitFile {
 public:
  // False when the file cannot be opened.
  bool open(const std::filesystem::path& path);
  std::uint64_t id() const { return id_; }
  std::int64_t count() const { return count_; }
  const platform::InputFile& file() const { return file_; }

 private:
  platform::InputFile file_;
  std::uint64_t id_ = 0;
  std::int64_t count_ = 0;
};

struct RunPoint {
  std::int32_t offset = 0;  // record in its page
  std::int32_t page = 0;
};

struct CurrentHit {
  std::int32_t thread = kNoHitThread;
  std::int32_t position = 0;
  std::int32_t word = -1;
  std::int32_t extent = 0;
  std::int32_t lastOffset = 0;
  std::int32_t tokenAfter = 0;
  std::int32_t wordLength = 0;
};

// What SaveHitState keeps of a node: its run index and its hit.
struct SavedHit {
  std::int64_t index = -1;
  CurrentHit hit;
};

// One record of a run as the evaluator reads it: an occurrence record
// (item: the word number, or the value of an attribute occurrence or
// label) or a hit record (item: the word number).
struct RunRecord {
  std::int32_t thread = 0;
  std::int32_t item = 0;
  std::int32_t position = 0;
  std::int32_t extent = 0;
  std::int32_t lastOffset = 0;
  std::int32_t length = 0;
  std::int32_t token = 0;  // occurrences: the global token number; hits: the token after
};

// The records of one page of a run, copied out of the shared page cache
// so that stepping and searching inside the page take no lock and hold no
// page: records [first, end) of the occurrence file (of the hit file).
// A page is copied as far as the node's entry (file) reaches, [limitFirst,
// limitEnd), so that narrowing the run to another text keeps the window.
struct RunWindow {
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::int64_t limitFirst = 0;
  std::int64_t limitEnd = 0;
  std::vector<RunRecord> records;
  void clear() {
    first = end = 0;
    records.clear();
  }
};

struct StreamNode {
  StreamKind kind = kStreamNone;
  std::u16string key;    // the folded search key, or the element or label name
  std::u16string given;  // the query text as written
  std::int32_t entryKind = 0;
  RunPoint runStart;
  RunPoint runEnd;  // exclusive
  std::int64_t current = -1;  // index of the current record in the run
  CurrentHit hit;
  std::shared_ptr<HitFile> hitFile;  // kind 6
  std::array<StreamNode*, kMaxChildren> children{};
  std::int32_t childCount = 0;
  SavedHit saved;
  std::int64_t cachedSize = -1;
  StreamNode* scopeStart = nullptr;
  StreamNode* scopeEnd = nullptr;
  std::int32_t scopeKind = kScopeNone;
  std::int32_t windowSize = 0;
  std::int32_t variable = 0;  // kind 11, 0 .. 19
  std::u16string value;       // kind 12
  std::int32_t acceleratorRow = -1;
  std::int32_t entry = -1;  // kind 1: the dictionary entry whose run it walks
  // Runs: the page of the run read last (owned by the pool slot, so that
  // its buffer outlives the node; null for a node outside a pool).
  RunWindow* window = nullptr;
};

struct VariableBinding {
  bool bound = false;
  std::int32_t value = 0;
  StreamNode* owner = nullptr;
};

// What walks and combines nodes: the evaluator.
class StreamWalker {
 public:
  virtual ~StreamWalker() = default;
  // Steps node to its next hit inside the selected subcorpus class; false
  // at the end.
  virtual bool NextHitInSubcorpus(StreamNode& node) = 0;
};

// What the node operations read through, and where a failed read says why.
struct StreamContext {
  explicit StreamContext(const LegacyIndex& i, StreamWalker* w = nullptr) : index(i), walker(w) {}
  const LegacyIndex& index;
  StreamWalker* walker;  // null: only runs can be sized
  std::string error;     // the last read failure
};

class StreamPool {
 public:
  StreamPool();
  // Removes the files it was given.
  ~StreamPool();
  StreamPool(const StreamPool&) = delete;
  StreamPool& operator=(const StreamPool&) = delete;

  // A file that lives as long as the nodes of this query (a pattern's hit
  // file): removed by the next FreeAllStreams and with the pool.
  void AdoptFile(std::filesystem::path path) { files_.push_back(std::move(path)); }

  // The first free slot, initialised; null when every slot is in use (and
  // exhausted() is then true until the next FreeAllStreams).
  StreamNode* NewStream();
  // Every slot free, and the adopted files removed.
  void FreeAllStreams();
  void FreeStream(StreamNode* node);
  // Frees node's descendants, then node.
  void FreeStreamTree(StreamNode* node);
  bool exhausted() const { return exhausted_; }
  std::size_t inUse() const;

  std::array<VariableBinding, kVariables>& variables() { return variables_; }

 private:
  struct Slot {
    bool inUse = false;
    StreamNode node;
    RunWindow window;
  };
  std::unique_ptr<std::array<Slot, kPoolSlots>> slots_;
  std::array<VariableBinding, kVariables> variables_{};
  bool exhausted_ = false;
  std::vector<std::filesystem::path> files_;
};

// Entry nodes: a kind-1 node over dictionary entry `entry`'s run (word
// length 1 for word, code and attribute-value entries, 0 for tags and
// labels). Null when the pool is exhausted.
StreamNode* MakeEntryNode(StreamContext& context, StreamPool& pool, std::int32_t entry);
// A kind-6 node over a file of hit records; null when the pool is
// exhausted or the file cannot be opened (context.error says which).
StreamNode* MakeHitFileNode(StreamContext& context, StreamPool& pool,
                            const std::filesystem::path& path);

// The run length of a kind-1 node.
std::int64_t RunLength(const StreamNode& node, std::int32_t pageRecords);
// The number of hits: cached once known; runs and hit files by their
// length, or by the sum of the children's, any word 0, every other kind by
// stepping through it with the walker (−1 without one).
std::int64_t StreamSize(StreamContext& context, StreamNode& node);
// Loads the record at the current index of a kind-1 or kind-6 node; false
// before the first, beyond the run, or when the read fails.
bool LoadCurrentHit(StreamContext& context, StreamNode& node);
// Record i of a run (kind 1 or 6) through the node's window, which is
// moved to i's page when i lies outside it; null beyond the run or when
// the read fails. The pointer stays valid until the window moves.
const RunRecord* RunRecordAt(StreamContext& context, StreamNode& node, std::int64_t i);
// The same without moving the window (for probes on other pages).
bool PeekRunRecord(StreamContext& context, const StreamNode& node, std::int64_t i, RunRecord& out);
// The page of run index i, and the first and last run index on that page.
std::int64_t RunPage(const StreamNode& node, std::int64_t i, std::int32_t pageRecords);
std::int64_t RunPageFirst(const StreamNode& node, std::int64_t page, std::int32_t pageRecords);
std::int64_t RunPageLast(const StreamNode& node, std::int64_t page, std::int32_t pageRecords);
// The number of records of a run (kind 1: its length; kind 6: the file's).
std::int64_t RunSize(const StreamContext& context, const StreamNode& node);
// The file record of run index 0.
inline std::int64_t RunBase(const StreamNode& node, std::int32_t pageRecords) {
  return static_cast<std::int64_t>(node.runStart.page) * pageRecords + node.runStart.offset;
}
// Run index i from the window. Precondition: the window holds it.
inline const RunRecord& WindowRecord(const StreamNode& node, std::int64_t i, std::int32_t pageRecords) {
  return node.window->records[static_cast<std::size_t>(RunBase(node, pageRecords) + i - node.window->first)];
}
void RewindStream(StreamNode& node);
// The node's last hit loaded and its index set to the run size (runs and
// hit files); combinators and any word rewound to thread 0, position 0.
bool WindToEnd(StreamContext& context, StreamNode& node);
// Narrows the run of a node with an accelerator row to the text that
// holds the point (by thread order), or that holds (thread, label value).
void NarrowRunToText(StreamContext& context, StreamNode& node, std::int32_t position,
                     std::int32_t thread);
void NarrowRunToTextByLabel(StreamContext& context, StreamNode& node, std::int32_t value,
                            std::int32_t thread);
// The hit-file page of a hit file, through the page cache.
PageCache::Page ReadHitPage(StreamContext& context, const HitFile& file, std::int64_t page);

}  // namespace vostel
