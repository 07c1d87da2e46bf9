// indexer/store/dictionary.cpp
#include "indexer/store/dictionary.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <new>
#include <tuple>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "indexer/errors.h"
#include "indexer/log_markup.h"
#include "index_core/accel_format.h"
#include "index_core/dict_format.h"
#include "index_core/freq_format.h"
#include "platform/format.h"
#include "platform/locale.h"

namespace indexer {
namespace {

// Turns index entries into numbered dictionary nodes and writes them out in key order. While
// entries are added, texts become ids in words_, findOrInsert looks the id key up in the hash
// table slots_ and links a new key into a balanced tree, and each occurrence goes to locs_ with
// its node number. Save then walks the tree to fix entry numbers, writes the entries, and has
// locs_ sort and merge the locations. nodes_ and tree_ run in parallel: a node number indexes
// both, and slots_ holds that number plus one.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ull;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dull;
  h ^= h >> 33;
  return h;
}

// Bytes of the little-endian encoding compared unsigned, lowest byte first,
// are the byte-swapped values compared unsigned.
inline std::uint32_t byteOrderKey(std::int32_t v) { return swapU32(static_cast<std::uint32_t>(v)); }

// The seven key words of two keys, compared without a library call.
inline bool sameWords(const std::int32_t* a, const std::int32_t* b) {
  // The differences are ORed together, so the seven words cost one test instead of seven branches.
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3]) | (a[4] ^ b[4]) |
          (a[5] ^ b[5]) | (a[6] ^ b[6])) == 0;
}

// "%d/%d\r" of done and total, written into buf: the dictionary reports
// every entry, and the general formatter would cost more than the entry.
std::string_view progressText(std::size_t done, std::size_t total, char (&buf)[48]) {
  // A 64-bit count has at most 20 digits, so two counts, the slash and the return take 42 of the
  // 48 characters.
  char* p = std::to_chars(buf, buf + 20, done).ptr;
  *p++ = '/';
  p = std::to_chars(p, p + 20, total).ptr;
  *p++ = '\r';
  return {buf, static_cast<std::size_t>(p - buf)};
}

// The longest word as the "maxw" statistic shows it: at most 500 units,
// never half of a surrogate pair.
std::u16string_view maxwText(std::u16string_view word) {
  std::size_t n = std::min<std::size_t>(word.size(), 500);
  // If unit 499 is a high surrogate, the cut would part it from its partner, so 499 units are
  // kept. A word that is not cut stays as it is, even if it ends in such a unit.
  if (n < word.size() && n > 0 && word[n - 1] >= 0xD800 && word[n - 1] <= 0xDBFF) --n;
  return word.substr(0, n);
}

}  // namespace

CDict::CDict(StoreOptions options)
    : options_(std::move(options)),
      locs_(options_.indexDirectory, options_.limits, options_.console) {
  // The size stays a power of two, because look-ups reduce a hash with size - 1 as a mask. 0 marks
  // an empty slot.
  slots_.assign(1 << 12, 0);
}

CDict::~CDict() = default;

void CDict::log(std::u16string_view type, std::u16string_view message) {
  if (options_.log) options_.log->log(type, message);
}

void CDict::SetUp(std::int64_t requestedBufferSize, std::int32_t compressionLevel,
                  std::u16string_view localeName, StoreSpec spec) {
  // The display name is always given in English, so the log never depends
  // on the environment.
  icu::Locale locale = platform::resolveLocale(localeName);
  icu::UnicodeString display;
  locale.getDisplayLanguage(icu::Locale::getEnglish(), display);
  log(u"note", platform::format(u"Default language is %s",
                                std::u16string_view(display.getBuffer(),
                                                    static_cast<std::size_t>(display.length()))));
  locs_.Init(requestedBufferSize);
  spec_ = std::move(spec);
  checkedInt32(static_cast<std::int64_t>(spec_.addkeys.size()), "additional keys");
  // The size of scratch_ is also the limit on values per entry that internEntry and MakeInterned
  // check, so SetUp has to run before entries with values are added.
  scratch_.assign(spec_.addkeys.size(), 0);
  scratchHashes_.assign(spec_.addkeys.size(), 0);
  std::fill(std::begin(kindOccurrences_), std::end(kindOccurrences_), 0);
  std::fill(std::begin(kindEntries_), std::end(kindEntries_), 0);
  // A level outside 0 to 9 becomes 5.
  level_ = compressionLevel >= 0 && compressionLevel <= 9 ? compressionLevel : 5;
}

