// server/streams/atom_stream.h
//
// CAtomStream: the matches of one dictionary entry, its occurrences in
// nvdblocs read lazily through the occurrence reader. A one-entry cache
// makes the driver's usual step (the next match after the current one)
// free of searching, and a find that lands on the current occurrence again
// reads nothing; a find near the current occurrence gallops from it, and
// others search the entry's occurrences (see StreamContext::LowerBound). The stream pins the block it reads, so
// walking on through that block goes straight to the records.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "index_core/locs_format.h"
#include "index_core/dictionary_reader.h"
#include "index_core/occurrence_reader.h"
#include "server/streams/stream.h"

namespace server::streams {

class CAtomStream final : public CStream {
 public:
  // entry: a dictionary entry number (0 <= entry < dictionary count).
  CAtomStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::int32_t entry);

  // Inside a text (text >= 0), the match must lie in that text: a forward
  // search from before the text starts at its first position, a backward
  // one from after it at its last; forward from after the text, or
  // backward from before it, finds nothing.
  bool find(std::int64_t position, bool forward, int text) override;
  // The element id stored with the current occurrence (for tags, equal for
  // an element's start and end tag).
  std::int32_t getElementId() const override { return elementId_; }

  // The occurrence record first + i, or nothing when i is outside the
  // entry's occurrences; makes i the current occurrence and loads it as the
  // current match.
  std::optional<indexer::LocRecord> OccurrenceAt(std::int64_t i);
  // The current occurrence, relative to the entry's first (after a find:
  // the match's; for the document stream this is the text number).
  std::int64_t CurrentIndex() const { return current_; }
  // The occurrences that lie in texts whose flag is set (flags[t] for text
  // t < flags.size()).
  std::int64_t CountInSelectedTexts(std::span<const bool> flags);
  // The occurrences in the half-open ranges [p0, p1), [p2, p3), ... of the
  // ascending boundaries; with an odd count the last range runs to the end.
  std::int64_t CountInRanges(std::span<const std::int32_t> boundaries);

  std::int32_t Entry() const { return entryNumber_; }
  std::int32_t Kind() const { return entry_.kind; }
  std::int64_t Count() const { return entry_.frequency; }
  std::u16string_view KeyText() const;
  std::u16string_view FormText() const;

 private:
  // Loads occurrence first + i as the current match and remembers the
  // search that led to it.
  void load(std::int64_t i, std::int64_t requested);
  // The first occurrence (relative) at or after position a, or Count():
  // near the current occurrence found by galloping from it, else by the
  // context's search.
  std::int64_t lowerBound(std::int64_t a);
  // Galloping looks at most this many occurrences away (in doubling steps).
  static constexpr std::int64_t kGallopReach = 256;

  std::int32_t entryNumber_;
  index::DictEntry entry_;
  index::COccurrenceReader::Pin pin_;
  std::int64_t current_ = -1;  // the occurrence that match_ holds, −1 none
  std::int32_t elementId_ = -1;
  struct Cache {
    bool valid = false;
    std::int64_t index = 0;      // relative occurrence number
    std::int64_t found = 0;      // its position
    std::int64_t requested = 0;  // the position asked for
  } cache_;
};

}  // namespace server::streams
