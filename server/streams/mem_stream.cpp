// server/streams/mem_stream.cpp
#include "server/streams/mem_stream.h"

#include <algorithm>
#include <tuple>

#include "server/streams/stream_context.h"

namespace server::streams {

namespace {

bool byPosition(const indexer::LocRecord& x, const indexer::LocRecord& y) {
  return x.location < y.location;
}

// Position first, then the entry: records gathered entry by entry in
// nvdblocs order come out as a stable sort by position would leave them,
// without the stable sort's second array as large as the records. (Only
// the records of one entry at one position, which a sound index never
// holds, could come out in another order.)
bool byPositionThenEntry(const indexer::LocRecord& x, const indexer::LocRecord& y) {
  if (x.location != y.location) return x.location < y.location;
  if (x.entry != y.entry) return x.entry < y.entry;
  return std::tie(x.entity, x.value, x.offset, x.length, x.scope) <
         std::tie(y.entity, y.value, y.offset, y.length, y.scope);
}

}  // namespace

CMemStream::CMemStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::vector<indexer::LocRecord> records)
    : CStream(context, std::move(ids)), records_(std::move(records)) {
  if (!std::is_sorted(records_.begin(), records_.end(), byPosition))
    std::sort(records_.begin(), records_.end(), byPositionThenEntry);
}

bool CMemStream::find(std::int64_t position, bool forward, int) {
  auto lower = std::partition_point(records_.begin(), records_.end(),
                                    [&](const indexer::LocRecord& r) { return r.location < position; });
  const indexer::LocRecord* r = nullptr;
  if (forward) {
    if (lower != records_.end()) r = &*lower;
  } else {
    auto upper = std::partition_point(lower, records_.end(),
                                      [&](const indexer::LocRecord& x) { return x.location <= position; });
    if (upper != records_.begin()) r = &*(upper - 1);
  }
  if (r == nullptr) return false;
  match_ = {r->location, 1, r->value, 1, r->entity, r->offset, r->length};
  return true;
}

OccurrenceCollector::OccurrenceCollector(StreamContext& context, std::size_t limit)
    : context_(context), limit_(limit) {}

bool OccurrenceCollector::AddEntry(std::int32_t entry) {
  const index::DictEntry& e = context_.dictionary().Entry(entry);
  const std::size_t n = static_cast<std::size_t>(std::max(e.frequency, 0));
  if (n > limit_ || records_.size() > limit_ - n) return false;
  // Grow geometrically: reserving exactly per entry would copy the whole
  // array on every entry.
  if (records_.capacity() - records_.size() < n)
    records_.reserve(std::min(limit_, std::max(records_.size() + n, 2 * records_.capacity())));
  context_.occurrences().AppendRecords(e.first, e.frequency, records_);
  return true;
}

}  // namespace server::streams
