// server/streams/stream_context.cpp
#include "server/streams/stream_context.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/format.h"
#include "platform/system.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server::streams {

void StreamContext::askHost() const { server_.checkInterrupt(); }

// The division turns the memory share into a record count before the floor applies, so the floor
// is 1,048,576 records, not bytes, however small the machine.
std::size_t StreamContext::DefaultMemoryStreamLimit() {
  const std::uint64_t bytes = platform::totalPhysicalMemory() / 8;
  return static_cast<std::size_t>(std::max<std::uint64_t>(bytes / indexer::kLocRecordSize, 1u << 20));
}

StreamContext::StreamContext(index::IndexReaders& readers, const ServerContext& server)
    : readers_(readers), server_(server), memoryStreamLimit_(DefaultMemoryStreamLimit()) {}

// The record limit is copied as it stands now, so a later SetMemoryStreamLimit on the whole
// context does not reach this one. The byte order is kept because the raw bytes of shared blocks
// are decoded here, not by the occurrence reader.
StreamContext::StreamContext(const StreamContext& whole, PieceBlocks& blocks)
    : readers_(whole.readers_),
      server_(whole.server_),
      memoryStreamLimit_(whole.memoryStreamLimit_),
      blocks_(&blocks),
      order_(whole.readers_.occurrences.Order()) {}

const unsigned char* StreamContext::repinPiece(std::int64_t i, index::COccurrenceReader::Pin& pin) const {
  const index::COccurrenceReader& occurrences = readers_.occurrences;
  // The piece is made again through the cache, which reports it.
  if (i < 0 || i >= occurrences.Count()) throw std::out_of_range("occurrence outside the file");
  const std::int32_t b = occurrences.BlockOf(i);
  // The pin changes only after Block has returned, so a block that throws leaves the old pin
  // intact. With 100 records per block, i = 250 gives block 2, first 200 and the record at offset
  // 50 within it.
  pin.data = blocks_->Block(b);
  pin.first = static_cast<std::int64_t>(b) * occurrences.RecordsPerBlock();
  pin.end = pin.first + occurrences.RecordsIn(b);
  pin.block = b;
  return pin.data + static_cast<std::size_t>(i - pin.first) * indexer::kLocRecordSize;
}

int StreamContext::TextOfPosition(std::int64_t p) const {
  const auto& starts = server_.textStarts();
  // The remembered range counts only for the table it came from, since the text start table can be
  // set later: address and size must both match.
  if (lastText_ >= 0 && starts.data() == lastTable_ && starts.size() == lastTableSize_ && p >= lastTextBegin_ &&
      p < lastTextEnd_)
    return lastText_;
  const int t = server_.textOfPosition(p);
  // An answer of -1 has no range to remember, so the former entry stays.
  if (t >= 0) {
    const std::size_t next = static_cast<std::size_t>(t) + 1;
    lastText_ = t;
    lastTextBegin_ = starts[static_cast<std::size_t>(t)];
    lastTextEnd_ = next < starts.size() ? starts[next] : INT64_MAX;
    lastTable_ = starts.data();
    lastTableSize_ = starts.size();
  }
  return t;
}

int StreamContext::TextCount() const { return server_.textCount(); }

std::int64_t StreamContext::TextBegin(int t) const {
  return server_.textStarts()[static_cast<std::size_t>(t)];
}

std::int64_t StreamContext::TextLast(int t) const {
  const auto& starts = server_.textStarts();
  const std::size_t next = static_cast<std::size_t>(t) + 1;
  // With starts 0, 100, 250 and 400 positions, text 1 ends at 249 and text 2 at 399.
  return next < starts.size() ? starts[next] - 1 : PositionCount() - 1;
}

std::int64_t StreamContext::lowerBoundIn(std::int64_t lo, std::int64_t hi, std::int64_t a,
                                         index::COccurrenceReader::Pin& pin) const {
  // Records before lo lie below a and records from hi on do not; the range shrinks until the two
  // meet at the answer. An empty range returns lo without reading a record.
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (LocationAt(mid, pin) < a)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::int64_t StreamContext::LowerBound(const index::DictEntry& e, std::int64_t a) const {
  index::COccurrenceReader::Pin pin;
  return LowerBound(e, a, pin);
}

std::int64_t StreamContext::LowerBound(const index::DictEntry& e, std::int64_t a,
                                       index::COccurrenceReader::Pin& pin) const {
  const std::int64_t first = e.first;
  const std::int64_t end = first + e.frequency;
  if (e.frequency <= 0) return end;
  // The accelerator row bounds the entry's occurrences in a's text; the two
  // neighbours of that range prove that the answer lies inside it, so an
  // index whose text numbering disagreed would only cost a full search.
  if (e.accelerator > 0 && TextCount() > 0 && IsPosition(a)) {
    const std::int32_t row = e.accelerator - 1;
    const auto& accel = readers_.accelerators;
    if (row < accel.Rows()) {
      // A position before the first text start yields -1; text 0 is tried instead, and the
      // neighbour checks below decide whether its range can be used.
      const int t = std::max(TextOfPosition(a), 0);
      const std::int32_t f = e.first, z = static_cast<std::int32_t>(end);
      // Clamping keeps first <= lo <= hi <= end, so the probes at lo - 1 and hi stay among the
      // entry's own records.
      const std::int64_t lo = std::clamp<std::int64_t>(accel.RangeStart(row, t, f, z), first, end);
      const std::int64_t hi = std::clamp<std::int64_t>(accel.RangeEnd(row, t, f, z), lo, end);
      const bool lowSound = lo == first || LocationAt(lo - 1, pin) < a;
      const bool highSound = hi == end || LocationAt(hi, pin) >= a;
      if (lowSound && highSound) return lowerBoundIn(lo, hi, a, pin);
    }
  }
  return lowerBoundIn(first, end, a, pin);
}

indexer::LocRecord StreamContext::TokenAt(std::int64_t p) const {
  const std::int32_t n = readers_.threads.EntryOfLocation(p);
  const index::DictEntry& e = readers_.dictionary.Entry(n);
  // The search gives the first occurrence at or after p, which may belong to a later token, so
  // only an exact match of the location counts as found.
  const std::int64_t i = LowerBound(e, p);
  if (i < static_cast<std::int64_t>(e.first) + e.frequency) {
    indexer::LocRecord r = readers_.occurrences.Occurrence(i);
    if (r.location == p) return r;
  }
  throwNuvroError(CNuvroIError::general,
                  platform::format(u"The index is damaged: location %d is not among the occurrences of entry %d", p, n));
}

}  // namespace server::streams