// ------------------------------------------------------------ adding items

std::int32_t CDict::AddItem(std::int32_t kind, const KeyTexts& keys,
                            std::span<const std::u16string_view> values,
                            const LocationWords& location) {
  // A null text leaves the location's value as the caller set it; the AddItemWithText forms
  // replace it with the id of the text.
  return add(kind, keys, values, location, nullptr);
}
std::int32_t CDict::AddItem(std::int32_t kind, const KeyTexts& keys,
                            std::span<const std::u16string> values,
                            const LocationWords& location) {
  return add(kind, keys, values, location, nullptr);
}
std::int32_t CDict::AddItemWithText(std::int32_t kind, const KeyTexts& keys,
                                    std::span<const std::u16string_view> values,
                                    const LocationWords& location,
                                    std::u16string_view locationText) {
  return add(kind, keys, values, location, &locationText);
}
std::int32_t CDict::AddItemWithText(std::int32_t kind, const KeyTexts& keys,
                                    std::span<const std::u16string> values,
                                    const LocationWords& location,
                                    std::u16string_view locationText) {
  return add(kind, keys, values, location, &locationText);
}

// Does on one thread what CDictFeed spreads over two: intern the texts, then count the entry. The
// value ids stay in scratch_ only until the next entry; findOrInsert copies them when the key is
// new.
template <typename Text>
std::int32_t CDict::add(std::int32_t kind, const KeyTexts& keys, std::span<const Text> values,
                        const LocationWords& location, const std::u16string_view* locationText) {
  InternedEntry entry;
  internEntry(kind, keys, values, location, locationText, entry, scratch_.data());
  entry.textNumber = textNumber_;
  return AddInterned(entry, scratch_.data());
}

template <typename Text>
void CDict::internEntry(std::int32_t kind, const KeyTexts& keys, std::span<const Text> values,
                        const LocationWords& location, const std::u16string_view* locationText,
                        InternedEntry& out, std::int32_t* valuesOut) {
  // The kind later indexes kindOccurrences_ and kindEntries_, so a value out of range must stop
  // here.
  if (kind < 0 || kind >= kStreamKindCount)
    throw CInternalErr("index entry of stream kind " + std::to_string(kind));
  if (values.size() > scratch_.size())
    throw CInternalErr("index entry with " + std::to_string(values.size()) +
                       " key values, the corpus has " + std::to_string(scratch_.size()) +
                       " additional keys");
  // The slots of the texts that vary are asked for together, so that their
  // cache misses overlap; the look-ups then go in the order that fixes the
  // string ids of new texts.
  for (std::size_t i = 0; i < values.size(); ++i) {
    scratchHashes_[i] = CWordTable::HashOf(values[i]);
    words_.Prefetch(scratchHashes_[i]);
  }
  const std::uint64_t hash6 = CWordTable::HashOf(keys.text6);
  words_.Prefetch(hash6);
  const std::uint64_t hash5 = CWordTable::HashOf(keys.text5);
  words_.Prefetch(hash5);
  // The order of these calls fixes the ids of new texts: values, text6 down to text1, then the
  // location text. CDictFeed's distinct batches list their texts in the same order, so a change
  // here must be made there too.
  for (std::size_t i = 0; i < values.size(); ++i) valuesOut[i] = words_.Intern(values[i], scratchHashes_[i]);
  // The key's word order differs from the order of the texts: text5 leads and so decides the sort
  // first, the kind follows, text1 to text4 fill words 2 to 5, and text6 comes last.
  out.words[6] = words_.Intern(keys.text6, hash6);
  out.words[0] = words_.Intern(keys.text5, hash5);
  out.words[5] = words_.Intern(keys.text4);
  out.words[4] = words_.Intern(keys.text3);
  out.words[3] = words_.Intern(keys.text2);
  out.words[2] = words_.Intern(keys.text1);
  out.words[1] = kind;
  out.valueCount = static_cast<std::int32_t>(values.size());
  out.location = location;
  if (locationText) out.location.value = words_.Intern(*locationText);
  // Hashed here, on the interning side of the feed, rather than where the
  // entry is added.
  out.hash = hashOf(out.words, valuesOut, out.valueCount);
}

