// server/stream_pieces.cpp
#include "server/stream_pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "index_core/accel_reader.h"
#include "index_core/boot_report.h"
#include "index_core/index_readers.h"
#include "platform/workers.h"
#include "server/shared_blocks.h"
#include "server/streams/and_stream.h"
#include "server/streams/atom_stream.h"
#include "server/streams/limit_stream.h"
#include "server/streams/or_stream.h"
#include "server/streams/seq_stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace {

using streams::CStream;
using streams::StreamContext;
using StreamPtr = std::unique_ptr<CStream>;

std::atomic<int> testPieceTexts{0};
std::atomic<std::uint64_t> solvedInPieces{0};

// Lists that span fewer blocks than this together are walked on one
// thread: the threads would cost more than they save.
constexpr std::int64_t kLeastBlocks = 16;

// A word or a union of words: what the scopes test, position by position.
bool isWords(const CStream* s) {
  if (dynamic_cast<const streams::CAtomStream*>(s) != nullptr) return true;
  const auto* any = dynamic_cast<const streams::COrStream*>(s);
  if (any == nullptr) return false;
  for (std::size_t i = 0; i < any->ChildCount(); ++i)
    if (any->Child(i) != nullptr && !isWords(any->Child(i))) return false;
  return true;
}

// Whether s is made of kinds that read nothing but occurrence records
// (no wildcard, negation, variable or memory stream) and that a piece can
// copy.
bool copyable(const CStream* s) {
  if (s == nullptr) return true;
  if (dynamic_cast<const streams::CAtomStream*>(s) != nullptr) return true;
  if (const auto* limit = dynamic_cast<const streams::CLimitStream*>(s))
    return copyable(limit->Child()) && copyable(limit->Opener()) && copyable(limit->Closer());
  const auto* many = dynamic_cast<const streams::CMulStream*>(s);
  if (many == nullptr) return false;
  if (dynamic_cast<const streams::COrStream*>(s) == nullptr && dynamic_cast<const streams::CAndStream*>(s) == nullptr &&
      dynamic_cast<const streams::CSeqStream*>(s) == nullptr && dynamic_cast<const streams::CProdStream*>(s) == nullptr)
    return false;
  for (std::size_t i = 0; i < many->ChildCount(); ++i)
    if (!copyable(many->Child(i))) return false;
  return true;
}

// A scope, or a scope of scopes, over words.
bool isScopeOverWords(const CStream* s) {
  const auto* limit = dynamic_cast<const streams::CLimitStream*>(s);
  if (limit == nullptr || !copyable(s)) return false;
  for (const CStream* c = limit->Child();; ) {
    const auto* inner = dynamic_cast<const streams::CLimitStream*>(c);
    if (inner == nullptr) return isWords(c);
    c = inner->Child();
  }
}

// The dictionary entries of the atoms of s.
void entriesOf(const CStream* s, std::vector<std::int32_t>& out) {
  if (s == nullptr) return;
  if (const auto* atom = dynamic_cast<const streams::CAtomStream*>(s)) {
    out.push_back(atom->Entry());
    return;
  }
  if (const auto* limit = dynamic_cast<const streams::CLimitStream*>(s)) {
    entriesOf(limit->Child(), out);
    entriesOf(limit->Opener(), out);
    entriesOf(limit->Closer(), out);
    return;
  }
  if (const auto* many = dynamic_cast<const streams::CMulStream*>(s))
    for (std::size_t i = 0; i < many->ChildCount(); ++i) entriesOf(many->Child(i), out);
}

// A piece's words: their matches before the piece's end. The scopes above
// move them only forward, so a scope's search for its next match stops at
// the end instead of running on through the pieces after it.
class CPieceEnd final : public CStream {
 public:
  CPieceEnd(StreamContext& context, std::shared_ptr<streams::IdTable> ids, StreamPtr words, std::int64_t end)
      : CStream(context, std::move(ids)), words_(std::move(words)), end_(end) {}
  bool find(std::int64_t position, bool forward, int text) override {
    if (forward && position >= end_) return false;
    if (!words_->find(position, forward, text)) return false;
    match_ = words_->match();
    return !forward || match_.position < end_;
  }
  std::int32_t getElementId() const override { return words_->getElementId(); }

