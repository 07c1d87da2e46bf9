// server/collocation.cpp
//
// Collocation over a solution: the words in a window around each hit (a
// number of words on each side, or the element occurrence that holds the
// hit), counted per key-table entry into a scored table, or used to keep
// the hits that have one of some words near them.
//
// Window words are read from the thread file position by position: tags,
// codes and other markers are passed over without using up the window, the
// end of a document ends the scan. Every dictionary entry met is looked at
// once per operation (its kind, its key-table entry, whether the pattern
// matches it), so the cost follows the number of window positions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/query_normaliser.h"
#include "server/cql/regexp.h"
#include "server/cql/stream_factory.h"
#include "server/division_classes.h"
#include "server/nuvro_error.h"
#include "server/nuvro_grammar.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "server/record_io.h"
#include "server/streams/stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace api = NUVRO_NAMESPACE;
using Window = api::CNuvroICollocationTable::_cwin;

namespace {

constexpr std::int32_t kUnset = INT32_MIN;

// The key table of a scheme name: a lemma scheme, else an additional key,
// else the base word table.
int collocateTable(CNuvroServer& server, std::u16string_view name) {
  const index::CWordListReader& words = server.readers().words;
  const int scheme = words.SchemeIndex(name);
  if (scheme >= 0) return scheme;
  return name.empty() ? -1 : std::max(words.AddkeyIndex(name), -1);
}

// What a window walk has learnt of one dictionary entry: its kind, and a
// value the operation keeps for it.
struct EntryInfo {
  std::int32_t entry = 0;
  std::int32_t kind = 0;
  std::int32_t value = kUnset;
};

class WindowWalker {
 public:
  WindowWalker(CNuvroServer& server, const Window& window)
      : readers_(server.readers()), positions_(server.streamContext().PositionCount()),
        byElement_(window.byElement), left_(std::max(window.left, 0)), right_(std::max(window.right, 0)) {
    if (byElement_) {
      cql::CStreamFactory& factory = server.streamFactory();
      const std::u16string_view element = platform::view(window.element);
      const std::u16string_view ns = platform::view(window.elementNamespace);
      starts_ = factory.TagStream(element, ns, cql::kKindStartTag);
      ends_ = factory.TagStream(element, ns, cql::kKindEndTag);
    }
  }

  // False for a window by an element whose tags are not indexed.
  bool Ready() const { return !byElement_ || (starts_ && ends_); }

  // The window words of the hit, nearest first to the left, then to the
  // right; false when the hit has no window (a hit outside the corpus, or
  // outside every occurrence of the window's element).
  bool Collect(const HitRecord& h, std::vector<EntryInfo*>& out) {
    out.clear();
    if (h.position < 0 || h.position >= positions_ || h.span < 0) return false;
    std::int64_t low = -1, high = positions_;  // exclusive bounds
    std::int64_t left = left_, right = right_;
    if (byElement_) {
      if (!elementAround(h.position, low, high)) return false;
      left = right = INT64_MAX;
    }
    std::int64_t n = 0;
    for (std::int64_t p = std::int64_t{h.position} - 1; p > low && n < left; --p) {
      EntryInfo* e = info(p);
      if (e->kind == cql::kKindEndOfDocument) break;
      if (e->kind != cql::kKindWord) continue;
      out.push_back(e);
      ++n;
    }
    n = 0;
    for (std::int64_t p = std::int64_t{h.position} + h.span; p < high && n < right; ++p) {
      EntryInfo* e = info(p);
      if (e->kind == cql::kKindEndOfDocument) break;
      if (e->kind != cql::kKindWord) continue;
      out.push_back(e);
      ++n;
    }
    return true;
  }

 private:
  // The occurrence of the element that holds position p: its start tag at
  // or before p and the end tag of the same element at or after p.
  bool elementAround(std::int64_t p, std::int64_t& low, std::int64_t& high) {
    if (!starts_->find(p, false, -1)) return false;
    const std::int64_t open = starts_->match().position;
    const std::int32_t id = starts_->getElementId();
    if (known_ && open == lastOpen_) {
      low = lastOpen_;
      high = lastClose_;
      return lastClose_ >= p;
    }
    for (std::int64_t q = open; ends_->find(q, true, -1); q = std::int64_t{ends_->match().position} + 1) {
      if (ends_->getElementId() != id) continue;
      known_ = true;
      lastOpen_ = open;
      lastClose_ = ends_->match().position;
      low = lastOpen_;
      high = lastClose_;
      return lastClose_ >= p;
    }
    return false;
  }

