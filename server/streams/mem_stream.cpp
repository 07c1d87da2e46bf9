// server/streams/mem_stream.cpp
#include "server/streams/mem_stream.h"

#include <algorithm>

#include "server/streams/stream_context.h"

namespace server::streams {

namespace {

bool byPosition(const indexer::LocRecord& x, const indexer::LocRecord& y) {
  return x.location < y.location;
}

}  // namespace

CMemStream::CMemStream(StreamContext& context, std::shared_ptr<IdTable> ids,
                       std::vector<indexer::LocRecord> records)
    : CStream(context, std::move(ids)), records_(std::move(records)) {
  if (!std::is_sorted(records_.begin(), records_.end(), byPosition))
    std::stable_sort(records_.begin(), records_.end(), byPosition);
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
  records_.reserve(records_.size() + n);
  for (std::int64_t i = e.first; i < static_cast<std::int64_t>(e.first) + e.frequency; ++i)
    records_.push_back(context_.occurrences().Occurrence(i));
  return true;
}

}  // namespace server::streams