 private:
  StreamPtr words_;
  std::int64_t end_;
};

// Copies of streams on a piece's context, sharing one id table.
class Copier {
 public:
  Copier(StreamContext& context, std::int64_t end)
      : context_(context), ids_(std::make_shared<streams::IdTable>()), end_(end) {}

  // s is copyable; the words at the bottom of the scopes stop at the end.
  StreamPtr Scope(const CStream* s) {
    const auto* limit = dynamic_cast<const streams::CLimitStream*>(s);
    if (limit == nullptr) return std::make_unique<CPieceEnd>(context_, ids_, Copy(s), end_);
    return std::make_unique<streams::CLimitStream>(context_, ids_, Scope(limit->Child()), limit->Mode(),
                                                   Copy(limit->Opener()), Copy(limit->Closer()), limit->Size());
  }

  StreamPtr Copy(const CStream* s) {
    if (s == nullptr) return nullptr;
    if (const auto* atom = dynamic_cast<const streams::CAtomStream*>(s))
      return std::make_unique<streams::CAtomStream>(context_, ids_, atom->Entry());
    if (const auto* limit = dynamic_cast<const streams::CLimitStream*>(s))
      return std::make_unique<streams::CLimitStream>(context_, ids_, Copy(limit->Child()), limit->Mode(),
                                                     Copy(limit->Opener()), Copy(limit->Closer()), limit->Size());
    const auto* many = dynamic_cast<const streams::CMulStream*>(s);
    std::vector<StreamPtr> children;
    for (std::size_t i = 0; i < many->ChildCount(); ++i) children.push_back(Copy(many->Child(i)));
    if (dynamic_cast<const streams::COrStream*>(s) != nullptr)
      return std::make_unique<streams::COrStream>(context_, ids_, std::move(children));
    if (dynamic_cast<const streams::CAndStream*>(s) != nullptr)
      return std::make_unique<streams::CAndStream>(context_, ids_, std::move(children));
    if (dynamic_cast<const streams::CSeqStream*>(s) != nullptr)
      return std::make_unique<streams::CSeqStream>(context_, ids_, std::move(children));
    return std::make_unique<streams::CProdStream>(context_, ids_, std::move(children));
  }

 private:
  StreamContext& context_;
  std::shared_ptr<streams::IdTable> ids_;
  std::int64_t end_;
};

// Encodes a piece's hits as solution records, counting their texts as the
// solution's sink does.
class PieceHits {
 public:
  PieceHits(const std::vector<std::int32_t>& starts, HitPiece& piece) : piece_(piece), texts_(starts, piece) {
    piece.records.clear();
    piece.hits = 0;
    piece.texts = 0;
    piece.firstText = piece.lastText = -1;
  }
  void Add(const HitRecord& h) {
    const std::size_t at = piece_.records.size();
    piece_.records.resize(at + kHitRecordSize);
    encodeHitRecord(h, piece_.records.data() + at);
    ++piece_.hits;
    texts_.Count(h.position);
  }

 private:
  HitPiece& piece_;
  PieceTexts texts_;
};

// The lists of the query's atoms that have occurrences, each once, and
// the blocks they span.
struct Lists {
  std::vector<index::DictEntry> entries;
  std::int64_t blocks = 0;  // spanned by the lists together
  std::int64_t widest = 0;  // spanned by one list at most
};

Lists listsOf(const CStream& root, StreamContext& context) {
  const index::COccurrenceReader& occurrences = context.occurrences();
  std::vector<std::int32_t> numbers;
  entriesOf(&root, numbers);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  Lists lists;
  for (std::int32_t n : numbers) {
    const index::DictEntry e = context.dictionary().Entry(n);
    if (e.frequency <= 0) continue;
    lists.entries.push_back(e);
    const std::int64_t spanned = occurrences.BlockOf(static_cast<std::int64_t>(e.first) + e.frequency - 1) -
                                 occurrences.BlockOf(e.first) + 1;
    lists.blocks += spanned;
    lists.widest = std::max(lists.widest, spanned);
  }
  return lists;
}

