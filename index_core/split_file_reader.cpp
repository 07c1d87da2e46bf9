// index_core/split_file_reader.cpp
#include "index_core/split_file_reader.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/text.h"
#include "index_core/index_file_reader.h"

namespace server::index {

namespace {
// Refuse block sizes that would make one cache slot absurdly large.
constexpr std::int32_t kMaxRecordsPerBlock = 1 << 22;
}  // namespace

// Checks run from the outside in, since each one relies on those before it: header, then part and
// block counts, then the directory, then every entry. A false return comes after a report and
// leaves the members half filled, so the reader must not be used then. CompressedBlock and
// RecordsIn do no checks of their own and rely on this one.
bool SplitFileReader::Load(std::u16string_view path, indexer::ByteOrder order, std::int64_t records,
                           std::size_t recordSize, std::u16string_view missingFormat,
                           BootReport& report, BlockInflater::Engine engine,
                           const ReadFailure* failure) {
  path_ = std::u16string(path);
  // The pointer is kept, not the object, so a caller's ReadFailure has to outlive the reader.
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  order_ = order;
  records_ = records;
  recordSize_ = recordSize;
  inflater_ = std::make_unique<BlockInflater>(engine);
  parts_.clear();
  parts_.emplace_back();
  using Access = platform::MappedFile::Access;
  if (!parts_[0].open(platform::fsPath(path), Access::kRandom)) {
    report.reportBoot(missingFormat, 0);
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  auto part0 = parts_[0].bytes();
  if (part0.size() < indexer::kSplitHeaderSize) return damaged("the header is cut short");
  header_ = indexer::decodeSplitFileHeader(part0.data(), order);
  const auto& h = header_;
  // Must come before the division below, which a zero from the file would break.
  if (h.recordsPerBlock < 1 || h.recordsPerBlock > kMaxRecordsPerBlock)
    return damaged("blocks of " + num(h.recordsPerBlock) + " records");
  if (h.parts < 1 || h.parts > indexer::kMaxParts) return damaged(num(h.parts) + " parts");
  // Rounds up with the file's own block size, not kBlockRecords: 60001 records in blocks of 30000
  // give 90000 / 30000 = 3 blocks, and no records give 0.
  const std::int64_t wantBlocks = (records + h.recordsPerBlock - 1) / h.recordsPerBlock;
  if (h.blocks != wantBlocks)
    return damaged(num(h.blocks) + " blocks, but the dictionary counts " + num(records) +
                   " records (" + num(wantBlocks) + " blocks)");
  // First byte after the directory, worked out in 64 bits; 3 blocks give 20 + 36 = 56.
  const std::uint64_t dirEnd =
      indexer::kSplitHeaderSize + indexer::kBlockDirEntrySize * static_cast<std::uint64_t>(h.blocks);
  if (part0.size() < dirEnd) return damaged("the block directory is cut short");
  // All parts are opened before the directory is read, because each entry is checked against the
  // size of its part.
  for (std::int32_t k = 1; k < h.parts; ++k) {
    std::u16string name = path_ + platform::decimal16(k);
    parts_.emplace_back();
    if (!parts_.back().open(platform::fsPath(name), Access::kRandom)) {
      report.reportBoot(missingFormat, k);
      return false;
    }
  }
  directory_.resize(static_cast<std::size_t>(h.blocks));
  for (std::int32_t b = 0; b < h.blocks; ++b) {
    auto& d = directory_[static_cast<std::size_t>(b)];
    d = indexer::decodeBlockDirEntry(
        part0.data() + indexer::kSplitHeaderSize + indexer::kBlockDirEntrySize * static_cast<std::size_t>(b), order);
    // Named only when damaged: a directory holds thousands of blocks.
    auto which = [b] { return "block " + num(b); };
    if (d.part < 0 || d.part >= h.parts)
      return damaged(which() + " lies in part " + num(d.part) + " of " + num(h.parts));
    const std::uint64_t partSize = parts_[static_cast<std::size_t>(d.part)].size();
    // In part 0 a block may not start inside the header or directory; in later parts it may start
    // at 0.
    const std::uint64_t lowest = d.part == 0 ? dirEnd : 0;
    // The signs are tested before the casts, which would turn a negative value into a huge one.
    // The sum is 64 bits wide, so offset and length cannot wrap around past the size test.
    if (d.length < 1 || d.offset < 0 || static_cast<std::uint64_t>(d.offset) < lowest ||
        static_cast<std::uint64_t>(d.offset) + static_cast<std::uint64_t>(d.length) > partSize)
      return damaged(which() + " (offset " + num(d.offset) + ", length " + num(d.length) +
                     ") lies outside its part of " + num(static_cast<std::int64_t>(partSize)) + " bytes");
  }
  return true;
}

std::int32_t SplitFileReader::RecordsIn(std::int32_t b) const {
  // Widened before multiplying, as block 80000 would start at record 2,400,000,000, beyond 32
  // bits. With 60001 records, block 2 starts at 60000 and holds min(30000, 1) = 1 record.
  std::int64_t start = static_cast<std::int64_t>(b) * header_.recordsPerBlock;
  return static_cast<std::int32_t>(std::min<std::int64_t>(header_.recordsPerBlock, records_ - start));
}

std::span<const unsigned char> SplitFileReader::CompressedBlock(std::int32_t b) const {
  const auto& d = Directory(b);
  return parts_[static_cast<std::size_t>(d.part)].bytes().subspan(static_cast<std::size_t>(d.offset),
                                                                  static_cast<std::size_t>(d.length));
}

// Uses the reader's single inflater, so calls of this overload must not overlap.
void SplitFileReader::ReadBlock(std::int32_t b, std::span<unsigned char> out) {
  ReadBlock(b, out, *inflater_);
}

void SplitFileReader::ReadBlock(std::int32_t b, std::span<unsigned char> out,
                                BlockInflater& inflater) const {
  std::string why;
  if (!TryReadBlock(b, out, inflater, why)) FailDamaged(b, why);
}

bool SplitFileReader::TryReadBlock(std::int32_t b, std::span<unsigned char> out,
                                   BlockInflater& inflater, std::string& why) const {
  // A cache slot has the size of a full block, so out is cut to what this block holds. For a short
  // last block the bytes behind it keep their former content.
  auto wanted = out.subspan(0, static_cast<std::size_t>(RecordsIn(b)) * recordSize_);
  return inflater.inflateExactly(CompressedBlock(b), wanted, why);
}

bool SplitFileReader::TryReadStart(std::int32_t b, std::int32_t records, std::span<unsigned char> out,
                                   BlockInflater& inflater, std::string& why) const {
  // Either path may be taken, so out needs room for the whole block even when few records are
  // asked for. A negative count reads as 0.
  const std::size_t whole = static_cast<std::size_t>(RecordsIn(b)) * recordSize_;
  const std::size_t need = static_cast<std::size_t>(std::max(records, 0)) * recordSize_;
  if (!inflater.prefixPays(need, whole)) return TryReadBlock(b, out, inflater, why);
  return inflater.inflatePrefix(CompressedBlock(b), out.subspan(0, need), why);
}

void SplitFileReader::FailDamaged(std::int32_t b, std::string_view what) const {
  Fail(platform::format(u"The file %s is damaged: block %d %s", path_, b, what));
}

// ---------------------------------------------------------------- BlockCache

void BlockCache::Init(std::size_t budgetBytes, std::size_t blockBytes, std::int32_t blocks,
                      Filler fill) {
  // The helpers were built for the old block size. EnableReadAhead therefore has to be called
  // after Init, not before.
  readAhead_.reset();
  blockBytes_ = blockBytes;
  std::size_t n = blockBytes == 0 ? 2 : std::max<std::size_t>(2, budgetBytes / blockBytes);
  // No more slots than blocks: a small file is simply held whole.
  n = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(blocks, 1)));
  slots_.assign(n, Slot{});
  limit_ = n;
  slotOfBlock_.assign(static_cast<std::size_t>(std::max(blocks, 0)), -1);
  evictedAt_.assign(static_cast<std::size_t>(std::max(blocks, 0)), 0);
  evictions_ = 0;
  // The limit set next is 6 for 8 slots, 1 for 2 slots and 0 for a single slot.
  protectedCount_ = 0;
  // At least one slot stays for probation, so a new block always has room.
  protectedLimit_ = std::min(n - 1, std::max<std::size_t>(1, n * 3 / 4));
  stamp_ = 0;
  epoch_ = 0;
  // Counted on rather than reset, so that a caller holding a pointer from before Init sees a
  // change.
  ++generation_;
  inflations_ = 0;
  lastBlock_ = -1;
  lastData_ = nullptr;
  fill_ = std::move(fill);
}

