// vostel/streams.cpp
#include "vostel/streams.h"

#include <atomic>

#include "platform/format.h"

namespace vostel {

namespace {

// Hit files are numbered for the page cache; numbers are never reused.
std::atomic<std::uint64_t> nextHitFile{1};

// MakeEntryNode gives hits of these four entry kinds a word length of 1, and hits of any other
// kind 0.
constexpr std::int32_t kKindWord = 0;
constexpr std::int32_t kKindAttributeValue = 4;
constexpr std::int32_t kKindElementAttributeValue = 5;
constexpr std::int32_t kKindCode = 10;

// Splits a file record number into page and offset. With 512 records per page, record 1000 is page
// 1, offset 488. An exclusive end that falls on a page boundary becomes offset 0 of the following
// page, which RunLength handles without a special case.
RunPoint pointOf(std::int64_t index, std::int32_t pageRecords) {
  return {static_cast<std::int32_t>(index % pageRecords),
          static_cast<std::int32_t>(index / pageRecords)};
}

// Thread becomes 0 here, not kNoHitThread, so a cleared hit sorts at the very start. Extent,
// lastOffset, tokenAfter and wordLength keep their old values.
void clearHit(StreamNode& node) {
  node.hit.thread = 0;
  node.hit.position = 0;
  node.hit.word = -1;
}

}  // namespace

bool HitFile::open(const std::filesystem::path& path) {
  if (!file_.open(path)) return false;
  // A number is drawn only after a successful open. Opening the same path twice gives two numbers,
  // so the two objects do not share cached pages.
  id_ = nextHitFile.fetch_add(1);
  // The division drops an incomplete record at the end: 100 bytes of 32-byte records count as 3.
  count_ = static_cast<std::int64_t>(file_.size() / kHitRecordSize);
  return true;
}

// The slots are one heap array that is never resized, which keeps node and window addresses fixed
// for the pool's life.
StreamPool::StreamPool() : slots_(std::make_unique<std::array<Slot, kPoolSlots>>()) {}

// Scans for the first free slot and resets its node completely. The window's clear() leaves
// limitFirst and limitEnd alone, so whoever makes a run node has to set them, as the two Make
// functions do.
StreamNode* StreamPool::NewStream() {
  for (Slot& s : *slots_) {
    if (s.inUse) continue;
    s.inUse = true;
    s.node = StreamNode{};
    s.window.clear();  // its buffer is kept for the next run
    s.node.window = &s.window;
    return &s.node;
  }
  // Stays set even if single nodes are freed later; only FreeAllStreams clears it.
  exhausted_ = true;
  return nullptr;
}

StreamPool::~StreamPool() { FreeAllStreams(); }

// The nodes give up their hit files before the adopted files are deleted, because some platforms
// refuse to remove a file that is still open. The variable bindings are reset too, since their
// owner pointers refer to nodes that are now free.
void StreamPool::FreeAllStreams() {
  for (Slot& s : *slots_) {
    s.inUse = false;
    s.node.hitFile.reset();
  }
  variables_ = {};
  exhausted_ = false;
  for (const std::filesystem::path& f : files_) {
    // The error_code overload does not throw on a file system error. The destructor runs this
    // loop, and one file that cannot be removed must not stop the rest.
    std::error_code ec;
    std::filesystem::remove(f, ec);
  }
  files_.clear();
}

// Finds the slot by address; a pointer that belongs to no slot is ignored. Children are not freed,
// and variable bindings that name this node as owner are left as they are.
void StreamPool::FreeStream(StreamNode* node) {
  if (node == nullptr) return;
  for (Slot& s : *slots_)
    if (&s.node == node) {
      s.inUse = false;
      s.node.hitFile.reset();
      return;
    }
}

// Goes down through children only; scopeStart and scopeEnd are not followed.
void StreamPool::FreeStreamTree(StreamNode* node) {
  if (node == nullptr) return;
  for (std::int32_t i = 0; i < node->childCount; ++i) FreeStreamTree(node->children[static_cast<std::size_t>(i)]);
  FreeStream(node);
}

std::size_t StreamPool::inUse() const {
  std::size_t n = 0;
  for (const Slot& s : *slots_) n += s.inUse ? 1 : 0;
  return n;
}

// Also null for an entry number outside the dictionary. For first 1000, frequency 100 and 512
// records per page, the run starts at page 1, offset 488 and ends before page 2, offset 76.
StreamNode* MakeEntryNode(StreamContext& context, StreamPool& pool, std::int32_t entry) {
  const auto& dictionary = context.index.readers().dictionary;
  if (entry < 0 || entry >= dictionary.Count()) return nullptr;
  StreamNode* node = pool.NewStream();
  if (node == nullptr) return nullptr;
  const DictEntry& e = dictionary.Entry(entry);
  const std::int32_t b = context.index.PageRecords();
  node->kind = kStreamEntry;
  node->entryKind = e.kind;
  node->runStart = pointOf(e.first, b);
  node->runEnd = pointOf(static_cast<std::int64_t>(e.first) + e.frequency, b);
  // Stored row numbers count from 1. A stored 0 becomes −1, which hasRow rejects, so such a run is
  // never narrowed.
  node->acceleratorRow = e.accelerator - 1;
  node->entry = entry;
  // The limits cover the entry's whole run and stay put when narrowTo moves runStart and runEnd,
  // so a loaded window can serve several texts.
  if (node->window != nullptr) {
    node->window->limitFirst = e.first;
    node->window->limitEnd = static_cast<std::int64_t>(e.first) + e.frequency;
  }
  const bool wordLike = e.kind == kKindWord || e.kind == kKindCode ||
                        e.kind == kKindAttributeValue || e.kind == kKindElementAttributeValue;
  node->hit.wordLength = wordLike ? 1 : 0;
  node->hit.lastOffset = 0;
  return node;
}

StreamNode* MakeHitFileNode(StreamContext& context, StreamPool& pool,
                            const std::filesystem::path& path) {
  // Opened before a slot is taken, so a failed open costs no slot. Only that failure sets
  // context.error here; an exhausted pool shows in pool.exhausted().
  auto file = std::make_shared<HitFile>();
  if (!file->open(path)) {
    context.error = platform::format8("Can't open %s", path.string());
    return nullptr;
  }
  StreamNode* node = pool.NewStream();
  if (node == nullptr) return nullptr;
  node->kind = kStreamHitFile;
  node->cachedSize = file->count();
  // runStart stays at page 0, offset 0, so for a hit file the run index equals the file's record
  // number.
  node->runEnd = pointOf(file->count(), context.index.PageRecords());
  if (node->window != nullptr) {
    node->window->limitFirst = 0;
    node->window->limitEnd = file->count();
  }
  node->hitFile = std::move(file);
  return node;
}

std::int64_t RunLength(const StreamNode& node, std::int32_t pageRecords) {
  // The offset difference may be negative: from page 1, offset 488 to page 2, offset 76 at 512 per
  // page is 512 + 76 − 488 = 100. The cast comes first so that the product is computed in 64 bits.
  return static_cast<std::int64_t>(node.runEnd.page - node.runStart.page) * pageRecords +
         node.runEnd.offset - node.runStart.offset;
}

// A −1 result is not cached, so a later call with a walker can still find the size. Sizing a
// combinator by stepping leaves it rewound, and the caller's place in it is lost.
std::int64_t StreamSize(StreamContext& context, StreamNode& node) {
  if (node.cachedSize >= 0) return node.cachedSize;
  std::int64_t size = 0;
  switch (node.kind) {
    case kStreamEntry:
      size = RunLength(node, context.index.PageRecords());
      break;
    case kStreamHitFile:
      size = node.hitFile != nullptr ? node.hitFile->count() : 0;
      break;
    case kStreamOr:
      // Adds the children's sizes, so a hit that two children share counts twice. One child of
      // unknown size makes the sum unknown.
      for (std::int32_t i = 0; i < node.childCount; ++i) {
        const std::int64_t s = StreamSize(context, *node.children[static_cast<std::size_t>(i)]);
        if (s < 0) return -1;
        size += s;
      }
      break;
    case kStreamAnyWord:
      size = 0;
      break;
    default:
      if (context.walker == nullptr) return -1;
      RewindStream(node);
      while (context.walker->NextHitInSubcorpus(node)) ++size;
      RewindStream(node);
      break;
  }
  node.cachedSize = size;
  return size;
}

PageCache::Page ReadHitPage(StreamContext& context, const HitFile& file, std::int64_t page) {
  const std::int32_t b = context.index.PageRecords();
  // The file's number is part of the key, which keeps equal page numbers of different hit files
  // apart.
  return context.index.pageCache().fetch(
      {PageKind::kHitFile, page, file.id()},
      [&](std::span<unsigned char> buffer, std::size_t& bytes, std::string& why) {
        const std::int64_t first = page * b;
        // The last page may be short: with 1100 records and 512 per page, page 2 holds 76 records,
        // or 2432 bytes. A negative page would still give a positive n, hence the separate test
        // below.
        const std::int64_t n = std::min<std::int64_t>(b, file.count() - first);
        if (page < 0 || n <= 0) {
          why = platform::format8("page %d read outside a hit file of %d records", page,
                                  file.count());
          return false;
        }
        bytes = static_cast<std::size_t>(n) * kHitRecordSize;
        if (!file.file().readAt(static_cast<std::uint64_t>(first) * kHitRecordSize, buffer.data(),
                                bytes)) {
          why = platform::format8("Can't read %s", file.file().path().string());
          return false;
        }
        return true;
      },
      context.error);
}

// Other kinds have size 0, so RunRecordAt and PeekRunRecord reject every index for them.
std::int64_t RunSize(const StreamContext& context, const StreamNode& node) {
  if (node.kind == kStreamEntry) return RunLength(node, context.index.PageRecords());
  if (node.kind == kStreamHitFile && node.hitFile != nullptr) return node.hitFile->count();
  return 0;
}

// For a run starting at page 3, offset 500 with 512 records per page, index 11 is the last on page
// 3 and index 12 the first on page 4.
std::int64_t RunPage(const StreamNode& node, std::int64_t i, std::int32_t pageRecords) {
  return node.runStart.page + (node.runStart.offset + i) / pageRecords;
}

// In that example page 4 gives 512 − 500 = 12; page 3 would give −500 and is raised to 0, the
// run's first index.
std::int64_t RunPageFirst(const StreamNode& node, std::int64_t page, std::int32_t pageRecords) {
  return std::max<std::int64_t>(0, (page - node.runStart.page) * pageRecords - node.runStart.offset);
}

// Page 3 gives min(length, 12) − 1 = 11. If the run has 100 records, page 4 gives 99, because the
// run ends before the page does.
std::int64_t RunPageLast(const StreamNode& node, std::int64_t page, std::int32_t pageRecords) {
  return std::min<std::int64_t>(RunLength(node, pageRecords),
                                (page - node.runStart.page + 1) * pageRecords - node.runStart.offset) -
         1;
}

namespace {

// Occurrence records depend on the index's byte order and have no last offset or length; the zeros
// are never copied into a hit, since setHit skips both fields for entry nodes.
RunRecord fromLocation(const unsigned char* bytes, indexer::ByteOrder order) {
  const LocationRecord r = decodeLocationRecord(bytes, order);
  return {r.thread, r.item, r.position, r.extent, 0, 0, r.token};
}

RunRecord fromHit(const unsigned char* bytes) {
  const HitRecord h = decodeHitRecord(bytes);
  return {h.thread, h.word, h.position, h.extent, h.lastOffset, h.length, h.followingToken};
}

// Reads the file records [first, end) of one page (all on that page)
// into out.
bool readRunPage(StreamContext& context, const StreamNode& node, std::int64_t first,
                 std::int64_t end, RunRecord* out) {
  const std::int32_t b = context.index.PageRecords();
  if (node.kind == kStreamEntry) {
    const std::int32_t page = static_cast<std::int32_t>(first / b);
    PageCache::Page p = context.index.ReadLocationPage(page, context.error);
    if (!p) return false;
    const std::size_t at = static_cast<std::size_t>(first % b) * kLocationRecordSize;
    const std::size_t n = static_cast<std::size_t>(end - first);
    // Checked before decoding, so that a short page gives an error and not a read past its bytes.
    if (p.bytes().size() < at + n * kLocationRecordSize) {
      context.error = "an occurrence page is cut short";
      return false;
    }
    const indexer::ByteOrder order = context.index.readers().words.Order();
    const unsigned char* bytes = p.bytes().data() + at;
    for (std::size_t k = 0; k < n; ++k) out[k] = fromLocation(bytes + k * kLocationRecordSize, order);
    return true;
  }
  if (node.kind == kStreamHitFile && node.hitFile != nullptr) {
    const std::int64_t page = first / b;
    PageCache::Page p = ReadHitPage(context, *node.hitFile, page);
    if (!p) return false;
    const std::size_t at = static_cast<std::size_t>(first % b) * kHitRecordSize;
    const std::size_t n = static_cast<std::size_t>(end - first);
    if (p.bytes().size() < at + n * kHitRecordSize) {
      context.error = "a hit page is cut short";
      return false;
    }
    const unsigned char* bytes = p.bytes().data() + at;
    for (std::size_t k = 0; k < n; ++k) out[k] = fromHit(bytes + k * kHitRecordSize);
    return true;
  }
  // Reached by a node that is not a run, or a hit-file node without a file; context.error is not
  // set.
  return false;
}

}  // namespace

const RunRecord* RunRecordAt(StreamContext& context, StreamNode& node, std::int64_t i) {
  if (i < 0 || i >= RunSize(context, node)) return nullptr;
  RunWindow* w = node.window;
  if (w == nullptr) return nullptr;
  const std::int32_t b = context.index.PageRecords();
  // The window is addressed by file record, not run index. After narrowing, the same record has
  // another index but is still found in the window.
  const std::int64_t g = RunBase(node, b) + i;
  if (g < w->first || g >= w->end) {
    const std::int64_t page = g / b;
    // The page as far as the entry reaches (the run is inside it).
    const std::int64_t first = std::max(page * b, std::min(w->limitFirst, RunBase(node, b)));
    // For an entry covering records 1000 to 1099 and 512 per page, asking for record 1030 loads
    // records 1024 to 1099. Taking the larger of limit and run end ensures that the requested
    // record is included.
    const std::int64_t end =
        std::min((page + 1) * b, std::max(w->limitEnd, RunBase(node, b) + RunSize(context, node)));
    w->clear();
    w->records.resize(static_cast<std::size_t>(end - first));
    // first and end are set only once the read succeeds. After a failure the window is empty, so
    // the next call reads again and does not return half-filled records.
    if (!readRunPage(context, node, first, end, w->records.data())) {
      w->clear();
      return nullptr;
    }
    w->first = first;
    w->end = end;
  }
  return &w->records[static_cast<std::size_t>(g - w->first)];
}

bool PeekRunRecord(StreamContext& context, const StreamNode& node, std::int64_t i, RunRecord& out) {
  if (i < 0 || i >= RunSize(context, node)) return false;
  const std::int64_t g = RunBase(node, context.index.PageRecords()) + i;
  const RunWindow* w = node.window;
  if (w != nullptr && g >= w->first && g < w->end) {
    out = w->records[static_cast<std::size_t>(g - w->first)];
    return true;
  }
  return readRunPage(context, node, g, g + 1, &out);
}

namespace {

// An entry node keeps the wordLength and lastOffset that MakeEntryNode gave it. Occurrence records
// hold the token itself, so 41 becomes tokenAfter 42; hit records already hold the token after.
void setHit(StreamNode& node, const RunRecord& r) {
  node.hit.thread = r.thread;
  node.hit.position = r.position;
  node.hit.word = r.item;
  node.hit.extent = r.extent;
  if (node.kind == kStreamEntry) {
    node.hit.tokenAfter = r.token + 1;
  } else {
    node.hit.lastOffset = r.lastOffset;
    node.hit.wordLength = r.length;
    node.hit.tokenAfter = r.token;
  }
}

}  // namespace

// On failure the node's hit keeps its previous values. An index equal to the run size, as
// WindToEnd leaves it, fails here too.
bool LoadCurrentHit(StreamContext& context, StreamNode& node) {
  if (node.current < 0) return false;
  const RunRecord* r = nullptr;
  RunRecord single;
  if (node.window != nullptr) {
    r = RunRecordAt(context, node, node.current);
  } else if (PeekRunRecord(context, node, node.current, single)) {
    r = &single;
  }
  if (r == nullptr) return false;
  setHit(node, *r);
  return true;
}

void RewindStream(StreamNode& node) {
  switch (node.kind) {
    case kStreamEntry:
    case kStreamHitFile:
      node.current = -1;  // the hit keeps its values
      return;
    // The children of a kStreamNeg node are not rewound here, unlike those of the combinators
    // below.
    case kStreamNeg:
    case kStreamAnyWord:
      clearHit(node);
      node.current = -1;
      return;
    default:
      clearHit(node);
      node.current = -1;
      for (std::int32_t i = 0; i < node.childCount; ++i)
        RewindStream(*node.children[static_cast<std::size_t>(i)]);
      return;
  }
}

bool WindToEnd(StreamContext& context, StreamNode& node) {
  switch (node.kind) {
    case kStreamEntry:
    case kStreamHitFile: {
      const std::int64_t size = node.kind == kStreamEntry
                                    ? RunLength(node, context.index.PageRecords())
                                    : (node.hitFile != nullptr ? node.hitFile->count() : 0);
      // The last record is read without moving the node's window, which a
      // backward search from here may still use.
      bool loaded = true;
      if (size > 0) {
        RunRecord r;
        loaded = PeekRunRecord(context, node, size - 1, r);
        if (loaded) setHit(node, r);
      }
      // Set even when the read failed or the run is empty. The index is one past the last record
      // while the hit holds that last record, so a backward step starts from size − 1.
      node.current = size;
      return loaded;
    }
    case kStreamAnyWord:
      clearHit(node);
      node.current = -1;
      return true;
    default: {
      clearHit(node);
      node.current = -1;
      bool loaded = true;
      // The recursive call stands before "&& loaded", so every child is wound even after an
      // earlier one has failed.
      for (std::int32_t i = 0; i < node.childCount; ++i)
        loaded = WindToEnd(context, *node.children[static_cast<std::size_t>(i)]) && loaded;
      return loaded;
    }
  }
}

namespace {

// The run of the accelerator row's entry inside text (its whole run for a
// text outside the table; the last text's run ends with the entry's).
void narrowTo(StreamContext& context, StreamNode& node, std::int32_t text) {
  // The range is worked out from the dictionary entry, not from the present run, so a node can
  // move from one text straight to another. Run indexes count from runStart, yet node.current is
  // not adjusted here.
  const auto& readers = context.index.readers();
  const DictEntry e = readers.dictionary.Entry(node.entry);
  const std::int32_t end = e.first + e.frequency;
  const std::int32_t b = context.index.PageRecords();
  node.runStart = pointOf(readers.accelerators.RangeStart(node.acceleratorRow, text, e.first, end), b);
  node.runEnd = pointOf(readers.accelerators.RangeEnd(node.acceleratorRow, text, e.first, end), b);
  // The cached size belonged to the previous text's run.
  node.cachedSize = -1;
}

bool hasRow(const StreamContext& context, const StreamNode& node) {
  const auto& readers = context.index.readers();
  return node.acceleratorRow >= 0 && node.acceleratorRow < readers.accelerators.Rows() &&
         node.entry >= 0 && node.entry < readers.dictionary.Count();
}

}  // namespace

// Without a valid accelerator row the run is left as it is, so callers may still meet records of
// other texts.
void NarrowRunToText(StreamContext& context, StreamNode& node, std::int32_t position,
                     std::int32_t thread) {
  if (!hasRow(context, node)) return;
  narrowTo(context, node, context.index.TextOfPosition(thread, position));
}

void NarrowRunToTextByLabel(StreamContext& context, StreamNode& node, std::int32_t value,
                            std::int32_t thread) {
  if (!hasRow(context, node)) return;
  narrowTo(context, node, context.index.TextOfLabel(thread, value));
}

}  // namespace vostel
