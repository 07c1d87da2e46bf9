// indexer/store/word_table.cpp
#include "indexer/store/word_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "indexer/errors.h"
#include "indexer/store/index_file_writer.h"
#include "indexer/store/store_limits.h"

namespace indexer {
namespace {

// 4 MiB: large enough to be given huge pages (platform/large_array.h).
constexpr std::size_t kChunkUnits = std::size_t{2} << 20;

// Xor-shifts and multiplications by odd constants can each be undone, so two different inputs
// never give the same output; two texts can collide only through the folding in fullHash.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ull;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dull;
  h ^= h >> 33;
  return h;
}

// A hash of every unit of the text (the file's six-unit hash would put all
// words sharing a prefix into one chain).
std::uint64_t fullHash(std::u16string_view text) {
  // The length goes into the seed and the units are then mixed in four at a time, so a text of
  // nine units takes two rounds and leaves one unit over.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  const char16_t* p = text.data();
  std::size_t n = text.size();
  while (n >= 4) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = mix(h ^ v);
    p += 4;
    n -= 4;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (16 * i);
  // Up to three units are left over and fill at most the low 48 bits of v; their count goes into
  // the top two bits, clear of them.
  return mix(h ^ v ^ (static_cast<std::uint64_t>(n) << 62));
}

std::u16string_view untilNul(std::u16string_view text) {
  std::size_t nul = text.find(u'\0');
  return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

CWordTable::CWordTable() {
  std::fill(std::begin(shortIds_), std::end(shortIds_), -1);
  // The table must have slots before the first look-up, since the probes take their mask from
  // slots_.size() - 1.
  rehash(1 << 16);
}

// slots must be a power of two, as the mask picks the start slot, and larger than the number of
// words, or the search for an empty slot would not end. The words are known to differ, so their
// texts are not compared.
void CWordTable::rehash(std::size_t slots) {
  platform::LargeVector<std::uint64_t> fresh(slots, kEmptySlot);
  const std::size_t mask = slots - 1;
  for (std::size_t id = 0; id < words_.size(); ++id) {
    // The start slot needs the low bits of the hash, which a slot does not keep, so the hash comes
    // from words_.
    std::size_t i = words_[id].hash & mask;
    while (fresh[i] != kEmptySlot) i = (i + 1) & mask;
    fresh[i] = slotOf(words_[id].hash, static_cast<std::int32_t>(id));
  }
  slots_.swap(fresh);
}

std::uint64_t CWordTable::HashOf(std::u16string_view text) { return fullHash(untilNul(text)); }

const char16_t* CWordTable::store(std::u16string_view text) {
  const std::size_t need = text.size() + 1;
  if (chunks_.empty() || chunkSize_ - chunkUsed_ < need) {
    // A text too long for a normal chunk gets one of exactly its own size; what was left in the
    // chunk before stays unused.
    chunkSize_ = std::max(kChunkUnits, need);
    // Room, not zeros: a small corpus touches a few pages of a chunk, and
    // filling all of it first cost more than its whole dictionary.
    chunks_.emplace_back().reserve(chunkSize_);
    chunkUsed_ = 0;
  }
  // Within the capacity reserved, so the texts before never move.
  platform::LargeVector<char16_t>& chunk = chunks_.back();
  chunk.insert(chunk.end(), text.begin(), text.end());
  chunk.push_back(0);
  char16_t* dst = chunk.data() + chunkUsed_;
  chunkUsed_ += need;
  return dst;
}

std::int32_t CWordTable::Intern(std::u16string_view raw) {
  // The file's bucket count grows with the table, checked before the
  // look-up as the table always did.
  if (static_cast<std::int64_t>(words_.size()) >= capacity_) {
    capacity_ += kWordTableStep;
    buckets_ += kWordTableStep;
  }
  // Texts of at most one ASCII unit ("", "0" and the like come with nearly
  // every entry) are remembered by their unit; the first of each is
  // interned as any other text.
  if (raw.size() <= 1 && (raw.empty() || raw[0] < kShortTexts)) return internShort(raw);
  const std::u16string_view text = untilNul(raw);
  return insertOrFind(text, fullHash(text));
}

// The hash is not checked: one that differs from HashOf(raw) would miss a text already stored and
// give it a second id. Short texts go by their unit and leave the hash unread.
std::int32_t CWordTable::Intern(std::u16string_view raw, std::uint64_t hash) {
  if (static_cast<std::int64_t>(words_.size()) >= capacity_) {
    capacity_ += kWordTableStep;
    buckets_ += kWordTableStep;
  }
  if (raw.size() <= 1 && (raw.empty() || raw[0] < kShortTexts)) return internShort(raw);
  return insertOrFind(untilNul(raw), hash);
}

std::int32_t CWordTable::internShort(std::u16string_view raw) {
  const std::size_t slot = raw.empty() ? 0 : raw[0];
  if (shortIds_[slot] < 0) {
    const std::u16string_view text = untilNul(raw);
    // The text may be in the table while its slot here is still -1, as when "a" followed by a NUL
    // and more units was interned first, so this looks before it inserts.
    shortIds_[slot] = insertOrFind(text, fullHash(text));
  }
  return shortIds_[slot];
}

// Linear probing from the low bits of the hash. At most half the slots are filled between calls,
// so an empty one always ends the loop, and i then marks where the new word goes.
std::int32_t CWordTable::insertOrFind(std::u16string_view text, std::uint64_t h) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = h >> 32;
  std::size_t i = h & mask;
  for (; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    if (slots_[i] >> 32 != tag) continue;
    const auto id = static_cast<std::int32_t>(slots_[i] & 0xFFFFFFFFu);
    const Word& w = words_[static_cast<std::size_t>(id)];
    if (w.hash == h && static_cast<std::size_t>(w.length) == text.size() &&
        std::char_traits<char16_t>::compare(text.data(), w.text, text.size()) == 0)
      return id;
  }
  checkCanGrow(static_cast<std::int64_t>(words_.size()), "words in the word table");
  checkedInt32(static_cast<std::int64_t>(text.size()), "word length");
  try {
    const auto id = static_cast<std::int32_t>(words_.size());
    words_.push_back({store(text), static_cast<std::int32_t>(text.size()), -1, h});
    // The slot is filled after the word is stored, so a failed allocation leaves no slot pointing
    // at a missing word, and before rehash, which would make i stale.
    slots_[i] = slotOf(h, id);
    totalLength_ += static_cast<std::int64_t>(text.size()) + 1;
    if (static_cast<std::int32_t>(text.size()) > longestLength_) {
      longestLength_ = static_cast<std::int32_t>(text.size());
      longestId_ = id;
    }
    // With 65536 slots, the 32769th word doubles the table to 131072.
    if (2 * words_.size() > slots_.size()) rehash(2 * slots_.size());
    return id;
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("wordtable", 1, static_cast<std::int64_t>(text.size() + 1) * 2);
  }
}

std::int32_t CWordTable::Find(std::u16string_view raw) const {
  const std::u16string_view text = untilNul(raw);
  const std::uint64_t h = fullHash(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask; slots_[i] != kEmptySlot; i = (i + 1) & mask) {
    const auto id = static_cast<std::int32_t>(slots_[i] & 0xFFFFFFFFu);
    const Word& w = words_[static_cast<std::size_t>(id)];
    if (w.hash == h && static_cast<std::size_t>(w.length) == text.size() &&
        std::equal(text.begin(), text.end(), w.text))
      return id;
  }
  return -1;
}

std::u16string_view CWordTable::Text(std::int32_t id) const {
  const Word& w = words_[static_cast<std::size_t>(id)];
  return {w.text, static_cast<std::size_t>(w.length)};
}

// The file holds the header, the additional keys, the taxonomies, the bucket heads, the word
// records and last the texts, with words and texts in id order.
void CWordTable::Write(const std::filesystem::path& path, const std::vector<AddkeyRecord>& addkeys,
                       const std::vector<TaxonomyRecord>& taxonomies, std::int32_t lemmaSchemes,
                       std::int32_t reserved) {
  const std::int32_t n = Count();
  const std::int32_t m = checkedInt32(buckets_, "word-list bucket count");

  // The chains of the file: every word appended at the end of its bucket's
  // chain in id order, as the table would have linked them.
  std::vector<std::int32_t> heads(static_cast<std::size_t>(m), -1);
  std::vector<std::int32_t> tails(static_cast<std::size_t>(m), -1);
  std::vector<std::int32_t> lengths(static_cast<std::size_t>(m), 0);
  std::vector<std::int32_t> next(static_cast<std::size_t>(n), -1);
  longestChain_ = 0;
  for (std::int32_t id = 0; id < n; ++id) {
    const std::uint32_t b = wordListHash(Text(id), kHashedChars, kHashShift, static_cast<std::uint32_t>(m));
    if (heads[b] < 0)
      heads[b] = id;
    else
      next[static_cast<std::size_t>(tails[b])] = id;
    tails[b] = id;
    // lengths[b] is read before it is raised, so a word counts those ahead of it in its chain:
    // three words in one bucket give 2.
    longestChain_ = std::max(longestChain_, lengths[b]);
    ++lengths[b];
  }
  tails.clear();
  tails.shrink_to_fit();
  lengths.clear();
  lengths.shrink_to_fit();

  IndexFileWriter out;
  out.open(path, kWordListFileName);
  WordListHeader h;
  h.words = n;
  h.buckets = m;
  h.addkeys = checkedInt32(static_cast<std::int64_t>(addkeys.size()), "additional keys");
  h.reserved = reserved;
  h.taxonomies = checkedInt32(static_cast<std::int64_t>(taxonomies.size()), "taxonomies");
  h.lemmaSchemes = lemmaSchemes;
  unsigned char buf[kWordListHeaderSize];
  encodeWordListHeader(h, buf);
  out.write(buf, sizeof buf);
  for (const AddkeyRecord& r : addkeys) {
    encodeAddkeyRecord(r, buf);
    out.write(buf, kAddkeyRecordSize);
  }
  for (const TaxonomyRecord& r : taxonomies) {
    encodeTaxonomyRecord(r, buf);
    out.write(buf, kTaxonomyRecordSize);
  }

  std::vector<unsigned char> block;
  block.reserve(1 << 16);
  // A block is written once it reaches 65536 bytes and may run past that by the last piece added;
  // force writes out what remains at the end.
  auto flushIfFull = [&](bool force) {
    if (force || block.size() >= (1 << 16)) {
      out.write(block.data(), block.size());
      block.clear();
    }
  };
  for (std::int32_t v : heads) {
    block.resize(block.size() + 4);
    putI32(block.data() + block.size() - 4, v);
    flushIfFull(false);
  }
  for (std::int32_t id = 0; id < n; ++id) {
    const Word& w = words_[static_cast<std::size_t>(id)];
    block.resize(block.size() + kWordRecordSize);
    encodeWordRecord({w.length, next[static_cast<std::size_t>(id)], w.firstEntry},
                     block.data() + block.size() - kWordRecordSize);
    flushIfFull(false);
  }
  for (std::int32_t id = 0; id < n; ++id) {
    // The units go out low byte first and without terminators; a text's place follows from adding
    // up the lengths of the words before it.
    for (char16_t u : Text(id)) {
      block.push_back(static_cast<unsigned char>(u & 0xFF));
      block.push_back(static_cast<unsigned char>(u >> 8));
    }
    flushIfFull(false);
  }
  flushIfFull(true);
  out.close();
}

}  // namespace indexer
