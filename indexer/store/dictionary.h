// indexer/store/dictionary.h
//
// CDict, the indexer's dictionary. Every location the structural indexer
// reports carries a dictionary key: its stream kind, six key texts and, for
// words, the additional-key values. CDict interns the texts in the word
// table, finds or creates the key's node (a balanced tree in key order,
// found through a hash of the whole key so a repeated key costs one probe)
// and hands the location to the occurrence lists.
//
// Save is phase 2: it writes nvdbdict, drives the band sorts and merges of
// the occurrence lists (nvdblocs, nvdbthread, nvdbaccel), then writes the
// lemma tables nvdblemma%d, the type table nvdbtype and, last, the word
// list nvdbwl; with frequency lists also freqa.txt and freq%d.txt in the etc
// directory. The formats are in the *_format.h headers beside this one.
//
// Failures are the indexer's error objects (CMemoryErr, CDiskWriteErr
// naming the file, CInternalErr for a broken invariant or a count past
// 2^31-1), caught by the pipeline. Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/log_sink.h"
#include "indexer/store/index_file_writer.h"
#include "indexer/store/locs.h"
#include "indexer/store/store_limits.h"
#include "indexer/store/store_spec.h"
#include "index_core/type_format.h"
#include "indexer/store/word_table.h"
#include "platform/large_array.h"

namespace indexer {

// The six key texts of an index entry.
struct KeyTexts {
  std::u16string_view text1;  // attribute namespace URI, else empty
  std::u16string_view text2;  // attribute name, key ident, PI target, else "0"
  std::u16string_view text3;  // element namespace URI, else empty
  std::u16string_view text4;  // element name (kinds 5 and 7), else "0"
  std::u16string_view text5;  // the key: a word's search key, the name or value indexed
  std::u16string_view text6;  // the form: a word's normalised form
};

struct StoreOptions {
  std::filesystem::path indexDirectory;  // index files and temporary files
  std::filesystem::path etcDirectory;    // frequency lists
  bool frequencyLists = false;           // -f
  LogSink* log = nullptr;                // may be null
  ConsoleSink console;                   // progress texts; may be empty
  StoreLimits limits;
};

class CDict {
 public:
  explicit CDict(StoreOptions options);
  ~CDict();
  CDict(const CDict&) = delete;
  CDict& operator=(const CDict&) = delete;

  // Corpus set-up: logs the language, sizes the location buffer
  // (max(100000, requested)), takes the additional keys, lemma schemes and
  // taxonomies, and keeps the compression level when it is 0 to 9 (else 5).
  void SetUp(std::int64_t requestedBufferSize, std::int32_t compressionLevel,
             std::u16string_view localeName, StoreSpec spec);

  // The structural indexer's document count; locations added from now on
  // lie in document max(count - 1, 0).
  void SetDocumentCount(std::int32_t count) { textNumber_ = count > 0 ? count - 1 : 0; }

  // Counts the entry of (kind, keys, values) and adds one location; returns
  // the location number. values are the additional-key values (at most K).
  std::int32_t AddItem(std::int32_t kind, const KeyTexts& keys,
                       std::span<const std::u16string_view> values, const LocationWords& location);
  std::int32_t AddItem(std::int32_t kind, const KeyTexts& keys,
                       std::span<const std::u16string> values, const LocationWords& location);
  // As AddItem; location word 1 becomes the string id of locationText.
  std::int32_t AddItemWithText(std::int32_t kind, const KeyTexts& keys,
                               std::span<const std::u16string_view> values,
                               const LocationWords& location, std::u16string_view locationText);
  std::int32_t AddItemWithText(std::int32_t kind, const KeyTexts& keys,
                               std::span<const std::u16string> values,
                               const LocationWords& location, std::u16string_view locationText);

  // AddItem in two steps, for a pipeline that runs each on a thread of its
  // own (each step called in entry order): InternEntry gives the texts
  // their string ids (the word table only; valuesOut takes values.size()
  // ids), AddInterned counts the entry and adds its location (the tree and
  // the occurrence lists only).
  struct InternedEntry {
    std::int32_t words[7];  // key, kind, qualifiers 1 to 4, form
    std::int32_t valueCount;
    LocationWords location;
    std::int32_t textNumber;  // the document the location lies in
    std::uint64_t hash;       // of words and values, for AddInterned's look-up
  };
  void InternEntry(std::int32_t kind, const KeyTexts& keys, std::span<const std::u16string_view> values,
                   const LocationWords& location, const std::u16string_view* locationText,
                   InternedEntry& out, std::int32_t* valuesOut);
  std::int32_t AddInterned(const InternedEntry& entry, const std::int32_t* values);
  // InternEntry in two steps, for entries whose texts were gathered once
  // each: InternTexts gives the string ids of texts (as Intern would, one by
  // one, in that order); MakeInterned then builds the entry from the ids of
  // its six key texts (text1 to text6) and of its location text (-1 for
  // none). Interning each text where it first comes in the order
  // InternEntry interns an entry's texts gives the ids InternEntry gives.
  // hashes, when not empty, holds CWordTable::HashOf of each text.
  void InternTexts(std::span<const std::u16string_view> texts, std::int32_t* ids,
                   std::span<const std::uint64_t> hashes = {});
  void MakeInterned(std::int32_t kind, const std::int32_t* keyIds, std::int32_t valueCount,
                    const std::int32_t* valueIds, const LocationWords& location,
                    std::int32_t textId, InternedEntry& out) const;
  // Asks the memory for what AddInterned of entry will read first: its hash
  // slot, or (node set, the slot being at hand by then) the node the slot
  // names. Only a hint; changes nothing.
  void PrefetchInterned(const InternedEntry& entry, const std::int32_t* values, bool node) const;
  // The document of locations added by AddItem from now on.
  std::int32_t TextNumber() const { return textNumber_; }