// The first text of each piece: pieces of whole texts, about as many as
// the widest list has blocks (so that most blocks are read by one piece or
// two) and several per thread; the first piece begins with the corpus.
// testTexts > 0: pieces of that many texts.
std::vector<std::size_t> cutIntoPieces(const std::vector<std::int32_t>& starts, std::int64_t positions,
                                       std::size_t workers, std::int64_t widest, int testTexts) {
  const std::size_t texts = starts.size();
  std::vector<std::size_t> cut{0};
  if (testTexts > 0) {
    for (std::size_t t = static_cast<std::size_t>(testTexts); t < texts; t += static_cast<std::size_t>(testTexts))
      cut.push_back(t);
    return cut;
  }
  const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(texts),
                                                   std::max<std::int64_t>(4 * static_cast<std::int64_t>(workers), widest));
  for (std::int64_t i = 1; i < want; ++i) {
    const std::int64_t target = positions * i / want;
    const std::size_t t = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), target) - starts.begin());
    if (t < texts && t > cut.back()) cut.push_back(t);
  }
  return cut;
}

// The pieces and where the lists' records in each begin. Where a word's
// occurrences lie comes from its accelerator row, a row per list of one
// column per text; a word too rare for one has none.
class PieceBounds {
 public:
  PieceBounds(const std::vector<std::int32_t>& starts, std::vector<std::size_t> cut, const index::CAccelReader& accel)
      : starts_(starts),
        cut_(std::move(cut)),
        accel_(accel),
        rows_(static_cast<std::size_t>(accel.Width()) == starts.size()) {}

  std::size_t Count() const { return cut_.size(); }
  // The first position of piece c (the first piece's: −1, the start).
  std::int64_t Begin(std::size_t c) const { return c == 0 ? -1 : starts_[cut_[c]]; }
  // Past its last position.
  std::int64_t End(std::size_t c) const { return c + 1 < Count() ? starts_[cut_[c + 1]] : INT64_MAX; }
  // The piece that holds position at, from piece c on.
  std::size_t PieceOf(std::int64_t at, std::size_t c) const {
    while (c + 1 < Count() && at >= starts_[cut_[c + 1]]) ++c;
    return c;
  }
  bool HasRow(const index::DictEntry& e) const { return rows_ && e.accelerator > 0 && e.accelerator <= accel_.Rows(); }
  // Record index of e's first occurrence in piece c or after it; e has a row.
  std::int64_t StartIn(const index::DictEntry& e, std::size_t c) const {
    const std::int32_t first = e.first, end = static_cast<std::int32_t>(e.first + e.frequency);
    if (c == 0) return first;
    if (c == Count()) return end;
    return std::clamp<std::int64_t>(accel_.RangeStart(e.accelerator - 1, static_cast<std::int64_t>(cut_[c]), first, end),
                                    first, end);
  }

 private:
  const std::vector<std::int32_t>& starts_;
  const std::vector<std::size_t> cut_;
  const index::CAccelReader& accel_;
  const bool rows_;
};

// The pieces that hold any of the words at the bottom of the scopes: the
// others read nothing but the words' lists. A word without a row is read
// through the cache (its blocks are the pieces' first).
std::vector<bool> piecesWithWords(const CStream& root, StreamContext& context, const PieceBounds& pieces) {
  index::COccurrenceReader& occurrences = context.occurrences();
  const CStream* words = &root;
  while (const auto* limit = dynamic_cast<const streams::CLimitStream*>(words)) words = limit->Child();
  std::vector<std::int32_t> wordNumbers;
  entriesOf(words, wordNumbers);
  std::vector<bool> worded(pieces.Count(), false);
  for (std::int32_t n : wordNumbers) {
    const index::DictEntry e = context.dictionary().Entry(n);
    if (e.frequency <= 0) continue;
    if (pieces.HasRow(e)) {
      for (std::size_t c = 0; c < pieces.Count(); ++c)
        if (pieces.StartIn(e, c + 1) > pieces.StartIn(e, c)) worded[c] = true;
      continue;
    }
    index::COccurrenceReader::Pin pin;
    pin.limit = static_cast<std::int64_t>(e.first) + e.frequency;
    std::size_t c = 0;
    for (std::int64_t i = e.first; i < pin.limit; ++i) {
      c = pieces.PieceOf(occurrences.LocationAt(i, pin), c);
      worded[c] = true;
    }
  }
  return worded;
}

