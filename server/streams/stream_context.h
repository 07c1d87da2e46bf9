// server/streams/stream_context.h
//
// What the streams of one opened index read: the dictionary, the
// occurrence and thread files, the accelerator rows, the word list and the
// text start table of the server context. The server makes one context
// after its readers are loaded and keeps it as long as any stream; the text
// start table may be set later (it is built by walking a stream).
//
// The occurrence searches here are the streams' fast path: an entry's
// occurrences ascend by position, and a search first narrows the range to
// one text through the entry's accelerator row (when it has one), so a
// search reads O(log n) records of about one block rather than probing
// blocks across the whole range.
//
// Threads: the server's own context reads through the occurrence cache,
// which changes on every read, and keeps the mutable caches below: it is
// used under the server's call lock. A context made for one piece of a
// query (see PieceBlocks) reads its records from blocks that several
// threads share instead, and has caches of its own: each such context, and
// the streams made on it, serve one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_core/locs_format.h"
#include "index_core/index_readers.h"

namespace server {
class ServerContext;
}

namespace server::streams {

// Inflated occurrence blocks that the threads solving one query in pieces
// share. Block(b) is called from several threads at once and must stay
// valid until the piece that asked for it ends; it throws when block b
// cannot be read.
class PieceBlocks {
 public:
  virtual const unsigned char* Block(std::int32_t b) = 0;

 protected:
  ~PieceBlocks() = default;
};

class StreamContext {
 public:
  // Both must outlive the context.
  StreamContext(index::IndexReaders& readers, const ServerContext& server);
  // A context for one piece of a query, on a thread of its own: as whole,
  // but its streams read their records from blocks (which must outlive it),
  // never through the occurrence cache.
  StreamContext(const StreamContext& whole, PieceBlocks& blocks);
  StreamContext(const StreamContext&) = delete;
  StreamContext& operator=(const StreamContext&) = delete;

  index::IndexReaders& readers() const { return readers_; }
  const index::CDictionaryReader& dictionary() const { return readers_.dictionary; }
  const index::CWordListReader& words() const { return readers_.words; }
  index::COccurrenceReader& occurrences() const { return readers_.occurrences; }
  const ServerContext& server() const { return server_; }

  // Corpus positions are 0 .. PositionCount() − 1.
  std::int64_t PositionCount() const { return readers_.dictionary.TotalOccurrences(); }
  bool IsPosition(std::int64_t p) const { return p >= 0 && p < PositionCount(); }
  // The text that position p lies in (−1 before the first text start).
  int TextOfPosition(std::int64_t p) const;
  int TextCount() const;
  // The positions [first, last] of text t (0 <= t < TextCount()); the last
  // text runs to the last corpus position.
  std::int64_t TextBegin(int t) const;
  std::int64_t TextLast(int t) const;

  // The index in nvdblocs of the first occurrence of entry e at or after
  // position a, in [e.first, e.first + e.frequency] (the end when none).
  // A caller that searches one entry again and again passes its own pin:
  // the last probes of a search, and often the next search, stay in the
  // pinned block.
  std::int64_t LowerBound(const index::DictEntry& e, std::int64_t a) const;
  std::int64_t LowerBound(const index::DictEntry& e, std::int64_t a, index::COccurrenceReader::Pin& pin) const;
  // Record i of nvdblocs, and its location alone, through the caller's
  // pin: from the occurrence cache, or from a piece's blocks.
  indexer::LocRecord Occurrence(std::int64_t i, index::COccurrenceReader::Pin& pin) const {
    if (blocks_ == nullptr) return readers_.occurrences.Occurrence(i, pin);
    return indexer::decodeLocRecord(pieceRecord(i, pin), order_);
  }
  std::int32_t LocationAt(std::int64_t i, index::COccurrenceReader::Pin& pin) const {
    if (blocks_ == nullptr) return readers_.occurrences.LocationAt(i, pin);
    return indexer::getI32(pieceRecord(i, pin) + 20, order_);
  }
  // Whether this context reads a piece's blocks.
  bool InPiece() const { return blocks_ != nullptr; }

  // The position of the occurrence at index i of nvdblocs.
  std::int32_t PositionAt(std::int64_t i) const {
    return readers_.occurrences.Occurrence(i).location;
  }

  // The occurrence record of the token at corpus position p, found through
  // the thread file (IsPosition(p) must hold). Throws code 0 when the
  // files disagree.
  indexer::LocRecord TokenAt(std::int64_t p) const;

  // Called by the streams' search loops: now and then asks the host
  // whether to stop (code 1 "Interrupt" is thrown), so that a query whose
  // next hit takes long can still be stopped.
  void Poll() const {
    if (++polls_ % kPollInterval == 0) askHost();
  }
  static constexpr std::uint32_t kPollInterval = 256;
  // Asks the host at once, between pieces of work that each take long.
  void PollNow() const { askHost(); }

  // The most occurrence records that the memory streams of one query may
  // hold together (patterns and attribute patterns materialise their
  // occurrences). By default an eighth of the machine's memory.
  std::size_t MemoryStreamLimit() const { return memoryStreamLimit_; }
  // The limit a new context starts with (from the machine's memory).
  static std::size_t DefaultMemoryStreamLimit();
  void SetMemoryStreamLimit(std::size_t records) { memoryStreamLimit_ = records; }

 private:
  void askHost() const;
  // The bytes of record i from the piece's blocks, pinning its block.
  const unsigned char* pieceRecord(std::int64_t i, index::COccurrenceReader::Pin& pin) const {
    if (i >= pin.first && i < pin.end) return pin.data + static_cast<std::size_t>(i - pin.first) * indexer::kLocRecordSize;
    return repinPiece(i, pin);
  }
  const unsigned char* repinPiece(std::int64_t i, index::COccurrenceReader::Pin& pin) const;
  mutable std::uint32_t polls_ = 0;  // this context's own (see the top)
  std::int64_t lowerBoundIn(std::int64_t lo, std::int64_t hi, std::int64_t a,
                            index::COccurrenceReader::Pin& pin) const;

  index::IndexReaders& readers_;
  const ServerContext& server_;
  std::size_t memoryStreamLimit_;
  PieceBlocks* blocks_ = nullptr;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
  // The text that TextOfPosition found last, [lastTextBegin_, lastTextEnd_)
  // of the table it was found in: searches mostly stay in one text. This
  // context's own, like polls_.
  mutable int lastText_ = -1;
  mutable std::int64_t lastTextBegin_ = 0;
  mutable std::int64_t lastTextEnd_ = 0;
  mutable const void* lastTable_ = nullptr;
  mutable std::size_t lastTableSize_ = 0;
};

}  // namespace server::streams