// Leaves out.textNumber unset; the caller fills it in before AddInterned, as passOn does.
void CDict::InternEntry(std::int32_t kind, const KeyTexts& keys,
                        std::span<const std::u16string_view> values, const LocationWords& location,
                        const std::u16string_view* locationText, InternedEntry& out,
                        std::int32_t* valuesOut) {
  internEntry(kind, keys, values, location, locationText, out, valuesOut);
}

void CDict::InternTexts(std::span<const std::u16string_view> texts, std::int32_t* ids,
                        std::span<const std::uint64_t> known) {
  // Hashes and slots a few texts ahead, so that the cache misses overlap.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = texts.size();
  // Hashes are used only when there is one for each text; any other count, such as none, has them
  // computed below.
  if (known.size() == n) {
    for (std::size_t i = 0; i < n && i < kAhead; ++i) words_.Prefetch(known[i]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) words_.Prefetch(known[i + kAhead]);
      ids[i] = words_.Intern(texts[i], known[i]);
    }
    return;
  }
  std::uint64_t hashes[kAhead];
  for (std::size_t i = 0; i < n && i < kAhead; ++i) {
    hashes[i] = CWordTable::HashOf(texts[i]);
    words_.Prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // hashes is a ring of eight. Step 3 reads the hash of text 3 from place 3, then puts that of
    // text 11 there, which step 11 reads. The read must therefore come before the refill.
    const std::uint64_t hash = hashes[i % kAhead];
    if (i + kAhead < n) {
      hashes[i % kAhead] = CWordTable::HashOf(texts[i + kAhead]);
      words_.Prefetch(hashes[i % kAhead]);
    }
    ids[i] = words_.Intern(texts[i], hash);
  }
}

void CDict::MakeInterned(std::int32_t kind, const std::int32_t* keyIds, std::int32_t valueCount,
                         const std::int32_t* valueIds, const LocationWords& location,
                         std::int32_t textId, InternedEntry& out) const {
  if (kind < 0 || kind >= kStreamKindCount)
    throw CInternalErr("index entry of stream kind " + std::to_string(kind));
  if (static_cast<std::size_t>(valueCount) > scratch_.size())
    throw CInternalErr("index entry with " + std::to_string(valueCount) +
                       " key values, the corpus has " + std::to_string(scratch_.size()) +
                       " additional keys");
  // keyIds run from text1 to text6 and are placed as internEntry places them; the two must agree,
  // or one entry would get two different keys.
  out.words[6] = keyIds[5];
  out.words[0] = keyIds[4];
  out.words[5] = keyIds[3];
  out.words[4] = keyIds[2];
  out.words[3] = keyIds[1];
  out.words[2] = keyIds[0];
  out.words[1] = kind;
  out.valueCount = valueCount;
  out.location = location;
  // -1 stands for no location text and keeps the value the location came with.
  if (textId >= 0) out.location.value = textId;
  out.hash = hashOf(out.words, valueIds, valueCount);
}

// Only a hint: it looks at the first slot of the probe sequence and changes nothing, so a
// collision or a stale guess costs time but not correctness. With node set it reads the slot
// itself, which an earlier call without node should have brought into the cache.
void CDict::PrefetchInterned(const InternedEntry& entry, const std::int32_t*, bool node) const {
  const std::size_t i = entry.hash & (slots_.size() - 1);
  if (!node) {
    __builtin_prefetch(slots_.data() + i);
    return;
  }
  const std::uint32_t slot = slots_[i];
  if (slot != 0 && slot <= nodes_.size()) __builtin_prefetch(nodes_.data() + (slot - 1));
}

// entry.hash must be what hashOf gives for these words and values. growSlots recomputes hashes
// from the stored nodes, so a key added under another hash would no longer be found after the
// table grows.
std::int32_t CDict::AddInterned(const InternedEntry& entry, const std::int32_t* values) {
  Key key;
  std::memcpy(key.words, entry.words, sizeof key.words);
  key.values = values;
  key.valueCount = entry.valueCount;
  ++kindOccurrences_[entry.words[1]];
  const std::uint32_t n = findOrInsert(key, entry.hash);
  // Taken after findOrInsert, which may enlarge nodes_ and move its elements.
  Node& node = nodes_[n];
  checkCanGrow(node.count, "occurrences of one entry");
  ++node.count;
  // Occurrences of a node are numbered from 0: the third one is stored with 2.
  return locs_.AddLocation(entry.location, n, node.count - 1, entry.textNumber);
}