  EntryInfo* info(std::int64_t p) {
    const std::int32_t entry = readers_.threads.EntryOfLocation(p);
    auto it = infos_.find(entry);
    if (it == infos_.end()) it = infos_.emplace(entry, EntryInfo{entry, readers_.dictionary.Entry(entry).kind, kUnset}).first;
    return &it->second;
  }

  index::IndexReaders& readers_;
  const std::int64_t positions_;
  const bool byElement_;
  const std::int64_t left_, right_;
  std::unique_ptr<streams::CStream> starts_, ends_;
  bool known_ = false;
  std::int64_t lastOpen_ = 0, lastClose_ = 0;
  // Node-based: the infos handed out stay where they are.
  std::unordered_map<std::int32_t, EntryInfo> infos_;
};

// The key-table entry of a word's dictionary entry; −1 when it has none.
std::int32_t tableEntry(CNuvroServer& server, int table, std::int32_t entry) {
  index::CLemmaTableReader* t = keyTable(server, table);
  if (t == nullptr) return -1;
  return t->LemmaOfEntry(server.readers().dictionary, entry, server.grammar().ColumnKeys(table));
}

// The words the solution's counts are set against: its division's, or the
// corpus's.
std::int64_t wordsOf(CNuvroServer& server, const DivisionClasses* division) {
  if (const auto* p = dynamic_cast<const api::CNuvroIGrammar::Partition*>(division)) return p->getWordCount();
  return server.getWordCount();
}

}  // namespace

