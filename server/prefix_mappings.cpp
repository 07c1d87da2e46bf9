// server/prefix_mappings.cpp
#include "server/prefix_mappings.h"

#include <memory>

#include "server/cql/entry_lookup.h"
#include "server/nuvro_server.h"
#include "server/streams/atom_stream.h"

namespace server {

std::optional<std::u16string> prefixUri(CNuvroServer& server, int text, std::int64_t position,
                                        std::u16string_view prefix) {
  index::IndexReaders& readers = server.readers();
  const cql::EntryLookup lookup(readers.words, readers.dictionary);
  const std::int32_t id = lookup.Id(prefix);
  if (id < 0) return std::nullopt;
  const std::int32_t starts = lookup.First(id, [](const index::DictEntry& e) { return e.kind == 11; });
  // A prefix needs a start entry to be bound at all, while a missing end entry only means that no
  // mapping of it was closed.
  if (starts < 0) return std::nullopt;
  const std::int32_t ends = lookup.First(id, [](const index::DictEntry& e) { return e.kind == 12; });
  auto ids = std::make_shared<streams::IdTable>();
  streams::CAtomStream open(server.streamContext(), ids, starts);
  std::unique_ptr<streams::CAtomStream> close;
  if (ends >= 0) close = std::make_unique<streams::CAtomStream>(server.streamContext(), ids, ends);
  // Walk back over the mappings of the prefix: an end of mapping met
  // first hides the start it closes.
  std::int64_t p = position;
  int hidden = 0;
  // hidden counts the ends passed whose starts are still to come. With starts at 10 and 20, an end
  // at 30 and position 40, the end sets hidden to 1, the start at 20 takes it back to 0, and the
  // start at 10 gives the URI. Each closed mapping costs two of the 64 steps.
  for (int step = 0; step < 64 && p >= 0; ++step) {
    if (!open.find(p, false, text)) return std::nullopt;
    const std::int64_t s = open.match().position;
    if (close && close->find(p, false, text) && close->match().position > s) {
      ++hidden;
      p = close->match().position - 1;
      continue;
    }
    if (hidden == 0) return std::u16string(readers.words.Text(open.match().ordinal));
    --hidden;
    // Stepping to just before s keeps the next search from finding the same start again.
    p = s - 1;
  }
  return std::nullopt;
}

}  // namespace server