  // Ends the collection of locations (logs "Sorting patch").
  void EndPhase1();
  // Phase 2 with the final document count W.
  void Save(std::int32_t documentCount);

  CWordTable& Words() { return words_; }
  const CWordTable& Words() const { return words_; }
  std::int32_t CompressionLevel() const { return level_; }
  std::int64_t BufferSize() const { return locs_.BufferSize(); }
  std::int64_t NodeCount() const { return static_cast<std::int64_t>(nodes_.size()); }
  std::int64_t LocationCount() const { return locs_.LocationCount(); }

 private:
  struct Node {
    std::int32_t words[7];  // key, kind, qualifiers 1 to 4, form
    std::int32_t valueCount;
    std::int32_t count;     // occurrences
    std::uint64_t values;   // offset of the key values in values_
  };
  // A node's place in the tree, apart from the node so that a descent
  // touches 16 bytes per level.
  struct TreeNode {
    std::uint32_t order0;     // the byte-order key of the node's words[0]
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int8_t balance = 0;  // height(right) - height(left)
  };
  // A key being looked up (words and values interned).
  struct Key {
    std::int32_t words[7];
    const std::int32_t* values;
    std::int32_t valueCount;
  };

  template <typename Text>
  std::int32_t add(std::int32_t kind, const KeyTexts& keys, std::span<const Text> values,
                   const LocationWords& location, const std::u16string_view* locationText);
  template <typename Text>
  void internEntry(std::int32_t kind, const KeyTexts& keys, std::span<const Text> values,
                   const LocationWords& location, const std::u16string_view* locationText,
                   InternedEntry& out, std::int32_t* valuesOut);
  std::uint32_t findOrInsert(const Key& key, std::uint64_t hash);
  int compare(const Key& key, const Node& node) const;
  bool less(const Key& key, std::uint32_t node) const;
  bool insertAt(std::int32_t& tree, std::uint32_t node, const Key& key);
  void rotateLeftHeavy(std::int32_t& tree);
  void rotateRightHeavy(std::int32_t& tree);
  std::uint64_t hashOf(const std::int32_t* words, const std::int32_t* values,
                       std::int32_t count) const;
  void growSlots();
  Key keyOf(const Node& node) const;

  // Phase 2 pieces.
  void walkTree();
  // Writes the records to out (nvdbdict) and, with frequency lists, the
  // word lines to freq (freqa.txt, its byte-order mark written), and closes
  // both.
  void writeDictionary(IndexFileWriter& out, IndexFileWriter& freq);
  void writeLemmaTables();
  void writeLemmaTable(int number, const std::vector<int>& columns);
  // The steps of writeLemmaTable that read the dictionary (lemma_tables.cpp).
  struct LemmaTableSteps;
  // rank[id] = the place of word id's text among all texts (UTF-16 unit
  // order); distinct ids have distinct texts, so ranks order as texts do.
  const std::vector<std::int32_t>& textRanks();
  void writeTypes();
  void writeWordList();
  void log(std::u16string_view type, std::u16string_view message);
  void stat(std::u16string_view message) { log(u"stat", message); }
  std::filesystem::path indexPath(std::string_view name) const {
    return options_.indexDirectory / std::string(name);
  }
  std::filesystem::path etcPath(std::string_view name) const {
    return options_.etcDirectory / std::string(name);
  }

  StoreOptions options_;
  // With a CDictFeed, words_ belongs to one thread and locs_ and the tree
  // to another: each starts a cache line of its own.
  alignas(64) CWordTable words_;
  alignas(64) CLocs locs_;
  alignas(64) StoreSpec spec_;
  std::int32_t level_ = 5;
  std::int32_t textNumber_ = 0;

  platform::LargeVector<Node> nodes_;
  platform::LargeVector<TreeNode> tree_;             // node -> its links
  platform::LargeVector<std::int32_t> values_;       // key values of every node
  platform::LargeVector<std::uint32_t> slots_;       // hash of keys: node + 1, 0 empty
  std::int32_t root_ = -1;
  std::vector<std::int32_t> scratch_;      // interned values of the key being added
  std::vector<std::uint64_t> scratchHashes_;  // their texts' hashes
  std::int64_t kindOccurrences_[13] = {};
  std::int64_t kindEntries_[13] = {};

  // Phase 2.
  std::vector<std::uint32_t> order_;       // entry number -> node
  std::vector<NodePlacement> placement_;   // node -> entry, base, accelerator row
  std::vector<std::int32_t> chain_;        // entry -> next entry of its type
  std::vector<TypeRecord> types_;
  std::int32_t maxDepth_ = 0;
  // The lemma tables' view of the word entries, in entry order.
  struct ContentEntry {
    std::int32_t entry;
    std::int32_t key;
    std::int32_t count;
    std::int32_t valueCount;
    std::size_t values;  // offset in contentValues_
  };
  std::vector<ContentEntry> contentEntries_;
  std::vector<std::int32_t> contentValues_;
  std::vector<std::int32_t> textOrder_;    // word ids in text order
  std::vector<std::int32_t> textRank_;     // word id -> place in textOrder_
};

}  // namespace indexer
