// indexer/store/index_checker.cpp
#include "indexer/store/index_checker.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "indexer/store/block_codec.h"
#include "index_core/thread_format.h"
#include "platform/namespaces.h"

namespace indexer {
namespace {

using platform::Status;

std::string str(std::int64_t v) { return std::to_string(v); }

// Replaces the contents of out with the whole file. An empty file gives an empty vector and
// success, so callers check the size before they decode a header.
Status readFile(const std::filesystem::path& path, std::vector<unsigned char>& out) {
  platform::InputFile in;
  Status s = in.open(path);
  if (!s) return s;
  out.resize(static_cast<std::size_t>(in.size()));
  if (out.empty()) return Status::ok();
  return in.readAt(0, out.data(), out.size());
}

// Compares two entries in the dictionary's key order.
int compareEntries(const DictEntryRecord& a, const DictEntryRecord& b) {
  // The array order is the sort order: key first, then kind, then the four qualifiers. The first
  // field that differs decides.
  const std::int32_t wa[6] = {a.key, a.kind, a.qualifier1, a.qualifier2, a.qualifier3, a.qualifier4};
  const std::int32_t wb[6] = {b.key, b.kind, b.qualifier1, b.qualifier2, b.qualifier3, b.qualifier4};
  for (int i = 0; i < 6; ++i) {
    // Ids are compared as unsigned numbers with their bytes swapped, so the order is not numeric.
    // Id 1 becomes 0x01000000 and id 256 becomes 0x00010000, which puts 256 before 1. A plain
    // comparison here would report correctly sorted dictionaries as out of order.
    const std::uint32_t x = swapU32(static_cast<std::uint32_t>(wa[i]));
    const std::uint32_t y = swapU32(static_cast<std::uint32_t>(wb[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // Key values, unlike the six fields above, are compared as plain signed numbers over the length
  // both lists share. If that part is equal, the shorter list sorts first, and form is the last
  // tie-break. A result of 0 means the two entries agree in all compared fields.
  const std::int32_t common = std::min(a.valueCount, b.valueCount);
  for (std::int32_t i = 0; i < common; ++i)
    if (a.values[i] != b.values[i]) return a.values[i] < b.values[i] ? -1 : 1;
  if (a.valueCount != b.valueCount) return a.valueCount < b.valueCount ? -1 : 1;
  if (a.form != b.form) return a.form < b.form ? -1 : 1;
  return 0;
}

// Tells whether two content entries belong to the same form of a lemma: same key and same key
// values. Qualifiers and the form field are deliberately left out of the test, so entries that
// differ only there count as one form. The value counts are compared first, which keeps std::equal
// inside both lists.
bool sameForm(const DictEntryRecord& a, const DictEntryRecord& b) {
  return a.kind == kContent && b.kind == kContent && a.key == b.key && a.valueCount == b.valueCount &&
         std::equal(a.values.begin(), a.values.begin() + a.valueCount, b.values.begin());
}

}  // namespace

// ----------------------------------------------------------- SplitFileReader

Status SplitFileReader::Open(const std::filesystem::path& base, ByteOrder order, std::size_t recordSize) {
  // Drops the state of an earlier Open, so a reader can be reused. If Open fails later on, parts_
  // and dir_ may be partly filled, and ReadBlock must not be called.
  base_ = base;
  recordSize_ = recordSize;
  parts_.clear();
  dir_.clear();
  const std::string name = base.filename().string();
  platform::InputFile part0;
  Status s = part0.open(base);
  if (!s) return s;
  unsigned char head[kSplitHeaderSize];
  if (part0.size() < kSplitHeaderSize) return Status::corruption(name, "shorter than its header");
  s = part0.readAt(0, head, sizeof head);
  if (!s) return s;
  header_ = decodeSplitFileHeader(head, order);
  // Callers work out how many records a block holds from kBlockRecords and not from the header, so
  // a file with another block size cannot be read.
  if (header_.recordsPerBlock != kBlockRecords)
    return Status::corruption(name, "records per block " + str(header_.recordsPerBlock));
  // Must come before the directory size is computed, because a negative count cast to an unsigned
  // type would become huge.
  if (header_.blocks < 0) return Status::corruption(name, "block count " + str(header_.blocks));
  if (header_.parts < 1 || header_.parts > kMaxParts)
    return Status::corruption(name, "part count " + str(header_.parts));
  // The block directory follows the header directly in part 0, and dirEnd is where block data may
  // begin. Comparing it with the file size first keeps the allocation below within what the file
  // really holds.
  const std::uint64_t dirEnd = kSplitHeaderSize + kBlockDirEntrySize * static_cast<std::uint64_t>(header_.blocks);
  if (part0.size() < dirEnd) return Status::corruption(name, "block directory cut short");
  std::vector<unsigned char> dir(static_cast<std::size_t>(dirEnd - kSplitHeaderSize));
  if (!dir.empty()) {
    s = part0.readAt(kSplitHeaderSize, dir.data(), dir.size());
    if (!s) return s;
  }
  parts_.push_back(std::move(part0));
  // Part 0 is the base file itself. Further parts lie in the same directory under names derived
  // from the base name and the part number. They stay open in parts_ for ReadBlock.
  for (int k = 1; k < header_.parts; ++k) {
    platform::InputFile part;
    std::filesystem::path p = base;
    p.replace_filename(splitPartFileName(name, k));
    s = part.open(p);
    if (!s) return s;
    parts_.push_back(std::move(part));
  }
  // The loop checks that blocks run forward through the parts without overlapping. lastEnd starts
  // at dirEnd, so the first block in part 0 cannot reach into the header or the directory.
  std::int32_t lastPart = 0;
  std::uint64_t lastEnd = dirEnd;
  for (std::int32_t b = 0; b < header_.blocks; ++b) {
    BlockDirEntry e = decodeBlockDirEntry(dir.data() + kBlockDirEntrySize * static_cast<std::size_t>(b), order);
    const std::string where = name + " block " + str(b);
    if (e.part < lastPart || e.part >= header_.parts)
      return Status::corruption(where, "part " + str(e.part));
    // Offsets count from the start of their own part, so the lower bound falls back to 0 when the
    // part changes. Gaps between blocks are accepted, overlaps are not.
    if (e.part != lastPart) lastEnd = 0;
    if (e.offset < 0 || static_cast<std::uint64_t>(e.offset) < lastEnd)
      return Status::corruption(where, "offset " + str(e.offset) + " overlaps what precedes it");
    if (e.length <= 0 || e.length > header_.longestBlock)
      return Status::corruption(where, "length " + str(e.length));
    // Added in 64 bits, so a large offset plus a length cannot wrap around and slip past the size
    // test. Both values are known to be non-negative by now.
    const std::uint64_t end = static_cast<std::uint64_t>(e.offset) + static_cast<std::uint64_t>(e.length);
    if (end > parts_[static_cast<std::size_t>(e.part)].size() || end >= kPartLimit)
      return Status::corruption(where, "ends at " + str(static_cast<std::int64_t>(end)) + ", past its part");
    lastPart = e.part;
    lastEnd = end;
    dir_.push_back(e);
  }
  // The last block has to lie in the last part; otherwise the header promises parts that hold no
  // blocks at the end. A file without blocks is exempt, since lastPart is then still 0.
  if (header_.blocks > 0 && lastPart != header_.parts - 1)
    return Status::corruption(name, "part count " + str(header_.parts) + ", blocks end in part " + str(lastPart));
  return Status::ok();
}

Status SplitFileReader::ReadBlock(std::int32_t b, std::int64_t records, std::vector<unsigned char>& out) const {
  // b must be a valid index into the directory and is not checked here. Open has already verified
  // that the offset and length lie inside the part.
  const BlockDirEntry& e = dir_[static_cast<std::size_t>(b)];
  std::vector<unsigned char> packed(static_cast<std::size_t>(e.length));
  Status s = parts_[static_cast<std::size_t>(e.part)].readAt(static_cast<std::uint64_t>(e.offset), packed.data(),
                                                             packed.size());
  if (!s) return s;
  // The directory stores just the packed length, so the caller has to supply the record count.
  // Records times record size gives inflateBlock the unpacked size to expect.
  return inflateBlock(packed.data(), packed.size(), static_cast<std::size_t>(records) * recordSize_, out,
                      base_.filename().string() + " block " + str(b));
}

// ------------------------------------------------------------------ loading

Status IndexChecker::Load(const std::filesystem::path& dir) {
  // The order of loading matters. The word list sets order_ and the number of additional keys,
  // which fixes the dictionary's record size. The dictionary's frequencies in turn give loadSplit
  // its record total. After a failure the remaining steps are skipped and the first error is
  // returned.
  Status s = loadWordList(dir);
  if (s) s = loadDictionary(dir);
  if (s) s = loadTypes(dir);
  // loadLemmaTable appends to this vector, so it has to be emptied for a second Load not to add to
  // the first.
  lemmaTables_.clear();
  // Table 0 comes first, then one per additional key, then one per lemma scheme. With 2 additional
  // keys and 1 scheme, t runs from 0 to 3 and four tables are loaded.
  for (int t = 0; s && t <= wl_.addkeys + wl_.lemmaSchemes; ++t) s = loadLemmaTable(dir, t);
  std::vector<unsigned char> raw;
  if (s) s = loadSplit(dir, kLocsFileName, kLocRecordSize, locsHeader_, locsDir_, raw);
  if (s) {
    locs_.resize(raw.size() / kLocRecordSize);
    for (std::size_t i = 0; i < locs_.size(); ++i) locs_[i] = decodeLocRecord(raw.data() + kLocRecordSize * i, order_);
    // raw is used again for the second split file, which is fine because the location records have
    // been decoded out of it by now.
    s = loadSplit(dir, kThreadFileName, kThreadEntrySize, threadHeader_, threadDir_, raw);
  }
  if (s) {
    threads_.resize(raw.size() / 4);
    for (std::size_t i = 0; i < threads_.size(); ++i) threads_[i] = getI32(raw.data() + 4 * i, order_);
    s = loadAccel(dir);
  }
  return s;
}

Status IndexChecker::loadWordList(const std::filesystem::path& dir) {
  std::vector<unsigned char> f;
  Status s = readFile(dir / kWordListFileName, f);
  if (!s) return s;
  const std::string name = kWordListFileName;
  if (f.size() < kWordListHeaderSize) return Status::corruption(name, "shorter than its header");
  // The byte order is recognised from the signature and kept in order_, which the loaders of the
  // other files rely on. Nothing may be decoded with order_ before this call.
  if (!detectIndexByteOrder(f.data(), order_))
    return Status::corruption(name, "bad index signature " + str(getU32(f.data())));
  wl_ = decodeWordListHeader(f.data(), order_);
  if (wl_.version != kIndexVersion)
    return Status::unsupported(name, "index version " + str(wl_.version) + ", this build reads " + str(kIndexVersion));
  // These counts are cast to unsigned sizes below, where a negative one would turn into an
  // enormous allocation.
  if (wl_.words < 0 || wl_.buckets < 0 || wl_.addkeys < 0 || wl_.taxonomies < 0 || wl_.lemmaSchemes < 0)
    return Status::corruption(name, "negative count in the header");
  if (wl_.hashedChars < 0 || wl_.shift < 0) return Status::corruption(name, "bad hash parameters");
  // The bytes before the texts are filled by the header and the fixed-size records the counts
  // describe. Once the file is known to reach this far, the readI32 results below can be ignored.
  const std::uint64_t textsAt = wordListTextsOffset(wl_);
  if (f.size() < textsAt) return Status::corruption(name, "cut short before the texts");
  // The reader moves through the file in sequence, so the four loops must stay in this order:
  // additional keys, taxonomies, buckets, word records.
  ByteReader in(std::span<const unsigned char>(f).subspan(kWordListHeaderSize), order_);
  addkeys_.resize(static_cast<std::size_t>(wl_.addkeys));
  for (AddkeyRecord& r : addkeys_) (void)(in.readI32(r.ident) && in.readI32(r.lemmaKey) && in.readI32(r.defaultValue));
  taxonomies_.resize(static_cast<std::size_t>(wl_.taxonomies));
  for (TaxonomyRecord& r : taxonomies_) (void)(in.readI32(r.id) && in.readI32(r.categories));
  buckets_.resize(static_cast<std::size_t>(wl_.buckets));
  for (std::int32_t& b : buckets_) (void)in.readI32(b);
  wordRecords_.resize(static_cast<std::size_t>(wl_.words));
  // Sums the text lengths in UTF-16 units. It is 64 bits wide because many int32 lengths are added
  // up.
  std::uint64_t units = 0;
  for (WordRecord& r : wordRecords_) {
    (void)(in.readI32(r.length) && in.readI32(r.next) && in.readI32(r.firstEntry));
    if (r.length < 0) return Status::corruption(name, "negative word length");
    units += static_cast<std::uint64_t>(r.length);
  }
  // The size must match exactly, not just be large enough. Two words of 3 and 5 units make 8
  // units, so 16 bytes have to follow textsAt. This test is also what keeps the text loop below
  // from reading past the end of f.
  if (f.size() != textsAt + 2 * units)
    return Status::corruption(name, "holds " + str(static_cast<std::int64_t>(f.size())) + " bytes, its counts make " +
                                        str(static_cast<std::int64_t>(textsAt + 2 * units)));
  texts_.resize(wordRecords_.size());
  // Texts are stored one after another without separators. Only the lengths in the word records
  // tell where one ends and the next begins, so at carries on from word to word.
  std::size_t at = static_cast<std::size_t>(textsAt);
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    std::u16string& t = texts_[i];
    t.resize(static_cast<std::size_t>(wordRecords_[i].length));
    for (char16_t& c : t) {
      c = static_cast<char16_t>(getU16(f.data() + at, order_));
      at += 2;
    }
  }
  return Status::ok();
}

Status IndexChecker::loadDictionary(const std::filesystem::path& dir) {
  std::vector<unsigned char> f;
  Status s = readFile(dir / kDictFileName, f);
  if (!s) return s;
  // Each entry has room for one value per additional key, so the record size comes from the word
  // list header. The file has no header of its own, and the entry count follows from its size.
  const std::uint64_t size = dictRecordSize(wl_.addkeys);
  if (f.size() % size != 0)
    return Status::corruption(kDictFileName, "size " + str(static_cast<std::int64_t>(f.size())) +
                                                 " is no multiple of the record size " + str(static_cast<std::int64_t>(size)));
  dict_.resize(f.size() / size);
  for (std::size_t e = 0; e < dict_.size(); ++e) dict_[e] = decodeDictEntry(f.data() + e * size, wl_.addkeys, order_);
  return Status::ok();
}

Status IndexChecker::loadTypes(const std::filesystem::path& dir) {
  std::vector<unsigned char> f;
  Status s = readFile(dir / kTypeFileName, f);
  if (!s) return s;
  if (f.size() % kTypeRecordSize != 0) return Status::corruption(kTypeFileName, "size is no multiple of 16");
  types_.resize(f.size() / kTypeRecordSize);
  for (std::size_t i = 0; i < types_.size(); ++i) types_[i] = decodeTypeRecord(f.data() + kTypeRecordSize * i, order_);
  return Status::ok();
}

Status IndexChecker::loadLemmaTable(const std::filesystem::path& dir, int number) {
  std::vector<unsigned char> f;
  const std::string name = lemmaTableFileName(number);
  Status s = readFile(dir / name, f);
  if (!s) return s;
  if (f.size() < kLemmaHeaderSize) return Status::corruption(name, "shorter than its header");
  LemmaTableImage t;
  t.header = decodeLemmaTableHeader(f.data(), order_);
  if (t.header.lemmas < 0 || t.header.columns < 0) return Status::corruption(name, "negative count in the header");
  ByteReader in(std::span<const unsigned char>(f).subspan(kLemmaHeaderSize), order_);
  // Lemmas vary in length: a fixed head, then the table's columns, then as many forms as the head
  // says. They can't be indexed directly and have to be read in order.
  for (std::int32_t l = 0; l < t.header.lemmas; ++l) {
    LemmaImage lemma;
    if (!in.readI32(lemma.head.frequency) || !in.readI32(lemma.head.forms) || !in.readI32(lemma.head.next) ||
        lemma.head.forms < 0)
      return Status::corruption(name, "lemma " + str(l) + " cut short");
    lemma.columns.resize(static_cast<std::size_t>(t.header.columns));
    for (std::int32_t& c : lemma.columns)
      if (!in.readI32(c)) return Status::corruption(name, "lemma " + str(l) + " cut short");
    // Compares the form count with the bytes left before allocating. Dividing the remainder,
    // instead of multiplying the count, avoids overflow. It also means the reads of the forms
    // below cannot run short, so their results are ignored.
    if (in.remaining() / kLemmaFormSize < static_cast<std::size_t>(lemma.head.forms))
      return Status::corruption(name, "forms of lemma " + str(l) + " cut short");
    lemma.forms.resize(static_cast<std::size_t>(lemma.head.forms));
    for (LemmaForm& fm : lemma.forms) (void)(in.readI32(fm.firstEntry) && in.readI32(fm.entryCount) && in.readI32(fm.frequency));
    t.lemmas.push_back(std::move(lemma));
  }
  if (in.remaining() != 0) return Status::corruption(name, str(static_cast<std::int64_t>(in.remaining())) + " bytes after the last lemma");
  lemmaTables_.push_back(std::move(t));
  return Status::ok();
}

// Reads a split file completely and leaves its records unpacked and joined in raw. header and
// directory receive copies of the reader's data. dict_ must be loaded already.
Status IndexChecker::loadSplit(const std::filesystem::path& dir, const char* name, std::size_t recordSize,
                               SplitFileHeader& header, std::vector<BlockDirEntry>& directory,
                               std::vector<unsigned char>& raw) {
  std::int64_t total = 0;
  // The file does not have to state its record count: there is one record per occurrence, so the
  // sum of the entry frequencies is the count.
  for (const DictEntryRecord& e : dict_) total += e.frequency;
  SplitFileReader reader;
  Status s = reader.Open(dir / name, order_, recordSize);
  if (!s) return s;
  header = reader.Header();
  directory = reader.Directory();
  if (header.blocks != splitBlockCount(total))
    return Status::corruption(name, str(header.blocks) + " blocks for " + str(total) + " records");
  raw.clear();
  raw.reserve(static_cast<std::size_t>(total) * recordSize);
  std::vector<unsigned char> block;
  for (std::int32_t b = 0; b < header.blocks; ++b) {
    // Each block but the last is full. With a total of 2 * kBlockRecords + 5, blocks 0 and 1 hold
    // kBlockRecords each and block 2 holds the remaining 5.
    const std::int64_t records = std::min<std::int64_t>(kBlockRecords, total - static_cast<std::int64_t>(b) * kBlockRecords);
    s = reader.ReadBlock(b, records, block);
    if (!s) return s;
    raw.insert(raw.end(), block.begin(), block.end());
  }
  return Status::ok();
}

Status IndexChecker::loadAccel(const std::filesystem::path& dir) {
  std::vector<unsigned char> f;
  Status s = readFile(dir / kAccelFileName, f);
  if (!s) return s;
  if (f.size() < kAccelHeaderSize) return Status::corruption(kAccelFileName, "shorter than its header");
  accel_ = decodeAccelHeader(f.data(), order_);
  if (accel_.width < 0 || accel_.rows < 0) return Status::corruption(kAccelFileName, "negative count in the header");
  // Two non-negative 32-bit counts are multiplied in 64 bits, so the product cannot overflow
  // before it is compared with the file size.
  const std::uint64_t elements = static_cast<std::uint64_t>(accel_.width) * static_cast<std::uint64_t>(accel_.rows);
  if (f.size() != kAccelHeaderSize + 4 * elements)
    return Status::corruption(kAccelFileName, "size does not match " + str(accel_.rows) + " rows of " + str(accel_.width));
  accelRows_.resize(static_cast<std::size_t>(elements));
  for (std::size_t i = 0; i < accelRows_.size(); ++i) accelRows_[i] = getI32(f.data() + kAccelHeaderSize + 4 * i, order_);
  return Status::ok();
}

// ---------------------------------------------------------------- look-ups

std::int32_t IndexChecker::Lookup(std::u16string_view text) const {
  // With no buckets there is nothing to hash into, so each text counts as not found.
  if (buckets_.empty()) return -1;
  const std::uint32_t b = wordListHash(text, static_cast<std::uint32_t>(wl_.hashedChars),
                                       static_cast<std::uint32_t>(wl_.shift), static_cast<std::uint32_t>(buckets_.size()));
  std::int32_t id = buckets_[b];
  // The range test and the step limit let a look-up finish even on a damaged index. A chain that
  // loops is left after about as many steps as there are words. This matters because the checks
  // call Lookup before anything is known about the chains.
  for (std::size_t steps = 0; id >= 0 && id < WordCount() && steps <= texts_.size(); ++steps) {
    if (texts_[static_cast<std::size_t>(id)] == text) return id;
    id = wordRecords_[static_cast<std::size_t>(id)].next;
  }
  return -1;
}

EntryTexts IndexChecker::EntryKeyTexts(std::int32_t e) const {
  const DictEntryRecord& r = Entry(e);
  // Turns an id into its text, with a visible placeholder for an id outside the word list, so that
  // entries of a damaged index can still be shown.
  auto text = [&](std::int32_t id) {
    return id >= 0 && id < WordCount() ? std::u16string(Text(id)) : std::u16string(u"<bad id>");
  };
  EntryTexts t;
  t.kind = r.kind;
  // The slots do not follow the sort order: the four qualifiers come first, then the key in slot 4
  // and the form in slot 5. Code that reads the array depends on these positions.
  t.texts[0] = text(r.qualifier1);
  t.texts[1] = text(r.qualifier2);
  t.texts[2] = text(r.qualifier3);
  t.texts[3] = text(r.qualifier4);
  t.texts[4] = text(r.key);
  t.texts[5] = text(r.form);
  for (std::int32_t i = 0; i < r.valueCount && i < static_cast<std::int32_t>(r.values.size()); ++i)
    t.values.push_back(text(r.values[i]));
  return t;
}

// ----------------------------------------------------------------- checking

std::vector<std::string> IndexChecker::Check() const {
  // Each check appends its findings and carries on, so one run can report problems from several
  // areas. An empty result means that none was found. The index must have been loaded successfully
  // first.
  std::vector<std::string> problems;
  checkWords(problems);
  checkDictionary(problems);
  checkOccurrences(problems);
  checkLemmaTables(problems);
  checkAccelerators(problems);
  return problems;
}

void IndexChecker::checkWords(std::vector<std::string>& problems) const {
  const std::int32_t n = WordCount();
  // This fails for a word that its chain does not reach, and also for a repeated text, because
  // Lookup returns the first match on the chain.
  for (std::int32_t id = 0; id < n; ++id)
    if (Lookup(Text(id)) != id) problems.push_back("word " + str(id) + " does not look up to itself");
  std::int64_t chained = 0;
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    std::int32_t previous = -1;
    for (std::int32_t id = buckets_[b]; id >= 0; id = wordRecords_[static_cast<std::size_t>(id)].next) {
      // Requiring strictly rising ids below n does two jobs: it checks the order and guarantees
      // that the walk ends, since a loop would have to step back to an earlier id.
      if (id >= n || id <= previous) {
        problems.push_back("chain of bucket " + str(static_cast<std::int64_t>(b)) + " is not in ascending id order");
        break;
      }
      if (wordListHash(Text(id), static_cast<std::uint32_t>(wl_.hashedChars), static_cast<std::uint32_t>(wl_.shift),
                       static_cast<std::uint32_t>(buckets_.size())) != b)
        problems.push_back("word " + str(id) + " is chained in a bucket its hash does not name");
      previous = id;
      ++chained;
    }
  }
  // Together with the hash test above, this shows that the words are all on a chain. A word
  // missing from its chain makes the count too small.
  if (chained != n) problems.push_back(str(chained) + " words chained, the list has " + str(n));
  // Rebuilds each word's first dictionary entry from the places where the key changes. Entries
  // with keys 3, 3, 7 give first[3] = 0 and first[7] = 2. Words that are no entry's key keep -1.
  std::vector<std::int32_t> first(static_cast<std::size_t>(n), -1);
  for (std::size_t e = 0; e < dict_.size(); ++e) {
    const std::int32_t key = dict_[e].key;
    if (key >= 0 && key < n && (e == 0 || dict_[e - 1].key != key)) first[static_cast<std::size_t>(key)] = static_cast<std::int32_t>(e);
  }
  for (std::int32_t id = 0; id < n; ++id)
    if (wordRecords_[static_cast<std::size_t>(id)].firstEntry != first[static_cast<std::size_t>(id)])
      problems.push_back("word " + str(id) + " names first entry " + str(wordRecords_[static_cast<std::size_t>(id)].firstEntry) +
                         ", expected " + str(first[static_cast<std::size_t>(id)]));
  for (const AddkeyRecord& r : addkeys_)
    if (r.ident < 0 || r.ident >= n || r.defaultValue < 0 || r.defaultValue >= n)
      problems.push_back("additional-key record with a bad string id");
  for (const TaxonomyRecord& r : taxonomies_)
    if (r.id < 0 || r.id >= n) problems.push_back("taxonomy record with a bad string id");
}

void IndexChecker::checkDictionary(std::vector<std::string>& problems) const {
  const std::int32_t n = WordCount();
  auto badId = [&](std::int32_t id) { return id < 0 || id >= n; };
  // Either look-up gives -1 if the word is not in the list. The qualifier2 >= 0 test below keeps
  // that -1 from matching a damaged field.
  const std::int32_t unitId = Lookup(u"unit"), scopeId = Lookup(u"scope");
  // Entries own consecutive ranges of positions without gaps. Frequencies 3 and 2 mean first
  // occurrences 0 and 3, and the next entry has to start at 5.
  std::int64_t running = 0;
  // Row numbers in the accelerator field start at 1, because 0 means that the entry has no row.
  std::int32_t nextRow = 1;
  // Maps a type to its index in types, which is filled in order of first appearance. last holds
  // the newest entry seen for each type, and chain collects the links expected between entries.
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::size_t> typeIndex;
  std::vector<TypeRecord> types;
  std::vector<std::int32_t> last;
  std::vector<std::int32_t> chain(dict_.size(), -1);
  for (std::size_t e = 0; e < dict_.size(); ++e) {
    const DictEntryRecord& r = dict_[e];
    const std::string what = "entry " + str(static_cast<std::int64_t>(e));
    if (r.kind < 0 || r.kind >= kStreamKindCount) problems.push_back(what + ": kind " + str(r.kind));
    if (badId(r.key) || badId(r.qualifier1) || badId(r.qualifier2) || badId(r.qualifier3) || badId(r.qualifier4) ||
        badId(r.form))
      problems.push_back(what + ": a key field is no string id");
    // An entry with a bad value count is left here, before its values are indexed. It takes no
    // part in the running total, the row numbers or the types.
    if (r.valueCount < 0 || r.valueCount > wl_.addkeys) {
      problems.push_back(what + ": value count " + str(r.valueCount));
      continue;
    }
    // Slots in use must hold string ids and the rest must be 0. With 3 additional keys and a value
    // count of 1, slot 0 needs an id while slots 1 and 2 must be 0.
    for (std::int32_t i = 0; i < wl_.addkeys; ++i)
      if (i < r.valueCount ? badId(r.values[i]) : r.values[i] != 0)
        problems.push_back(what + ": key value " + str(i) + " is " + str(r.values[i]));
    if (r.frequency <= 0) problems.push_back(what + ": frequency " + str(r.frequency));
    if (r.first != running) problems.push_back(what + ": first occurrence " + str(r.first) + ", expected " + str(running));
    running += r.frequency;
    // Uses >= so that a duplicate of the preceding entry is reported as well as one out of order.
    if (e > 0 && compareEntries(dict_[e - 1], r) >= 0) problems.push_back(what + " does not follow its predecessor in key order");
    // An entry gets a row if it occurs more often than kAccelThreshold, or, whatever its
    // frequency, if it is a kGattv entry whose qualifier2 is "unit" or "scope". Rows are numbered
    // in dictionary order, so this condition has to match the one used to build the index exactly.
    const bool accelerated = r.frequency > kAccelThreshold ||
                             (r.kind == kGattv && r.qualifier2 >= 0 && (r.qualifier2 == unitId || r.qualifier2 == scopeId));
    if (accelerated ? r.accelerator != nextRow : r.accelerator != 0)
      problems.push_back(what + ": accelerator field " + str(r.accelerator));
    if (accelerated) ++nextRow;
    // What makes a type depends on the kind. Normally the kind alone does; kGatt entries are told
    // apart by qualifier2 too, and kLatt entries by qualifier2 and qualifier4. Unused places stay
    // 0.
    std::tuple<std::int32_t, std::int32_t, std::int32_t> type{r.kind, 0, 0};
    if (r.kind == kGatt) type = {r.kind, r.qualifier2, 0};
    if (r.kind == kLatt) type = {r.kind, r.qualifier2, r.qualifier4};
    // types.size() is the index a new type is about to get. If the type is known already,
    // try_emplace changes nothing and it points to the existing index.
    auto [it, fresh] = typeIndex.try_emplace(type, types.size());
    if (fresh) {
      types.push_back({r.kind, r.qualifier4, r.qualifier2, static_cast<std::int32_t>(e)});
      last.push_back(static_cast<std::int32_t>(e));
    } else {
      // Links the previous entry of the type to this one. If entries 0, 4 and 9 share a type,
      // chain[0] is 4, chain[4] is 9 and chain[9] stays -1.
      chain[static_cast<std::size_t>(last[it->second])] = static_cast<std::int32_t>(e);
      last[it->second] = static_cast<std::int32_t>(e);
    }
  }
  for (std::size_t e = 0; e < dict_.size(); ++e)
    if (dict_[e].chain != chain[e])
      problems.push_back("entry " + str(static_cast<std::int64_t>(e)) + ": chain " + str(dict_[e].chain) + ", expected " + str(chain[e]));
  if (nextRow - 1 != accel_.rows) problems.push_back(str(nextRow - 1) + " accelerated entries, nvdbaccel has " + str(accel_.rows) + " rows");
  if (types.size() != types_.size()) {
    problems.push_back("nvdbtype holds " + str(static_cast<std::int64_t>(types_.size())) + " types, the dictionary makes " +
                       str(static_cast<std::int64_t>(types.size())));
  } else {
    // Types are compared by position, so nvdbtype must list them in the order in which the
    // dictionary first uses them.
    for (std::size_t i = 0; i < types.size(); ++i)
      if (types[i].kind != types_[i].kind || types[i].qualifier2 != types_[i].qualifier2 ||
          types[i].qualifier4 != types_[i].qualifier4 || types[i].firstEntry != types_[i].firstEntry)
        problems.push_back("type " + str(static_cast<std::int64_t>(i)) + " differs from the dictionary's");
  }
}

void IndexChecker::checkOccurrences(std::vector<std::string>& problems) const {
  const auto total = static_cast<std::int64_t>(locs_.size());
  std::vector<bool> seen(locs_.size(), false);
  for (std::size_t e = 0; e < dict_.size(); ++e) {
    const DictEntryRecord& r = dict_[e];
    std::int32_t previous = -1;
    // The end of the range is computed in 64 bits and cut off at total, so a frequency that is too
    // large neither overflows nor reads past locs_.
    for (std::int64_t p = r.first; p < static_cast<std::int64_t>(r.first) + r.frequency && p < total; ++p) {
      const LocRecord& loc = locs_[static_cast<std::size_t>(p)];
      if (loc.entry != static_cast<std::int32_t>(e))
        problems.push_back("position " + str(p) + " names entry " + str(loc.entry) + " inside the range of entry " +
                           str(static_cast<std::int64_t>(e)));
      // Locations must rise strictly inside an entry's range. checkAccelerators depends on this
      // when it searches and scans by location.
      if (loc.location <= previous)
        problems.push_back("occurrences of entry " + str(static_cast<std::int64_t>(e)) + " do not ascend at position " + str(p));
      previous = loc.location;
    }
  }
  for (std::size_t p = 0; p < locs_.size(); ++p) {
    const LocRecord& loc = locs_[p];
    // There are as many positions as locations, so if each number is in range and none repeats,
    // the numbers form a permutation. The range tests come first because seen is indexed with the
    // same number.
    if (loc.location < 0 || loc.location >= total || seen[static_cast<std::size_t>(loc.location)]) {
      problems.push_back("location number " + str(loc.location) + " at position " + str(static_cast<std::int64_t>(p)) +
                         " breaks the permutation of 0.." + str(total - 1));
      continue;
    }
    seen[static_cast<std::size_t>(loc.location)] = true;
    // A scope is itself a location number and may not lie after the location that refers to it;
    // pointing to itself is allowed.
    if (loc.scope < 0 || loc.scope > loc.location)
      problems.push_back("location " + str(loc.location) + " has scope " + str(loc.scope));
    // locs_ is ordered by entry and threads_ by location, and the two must agree. If a position
    // holds entry 2 at location 9, threads_[9] has to be 2. The size test allows for a thread file
    // that is too short, which is reported once below.
    if (static_cast<std::size_t>(loc.location) < threads_.size() && threads_[static_cast<std::size_t>(loc.location)] != loc.entry)
      problems.push_back("nvdbthread names entry " + str(threads_[static_cast<std::size_t>(loc.location)]) + " for location " +
                         str(loc.location) + " of entry " + str(loc.entry));
  }
  if (static_cast<std::int64_t>(threads_.size()) != total)
    problems.push_back("nvdbthread holds " + str(static_cast<std::int64_t>(threads_.size())) + " entries for " + str(total) + " locations");
}

void IndexChecker::checkLemmaTables(std::vector<std::string>& problems) const {
  for (std::size_t t = 0; t < lemmaTables_.size(); ++t) {
    const LemmaTableImage& table = lemmaTables_[t];
    const std::string name = lemmaTableFileName(static_cast<int>(t));
    // Table 0 and the tables of the additional keys have exactly one column. The tables of lemma
    // schemes, which come after them, may have another number.
    if (t <= static_cast<std::size_t>(wl_.addkeys) && table.header.columns != 1)
      problems.push_back(name + ": " + str(table.header.columns) + " columns");
    // Counts how many forms of this table contain each dictionary entry, for the coverage test
    // after the lemma loop.
    std::vector<int> covered(dict_.size(), 0);
    std::int64_t total = 0;
    for (std::size_t l = 0; l < table.lemmas.size(); ++l) {
      const LemmaImage& lemma = table.lemmas[l];
      const std::string what = name + " lemma " + str(static_cast<std::int64_t>(l));
      std::int64_t frequency = 0;
      for (const LemmaForm& f : lemma.forms) {
        if (f.firstEntry < 0 || f.entryCount <= 0 || static_cast<std::int64_t>(f.firstEntry) + f.entryCount > EntryCount()) {
          problems.push_back(what + ": form outside the dictionary");
          continue;
        }
        std::int64_t sum = 0;
        const DictEntryRecord& head = dict_[static_cast<std::size_t>(f.firstEntry)];
        for (std::int32_t e = f.firstEntry; e < f.firstEntry + f.entryCount; ++e) {
          const DictEntryRecord& r = dict_[static_cast<std::size_t>(e)];
          if (!sameForm(head, r)) problems.push_back(what + ": form mixes entries of different keys");
          ++covered[static_cast<std::size_t>(e)];
          sum += r.frequency;
        }
        // A form must begin where its run of matching entries begins. A run that stops too early
        // is caught as well: the entry left over is either in no form, or starts another form and
        // fails this test.
        if (f.firstEntry > 0 && sameForm(head, dict_[static_cast<std::size_t>(f.firstEntry - 1)]))
          problems.push_back(what + ": form does not start its run");
        if (sum != f.frequency) problems.push_back(what + ": form frequency " + str(f.frequency) + ", entries sum to " + str(sum));
        // In table 0 the lemma is the dictionary key itself, so its single column must equal the
        // key of the forms' entries.
        if (t == 0 && !lemma.columns.empty() && lemma.columns[0] != head.key) problems.push_back(what + ": column is not the key");
        frequency += f.frequency;
      }
      if (frequency != lemma.head.frequency) problems.push_back(what + ": frequency " + str(lemma.head.frequency) + ", forms sum to " + str(frequency));
      total += lemma.head.frequency;
      for (std::int32_t c : lemma.columns)
        if (c < 0 || c >= WordCount()) problems.push_back(what + ": column is no string id");
      if (l > 0) {
        const LemmaImage& before = table.lemmas[l - 1];
        // Lemmas are sorted by the texts of their columns, not by id, and the first column that
        // differs decides. Texts compare by code unit, so "Z" comes before "a". Equal columns
        // leave order at 0, which is reported as a duplicate would be.
        int order = 0;
        for (std::size_t i = 0; i < lemma.columns.size() && order == 0; ++i) {
          const std::int32_t a = before.columns[i], b = lemma.columns[i];
          if (a < 0 || b < 0 || a >= WordCount() || b >= WordCount()) break;
          order = Text(a).compare(Text(b));
        }
        if (order >= 0) problems.push_back(what + " does not follow its predecessor in column order");
      }
    }
    if (total != table.header.totalFrequency) problems.push_back(name + ": total " + str(table.header.totalFrequency) + ", lemmas sum to " + str(total));
    for (std::size_t e = 0; e < dict_.size(); ++e) {
      // In each table a content entry belongs to exactly one form, and entries of other kinds
      // belong to none.
      const int expected = dict_[e].kind == kContent ? 1 : 0;
      if (covered[e] != expected)
        problems.push_back(name + ": entry " + str(static_cast<std::int64_t>(e)) + " is in " + str(covered[e]) + " forms");
    }
    // The frequency chain visits every lemma once, most frequent first.
    const auto lemmas = static_cast<std::int32_t>(table.lemmas.size());
    std::vector<bool> visited(table.lemmas.size(), false);
    std::int32_t count = 0;
    // Starts at the largest value so that the first lemma on the chain passes. After that a
    // frequency may stay the same but not rise.
    std::int64_t previous = INT64_MAX;
    for (std::int32_t l = table.header.head; l >= 0 && count <= lemmas; l = table.lemmas[static_cast<std::size_t>(l)].head.next) {
      // The range test has to come first, because visited and the lemma table are indexed with l.
      // Stopping at a lemma already seen ends a chain that loops.
      if (l >= lemmas || visited[static_cast<std::size_t>(l)]) {
        problems.push_back(name + ": frequency chain leaves the table or loops");
        break;
      }
      visited[static_cast<std::size_t>(l)] = true;
      if (table.lemmas[static_cast<std::size_t>(l)].head.frequency > previous) problems.push_back(name + ": frequency chain rises");
      previous = table.lemmas[static_cast<std::size_t>(l)].head.frequency;
      ++count;
    }
    // The walk visits no lemma twice, so reaching the full count proves that none was left out.
    if (count != lemmas) problems.push_back(name + ": frequency chain visits " + str(count) + " of " + str(lemmas) + " lemmas");
  }
  if (static_cast<std::int64_t>(lemmaTables_.size()) != 1 + static_cast<std::int64_t>(wl_.addkeys) + wl_.lemmaSchemes)
    problems.push_back("lemma tables missing");
}

void IndexChecker::checkAccelerators(std::vector<std::string>& problems) const {
  // Text starts: the occurrences of the "document" marker.
  std::vector<std::int32_t> starts;
  const std::int32_t documentId = Lookup(u"document");
  const std::int32_t corpusNs = Lookup(platform::kCorpusNamespace);
  for (const DictEntryRecord& r : dict_)
    if (r.kind == kGattv && documentId >= 0 && r.key == documentId && r.qualifier1 == corpusNs)
      for (std::int64_t p = r.first; p < static_cast<std::int64_t>(r.first) + r.frequency && p < static_cast<std::int64_t>(locs_.size()); ++p)
        starts.push_back(locs_[static_cast<std::size_t>(p)].location);
  // Gives the number of the text a location lies in: the count of starts at or before it, minus 1.
  // With starts 0, 100 and 250, location 99 is in text 0, 100 in text 1 and 300 in text 2.
  // Locations before the first start count as text 0. upper_bound needs starts in ascending order.
  auto textOf = [&](std::int32_t location) {
    const auto t = static_cast<std::int32_t>(std::upper_bound(starts.begin(), starts.end(), location) - starts.begin()) - 1;
    return std::max(t, 0);
  };
  const std::int32_t w = accel_.width;
  for (std::size_t e = 0; e < dict_.size(); ++e) {
    const DictEntryRecord& r = dict_[e];
    // Entries without a row have 0 here. Numbers outside the table are skipped so that
    // AccelElement is not asked for a missing row; checkDictionary reports wrong ones.
    if (r.accelerator <= 0 || r.accelerator > accel_.rows) continue;
    // Rebuilds the row by a plain scan: element t is the entry's first position in text t or a
    // later one, or -1 if there is none. With width 5 and positions 40, 41 and 42 in texts 1, 1
    // and 3, the row is 40, 40, 42, 42, -1.
    std::vector<std::int32_t> expected(static_cast<std::size_t>(w), -1);
    std::int32_t fill = -1;
    for (std::int64_t p = r.first; p < static_cast<std::int64_t>(r.first) + r.frequency && p < static_cast<std::int64_t>(locs_.size()); ++p) {
      // Texts beyond the last column are counted as the last one, which keeps the index below w.
      const std::int32_t t = std::min(textOf(locs_[static_cast<std::size_t>(p)].location), w - 1);
      // fill is the last element already set. Moving it up to t fills the texts skipped in between
      // with this position, and a second occurrence in the same text changes nothing.
      for (; fill < t; ++fill) expected[static_cast<std::size_t>(fill + 1)] = static_cast<std::int32_t>(p);
    }
    for (std::int32_t t = 0; t < w; ++t)
      if (AccelElement(r.accelerator - 1, t) != expected[static_cast<std::size_t>(t)]) {
        problems.push_back("accelerator row " + str(r.accelerator - 1) + " element " + str(t) + " is " +
                           str(AccelElement(r.accelerator - 1, t)) + ", a scan gives " + str(expected[static_cast<std::size_t>(t)]));
        // One message per row is enough, since a single shifted element usually puts its
        // neighbours out as well.
        break;
      }
  }
}

// ------------------------------------------------------- other-endian copy

namespace {

// Reverses the bytes of each 4-byte word in the range, so 01 02 03 04 becomes 04 03 02 01. The
// range must start on a field boundary and hold nothing but 32-bit fields. Fewer than 4 bytes at
// the end are left as they are.
void swapWords(std::vector<unsigned char>& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i + 4 <= to; i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
}

Status writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  platform::OutputFile out;
  Status s = out.open(path);
  if (s && !bytes.empty()) s = out.write(bytes.data(), bytes.size());
  // The file is closed even after a failed write. The earlier error wins; if there was none, the
  // result of close is returned, since output may fail as late as that.
  Status c = out.close();
  return s ? c : s;
}

Status copySwappedSplit(const std::filesystem::path& dir, const std::filesystem::path& copyDir, const char* name,
                        std::size_t recordSize, std::int64_t total) {
  SplitFileReader reader;
  Status s = reader.Open(dir / name, ByteOrder::kLittle, recordSize);
  if (!s) return s;
  const std::int32_t blocks = reader.Header().blocks;
  // Swapped data packs to other lengths than the original, so the old directory can't be reused.
  // The blocks are packed first and kept in memory, because header and directory need their
  // lengths and come before them in the file.
  std::vector<std::vector<unsigned char>> packed;
  std::vector<unsigned char> raw;
  for (std::int32_t b = 0; b < blocks; ++b) {
    s = reader.ReadBlock(b, std::min<std::int64_t>(kBlockRecords, total - static_cast<std::int64_t>(b) * kBlockRecords), raw);
    if (!s) return s;
    // The bytes must be swapped between unpacking and packing. Swapping the packed data would
    // destroy the compressed stream.
    swapWords(raw, 0, raw.size());
    packed.emplace_back();
    compressBlock(raw.data(), raw.size(), 5, packed.back());
  }
  std::vector<unsigned char> out(kSplitHeaderSize + kBlockDirEntrySize * static_cast<std::size_t>(blocks));
  SplitFileHeader h = reader.Header();
  // The copy is written as a single part, however many the source has, so each directory entry
  // below names part 0.
  h.parts = 1;
  h.longestBlock = 0;
  // The first block follows the header and directory. If these take S bytes and the first two
  // blocks pack to 10 and 7, their offsets are S and S + 10.
  std::size_t offset = out.size();
  for (std::int32_t b = 0; b < blocks; ++b) {
    const auto length = static_cast<std::int32_t>(packed[static_cast<std::size_t>(b)].size());
    encodeBlockDirEntry({0, static_cast<std::int32_t>(offset), length}, out.data() + kSplitHeaderSize + kBlockDirEntrySize * static_cast<std::size_t>(b));
    offset += static_cast<std::size_t>(length);
    h.longestBlock = std::max(h.longestBlock, length);
  }
  encodeSplitFileHeader(h, out.data());
  // At this point out holds just the header and directory, so both are swapped in one go. The
  // packed blocks may be appended only afterwards.
  swapWords(out, 0, out.size());
  for (const auto& p : packed) out.insert(out.end(), p.begin(), p.end());
  return writeBytes(copyDir / name, out);
}

}  // namespace

Status WriteOtherEndianCopy(const std::filesystem::path& dir, const std::filesystem::path& copyDir) {
  // Loading the index first makes sure that its files can be read and agree in size, and supplies
  // the counts needed below. Check is not run, so the contents are copied as they are.
  IndexChecker index;
  Status s = index.Load(dir);
  if (!s) return s;
  if (index.Order() != ByteOrder::kLittle) return Status::unsupported(dir.string(), "the index is big-endian already");
  std::vector<unsigned char> f;
  s = readFile(dir / kWordListFileName, f);
  if (!s) return s;
  // The word list mixes two widths. Up to the texts it consists of 32-bit fields, and from there
  // on of 16-bit units, which are swapped in pairs. Treating the texts as 32-bit words would
  // exchange neighbouring characters.
  const auto textsAt = static_cast<std::size_t>(wordListTextsOffset(index.WordListHead()));
  swapWords(f, 0, textsAt);
  for (std::size_t i = textsAt; i + 2 <= f.size(); i += 2) std::swap(f[i], f[i + 1]);
  s = writeBytes(copyDir / kWordListFileName, f);
  // These files, and the lemma tables added next, consist of 32-bit fields from start to end, so
  // one swap over the whole file converts them.
  std::vector<std::string> plain = {kDictFileName, kTypeFileName, kAccelFileName};
  for (int t = 0; t <= index.WordListHead().addkeys + index.WordListHead().lemmaSchemes; ++t) plain.push_back(lemmaTableFileName(t));
  for (const std::string& name : plain) {
    // s carries the first error through the loop and the steps after it, and the work that remains
    // is then skipped. Files already written stay in copyDir.
    if (s) s = readFile(dir / name, f);
    if (s) {
      swapWords(f, 0, f.size());
      s = writeBytes(copyDir / name, f);
    }
  }
  const auto total = static_cast<std::int64_t>(index.Occurrences().size());
  if (s) s = copySwappedSplit(dir, copyDir, kLocsFileName, kLocRecordSize, total);
  if (s) s = copySwappedSplit(dir, copyDir, kThreadFileName, kThreadEntrySize, total);
  // The identification is text, the same in either byte order.
  std::error_code ec;
  // An index without an identification file is still copied successfully, as a missing file is not
  // treated as an error.
  if (s && std::filesystem::exists(dir / kIndexIdFileName, ec))
    std::filesystem::copy_file(dir / kIndexIdFileName, copyDir / kIndexIdFileName,
                               std::filesystem::copy_options::overwrite_existing, ec);
  // ec is set only if the test or the copy of the identification failed, and both the copy and its
  // error depend on s. After an earlier failure, exists is not called, so that error is kept.
  if (ec) s = Status::ioError((copyDir / kIndexIdFileName).string(), ec.message());
  return s;
}

}  // namespace indexer