void BlockCache::protect(Slot& slot) {
  if (slot.protect) return;
  slot.protect = true;
  // With a limit of 6, protecting a seventh block puts the one with the oldest stamp back on
  // probation. That block stays cached and keeps its stamp; the slot just protected is never the
  // one chosen.
  if (++protectedCount_ <= protectedLimit_) return;
  Slot* oldest = nullptr;
  for (Slot& s : slots_)
    if (s.protect && &s != &slot && (oldest == nullptr || s.stamp < oldest->stamp)) oldest = &s;
  if (oldest != nullptr) {
    oldest->protect = false;
    --protectedCount_;
  }
}

void BlockCache::use(Slot& slot) {
  slot.stamp = ++stamp_;
  // From here on it is an ordinary block, whose eviction counts again.
  slot.once = false;
  // Compared before the epoch is overwritten: a block filled in epoch 5 and hit again in 5 only
  // gets a new stamp, while a hit in 6 protects it.
  if (slot.epoch != epoch_) protect(slot);
  slot.epoch = epoch_;
}

void BlockCache::fillSlot(std::size_t s, std::int32_t b, bool once,
                          platform::BlockBytes* ready) {
  Slot& slot = slots_[s];
  if (slot.block != -1) {
    // The old block is unlinked before the bytes change, so a filler that throws cannot leave it
    // pointing at overwritten data.
    slotOfBlock_[static_cast<std::size_t>(slot.block)] = -1;
    // A bulk read replacing its own last block is no turnover of the cache.
    if (!slot.once) evictedAt_[static_cast<std::size_t>(slot.block)] = ++evictions_;
  }
  slot.once = false;
  if (slot.protect) --protectedCount_;
  slot.block = -1;  // stays free if filling throws
  slot.protect = false;
  // Done before the bytes are touched, so earlier pointers count as stale even when filling fails.
  ++generation_;
  lastBlock_ = -1;
  // The bytes come from the caller, else from the helpers, else from the filler. The swap hands
  // the slot's old buffer to the caller for reuse.
  if (ready != nullptr) {
    slot.bytes.swap(*ready);
  } else if (readAhead_ == nullptr || !readAhead_->Take(b, slot.bytes)) {
    if (slot.bytes.size() != blockBytes_) slot.bytes.resize(blockBytes_);
    fill_(b, slot.bytes);
  }
  ++inflations_;
  // The block is entered only now that its bytes are complete.
  slot.block = b;
  slot.stamp = ++stamp_;
  slot.epoch = epoch_;
  slotOfBlock_[static_cast<std::size_t>(b)] = static_cast<std::int32_t>(s);
  // Missed again within the last slot-count evictions: a cache of twice
  // the size would still have held it, so it is in use, not scanned past.
  const std::uint64_t evicted = evictedAt_[static_cast<std::size_t>(b)];
  // Real stamps start at 1, so 0 makes this slot the oldest on probation and the next to be
  // replaced.
  if (once) {
    slot.stamp = 0;
    slot.once = true;
  } else if (evicted != 0 && evictions_ - evicted < slots_.size()) {
    // With 4 slots, a block evicted as number 10 is protected if the count is now at most 13, this
    // fill's own eviction included.
    protect(slot);
  }
}