// The first and the last piece expected to read each block of the file:
// of every list, the blocks that hold its records in the texts of a piece
// that holds words, and the record either side (the whole of a list
// without a row, by the first piece and by every piece after it).
void blockUses(const Lists& lists, const std::vector<bool>& worded, const PieceBounds& pieces,
               const index::COccurrenceReader& occurrences, std::vector<std::size_t>& firstUse,
               std::vector<std::size_t>& lastUse) {
  firstUse.assign(static_cast<std::size_t>(occurrences.BlockOf(std::max<std::int64_t>(occurrences.Count() - 1, 0))) + 1,
                  SIZE_MAX);
  lastUse.assign(firstUse.size(), 0);
  for (const index::DictEntry& e : lists.entries) {
    const std::int64_t first = e.first, last = static_cast<std::int64_t>(e.first) + e.frequency - 1;
    const bool row = pieces.HasRow(e);
    for (std::size_t c = 0; c < pieces.Count(); ++c) {
      if (row && !worded[c]) continue;
      const std::int64_t lo = row ? std::max<std::int64_t>(pieces.StartIn(e, c) - 1, first) : first;
      const std::int64_t hi = row ? std::min<std::int64_t>(pieces.StartIn(e, c + 1), last) : last;
      for (std::int32_t b = occurrences.BlockOf(lo); b <= occurrences.BlockOf(std::max(lo, hi)); ++b) {
        firstUse[static_cast<std::size_t>(b)] = std::min(firstUse[static_cast<std::size_t>(b)], row ? c : 0);
        lastUse[static_cast<std::size_t>(b)] =
            row ? std::max(lastUse[static_cast<std::size_t>(b)], c) : SIZE_MAX;  // every piece reads the words
      }
      if (!row) break;
    }
  }
}

// Piece c walked on a copy of root, as the driver walks root, into out;
// false when its blocks cannot be read.
bool walkPiece(const CStream& root, StreamContext& context, SharedBlocks& blocks,
               std::unique_ptr<index::BlockInflater>& inflater, const std::vector<std::int32_t>& starts,
               const PieceBounds& pieces, std::size_t c, HitPiece& out) {
  try {
    const index::PlainReadErrors dropped;  // a failed piece is walked again, and fails there
    PieceHolder held(blocks, inflater);
    StreamContext pieceContext(context, held);
    Copier copier(pieceContext, pieces.End(c));
    const StreamPtr tree = copier.Scope(&root);
    PieceHits hits(starts, out);
    tree->ClearIds();
    std::int64_t from = pieces.Begin(c);
    while (tree->find(from, true, -1)) {
      const streams::StreamMatch& m = tree->match();
      hits.Add(HitRecord{m.entity, m.span, m.byteOffset, m.byteLength, m.ordinal, m.position, 0});
      from = static_cast<std::int64_t>(m.position) + 1;
      tree->ClearIds();
    }
    return true;
  } catch (...) {
    return false;  // damage or no memory: the caller's walk meets it again
  }
}