std::uint64_t CDict::hashOf(const std::int32_t* words, const std::int32_t* values,
                            std::int32_t count) const {
  auto pair = [](std::int32_t a, std::int32_t b) {
    // The cast to 32 unsigned bits keeps a negative id from spreading its sign into the other
    // half.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(b)) << 32;
  };
  // Each lane is mixed before the next comes in: a word's form is often its
  // key, and the two must not cancel.
  std::uint64_t h = mix(0x243F6A8885A308D3ull ^ pair(words[6], count));
  h = mix(h ^ pair(words[0], words[1]));
  h = mix(h ^ pair(words[2], words[3]));
  h = mix(h ^ pair(words[4], words[5]));
  std::int32_t i = 0;
  for (; i + 1 < count; i += 2) h = mix(h ^ pair(values[i], values[i + 1]));
  // An odd last value is paired with -1: three values hash as (v0, v1), (v2, -1). The count, mixed
  // in at the start, tells this from four values ending in -1.
  if (i < count) h = mix(h ^ pair(values[i], -1));
  return h;
}

CDict::Key CDict::keyOf(const Node& node) const {
  Key k;
  std::memcpy(k.words, node.words, sizeof k.words);
  k.values = values_.data() + node.values;
  k.valueCount = node.valueCount;
  return k;
}

// Doubles the table and places every node anew. Keys are not compared, since the nodes are already
// distinct; the first free slot will do.
void CDict::growSlots() {
  platform::LargeVector<std::uint32_t> fresh(slots_.size() * 2, 0);
  const std::size_t mask = fresh.size() - 1;
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    const Node& node = nodes_[n];
    std::size_t i = hashOf(node.words, values_.data() + node.values, node.valueCount) & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = static_cast<std::uint32_t>(n + 1);
  }
  slots_.swap(fresh);
}

// Linear probing from the hash's home slot. The loop ends because the table is kept at most half
// full, so an empty slot is met; that slot, i, is where a new key goes.
std::uint32_t CDict::findOrInsert(const Key& key, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const Node& node = nodes_[slots_[i] - 1];
    // The value counts are compared before the values, so std::equal does not read past the node's
    // own values.
    if (sameWords(node.words, key.words) && node.valueCount == key.valueCount &&
        std::equal(key.values, key.values + key.valueCount, values_.data() + node.values))
      return slots_[i] - 1;
  }
  checkCanGrow(static_cast<std::int64_t>(nodes_.size()), "dictionary entries");
  std::uint32_t n;
  try {
    Node node;
    std::memcpy(node.words, key.words, sizeof key.words);
    node.valueCount = key.valueCount;
    node.count = 0;
    // An offset rather than a pointer, since values_ may move as it grows.
    node.values = values_.size();
    values_.insert(values_.end(), key.values, key.values + key.valueCount);
    nodes_.push_back(node);
    // Pushed together with the node so that both have the same index. The first word is kept here
    // in byte order for less.
    tree_.push_back({byteOrderKey(key.words[0])});
    n = static_cast<std::uint32_t>(nodes_.size() - 1);
    // Must come before growSlots, as i is a place in the present table. With 4096 slots, the
    // 2049th node makes the table double.
    slots_[i] = n + 1;
    if (2 * nodes_.size() > slots_.size()) growSlots();
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("dictionary", 1, 88);
  }
  // The stored copy: key.values may point into scratch_, which stays valid.
  insertAt(root_, n, key);
  // Counts distinct entries of the kind, where kindOccurrences_ counts each addition.
  ++kindEntries_[key.words[1]];
  return n;
}

// Whether key goes left of node n: most keys differ from the node's in the
// first word, which the tree keeps beside the links, so the descent seldom
// reads the node itself.
bool CDict::less(const Key& key, std::uint32_t n) const {
  const std::uint32_t a = byteOrderKey(key.words[0]), b = tree_[n].order0;
  if (a != b) return a < b;
  // Needed only when the first words are equal.
  return compare(key, nodes_[n]) < 0;
}

