// server/text_selection.cpp
#include "server/text_selection.h"

#include <algorithm>

#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/nuvro_texts.h"
#include "server/streams/stream_context.h"

namespace server {

// Walks the texts in ascending order, so the ranges come out sorted and disjoint, which the single
// forward passes in Count and CountAll rely on. With starts 0, 100, 250 and 400 positions,
// selecting texts 0 and 2 gives 0, 100, 250, 400; selecting 0 and 1 gives just 0, 250.
TextSelection::TextSelection(const std::vector<bool>& flags, const std::vector<std::int32_t>& starts,
                             std::int64_t positionCount)
    : flags_(flags), texts_(starts.size()) {
  const std::size_t n = std::min(flags.size(), starts.size());
  for (std::size_t t = 0; t < n; ++t) {
    if (!flags[t]) continue;
    selected_.push_back(static_cast<std::int32_t>(t));
    const std::int64_t begin = starts[t];
    const std::int64_t end = t + 1 < starts.size() ? starts[t + 1] : positionCount;
    // A text without positions stays in selected_ but adds no range, so Texts() can be above zero
    // while Empty() is true.
    if (end <= begin) continue;
    if (!bounds_.empty() && bounds_.back() == begin)
      bounds_.back() = end;
    else {
      bounds_.push_back(begin);
      bounds_.push_back(end);
    }
  }
}

std::optional<std::int64_t> TextSelection::fromRow(CNuvroServer& server, const index::DictEntry& e) const {
  // A frequent entry has an accelerator row, which says where its
  // occurrences in each text begin: its count in a text is the difference
  // of two elements of the row, and no occurrence is read.
  const index::CAccelReader& accel = server.readers().accelerators;
  // Accelerator numbers count from one; zero becomes row -1 and is turned away below.
  const std::int32_t row = e.accelerator - 1;
  // The row must have one column per text of the corpus, as it is indexed by text number. With at
  // least as many selected texts as occurrences, the row would cost two lookups per text, so the
  // occurrences are used instead.
  if (row < 0 || row >= accel.Rows() || static_cast<std::size_t>(accel.Width()) != texts_ ||
      selected_.size() >= static_cast<std::size_t>(e.frequency))
    return std::nullopt;
  // One past the entry's last occurrence index, added in 64 bits before narrowing.
  const std::int32_t f = e.first, z = static_cast<std::int32_t>(std::int64_t{e.first} + e.frequency);
  std::int64_t sum = 0;
  for (std::int32_t t : selected_) sum += accel.RangeEnd(row, t, f, z) - accel.RangeStart(row, t, f, z);
  return sum;
}

std::int64_t TextSelection::Count(CNuvroServer& server, const index::DictEntry& e) {
  // Past this line there is at least one occurrence and one range, so reading occurrence end - 1
  // below is valid.
  if (e.frequency <= 0 || bounds_.empty()) return 0;
  if (const std::optional<std::int64_t> n = fromRow(server, e)) return *n;
  streams::StreamContext& context = server.streamContext();
  index::COccurrenceReader& occurrences = context.occurrences();
  const std::size_t ranges = bounds_.size() / 2;
  const std::int64_t first = e.first, end = first + e.frequency;
  // Otherwise a rare entry is cheapest to walk, one of many occurrences to
  // bound range by range; both count the same occurrences.
  if (static_cast<std::uint64_t>(e.frequency) <= 8 * ranges) {
    // With 3 ranges, entries of up to 24 occurrences are walked here.
    std::int64_t sum = 0;
    // Positions and ranges both ascend, so k never moves back. For ranges 0-100 and 250-400,
    // positions 50, 120 and 300 count 2: 120 passes the first range but lies before the second.
    std::size_t k = 0;
    for (std::int64_t i = first; i < end; ++i) {
      const std::int64_t p = occurrences.LocationAt(i, pin_);
      while (k < ranges && bounds_[2 * k + 1] <= p) ++k;
      if (k == ranges) break;
      if (p >= bounds_[2 * k]) ++sum;
    }
    return sum;
  }
  const std::int64_t low = occurrences.LocationAt(first, pin_);
  const std::int64_t high = occurrences.LocationAt(end - 1, pin_);
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < ranges; ++k) {
    const std::int64_t b = bounds_[2 * k], z = bounds_[2 * k + 1];
    // Range ends are exclusive, so one ending at the first occurrence holds none; a range
    // beginning exactly at the last occurrence still holds it, hence the strict test that follows.
    if (z <= low) continue;
    if (b > high) break;
    sum += context.LowerBound(e, z, pin_) - context.LowerBound(e, b, pin_);
  }
  return sum;
}

std::vector<std::int64_t> TextSelection::CountAll(CNuvroServer& server, std::span<const std::int32_t> entries) {
  std::vector<std::int64_t> out(entries.size(), 0);
  if (bounds_.empty()) return out;
  const index::CDictionaryReader& dictionary = server.readers().dictionary;
  struct Read {
    // The entry's slot in the result, needed because sorting loses the caller's order.
    std::size_t index;
    std::int64_t first, count;
  };
  std::vector<Read> reads;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const index::DictEntry e = dictionary.Entry(entries[i]);
    if (e.frequency <= 0) continue;
    if (const std::optional<std::int64_t> n = fromRow(server, e))
      out[i] = *n;
    else
      reads.push_back({i, e.first, e.frequency});
  }
  // In file order, a batch of records at a time.
  std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) { return a.first < b.first; });
  constexpr std::int64_t kBatch = 1 << 20;
  const std::size_t ranges = bounds_.size() / 2;
  std::vector<index::COccurrenceReader::Range> batch;
  std::vector<indexer::LocRecord> records;
  for (std::size_t r = 0; r < reads.size();) {
    batch.clear();
    std::int64_t total = 0;
    const std::size_t from = r;
    // An entry larger than kBatch is taken alone; without the empty test the loop would never
    // advance. Counts of 600000, 400000 and 100000 make two batches, since the third would exceed
    // 1048576.
    while (r < reads.size() && (batch.empty() || total + reads[r].count <= kBatch)) {
      batch.push_back({reads[r].first, reads[r].count});
      total += reads[r].count;
      ++r;
    }
    records.clear();
    records.reserve(static_cast<std::size_t>(total));
    server.readers().occurrences.AppendRanges(batch, records);
    std::size_t at = 0;
    for (std::size_t k = from; k < r; ++k) {
      // The occurrences of one entry ascend by position.
      std::int64_t sum = 0;
      std::size_t b = 0;
      for (std::int64_t i = 0; i < reads[k].count; ++i) {
        const std::int64_t p = records[at + static_cast<std::size_t>(i)].location;
        while (b < ranges && bounds_[2 * b + 1] <= p) ++b;
        if (b == ranges) break;
        if (p >= bounds_[2 * b]) ++sum;
      }
      // Advances by the full count, because the loop above may stop early and the next entry's
      // records start after all of this one's.
      at += static_cast<std::size_t>(reads[k].count);
      out[reads[k].index] = sum;
    }
  }
  return out;
}

std::optional<TextSelection> selectionOf(CNuvroServer& server,
                                         const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) {
  // No value means unrestricted, unlike a selection that is empty and counts nothing.
  if (filter == nullptr) return std::nullopt;
  auto* own = dynamic_cast<CNuvroCorpusTextFilter*>(const_cast<NUVRO_NAMESPACE::CNuvroICorpusTextFilter*>(filter));
  if (own == nullptr || &own->Server() != &server)
    throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
  return TextSelection(own->Flags(), server.context().textStarts(),
                       server.streamContext().PositionCount());
}

}  // namespace server