std::size_t BlockCache::victim(std::int32_t b) {
  // Only a cache begun with StartSmall gets here. With 16 slots and a limit of 2, missing a block
  // that went 4 evictions ago raises the limit to 4.
  if (limit_ < slots_.size()) {
    const std::uint64_t evicted = evictedAt_[static_cast<std::size_t>(b)];
    // Let go so recently that the whole budget would still hold it: the
    // query comes back to its blocks.
    if (evicted != 0 && evictions_ - evicted < slots_.size()) limit_ = std::min(slots_.size(), 2 * limit_);
  }
  // A free slot while fewer than limit_ are in use, else the least
  // recently used block on probation (or protected but not used for
  // kStaleEpochs epochs), else the least recently used protected one.
  std::size_t v = slots_.size();
  // The slot count stands for "none found", here and in v.
  std::size_t free = slots_.size();
  std::size_t used = 0;
  bool victimKept = true;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& c = slots_[i];
    if (c.block == -1) {
      // At full size any free slot will do; below it the scan must go on to count the slots in
      // use.
      if (limit_ == slots_.size()) return i;
      if (free == slots_.size()) free = i;
      continue;
    }
    ++used;
    // With kStaleEpochs at 4, a protected block last used in epoch 6 is still kept in epoch 10 but
    // not in 11.
    const bool kept = c.protect && epoch_ - c.epoch <= kStaleEpochs;
    // A block not kept beats a kept one whatever their stamps; within the same class the older
    // stamp wins.
    if (v == slots_.size() || (victimKept && !kept) || (victimKept == kept && c.stamp < slots_[v].stamp)) {
      v = i;
      victimKept = kept;
    }
  }
  // At the limit a used slot is recycled although free ones remain.
  return free < slots_.size() && (used < limit_ || v == slots_.size()) ? free : v;
}

