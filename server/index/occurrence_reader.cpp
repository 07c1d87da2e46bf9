// server/index/occurrence_reader.cpp
#include "server/index/occurrence_reader.h"

#include <algorithm>

#include "indexer/store/thread_format.h"
#include "platform/system.h"
#include "server/index/dictionary_reader.h"
#include "server/index/index_file_reader.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server::index {

namespace {

// Without a budget from the host, keep about 1/64 of the machine's memory
// in inflated blocks, between the 40 blocks of old and 256 MiB.
std::size_t defaultOccurrenceBudget() {
  // A machine with 8 GiB gets 128 MiB; from 16 GiB upwards the ceiling of 256 MiB holds. The floor
  // also covers a total reported as 0.
  const std::size_t floor = 40 * indexer::kLocBlockBytes;
  const std::size_t ceiling = std::size_t{256} << 20;
  std::uint64_t total = platform::memoryStatus().totalPhysical;
  return std::clamp<std::size_t>(static_cast<std::size_t>(total / 64), floor, ceiling);
}

// Used by both fill functions, which run when a block is first needed and have no result to
// return, so damage leaves them as a thrown error.
[[noreturn]] void throwDamaged(const std::u16string& path, std::int32_t block, const std::string& what) {
  throwNuvroError(CNuvroIError::general,
                  platform::format(u"The file %s is damaged: block %d %s", path, block, what));
}

}  // namespace

// The dictionary must be loaded already, since its total is the record count the file has to
// match, and must outlive this reader, because fill looks entries up in it for each block it
// inflates.
bool COccurrenceReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                             indexer::ByteOrder order, const CacheOptions& options,
                             ServerContext& context) {
  dictionary_ = &dictionary;
  order_ = order;
  count_ = dictionary.TotalOccurrences();
  if (!file_.Load(path, order, count_, indexer::kLocRecordSize, u"Locs file %d missing\n", context,
                  options.engine))
    return false;
  perBlock_ = file_.RecordsPerBlock();
  const std::size_t blockBytes = static_cast<std::size_t>(perBlock_) * indexer::kLocRecordSize;
  // A budget of 0 means the host set none, so it cannot be used to turn the cache off.
  std::size_t budget = options.occurrenceBytes != 0 ? options.occurrenceBytes : defaultOccurrenceBudget();
  // The filler captures this, so the reader must not be moved or copied once loaded.
  cache_.Init(budget, blockBytes, file_.BlockCount(),
              [this](std::int32_t b, std::span<unsigned char> out) { fill(b, out); });
  return true;
}

void COccurrenceReader::fill(std::int32_t b, std::span<unsigned char> out) {
  file_.ReadBlock(b, out);
  // Each record must lie in the range of the entry it names, so that a
  // damaged block that still inflates cannot send a caller elsewhere.
  const std::int64_t base = static_cast<std::int64_t>(b) * perBlock_;
  // The last block may be shorter; checking perBlock_ records there would read bytes that
  // ReadBlock did not fill.
  const std::int32_t n = file_.RecordsIn(b);
  for (std::int32_t i = 0; i < n; ++i) {
    const unsigned char* r = out.data() + static_cast<std::size_t>(i) * indexer::kLocRecordSize;
    std::int32_t entry = indexer::getI32(r + 16, order_);
    std::int32_t location = indexer::getI32(r + 20, order_);
    // With 1000 records per block, record 5 of block 2 has p = 2005. An entry with first 2000 and
    // frequency 10 owns 2000 to 2009 and accepts it; with frequency 5 it would not.
    std::int64_t p = base + i;
    // The entry number is checked before it is used to index the dictionary below.
    bool sound = entry >= 0 && entry < dictionary_->Count() && location >= 0 && location < count_;
    if (sound) {
      const DictEntry& e = dictionary_->Entry(entry);
      // Widened before the addition, so that a large first plus frequency cannot overflow 32 bits.
      sound = p >= e.first && p < static_cast<std::int64_t>(e.first) + e.frequency;
    }
    if (!sound)
      throwDamaged(file_.Path(), b, "holds record " + num(p) + " of entry " + num(entry) +
                                        " at location " + num(location));
  }
}