// Defines the order of the dictionary's entries: words 0 to 5 by their little-endian bytes, then
// the values as signed numbers, a shorter list before a longer one that starts with it, and word 6
// last. By bytes, id 256 (00 01 00 00) comes before id 1 (01 00 00 00).
int CDict::compare(const Key& key, const Node& node) const {
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t a = byteOrderKey(key.words[i]), b = byteOrderKey(node.words[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  const std::int32_t* v = values_.data() + node.values;
  const std::int32_t common = std::min(key.valueCount, node.valueCount);
  for (std::int32_t i = 0; i < common; ++i)
    if (key.values[i] != v[i]) return key.values[i] < v[i] ? -1 : 1;
  if (key.valueCount != node.valueCount) return key.valueCount < node.valueCount ? -1 : 1;
  if (key.words[6] != node.words[6]) return key.words[6] < node.words[6] ? -1 : 1;
  return 0;
}

// Inserts node (whose key is key) below tree; true when the subtree grew.
bool CDict::insertAt(std::int32_t& tree, std::uint32_t node, const Key& key) {
  if (tree < 0) {
    // tree refers to the parent's link or to root_, so this assignment is what attaches the new
    // leaf.
    tree = static_cast<std::int32_t>(node);
    return true;
  }
  // References into tree_ stay valid through the recursion because findOrInsert pushed the new
  // element before the descent began.
  TreeNode& t = tree_[static_cast<std::size_t>(tree)];
  if (less(key, static_cast<std::uint32_t>(tree))) {
    if (!insertAt(t.left, node, key)) return false;
    TreeNode& u = tree_[static_cast<std::size_t>(tree)];
    // Balance is -1 when the left side is deeper and 1 when the right is. Growth on the shallower
    // side evens the node out, its height stays the same, and nothing above needs to change.
    if (u.balance == 1) {
      u.balance = 0;
      return false;
    }
    // An even node now leans left and is one level higher, so the parent must adjust as well.
    if (u.balance == 0) {
      u.balance = -1;
      return true;
    }
    // The node leaned left already and is now two levels deeper there. The rotation restores the
    // height from before the insertion, so the climb ends.
    rotateLeftHeavy(tree);
    return false;
  }
  // Mirror image of the left case; equal keys do not occur, as findOrInsert inserts only keys it
  // did not find.
  if (!insertAt(t.right, node, key)) return false;
  TreeNode& u = tree_[static_cast<std::size_t>(tree)];
  if (u.balance == -1) {
    u.balance = 0;
    return false;
  }
  if (u.balance == 0) {
    u.balance = 1;
    return true;
  }
  rotateRightHeavy(tree);
  return false;
}

// Rebalances a node whose left side is two levels deeper than its right, keeping the in-order
// sequence. The new top is written through tree, which relinks the parent.
void CDict::rotateLeftHeavy(std::int32_t& tree) {
  const std::int32_t a = tree;
  TreeNode& na = tree_[static_cast<std::size_t>(a)];
  const std::int32_t b = na.left;
  TreeNode& nb = tree_[static_cast<std::size_t>(b)];
  // The left child leans outward. With keys a = 30, b = 20 and 10 below b, b moves up, keeps 10 on
  // its left and takes 30 on its right.
  if (nb.balance == -1) {  // single rotation
    na.left = nb.right;
    nb.right = a;
    na.balance = 0;
    nb.balance = 0;
    tree = b;
    return;
  }
  // The left child leans inward. With a = 30, b = 10 and c = 20, c moves to the top between the
  // two, and its former subtrees go to b and a.
  const std::int32_t c = nb.right;  // double rotation
  TreeNode& nc = tree_[static_cast<std::size_t>(c)];
  nb.right = nc.left;
  na.left = nc.right;
  nc.left = b;
  nc.right = a;
  // If c leaned right, its shorter left subtree went to b, which now leans left. If c leaned left,
  // its shorter right subtree went to a, which now leans right. An even c leaves both even.
  nb.balance = nc.balance == 1 ? -1 : 0;
  na.balance = nc.balance == -1 ? 1 : 0;
  nc.balance = 0;
  tree = c;
}

// Mirror of rotateLeftHeavy, for a right side two levels deeper; a change to one has to be made in
// the other.
void CDict::rotateRightHeavy(std::int32_t& tree) {
  const std::int32_t a = tree;
  TreeNode& na = tree_[static_cast<std::size_t>(a)];
  const std::int32_t b = na.right;
  TreeNode& nb = tree_[static_cast<std::size_t>(b)];
  if (nb.balance == 1) {
    na.right = nb.left;
    nb.left = a;
    na.balance = 0;
    nb.balance = 0;
    tree = b;
    return;
  }
  const std::int32_t c = nb.left;
  TreeNode& nc = tree_[static_cast<std::size_t>(c)];
  nb.left = nc.right;
  na.right = nc.left;
  nc.right = b;
  nc.left = a;
  // The signs are swapped against rotateLeftHeavy, because here b takes c's right subtree and a
  // takes its left.
  nb.balance = nc.balance == -1 ? 1 : 0;
  na.balance = nc.balance == 1 ? -1 : 0;
  nc.balance = 0;
  tree = c;
}

void CDict::EndPhase1() {
  log(u"process", u"Sorting patch");
  locs_.EndPhase1();
}

// ------------------------------------------------------------------ phase 2

// In-order walk: entry numbers, bases, accelerator rows, and the type
// chains, all before the first record is written (so nvdbdict is written
// once, its chains already in place).
void CDict::walkTree() {
  const std::size_t count = nodes_.size();
  try {
    // order_ maps entry number to node number, placement_ is indexed by node number and chain_ by
    // entry number. A chain_ value of -1 ends a chain.
    order_.clear();
    order_.reserve(count);
    placement_.assign(count, NodePlacement{});
    chain_.assign(count, -1);
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("dictionary", static_cast<std::int64_t>(count), 16);
  }
  // An explicit stack carries each node's depth along with it, so the depth is right again after
  // climbing back from a left subtree.
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;  // node, depth
  maxDepth_ = 0;
  std::int32_t cur = root_;
  std::int32_t depth = 0;
  while (cur >= 0 || !stack.empty()) {
    while (cur >= 0) {
      stack.push_back({cur, depth});
      // The root has depth 0, so a tree of one node gives 0.
      maxDepth_ = std::max(maxDepth_, depth);
      cur = tree_[static_cast<std::size_t>(cur)].left;
      ++depth;
    }
    auto [n, d] = stack.back();
    stack.pop_back();
    order_.push_back(static_cast<std::uint32_t>(n));
    cur = tree_[static_cast<std::size_t>(n)].right;
    depth = d + 1;
  }

  // Looked up, not interned: asking must not add texts to the word list.
  const std::int32_t unitId = words_.Find(u"unit");
  const std::int32_t scopeId = words_.Find(u"scope");
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::size_t> typeIndex;
  std::vector<std::int32_t> typeLast;
  types_.clear();
  std::int64_t running = 0;
  for (std::size_t e = 0; e < order_.size(); ++e) {
    const Node& node = nodes_[order_[e]];
    NodePlacement& p = placement_[order_[e]];
    p.entry = static_cast<std::int32_t>(e);
    // The number of occurrences in all entries before this one: counts 3, 5, 2 give bases 0, 3, 8.
    p.base = checkedInt32(running, "first occurrence");
    const std::int32_t kind = node.words[1];
    // Entries above the count threshold get an accelerator row, and so do kGattv entries whose
    // second text is "unit" or "scope", however rare. The test for >= 0 keeps a negative id from
    // matching a negative look-up result.
    const bool accelerated = node.count > kAccelThreshold ||
                             (kind == kGattv && node.words[3] >= 0 &&
                              (node.words[3] == unitId || node.words[3] == scopeId));
    p.accelRow = accelerated ? locs_.NewAccelRow() : -1;
    running += node.count;

    // What counts as one type depends on the kind: kGatt entries are split by their second text,
    // kLatt entries by the second and fourth, and entries of another kind form a single type.
    std::tuple<std::int32_t, std::int32_t, std::int32_t> type{kind, 0, 0};
    if (kind == kGatt) type = {kind, node.words[3], 0};
    if (kind == kLatt) type = {kind, node.words[3], node.words[5]};
    // types_.size() is the index the new type will have, so types_ and typeLast must both be
    // pushed when the insertion took place.
    auto [it, fresh] = typeIndex.try_emplace(type, types_.size());
    if (fresh) {
      types_.push_back({kind, node.words[5], node.words[3], static_cast<std::int32_t>(e)});
      typeLast.push_back(static_cast<std::int32_t>(e));
    } else {
      // Links the type's previous entry to this one. For a type with entries 4, 9 and 12, the type
      // record holds 4, chain_[4] is 9, chain_[9] is 12 and chain_[12] stays -1.
      chain_[static_cast<std::size_t>(typeLast[it->second])] = static_cast<std::int32_t>(e);
      typeLast[it->second] = static_cast<std::int32_t>(e);
    }
  }
  // The loop checks each base before adding its count, so the final sum still needs a check of its
  // own.
  checkedInt32(running, "total locations");
}

// Writes one fixed-size record per entry in entry order, using what walkTree prepared. The
// frequency list is filled in the same pass, since it needs the same order.
void CDict::writeDictionary(IndexFileWriter& out, IndexFileWriter& freq) {
  const auto addkeys = static_cast<std::int32_t>(spec_.addkeys.size());
  const std::size_t recordSize = dictRecordSize(addkeys);
  std::vector<unsigned char> buffer;
  buffer.reserve(1 << 16);
  char progress[48];
  DictEntryRecord r;
  std::u16string line;
  const std::size_t total = order_.size();
  for (std::size_t e = 0; e < total; ++e) {
    const Node& node = nodes_[order_[e]];
    const NodePlacement& p = placement_[order_[e]];
    if (options_.console) options_.console(progressText(e + 1, total, progress));
    r.key = node.words[0];
    r.kind = node.words[1];
    r.qualifier1 = node.words[2];
    r.qualifier2 = node.words[3];
    r.qualifier3 = node.words[4];
    r.qualifier4 = node.words[5];
    r.form = node.words[6];
    r.valueCount = node.valueCount;
    r.first = p.base;
    r.frequency = node.count;
    r.chain = chain_[e];
    // Row numbers are stored plus one, so 0 means no accelerator and row 0 is stored as 1.
    r.accelerator = p.accelRow + 1;
    r.values.assign(values_.begin() + static_cast<std::ptrdiff_t>(node.values),
                    values_.begin() + static_cast<std::ptrdiff_t>(node.values + node.valueCount));
    // The record is encoded straight into the newly added tail of the buffer.
    buffer.resize(buffer.size() + recordSize);
    encodeDictEntry(r, addkeys, buffer.data() + buffer.size() - recordSize);
    if (buffer.size() >= (1 << 16)) {
      out.write(buffer.data(), buffer.size());
      buffer.clear();
    }
    // Frequency lines cover kContent entries only: the key's text, each value's text and the
    // count, separated by commas.
    if (options_.frequencyLists && r.kind == kContent) {
      line.assign(words_.Text(r.key));
      for (std::int32_t v : r.values) {
        line += u',';
        line += words_.Text(v);
      }
      line += platform::format(u",%d\r\n", r.frequency);
      freq.writeUtf16le(line);
    }
  }
  out.write(buffer.data(), buffer.size());
  // 47 blanks cover the longest progress text, which has 41 visible characters.
  if (options_.console) options_.console(std::string(47, ' ') + "\r");
  out.close();
  freq.close();
}

// The steps depend on each other: walkTree fills the order, chains and placements that
// writeDictionary and the bands read, and the merge follows the last band. writeWordList comes at
// the end because it still interns texts, and the list must hold them.
void CDict::Save(std::int32_t documentCount) {
  // The files come first: one that cannot be created ends phase 2 before
  // any of its steps is logged.
  IndexFileWriter dict;
  dict.open(indexPath(kDictFileName), kDictFileName);
  IndexFileWriter freq;
  if (options_.frequencyLists) {
    freq.open(etcPath(kFreqAllFileName), kFreqAllFileName);
    // The UTF-16 little-endian byte order mark, written ahead of the lines from writeDictionary.
    freq.write("\xFF\xFE", 2);
  }
  locs_.AttachLog(documentCount, options_.log);
  log(u"process", u"Save dictionary");
  stat(platform::format(u"<stat name=\"kloc\">%d</stat>", locs_.BufferSize()));
  stat(platform::format(u"<stat name=\"klocs\">%d</stat>", 48 * locs_.BufferSize()));
  for (int k = 0; k < kStreamKindCount; ++k)
    stat(platform::format(u"<stat name=\"nty\" ty=\"%s\">%d/%d</stat>", streamKindName(k),
                          kindOccurrences_[k], kindEntries_[k]));
  stat(platform::format(u"<stat name=\"wt\">%d/%d</stat>", words_.Count(), words_.TotalLength()));

  walkTree();
  writeDictionary(dict, freq);

  const std::int64_t total = locs_.LocationCount();
  // Rounded up: 2500 locations with a buffer of 1000 make 3 bands.
  const std::int64_t bands = (total + locs_.BufferSize() - 1) / locs_.BufferSize();
  stat(platform::format(u"<stat name=\"nband\">%d</stat>", bands));
  stat(platform::format(u"<stat name=\"mband\">%d</stat>", locs_.BufferSize()));
  std::int64_t sum = 0;
  for (const Node& n : nodes_) sum += n.count;
  locs_.BeginBands(sum, &placement_);
  for (std::int64_t b = 1; b <= locs_.BandCount(); ++b) {
    log(u"process", platform::format(u"Band %d of %d", b, locs_.BandCount()));
    locs_.ReadBand();
    locs_.ResolveBand();
    locs_.WriteBand();
  }
  log(u"temp", u"Finished band sorts");
  locs_.EndBands();

  log(u"process", u"Merging");
  locs_.Merge(level_);

  const std::int64_t nd = NodeCount();
  // Each additional key adds 4: with two keys sd is 96.
  const std::int64_t sd = 88 + 4 * static_cast<std::int64_t>(spec_.addkeys.size());
  stat(platform::format(u"<stat name=\"nd\">%d</stat>", nd));
  stat(platform::format(u"<stat name=\"sd\">%d</stat>", sd));
  stat(platform::format(u"<stat exp=\"nd*sd\">%d</stat>", nd * sd));
  stat(platform::format(u"<stat name=\"maxd\">%d</stat>", maxDepth_));
  // Doubled once per level: a greatest depth of 3 logs 7.
  double full = 1;
  for (int i = 0; i < maxDepth_; ++i) full *= 2;
  stat(platform::format(u"<stat exp=\"2^maxd-1\">%.f</stat>", full - 1));

  log(u"process", u"Accelerators");
  const std::int32_t rows = locs_.WriteAccelerators();
  stat(platform::format(u"<stat name=\"naccel\">%d</stat>", rows));
  locs_.Cleanup();

  log(u"process", u"Lemma table");
  writeLemmaTables();
  log(u"process", u"Typelink");
  writeTypes();
  writeWordList();
}

// The records follow the order in which walkTree first met each type.
void CDict::writeTypes() {
  IndexFileWriter out;
  out.open(indexPath(kTypeFileName), kTypeFileName);
  std::vector<unsigned char> buffer(kTypeRecordSize * types_.size());
  for (std::size_t i = 0; i < types_.size(); ++i)
    encodeTypeRecord(types_[i], buffer.data() + kTypeRecordSize * i);
  out.write(buffer.data(), buffer.size());
  out.close();
}

void CDict::writeWordList() {
  std::vector<AddkeyRecord> addkeys;
  for (const AddkeySpec& k : spec_.addkeys) {
    AddkeyRecord r;
    // Interning may add texts the corpus did not contain, so the ids are gathered before words_ is
    // written. The count logged as nsym can thus exceed the one Save logged under wt.
    r.ident = words_.Intern(k.ident);
    r.lemmaKey = k.lemmaKey ? 1 : 0;
    r.defaultValue = words_.Intern(k.defaultValue);
    addkeys.push_back(r);
  }
  std::vector<TaxonomyRecord> taxonomies;
  for (const TaxonomySpec& t : spec_.taxonomies) taxonomies.push_back({words_.Intern(t.id), t.categoryCount});
  log(u"process", u"Wordlist");
  words_.Write(indexPath(kWordListFileName), addkeys, taxonomies,
               checkedInt32(static_cast<std::int64_t>(spec_.lemmaSchemes.size()), "lemma schemes"),
               spec_.reservedCount);
  stat(platform::format(u"<stat name=\"nsym\">%d</stat>", words_.Count()));
  stat(platform::format(u"<stat name=\"nht\">%d</stat>", words_.BucketCount()));
  stat(platform::format(u"<stat name=\"nlhc\">%d</stat>", words_.LongestChain()));
  stat(platform::format(u"<stat name=\"nsb\">%d</stat>", 2 * words_.TotalLength()));
  stat(platform::format(u"<stat name=\"maxwl\">%d</stat>", words_.LongestWordLength()));
  // With no longest word the id is negative, and an empty text is logged instead of looking it up.
  std::u16string_view longest =
      words_.LongestWordId() >= 0 ? words_.Text(words_.LongestWordId()) : std::u16string_view();
  // Words may hold what the log's markup cannot (XML 1.1 texts allow
  // control characters): the value is escaped like every other log text.
  stat(StatMessage(u"maxw").value(maxwText(longest)));
}

}  // namespace indexer