// Makes the pieces on `threads` threads, the caller's among them, and hands
// them to take in order on the caller's thread. Returns where the caller's
// walk begins: the first position of the first piece that could not be
// made, or context.PositionCount() when every piece was handed on.
std::int64_t makeAndHandOn(const CStream& root, StreamContext& context, const std::vector<std::int32_t>& starts,
                           const PieceBounds& bounds, SharedBlocks& blocks, std::size_t threads,
                           const std::function<void(HitPiece&)>& take) {
  const std::size_t pieces = bounds.Count();
  std::vector<HitPiece> slots(std::min(2 * threads + 2, pieces));
  enum class State { kPending, kReady, kFailed };
  std::vector<State> state(pieces, State::kPending);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;      // the next piece to claim; guarded by mutex
  std::size_t consumed = 0;  // pieces handed to take; guarded by mutex
  bool stop = false;         // guarded by mutex

  auto make = [&](std::size_t c, std::unique_ptr<index::BlockInflater>& inflater) {
    return walkPiece(root, context, blocks, inflater, starts, bounds, c, slots[c % slots.size()]);
  };
  std::size_t made = 0;  // pieces made one after the other from the first; guarded by mutex
  auto settle = [&](std::size_t c, bool sound) {
    std::lock_guard<std::mutex> lock(mutex);
    state[c] = sound ? State::kReady : State::kFailed;
    while (made < pieces && state[made] != State::kPending) ++made;
    blocks.Made(made);
    changed.notify_all();
  };
  auto work = [&] {
    std::unique_ptr<index::BlockInflater> inflater;
    for (;;) {
      std::size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || next >= pieces || next < consumed + slots.size(); });
        if (stop || next >= pieces) return;
        c = next++;
        blocks.Claimed(next);
      }
      settle(c, make(c, inflater));
    }
  };
  // The caller makes what threads the system refused would have.
  platform::HelperThreads helpers(mutex, changed, stop);
  helpers.Start(threads - 1, work);

  std::unique_ptr<index::BlockInflater> inflater;
  // Piece c, once made; meanwhile the caller makes the next pieces no
  // thread took yet.
  auto await = [&](std::size_t c) {
    for (;;) {
      std::size_t d;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return state[c] != State::kPending || (next < pieces && next < consumed + slots.size()); });
        if (state[c] != State::kPending) return state[c];
        d = next++;
        blocks.Claimed(next);
      }
      settle(d, make(d, inflater));
    }
  };
  ++solvedInPieces;
  for (std::size_t c = 0; c < pieces; ++c) {
    if (await(c) != State::kReady) {
      helpers.Stop();
      return bounds.Begin(c);
    }
    take(slots[c % slots.size()]);
    std::lock_guard<std::mutex> lock(mutex);
    consumed = c + 1;
    changed.notify_all();
  }
  helpers.Stop();
  blocks.GiveToCache(context.occurrences());
  return context.PositionCount();
}

}  // namespace

void setStreamPieceTextsForTesting(int texts) { testPieceTexts = std::max(texts, 0); }
std::uint64_t solvedStreamsInPiecesForTesting() { return solvedInPieces.load(); }

std::int64_t solveStreamInPieces(const CStream& root, StreamContext& context, const std::vector<std::int32_t>& starts,
                                 const std::function<void(HitPiece&)>& take) {
  const int testTexts = testPieceTexts.load();
  if (starts.size() < 2 || !isScopeOverWords(&root)) return -1;
  const Lists lists = listsOf(root, context);
  const std::size_t workers = platform::workerCount();
  if (testTexts == 0 && (lists.blocks < kLeastBlocks || workers < 2)) return -1;
  const PieceBounds pieces(starts, cutIntoPieces(starts, context.PositionCount(), workers, lists.widest, testTexts),
                           context.readers().accelerators);
  if (pieces.Count() < 2) return -1;

  std::vector<std::size_t> firstUse, lastUse;
  blockUses(lists, piecesWithWords(root, context, pieces), pieces, context.occurrences(), firstUse, lastUse);
  index::COccurrenceReader& occurrences = context.occurrences();
  std::vector<std::pair<std::int32_t, std::size_t>> plan = plannedBlocks(occurrences, firstUse, lastUse);
  const std::size_t threads = std::min<std::size_t>(std::max<std::size_t>(workers, 1), pieces.Count());
  // Buffers enough for what eight threads read at once (each fresh buffer
  // is memory the kernel must clear: more threads take more only while
  // every block is held); or, when the cache can hold every block the
  // pieces are expected to inflate, one for each, kept for the cache
  // afterwards (a server's next query over the same lists reads them
  // there).
  const std::size_t fewest = std::max<std::size_t>(16, std::min<std::size_t>(threads, 8) * (lists.entries.size() + 2));
  const bool keep = plan.size() <= occurrences.Cache().SlotLimit();
  SharedBlocks blocks(occurrences, keep ? std::max(fewest, plan.size() + fewest / 2) : fewest);
  blocks.Plan(std::move(plan), std::move(lastUse));
  return makeAndHandOn(root, context, starts, pieces, blocks, threads, take);
}

}  // namespace server