const unsigned char* BlockCache::fetchSlow(std::int32_t b) {
  std::int32_t s = slotOfBlock_[static_cast<std::size_t>(b)];
  if (s >= 0) {
    use(slots_[static_cast<std::size_t>(s)]);
  } else {
    s = static_cast<std::int32_t>(victim(b));
    fillSlot(static_cast<std::size_t>(s), b);
  }
  // Set after fillSlot, which clears it. Repeated Fetch calls for this block then skip use() until
  // a refill or a new epoch.
  lastBlock_ = b;
  lastData_ = slots_[static_cast<std::size_t>(s)].bytes.data();
  return lastData_;
}

const unsigned char* BlockCache::FetchOnce(std::int32_t b) {
  std::int32_t s = slotOfBlock_[static_cast<std::size_t>(b)];
  if (s >= 0) {
    Slot& slot = slots_[static_cast<std::size_t>(s)];
    // The bulk read's own last block stays the next to go.
    if (!slot.once) use(slot);
    return slot.bytes.data();
  }
  // Into a free slot as usual; in another block's place as the least
  // recently used block, which the next miss replaces: a bulk read keeps
  // replacing its own last block rather than the blocks others use.
  const std::size_t v = victim(b);
  // When the cache is full, reading blocks 10, 11 and 12 evicts one block for 10, then 11 and 12
  // reuse that same slot.
  fillSlot(v, b, slots_[v].block != -1);
  return slots_[v].bytes.data();
}

void BlockCache::Adopt(std::int32_t b, platform::BlockBytes& ready) {
  const std::int32_t s = slotOfBlock_[static_cast<std::size_t>(b)];
  if (s >= 0) {
    use(slots_[static_cast<std::size_t>(s)]);
    return;
  }
  // Not marked as once, so the block enters with a fresh stamp and may be protected at once if it
  // was evicted recently.
  fillSlot(victim(b), b, false, &ready);
}

const unsigned char* BlockCache::FetchOnce(std::int32_t b, platform::BlockBytes& ready) {
  // Tested before victim, which may raise the limit and should run only on a real miss.
  if (Holds(b)) return FetchOnce(b);
  const std::size_t v = victim(b);
  fillSlot(v, b, slots_[v].block != -1, &ready);
  return slots_[v].bytes.data();
}

void BlockCache::EnableReadAhead(unsigned threads, std::function<BlockReadAhead::ThreadFiller()> makeFiller) {
  // Ends the old helpers before new ones are made; assignment alone would have both alive for a
  // while.
  readAhead_.reset();
  if (threads > 0) readAhead_ = std::make_unique<BlockReadAhead>(blockBytes_, threads, std::move(makeFiller));
}

void BlockCache::ReadAhead(std::int32_t from, std::int32_t to) {
  if (readAhead_ == nullptr) return;
  std::int32_t wanted[64];
  std::size_t n = 0;
  to = std::min<std::int32_t>(to, static_cast<std::int32_t>(slotOfBlock_.size()));
  // Held blocks take up no place among the 64: for 10 to 100 with 12 held, the request covers 10
  // to 74 without 12. Blocks beyond that are left for a later call.
  for (std::int32_t b = std::max(from, 0); b < to && n < std::size(wanted); ++b)
    if (!Holds(b)) wanted[n++] = b;
  readAhead_->Request(std::span<const std::int32_t>(wanted, n));
}

std::vector<std::int32_t> BlockCache::CachedBlocks() const {
  std::vector<std::int32_t> out;
  for (const auto& s : slots_)
    if (s.block != -1) out.push_back(s.block);
  return out;
}

// Goes by the flag alone, so a block too long unused, which victim already treats as on probation,
// is still listed.
std::vector<std::int32_t> BlockCache::ProtectedBlocks() const {
  std::vector<std::int32_t> out;
  for (const auto& s : slots_)
    if (s.block != -1 && s.protect) out.push_back(s.block);
  return out;
}

}  // namespace server::index
