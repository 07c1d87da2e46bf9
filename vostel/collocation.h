// vostel/collocation.h
//
// Collocation tables over a solution: for every hit the words in a window
// around it are gathered (a word counts once per hit), each distinct word
// (a collocate) gets its frequency in the corpus or the selected class,
// a score ranks the collocates (z-score, mutual information, or the
// frequency itself), and the table is cut to a number of entries or a
// score threshold. One table exists at a time, from a build to Free.
//
// Words are gathered through a hash of 1,024 chains keyed on the first two
// units and a flag per record that says whether the current hit has
// counted it, so gathering is linear in the words of the windows;
// frequencies are looked up once per collocate, after gathering, only for
// those above the minimum count.
//
// Scores that would not be numbers (no words in the class, a collocate of
// frequency 0, a window total that makes p × T × (1 − p) zero) are −1000,
// as are collocates with no count or frequency; the sort is stable and
// never compares a NaN.
// Not thread-safe: one table per session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vostel/records.h"

namespace vostel {

class ServerLog;

struct CollocateRecord {
  std::u16string word;  // at most 200 units
  std::int64_t count = 0;
  std::int64_t frequency = 0;
  double score = 0;
  std::int32_t chain = -1;
  bool seen = false;
};

struct CollocationOptions {
  int method = 0;   // 0 z-score, 1 mutual information, other: the frequency
  int cutKind = 0;  // 0 by number of entries, 1 by score threshold
  std::int32_t maximum = 0;
  double threshold = 0;
  std::int32_t minimumCount = 0;
};

// What a build reads of the corpus.
class CollocationSource {
 public:
  virtual ~CollocationSource() = default;
  // The collocate of a global token: its word (or value under the build's
  // scheme), none for tokens that give no word; boundary is set for a
  // token that ends a document (the window stops there).
  virtual std::optional<std::u16string> CollocateOf(std::int64_t token, bool& boundary) = 0;
  // Global tokens of the corpus (tokens are 0 .. TokenCount() − 1).
  virtual std::int64_t TokenCount() = 0;
  // The frequency of a collocate in the selected class.
  virtual std::int64_t Frequency(std::u16string_view word) = 0;
  // Words of the selected class (N).
  virtual std::int64_t WordCount() = 0;
  // Whether the host asks to stop.
  virtual bool Aborted() = 0;
};

// The window of one hit: words to gather left and right of it; false to
// skip the hit (CTABX: the hit lies in no element of the name).
using HitWindow = std::function<bool(const HitRecord& hit, std::int32_t& left, std::int32_t& right)>;

class CollocationTable {
 public:
  static constexpr std::size_t kMaxWord = 200;
  static constexpr std::size_t kInitialRecords = 6000;
  static constexpr std::size_t kGrowth = 2000;
  static constexpr int kBuckets = 1024;

  CollocationOptions options;

  bool exists() const { return exists_; }
  // Builds the table of a solution file (CTAB, CTABX, ACSCORE): the
  // number of entries kept, or −1 when a table exists (it is kept), the
  // solution cannot be read (logged "Couldn't open %s\n") or the host
  // aborts (no table is left then). Only words for which counts holds
  // are counted (the collocate pattern).
  std::int64_t Build(CollocationSource& source, const std::filesystem::path& solution,
                     const HitWindow& window, const std::function<bool(std::u16string_view)>& counts,
                     int method, ServerLog& log);
  std::int64_t size() const { return static_cast<std::int64_t>(records_.size()); }
  // Entry i in table order; null outside the table.
  const CollocateRecord* Entry(std::int64_t i) const;
  void Free();

  // The score of a collocate by the method (see the file comment).
  static double Score(int method, std::int64_t count, std::int64_t frequency, std::int64_t words,
                      std::int64_t windowTotal, std::int64_t hits);
  // The bucket of a word: (u0 & 0x1F) + 32 × (u1 & 0x1F), u1 the second
  // unit or 0.
  static int Bucket(std::u16string_view word);

 private:
  void add(std::u16string_view word);

  bool exists_ = false;
  std::vector<CollocateRecord> records_;
  std::vector<std::int32_t> heads_;
  std::vector<std::int32_t> tails_;
  std::vector<std::int32_t> seenNow_;  // records counted for the current hit
};

}  // namespace vostel
