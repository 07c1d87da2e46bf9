// server/streams/atom_stream.cpp
#include "server/streams/atom_stream.h"

#include <algorithm>

#include "server/streams/stream_context.h"

namespace server::streams {

CAtomStream::CAtomStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::int32_t entry)
    : CStream(context, std::move(ids)), entryNumber_(entry), entry_(context.dictionary().Entry(entry)) {
  // Reading ahead stops at the end of the entry's occurrences.
  pin_.limit = static_cast<std::int64_t>(entry_.first) + entry_.frequency;
}

bool CAtomStream::find(std::int64_t position, bool forward, int text) {
  StreamContext& ctx = context();
  std::int64_t a = position;
  std::int64_t textFirst = 0, textLast = 0;
  if (text != -1) {
    if (text < 0 || text >= ctx.TextCount()) return false;
    textFirst = ctx.TextBegin(text);
    textLast = ctx.TextLast(text);
    // Searching a text from before it (forward) or after it (backward)
    // starts at its nearer end, so the answer never depends on whether the
    // entry has an accelerator row; from the other side nothing in the
    // text lies in the direction asked for.
    if (forward ? a > textLast : a < textFirst) return false;
    a = std::clamp(a, textFirst, std::max(textFirst, textLast));
  }
  const std::int64_t count = entry_.frequency;
  std::int64_t i;
  if (cache_.valid) {
    // Occurrence cache_.index lies at found, and no other occurrence lies
    // between found and requested (the search that found it passed them).
    const std::int64_t f = cache_.found;
    const std::int64_t lo = std::min(cache_.requested, f), hi = std::max(cache_.requested, f);
    if (forward) {
      if (lo <= a && a <= f)
        i = cache_.index;
      else if (f < a && a <= hi + 1)
        i = cache_.index + 1;
      else
        i = lowerBound(a);
    } else {
      if (f <= a && a <= hi)
        i = cache_.index;
      else if (a < f && lo - 1 <= a)
        i = cache_.index - 1;
      else
        i = lowerBound(a + 1) - 1;
    }
  } else {
    i = forward ? lowerBound(a) : lowerBound(a + 1) - 1;
  }
  if (forward ? i >= count : i < 0) return false;
  if (i != current_)
    load(i, a);
  else
    cache_ = {true, i, match_.position, a};
  if (text != -1 && (match_.position < textFirst || match_.position > textLast)) return false;
  return true;
}

std::int64_t CAtomStream::lowerBound(std::int64_t a) {
  StreamContext& ctx = context();
  const std::int64_t count = entry_.frequency;
  if (cache_.valid && current_ >= 0 && current_ < count) {
    // Gallop from the current occurrence: the answer lies in (lo, hi],
    // where lo is −1 or before a and hi is the end or at or after a.
    auto at = [&](std::int64_t j) { return ctx.LocationAt(entry_.first + j, pin_); };
    std::int64_t lo, hi;
    bool near = false;
    if (cache_.found < a) {
      lo = current_;
      for (std::int64_t step = 1; step <= kGallopReach; step *= 2) {
        hi = lo + step;
        if (hi >= count) {
          hi = count;
          near = true;
          break;
        }
        if (at(hi) >= a) {
          near = true;
          break;
        }
        lo = hi;
      }
    } else {
      hi = current_;
      for (std::int64_t step = 1; step <= kGallopReach; step *= 2) {
        lo = hi - step;
        if (lo < 0) {
          lo = -1;
          near = true;
          break;
        }
        if (at(lo) < a) {
          near = true;
          break;
        }
        hi = lo;
      }
    }
    if (near) {
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (at(mid) < a)
          lo = mid;
        else
          hi = mid;
      }
      return hi;
    }
  }
  return ctx.LowerBound(entry_, a, pin_) - entry_.first;
}

void CAtomStream::load(std::int64_t i, std::int64_t requested) {
  const indexer::LocRecord r = context().Occurrence(entry_.first + i, pin_);
  match_.position = r.location;
  match_.span = 1;
  match_.ordinal = r.value;
  match_.ordinalSpan = entry_.kind == 0 || entry_.kind == 10 ? 1 : 0;
  match_.entity = r.entity;
  match_.byteOffset = r.offset;
  match_.byteLength = r.length;
  elementId_ = r.scope;
  current_ = i;
  cache_ = {true, i, r.location, requested};
}

std::optional<indexer::LocRecord> CAtomStream::OccurrenceAt(std::int64_t i) {
  if (i < 0 || i >= entry_.frequency) return std::nullopt;
  const indexer::LocRecord r = context().Occurrence(entry_.first + i, pin_);
  load(i, r.location);
  return r;
}

std::int64_t CAtomStream::CountInSelectedTexts(std::span<const bool> flags) {
  StreamContext& ctx = context();
  const int texts = std::min<std::int64_t>(ctx.TextCount(), static_cast<std::int64_t>(flags.size()));
  std::int64_t sum = 0;
  for (int t = 0; t < texts; ++t) {
    if (!flags[static_cast<std::size_t>(t)]) continue;
    const std::int64_t from = ctx.LowerBound(entry_, ctx.TextBegin(t));
    const std::int64_t to = ctx.LowerBound(entry_, ctx.TextLast(t) + 1);
    sum += to - from;
  }
  return sum;
}

std::int64_t CAtomStream::CountInRanges(std::span<const std::int32_t> boundaries) {
  const std::int64_t count = entry_.frequency;
  std::int64_t sum = 0, a = 0;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const std::int64_t c = context().LowerBound(entry_, boundaries[i]) - entry_.first;
    if (c >= count) return sum + (i % 2 == 1 ? count - a : 0);
    if (i % 2 == 1) sum += c - a;
    a = c;
  }
  return sum + (boundaries.size() % 2 == 1 ? count - a : 0);
}

std::u16string_view CAtomStream::KeyText() const { return context().words().Text(entry_.key); }

std::u16string_view CAtomStream::FormText() const { return context().words().Text(entry_.form); }

}  // namespace server::streams
