// server/entry_tables.h
//
// What collocation asks of dictionary entries again and again, kept for
// the server's lifetime: the kind of an entry (word, end of document,
// other) and the key-table entry of a word's dictionary entry in each key
// table (found from the table's first lemma of each headword, which one
// pass over the table gives, instead of a binary search on texts each). Both are flat tables over the dictionary, filled as entries are
// first asked for, so a window position costs two array reads however many
// distinct words the windows hold, and a second table over the same hits
// reads nothing from the dictionary or the key tables.
// Not thread-safe, like the server, except Kind once PrepareKinds ran.
#pragma once

#include <atomic>
#include <climits>
#include <memory>
#include <cstdint>
#include <vector>

namespace server {

class CNuvroServer;

class EntryTables {
 public:
  explicit EntryTables(CNuvroServer& server) : server_(server) {}

  // Makes the table of kinds; afterwards Kind may be called on several
  // threads at once.
  void PrepareKinds() {
    if (!kinds_) {
      kinds_ = std::make_unique<std::atomic<std::int8_t>[]>(entryCount());
      for (std::size_t i = 0; i < entryCount(); ++i) kinds_[i].store(-1, std::memory_order_relaxed);
    }
  }
  // The stream kind of dictionary entry e (0 <= e < dictionary count).
  // Two threads that both find it unknown both read it and store the same.
  std::int32_t Kind(std::int32_t e) {
    if (!kinds_) PrepareKinds();
    std::atomic<std::int8_t>& k = kinds_[static_cast<std::size_t>(e)];
    std::int8_t v = k.load(std::memory_order_relaxed);
    if (v < 0) {
      v = static_cast<std::int8_t>(kindOf(e));
      k.store(v, std::memory_order_relaxed);
    }
    return v;
  }
  // The entry of key table t (−1 the base table) that word entry e belongs
  // to; −1 when it belongs to none.
  std::int32_t TableEntry(int t, std::int32_t e);

 private:
  std::size_t entryCount() const;
  std::int32_t kindOf(std::int32_t e) const;

  static constexpr std::int32_t kUnknown = INT32_MIN;
  CNuvroServer& server_;
  std::unique_ptr<std::atomic<std::int8_t>[]> kinds_;  // −1 until known
  std::vector<std::vector<std::int32_t>> entries_;  // per table t at t + 1; kUnknown until known
  std::vector<std::vector<std::int32_t>> firsts_;   // per table t at t + 1: its first lemma of each headword
};

}  // namespace server
