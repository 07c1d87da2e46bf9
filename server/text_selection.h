// server/text_selection.h
//
// The texts that a corpus-text filter selects, as the corpus positions they
// cover, and how many occurrences of a dictionary entry lie inside them.
// An operation loads a filter's flags once (one read of its file) and
// counts every entry it needs against the same selection. Texts are the
// ranges between text starts; the last text runs to the last corpus
// position; positions before the first text start lie in no text.
// Not thread-safe (it keeps its place in the occurrence file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index_core/dictionary_reader.h"
#include "index_core/occurrence_reader.h"
#include "server/include/nuvro.h"

namespace server {

class CNuvroServer;

class TextSelection {
 public:
  // flags[t] selects text t; texts beyond the flags are not selected.
  TextSelection(const std::vector<bool>& flags, const std::vector<std::int32_t>& textStarts,
                std::int64_t positionCount);

  // True when no position is selected.
  bool Empty() const { return bounds_.empty(); }
  // The number of selected texts.
  int Texts() const { return static_cast<int>(selected_.size()); }
  // Whether text t is selected.
  bool Selects(int t) const { return t >= 0 && static_cast<std::size_t>(t) < flags_.size() && flags_[static_cast<std::size_t>(t)]; }
  // The occurrences of the entry that lie in selected texts.
  std::int64_t Count(CNuvroServer& server, const index::DictEntry& entry);
  // The same for many dictionary entries at once: the occurrences of
  // those that must be read (no accelerator row) are read together, in
  // file order, their blocks inflated on helper threads.
  std::vector<std::int64_t> CountAll(CNuvroServer& server, std::span<const std::int32_t> entries);

 private:
  // The count from the entry's accelerator row; nothing when it has none.
  std::optional<std::int64_t> fromRow(CNuvroServer& server, const index::DictEntry& e) const;

  std::vector<bool> flags_;
  std::vector<std::int32_t> selected_;  // the selected texts, ascending
  std::size_t texts_ = 0;               // texts of the corpus
  // Ascending [begin, end) ranges of positions, adjacent texts joined:
  // begin0, end0, begin1, end1, ...
  std::vector<std::int64_t> bounds_;
  index::COccurrenceReader::Pin pin_;
};

// The selection of a filter of this server, loaded once; nothing for a null
// filter (no restriction). Throws code 8 "Null key accessed" for a filter
// that another server or a proxy made, and for a filter over no file.
std::optional<TextSelection> selectionOf(CNuvroServer& server,
                                         const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter);

}  // namespace server
