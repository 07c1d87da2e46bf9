// server/text_selection.cpp
#include "server/text_selection.h"

#include <algorithm>

#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/nuvro_texts.h"
#include "server/streams/stream_context.h"

namespace server {

TextSelection::TextSelection(const std::vector<bool>& flags, const std::vector<std::int32_t>& starts,
                             std::int64_t positionCount)
    : flags_(flags) {
  const std::size_t n = std::min(flags.size(), starts.size());
  for (std::size_t t = 0; t < n; ++t) {
    if (!flags[t]) continue;
    ++texts_;
    const std::int64_t begin = starts[t];
    const std::int64_t end = t + 1 < starts.size() ? starts[t + 1] : positionCount;
    if (end <= begin) continue;
    if (!bounds_.empty() && bounds_.back() == begin)
      bounds_.back() = end;
    else {
      bounds_.push_back(begin);
      bounds_.push_back(end);
    }
  }
}

std::int64_t TextSelection::Count(CNuvroServer& server, const index::DictEntry& e) {
  if (e.frequency <= 0 || bounds_.empty()) return 0;
  streams::StreamContext& context = server.streamContext();
  index::COccurrenceReader& occurrences = context.occurrences();
  const std::size_t ranges = bounds_.size() / 2;
  const std::int64_t first = e.first, end = first + e.frequency;
  // A rare entry is cheapest to walk, a frequent one to bound range by
  // range (each bound narrowed to one text by the accelerator row); both
  // count the same occurrences.
  if (static_cast<std::uint64_t>(e.frequency) <= 8 * ranges) {
    std::int64_t sum = 0;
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
    if (z <= low) continue;
    if (b > high) break;
    sum += context.LowerBound(e, z, pin_) - context.LowerBound(e, b, pin_);
  }
  return sum;
}

std::optional<TextSelection> selectionOf(CNuvroServer& server,
                                         const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) {
  if (filter == nullptr) return std::nullopt;
  auto* own = dynamic_cast<CNuvroCorpusTextFilter*>(const_cast<NUVRO_NAMESPACE::CNuvroICorpusTextFilter*>(filter));
  if (own == nullptr || &own->Server() != &server)
    throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
  return TextSelection(own->Flags(), server.context().textStarts(),
                       server.streamContext().PositionCount());
}

}  // namespace server
