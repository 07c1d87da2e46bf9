// vostel/collocation.cpp
#include "vostel/collocation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "index_core/collocation_score.h"
#include "platform/file.h"
#include "vostel/solutions.h"
#include "vostel/server_log.h"

namespace vostel {

namespace {

// Finite on purpose, so such rows can still be sorted and compared with a threshold; a score cut
// at −1000 or lower lets them through.
constexpr double kNoScore = -1000;

}  // namespace

// The low five bits of each unit give 0..31, so the result stays within 0..1023, below kBuckets.
// "ab" gives 1 + 32 × 2 = 65, and so does "AB": different words share a chain, which is why add
// compares whole words.
int CollocationTable::Bucket(std::u16string_view word) {
  if (word.empty()) return 0;
  const unsigned second = word.size() > 1 ? (word[1] & 0xFFu) : 0u;
  return static_cast<int>((word[0] & 0x1Fu) + 32u * (second & 0x1Fu));
}

double CollocationTable::Score(int method, std::int64_t count, std::int64_t frequency,
                               std::int64_t words, std::int64_t windowTotal, std::int64_t hits) {
  // Also catches the records whose count Build has set to 0 for falling short of the minimum.
  if (count < 1 || frequency < 1) return kNoScore;
  double score = kNoScore;
  const double O = static_cast<double>(count), F = static_cast<double>(frequency), N = static_cast<double>(words);
  if (method == 0) {
    score = server::index::collocationZScore(O, F, N, static_cast<double>(windowTotal));
  } else if (method == 1) {
    score = server::index::collocationMutualInformation(O, F, N, static_cast<double>(hits));
  } else {
    score = F;
  }
  // No words, p of 1 or more, an empty window total: no number. The
  // object-API server gives such a row the lowest score its caller asked
  // for instead.
  return std::isfinite(score) ? score : kNoScore;
}

void CollocationTable::add(std::u16string_view word) {
  // Cut before hashing and comparing, so a longer word finds its stored form again; words alike in
  // their first 200 units become one collocate.
  if (word.size() > kMaxWord) word = word.substr(0, kMaxWord);
  const int b = Bucket(word);
  for (std::int32_t i = heads_[static_cast<std::size_t>(b)]; i >= 0; i = records_[static_cast<std::size_t>(i)].chain) {
    CollocateRecord& r = records_[static_cast<std::size_t>(i)];
    if (r.word != word) continue;
    if (!r.seen) {
      ++r.count;
      r.seen = true;
      seenNow_.push_back(i);
    }
    return;
  }
  // Chains hold positions, not pointers, so they survive the move to a larger block.
  if (records_.size() == records_.capacity()) records_.reserve(records_.size() + kGrowth);
  const auto n = static_cast<std::int32_t>(records_.size());
  // Starts at count 1 and already seen: a repeat within the same hit adds nothing. Frequency 0
  // means not looked up yet.
  records_.push_back({std::u16string(word), 1, 0, 0, -1, true});
  seenNow_.push_back(n);
  // New records go to the end of their chain.
  std::int32_t& tail = tails_[static_cast<std::size_t>(b)];
  if (tail < 0) heads_[static_cast<std::size_t>(b)] = n;
  else records_[static_cast<std::size_t>(tail)].chain = n;
  tail = n;
}

std::int64_t CollocationTable::Build(CollocationSource& source, const std::filesystem::path& solution,
                                     const HitWindow& window,
                                     const std::function<bool(std::u16string_view)>& counts,
                                     int method, ServerLog& log) {
  if (exists_) return -1;
  try {
    records_.clear();
    records_.reserve(kInitialRecords);
    heads_.assign(kBuckets, -1);
    tails_.assign(kBuckets, -1);
    seenNow_.clear();
    exists_ = true;
    if (!platform::fileExists(solution)) {
      log.log("Couldn't open %s\n", solution.string());
      Free();  // a failed build leaves no table behind
      return -1;
    }
    const std::int64_t words = source.WordCount();
    const std::int64_t tokens = source.TokenCount();
    log.log("Started table");
    std::int64_t windowTotal = 0, hits = 0;
    bool aborted = false;
    const bool read = ForEachHit(solution, [&](const HitRecord& h) {
      // Counted before the window is asked for, so skipped hits are part of the total that mutual
      // information receives.
      ++hits;
      std::int32_t left = 0, right = 0;
      if (!window(h, left, right)) return true;
      // Only the records listed for the previous gathered hit are reset, which spares a pass over
      // the whole table at each hit.
      for (std::int32_t i : seenNow_) records_[static_cast<std::size_t>(i)].seen = false;
      seenNow_.clear();
      left = std::max(left, 0);
      right = std::max(right, 0);
      const std::int64_t g = h.followingToken;
      auto gather = [&](std::int64_t token, std::int64_t step, std::int32_t wanted) {
        // A token without a word is stepped over and uses up no place; a word that counts turns
        // down does use one. With followingToken 10 and two words each way, the passes start at 8
        // and at 10.
        for (std::int32_t found = 0; found < wanted && token >= 0 && token < tokens; token += step) {
          bool boundary = false;
          std::optional<std::u16string> w = source.CollocateOf(token, boundary);
          if (w) {
            if (counts(*w)) add(*w);
            ++found;
          }
          if (boundary) break;
        }
      };
      // The token before the hit's last one, leftwards; the token after
      // the hit, rightwards.
      gather(g - 2, -1, left);
      gather(g, 1, right);
      // Adds the widths asked for, not the words found: 5 and 5 add 10 even where a document
      // boundary cuts the window short.
      windowTotal += static_cast<std::int64_t>(left) + right;
      aborted = source.Aborted();
      return !aborted;
    });
    if (!read || aborted) {
      if (!read) log.log("Couldn't open %s\n", solution.string());
      Free();
      return -1;
    }
    log.log("Looking up frequencies");
    for (CollocateRecord& r : records_) {
      // Strictly above: a minimum of 3 keeps collocates from 4 hits up.
      if (r.count > options.minimumCount) {
        if (r.frequency == 0) r.frequency = source.Frequency(r.word);
      } else {
        r.count = 0;
      }
      r.score = Score(method, r.count, r.frequency, words, windowTotal, hits);
    }
    log.log("Sorting");
    // Equal scores stay in the order the words were first met. Sorting moves records, so the chain
    // positions mean nothing from here on.
    std::stable_sort(records_.begin(), records_.end(),
                     [](const CollocateRecord& a, const CollocateRecord& b) { return a.score > b.score; });
    std::size_t usable = 0;
    while (usable < records_.size() && records_[usable].count != 0) ++usable;
    log.log("Done");
    std::size_t kept = usable;
    if (options.cutKind == 0) {
      // A negative maximum becomes 0 before the cast, which would otherwise turn it into a huge
      // number.
      kept = std::min<std::size_t>(usable, static_cast<std::size_t>(std::max(options.maximum, 0)));
    } else if (options.cutKind == 1) {
      // Stopping at the first score below the threshold is enough because scores descend. Any
      // other cutKind keeps all usable rows.
      kept = 0;
      while (kept < usable && records_[kept].score >= options.threshold) ++kept;
    }
    records_.resize(kept);
    records_.shrink_to_fit();
    heads_.clear();
    tails_.clear();
    seenNow_.clear();
    return static_cast<std::int64_t>(kept);
  } catch (const std::bad_alloc&) {
    Free();
    return -1;
  }
}

// The pointer refers into the table itself and is good only until Free.
const CollocateRecord* CollocationTable::Entry(std::int64_t i) const {
  if (!exists_ || i < 0 || i >= size()) return nullptr;
  return &records_[static_cast<std::size_t>(i)];
}

void CollocationTable::Free() {
  exists_ = false;
  records_.clear();
  records_.shrink_to_fit();
  heads_.clear();
  tails_.clear();
  seenNow_.clear();
}

}  // namespace vostel