api::CNuvroISolution* CNuvroSolution::thinCollocation(const char16_t* schemeName, Window window, int n,
                                                      const char16_t* const* collocates) {
  const int table = collocateTable(server_, platform::view(schemeName));
  WindowWalker walker(server_, window);
  if (!walker.Ready()) return nullptr;
  std::unordered_set<std::int32_t> wanted;
  for (int i = 0; collocates != nullptr && i < n; ++i) {
    const std::int32_t id = collocates[i] != nullptr ? server_.readers().words.Lookup(platform::view(collocates[i])) : -1;
    if (id >= 0) wanted.insert(id);
  }
  if (wanted.empty()) return nullptr;
  index::CLemmaTableReader* keys = keyTable(server_, table);
  std::unique_ptr<CTempFile> file = server_.tempStore().Create(kHitRecordSize);
  RecordWriter out(server_.tempStore(), *file, kHitRecordSize);
  RecordReader in(server_.tempStore(), *file_);
  std::vector<EntryInfo*> words;
  try {
    while (const unsigned char* r = in.Next()) {
      if (!walker.Collect(decodeHitRecord(r), words)) continue;
      bool near = false;
      for (EntryInfo* w : words) {
        if (w->value == kUnset) {
          const std::int32_t e = tableEntry(server_, table, w->entry);
          w->value = e >= 0 && !keys->Lemma(e).columns.empty() && wanted.count(keys->Lemma(e).columns[0]) > 0;
        }
        if (w->value == 1) {
          near = true;
          break;
        }
      }
      if (near) out.Add(r);
      server_.context().checkInterrupt();
    }
  } catch (...) {
    try {
      out.Finish();
    } catch (CNuvroIError* e) {
      delete e;
    }
    throw;
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  return derived(std::move(file));
}

api::CNuvroICollocationTable* CNuvroSolution::makeCollocationTable(const char16_t* collocatePattern,
                                                                  const char16_t* schemeName,
                                                                  api::CNuvroICollocationTable::cmeth method,
                                                                  Window window, int maxCollocates,
                                                                  double minScore, double maxScore,
                                                                  int frequencyThreshold) {
  cql::CRegexp pattern;
  if (collocatePattern == nullptr ||
      !pattern.Compile(cql::CQueryNormaliser::Normalise(platform::view(collocatePattern)), false))
    return nullptr;
  if (method != api::CNuvroICollocationTable::CM_Z && method != api::CNuvroICollocationTable::CM_MI) return nullptr;
  const int table = collocateTable(server_, platform::view(schemeName));
  index::CLemmaTableReader* keys = keyTable(server_, table);
  WindowWalker walker(server_, window);
  if (keys == nullptr || !walker.Ready()) return nullptr;

  struct Item {
    std::int32_t hits;
    std::int32_t frequency;
    double score;
    std::int32_t entry;
  };
  std::vector<Item> items;
  std::int64_t windowWords = 0;
  std::int64_t hits = 0;
  try {
    items.reserve(5000);
    std::unordered_map<std::int32_t, std::int32_t> itemOfEntry;  // key-table entry → item, −1 no match
    RecordReader in(server_.tempStore(), *file_);
    std::vector<EntryInfo*> words;
    while (const unsigned char* r = in.Next()) {
      ++hits;
      if (!walker.Collect(decodeHitRecord(r), words)) continue;
      for (EntryInfo* w : words) {
        ++windowWords;
        if (w->value == kUnset) {
          const std::int32_t e = tableEntry(server_, table, w->entry);
          if (e < 0) {
            w->value = -1;
          } else {
            auto it = itemOfEntry.find(e);
            if (it == itemOfEntry.end()) {
              const index::LemmaRecord lemma = keys->Lemma(e);
              const bool match = !lemma.columns.empty() && pattern.Matches(server_.readers().words.Text(lemma.columns[0]));
              std::int32_t item = -1;
              if (match) {
                item = static_cast<std::int32_t>(items.size());
                items.push_back({0, lemma.frequency, 0.0, e});
              }
              it = itemOfEntry.emplace(e, item).first;
            }
            w->value = it->second;
          }
        }
        if (w->value >= 0) ++items[static_cast<std::size_t>(w->value)].hits;
      }
      server_.context().checkInterrupt();
    }
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory allocating collocation table");
  }

  // Scores. A row whose score is not a finite number (no words to set it
  // against, a collocate of no frequency, one that is every word) gets the
  // lowest score asked for, so that it is kept as before, ranks last and
  // sorts in a fixed place.
  const double N = static_cast<double>(wordsOf(server_, division_));
  const double H = static_cast<double>(hits);
  const double W = static_cast<double>(windowWords);
  const double floor = std::isnan(minScore) ? -std::numeric_limits<double>::infinity() : minScore;
  for (Item& item : items) {
    const double O = item.hits, F = item.frequency, p = F / N;
    double score;
    if (method == api::CNuvroICollocationTable::CM_Z) {
      const double E = p * W;
      score = (O - E) / std::sqrt(E * (1 - p));
    } else {
      score = std::log(N * O / F * H) / std::log(2.0);
    }
    item.score = std::isfinite(score) ? score : floor;
  }
  // Highest first; equal scores keep the order in which the collocates
  // were first met.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.score > b.score; });

  std::unique_ptr<CTempFile> file = server_.tempStore().Create(kCollocationRecordSize);
  RecordWriter out(server_.tempStore(), *file, kCollocationRecordSize);
  const std::int64_t most = std::max(maxCollocates, 0);
  for (const Item& item : items) {
    if (out.Written() >= most) break;
    if (item.frequency <= frequencyThreshold) continue;
    if (!std::isnan(minScore) && item.score < minScore) continue;
    if (!std::isnan(maxScore) && item.score > maxScore) continue;
    unsigned char r[kCollocationRecordSize];
    encodeCollocateRecord({item.hits, item.frequency, item.score, item.entry}, r);
    out.Add(r);
  }
  out.Finish();
  if (out.Written() == 0) return nullptr;
  CollocationWindow recorded;
  recorded.scheme = platform::view(schemeName);
  recorded.byElement = window.byElement;
  if (window.byElement) {
    recorded.element = platform::view(window.element);
    recorded.elementNamespace = platform::view(window.elementNamespace);
  } else {
    recorded.left = window.left;
    recorded.right = window.right;
  }
  return new CNuvroCollocationTable(server_, std::move(file), table, std::move(recorded));
}

}  // namespace server