// Fetches the block that holds record p and describes it in pin: the records from first up to, but
// not including, end, and where their bytes start. Pin is written only after the fetch has
// returned, so a throw for a damaged block leaves the earlier pin unchanged.
const unsigned char* COccurrenceReader::repin(std::int64_t p, Pin& pin) {
  if (p < 0 || p >= count_) outOfRange(p);
  const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
  const unsigned char* data = cache_.Fetch(b);
  pin.first = static_cast<std::int64_t>(b) * perBlock_;
  pin.end = pin.first + file_.RecordsIn(b);
  // Read after the fetch, so that it includes any change the fetch itself made.
  pin.generation = cache_.Generation();
  pin.data = data;
  return data + static_cast<std::size_t>(p - pin.first) * indexer::kLocRecordSize;
}

// Decodes a run of records onto the end of out, fetching each block it touches once. The records
// are copies and do not depend on the cache. If a later block is damaged, the throw leaves those
// of the earlier blocks in out.
void COccurrenceReader::AppendRecords(std::int64_t first, std::int64_t count,
                                      std::vector<indexer::LocRecord>& out) {
  if (count <= 0) return;
  // Subtracting avoids the overflow that first + count could cause. With 100 records and a count
  // of 10, first may be 90; 91 is refused and reported as record 100, the last one asked for.
  if (first < 0 || first > count_ - count) outOfRange(first < 0 ? first : first + count - 1);
  const std::int64_t end = first + count;
  for (std::int64_t p = first; p < end;) {
    const std::int32_t b = static_cast<std::int32_t>(p / perBlock_);
    const std::int64_t blockFirst = static_cast<std::int64_t>(b) * perBlock_;
    // With 1000 records per block, 20 records from 1990 take 10 from block 1, stopping at 2000,
    // and then 10 from block 2.
    const std::int64_t stop = std::min<std::int64_t>(end, blockFirst + file_.RecordsIn(b));
    const unsigned char* data = cache_.FetchOnce(b);
    for (; p < stop; ++p)
      out.push_back(indexer::decodeLocRecord(
          data + static_cast<std::size_t>(p - blockFirst) * indexer::kLocRecordSize, order_));
  }
}

void COccurrenceReader::outOfRange(std::int64_t p) const {
  throwNuvroError(CNuvroIError::general,
                  platform::format(u"Occurrence %d read outside the file %s of %d records", p,
                                   file_.Path(), count_));
}

// Takes only two totals from the dictionary and keeps no pointer to it. The thread file has one
// entry number per occurrence, so both files must hold the same number of records.
bool CThreadReader::Load(std::u16string_view path, const CDictionaryReader& dictionary,
                         indexer::ByteOrder order, const CacheOptions& options,
                         ServerContext& context) {
  entries_ = dictionary.Count();
  order_ = order;
  count_ = dictionary.TotalOccurrences();
  if (!file_.Load(path, order, count_, indexer::kThreadEntrySize, u"Thread file %d missing\n",
                  context, options.engine))
    return false;
  perBlock_ = file_.RecordsPerBlock();
  // Unlike the occurrence budget, this one is passed on as given, with no default worked out from
  // the machine's memory.
  cache_.Init(options.threadBytes, static_cast<std::size_t>(perBlock_) * indexer::kThreadEntrySize,
              file_.BlockCount(), [this](std::int32_t b, std::span<unsigned char> out) { fill(b, out); });
  return true;
}

// Checks that each entry number exists, so callers can index the dictionary with it: of 50
// entries, 49 passes and 50 throws.
void CThreadReader::fill(std::int32_t b, std::span<unsigned char> out) {
  file_.ReadBlock(b, out);
  const std::int32_t n = file_.RecordsIn(b);
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t entry = indexer::getI32(out.data() + 4 * static_cast<std::size_t>(i), order_);
    if (entry < 0 || entry >= entries_)
      throwDamaged(file_.Path(), b, "names entry " + num(entry) + " of " + num(entries_));
  }
}

void CThreadReader::outOfRange(std::int64_t n) const {
  throwNuvroError(CNuvroIError::general,
                  platform::format(u"Location %d read outside the file %s of %d records", n,
                                   file_.Path(), count_));
}

}  // namespace server::index
