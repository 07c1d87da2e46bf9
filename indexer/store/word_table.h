// indexer/store/word_table.h
//
// CWordTable: every text of the index, stored once under its string id (the
// order in which it was first interned, from 0), written at the end of the
// run as nvdbwl (wordlist_format.h).
//
// Interning looks texts up through a hash of the whole text, so a look-up
// costs one probe however many texts share their first characters. The
// file's own bucket chains (six characters hashed) are built only when the
// file is written. The file's bucket count follows the table's growth rule:
// 100000 buckets, and 100000 more each time an Intern call finds the table
// full (also when its text is already there).
//
// Texts are NUL-terminated in the system; a text is taken up to its first
// NUL unit. Views returned by Text stay valid for the table's lifetime.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "index_core/wordlist_format.h"
#include "platform/large_array.h"

namespace indexer {

class CWordTable {
 public:
  CWordTable();
  CWordTable(const CWordTable&) = delete;
  CWordTable& operator=(const CWordTable&) = delete;

  // The text's string id; a new text is copied and appended. Throws
  // CInternalErr past 2^31-1 words, CMemoryErr when memory runs out.
  std::int32_t Intern(std::u16string_view text);
  // As Intern, with hash = HashOf(text) computed beforehand (see Prefetch).
  std::int32_t Intern(std::u16string_view text, std::uint64_t hash);
  static std::uint64_t HashOf(std::u16string_view text);
  // Asks the memory for the slot where a look-up of hash begins, so that
  // the look-ups of several texts wait for memory together.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1))); }
  // The string id of text, or -1 when it is not in the table (adds nothing).
  std::int32_t Find(std::u16string_view text) const;
  // The stored text of id (0 <= id < Count()).
  std::u16string_view Text(std::int32_t id) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(words_.size()); }
  // UTF-16 units of all words with one terminator each.
  std::int64_t TotalLength() const { return totalLength_; }
  std::int64_t BucketCount() const { return buckets_; }
  std::int32_t LongestWordLength() const { return longestLength_; }
  std::int32_t LongestWordId() const { return longestId_; }

  // The first nvdbdict entry whose key is the word (-1 until set).
  void SetFirstEntry(std::int32_t id, std::int32_t entry) { words_[id].firstEntry = entry; }
  std::int32_t FirstEntry(std::int32_t id) const { return words_[id].firstEntry; }

  // Writes nvdbwl at path. Throws CDiskWriteErr (label "nvdbwl") on any
  // failed write.
  void Write(const std::filesystem::path& path, const std::vector<AddkeyRecord>& addkeys,
             const std::vector<TaxonomyRecord>& taxonomies, std::int32_t lemmaSchemes,
             std::int32_t reserved);
  // Entries passed on the way to the end of the longest chain of the file
  // last written.
  std::int32_t LongestChain() const { return longestChain_; }

 private:
  struct Word {
    const char16_t* text;
    std::int32_t length;
    std::int32_t firstEntry;
    std::uint64_t hash;
  };

  static constexpr char16_t kShortTexts = 128;
  // A slot holds the upper half of its word's hash above the word's id.
  static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
  static std::uint64_t slotOf(std::uint64_t hash, std::int32_t id) {
    return (hash >> 32) << 32 | static_cast<std::uint32_t>(id);
  }

  const char16_t* store(std::u16string_view text);
  std::int32_t internShort(std::u16string_view raw);
  std::int32_t insertOrFind(std::u16string_view text, std::uint64_t hash);
  void rehash(std::size_t slots);

  platform::LargeVector<Word> words_;
  platform::LargeVector<std::uint64_t> slots_;  // open addressing over words_; size a power of 2
  std::vector<platform::LargeVector<char16_t>> chunks_;  // never past their capacity: texts stay put
  std::size_t chunkUsed_ = 0;
  std::size_t chunkSize_ = 0;
  std::int64_t capacity_ = kWordTableStep;
  std::int64_t buckets_ = kWordTableStep;
  std::int64_t totalLength_ = 0;
  std::int32_t longestLength_ = -1;
  std::int32_t longestId_ = -1;
  std::int32_t longestChain_ = 0;
  // Id of "" (slot 0; a NUL unit reads as "") and of each one-unit ASCII
  // text, -1 until interned.
  std::int32_t shortIds_[kShortTexts];
};

}  // namespace indexer
