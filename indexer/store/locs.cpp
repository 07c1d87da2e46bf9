// indexer/store/locs.cpp
#include "indexer/store/locs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <queue>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "indexer/errors.h"
#include "index_core/accel_format.h"
#include "indexer/store/block_codec.h"
#include "index_core/locs_format.h"
#include "index_core/thread_format.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/workers.h"

namespace indexer {
namespace {

// Slot words in phase 1 (a location as added) ...
constexpr int kEntity = 0, kValue = 1, kOffset = 2, kLength = 3;
constexpr int kScopeIn = 4, kText = 5, kNode = 6, kOrdinal = 7;
// ... and after ResolveBand (a run record: the loc record, then the final
// position).
constexpr int kEntry = 4, kLocation = 5, kScopeOut = 6, kFinal = 7;

constexpr std::size_t kRunChunk = 1024;
constexpr std::size_t kMergeOutRecords = 30000;
// Below this many locations a group is sorted on one thread.
constexpr std::int64_t kParallelSortRecords = 1 << 16;
// A group's sorted pieces are merged in slices, bounds taken from every
// kSliceSample-th record of each piece.
constexpr std::size_t kSliceSample = 1 << 10;
// A spill file is read in up to kReadPieces pieces of at least
// kReadPieceBytes.
constexpr std::size_t kReadPieces = 4;
constexpr std::size_t kReadPieceBytes = 1 << 20;
// Thread-file blocks (120000 bytes each) queued or packed at once.
constexpr std::size_t kThreadSlots = 64;

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

// A tournament over k sources for a k-way merge: each inner node keeps the
// loser of the match below it, so the source that advanced replays only its
// own path to the top (one comparison a level, no sift as in a heap).
// key(i) orders the sources' current items; ties go to the lower source.
template <typename Key>
class LoserTree {
 public:
  LoserTree(std::size_t sources, Key key) : key_(std::move(key)), sources_(sources) {
    leaves_ = 1;
    while (leaves_ < sources_) leaves_ *= 2;
    losers_.assign(leaves_, kNone);
    // Winners of each subtree, bottom-up; the padding leaves never win.
    std::vector<std::size_t> winners(2 * leaves_, kNone);
    for (std::size_t i = 0; i < leaves_; ++i) winners[leaves_ + i] = i < sources_ ? i : kNone;
    for (std::size_t n = leaves_ - 1; n >= 1; --n) {
      const std::size_t a = winners[2 * n], b = winners[2 * n + 1];
      const bool aWins = beats(a, b);
      winners[n] = aWins ? a : b;
      losers_[n] = aWins ? b : a;
    }
    winner_ = leaves_ > 1 ? winners[1] : winners[leaves_];
  }
  // The source with the least current item (kNone without sources).
  std::size_t Winner() const { return winner_; }
  // After the winner's current item changed.
  void Replay() {
    std::size_t cur = winner_;
    for (std::size_t n = (cur + leaves_) / 2; n >= 1; n /= 2)
      if (beats(losers_[n], cur)) std::swap(losers_[n], cur);
    winner_ = cur;
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 private:
  bool beats(std::size_t a, std::size_t b) const {
    if (a == kNone) return false;
    if (b == kNone) return true;
    const auto ka = key_(a), kb = key_(b);
    return ka != kb ? ka < kb : a < b;
  }
  Key key_;
  std::size_t sources_;
  std::size_t leaves_ = 1;
  std::vector<std::size_t> losers_;
  std::size_t winner_ = kNone;
};

// Sorts records by their word `word` (a signed 32-bit key) with an LSD
// radix sort through scratch (room for n records), 11 bits a pass over the
// bits in which the keys differ. Stable, so with distinct keys (final
// positions are) the order is std::sort's.
template <typename Record, int word>
void radixSort(Record* a, Record* scratch, std::size_t n) {
  auto key = [](const Record& r) { return static_cast<std::uint32_t>(r.w[word]) ^ 0x80000000u; };
  if (n < 1024) {
    std::sort(a, a + n, [&](const Record& x, const Record& y) { return key(x) < key(y); });
    return;
  }
  std::uint32_t low = ~0u, high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    low = std::min(low, key(a[i]));
    high = std::max(high, key(a[i]));
  }
  const int bits = 32 - std::countl_zero(low ^ high);
  constexpr int kDigit = 11;
  Record* from = a;
  Record* to = scratch;
  for (int shift = 0; shift < bits; shift += kDigit) {
    std::size_t count[1 << kDigit] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[(key(from[i]) >> shift) & ((1u << kDigit) - 1)];
    std::size_t at = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[(key(from[i]) >> shift) & ((1u << kDigit) - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(static_cast<void*>(a), from, n * sizeof(Record));
}

int percent(std::int64_t packed, std::int64_t raw) {
  return raw == 0 ? 0 : static_cast<int>(packed * 100 / raw);
}

}  // namespace

// ------------------------------------------------------------- CAccelTable

std::int32_t CAccelTable::NewRow() {
  checkCanGrow(static_cast<std::int64_t>(rows_.size()), "accelerator rows");
  try {
    rows_.push_back({std::vector<std::int32_t>(static_cast<std::size_t>(width_), -1), -1});
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("acctab", width_, 4);
  }
  return static_cast<std::int32_t>(rows_.size() - 1);
}

void CAccelTable::Fill(std::int32_t row, std::int32_t position, std::int32_t text) {
  RowData& r = rows_[static_cast<std::size_t>(row)];
  // Text numbers come from the document count while indexing, the width
  // from its final value; a location before the first document (text 0
  // of an index without documents) has no element to fill.
  text = std::min(text, width_ - 1);
  if (text <= r.fill) return;
  std::fill(r.elements.begin() + (r.fill + 1), r.elements.begin() + text + 1, position);
  r.fill = text;
}

// ---------------------------------------------------------------- RunReader

// One run while merging: its records in chunks of kRunChunk.
class CLocs::RunReader {
 public:
  RunReader(const Run& run) : remaining_(run.count) {
    platform::Status s = in_.open(run.path);
    if (!s) throw CInternalErr("cannot reopen run file: " + s.message());
    if (in_.size() != static_cast<std::uint64_t>(run.count) * sizeof(Slot))
      throw CInternalErr(run.path.string() + " holds " + std::to_string(in_.size()) +
                         " bytes, expected " + std::to_string(run.count) + " records");
    buffer_.resize(kRunChunk);
    refill();
  }
  bool done() const { return pos_ >= filled_; }
  const Slot& current() const { return buffer_[pos_]; }
  void advance() {
    if (++pos_ >= filled_) refill();
  }

 private:
  void refill() {
    pos_ = 0;
    filled_ = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, kRunChunk));
    if (filled_ == 0) return;
    platform::Status s = in_.readAt(offset_, buffer_.data(), filled_ * sizeof(Slot));
    if (!s) throw CInternalErr("cannot read run file: " + s.message());
    offset_ += filled_ * sizeof(Slot);
    remaining_ -= static_cast<std::int64_t>(filled_);
  }

  platform::InputFile in_;
  std::vector<Slot> buffer_;
  std::uint64_t offset_ = 0;
  std::int64_t remaining_;
  std::size_t filled_ = 0;
  std::size_t pos_ = 0;
};

// --------------------------------------------------------------------- CLocs

CLocs::CLocs(std::filesystem::path indexDirectory, StoreLimits limits, ConsoleSink console)
    : dir_(std::move(indexDirectory)),
      limits_(limits),
      console_(std::move(console)),
      threads_(limits.partLimit),
      locs_(limits.partLimit) {}

CLocs::~CLocs() {
  spill_.abandon();
  threads_.Abandon();
  locs_.Abandon();
}

std::filesystem::path CLocs::spillPath(std::int64_t number) const {
  return dir_ / platform::format8("bite%04x", number);
}

void CLocs::Init(std::int64_t requestedSize) {
  const std::int64_t c = std::max(limits_.minBuffer, requestedSize);
  bufferSize_ = 2 * (c / 2);
  half_ = bufferSize_ / 2;
  // A buffer larger than the memory the machine has free is refused before
  // anything is indexed, rather than left to an allocator that may abort
  // or to pages that would thrash.
  const platform::MemoryStatus memory = platform::memoryStatus();
  const std::uint64_t free =
      memory.availablePhysical > 0 ? memory.availablePhysical : memory.totalPhysical;
  if (free > 0 && static_cast<std::uint64_t>(bufferSize_) * sizeof(Slot) > free)
    throw CMemoryErr("locbufferp1", static_cast<int>(bufferSize_), 48);
  try {
    buffer_.assign(static_cast<std::size_t>(bufferSize_), Slot{});
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("locbufferp1", bufferSize_, 48);
  }
  nextLocation_ = 0;
  base_ = 0;
  halvesInFile_ = 2;
  spillFiles_ = 0;
  runs_.clear();
}

void CLocs::writeHalf(std::int64_t first, std::int64_t count) {
  if (halvesInFile_ == 2) {
    if (count == 0) return;  // an empty half needs no file of its own
    spill_.close();
    runs_.push_back({spillPath(spillFiles_), 0});
    spill_.open(runs_.back().path, "temp");
    ++spillFiles_;
    halvesInFile_ = 0;
  }
  spill_.write(buffer_.data() + (first - base_), static_cast<std::size_t>(count) * sizeof(Slot));
  ++halvesInFile_;
}

std::int32_t CLocs::AddLocation(const LocationWords& words, std::uint32_t node,
                                std::int32_t ordinal, std::int32_t textNumber) {
  if (buffer_.empty()) throw CMemoryErr("locbufferp1", bufferSize_, 48);
  checkCanGrow(nextLocation_, "locations");
  if (nextLocation_ >= base_ + bufferSize_) {
    writeHalf(base_, half_);
    std::memmove(buffer_.data(), buffer_.data() + half_,
                 static_cast<std::size_t>(bufferSize_ - half_) * sizeof(Slot));
    base_ += half_;
  }
  Slot& s = buffer_[static_cast<std::size_t>(nextLocation_ - base_)];
  s.w[kEntity] = words.entity;
  s.w[kValue] = words.value;
  s.w[kOffset] = words.offset;
  s.w[kLength] = words.length;
  s.w[kScopeIn] = words.scope;
  s.w[kText] = textNumber;
  s.w[kNode] = static_cast<std::int32_t>(node);
  s.w[kOrdinal] = ordinal;
  return static_cast<std::int32_t>(nextLocation_++);
}

void CLocs::EndPhase1() {
  const std::int64_t remaining = nextLocation_ - base_;
  const std::int64_t first = std::min(half_, remaining);
  if (runs_.empty() && remaining == 0) {
    // No location at all: still one (empty) spill file, as always.
    runs_.push_back({spillPath(spillFiles_), 0});
    spill_.open(runs_.back().path, "temp");
    ++spillFiles_;
    halvesInFile_ = 1;
  }
  writeHalf(base_, first);
  writeHalf(base_ + first, remaining - first);
  spill_.close();
}

void CLocs::AttachLog(std::int32_t documentCount, LogSink* log) {
  log_ = log;
  accel_ = std::make_unique<CAccelTable>(documentCount);
}

std::int32_t CLocs::NewAccelRow() {
  if (!accel_) throw CInternalErr("accelerator row before the table exists");
  return accel_->NewRow();
}

void CLocs::logStat(std::u16string_view text) {
  if (log_) log_->log(u"stat", text);
}

void CLocs::BeginBands(std::int64_t total, const std::vector<NodePlacement>* placement) {
  if (total != nextLocation_)
    throw CInternalErr("the dictionary counts " + std::to_string(total) + " occurrences, " +
                       std::to_string(nextLocation_) + " locations were added");
  if (buffer_.empty()) throw CMemoryErr("locbufferp2", bufferSize_, 48);
  total_ = total;
  placement_ = placement;
  bandCount_ = (total + bufferSize_ - 1) / bufferSize_;
  if (bandCount_ > static_cast<std::int64_t>(runs_.size()))
    throw CInternalErr("fewer spill files than bands");
  band_ = 0;
  counted_ = 0;
  sameBand_ = 0;
  groupBands_ = std::max<std::int64_t>(1, limits_.runRecords / bufferSize_);
  groupFill_ = 0;
  groupFirst_ = 0;
  sortedRuns_.clear();
  const std::int64_t groupSize = std::min(groupBands_ * bufferSize_, std::max<std::int64_t>(total, 1));
  try {
    bandEntries_.assign(static_cast<std::size_t>(bufferSize_), 0);
    threadBlock_.assign(kThreadBlockBytes, 0);
    if (static_cast<std::int64_t>(buffer_.size()) < groupSize)
      buffer_.resize(static_cast<std::size_t>(groupSize));
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("locbufferp2", groupSize, 48);
  }
  threadFill_ = 0;
  threadRaw_ = 0;
  threadPacked_ = 0;
  threads_.Open(dir_ / kThreadFileName, kThreadFileName);
  threads_.Begin(splitBlockCount(total));
  // A band hands over its entries at once and then reads and sorts for a
  // while: room for a band's blocks (up to kThreadSlots) lets them be
  // compressed meanwhile instead of while the band waits.
  const std::size_t threadWorkers = BlockPipeline::DefaultWorkers();
  const std::size_t bandBlocks = static_cast<std::size_t>(splitBlockCount(bufferSize_));
  threadPipe_ = std::make_unique<BlockPipeline>(
      kThreadCompressionLevel, threadWorkers,
      [this](const std::vector<unsigned char>& packed, std::size_t rawSize) {
        threads_.WriteBlock(packed.data(), packed.size());
        threadRaw_ += static_cast<std::int64_t>(rawSize);
        threadPacked_ += static_cast<std::int64_t>(packed.size());
      },
      threadWorkers == 0 ? 1 : std::clamp<std::size_t>(bandBlocks + 1, 2 * threadWorkers, kThreadSlots));
}

void CLocs::ReadBand() {
  bandLength_ = std::min(bufferSize_, total_ - band_ * bufferSize_);
  const Run& run = runs_[static_cast<std::size_t>(band_)];
  platform::InputFile in;
  platform::Status s = in.open(run.path);
  if (s && in.size() != static_cast<std::uint64_t>(bandLength_) * sizeof(Slot))
    s = platform::Status::corruption(run.path.string(),
                                     "holds " + std::to_string(in.size()) + " bytes, expected " +
                                         std::to_string(bandLength_) + " locations");
  if (s) {
    // Copying out of the page cache is bound by one core's memory copies:
    // large bands are read in pieces on several threads.
    const std::size_t bytes = static_cast<std::size_t>(bandLength_) * sizeof(Slot);
    const std::size_t pieces =
        std::clamp<std::size_t>(bytes / kReadPieceBytes, 1, std::min<std::size_t>(kReadPieces, platform::workerCount()));
    std::vector<platform::Status> got(pieces);
    auto* dest = reinterpret_cast<unsigned char*>(buffer_.data() + groupFill_);
    platform::runParallel(pieces, [&](std::size_t k) {
      const std::size_t from = bytes * k / pieces, to = bytes * (k + 1) / pieces;
      got[k] = in.readAt(from, dest + from, to - from);
    });
    for (const platform::Status& g : got)
      if (!g) {
        s = g;
        break;
      }
  }
  if (!s) throw CInternalErr("cannot read back spill file: " + s.message());
}

void CLocs::ResolveBand() {
  const std::int64_t bandStart = band_ * bufferSize_;
  const std::int64_t bandEnd = bandStart + bandLength_;
  Slot* band = buffer_.data() + groupFill_;
  constexpr std::int64_t kAhead = 16;  // placements are read in node order, far apart
  for (std::int64_t i = 0; i < bandLength_; ++i) {
    if (i + kAhead < bandLength_) {
      const auto ahead = static_cast<std::uint32_t>(band[i + kAhead].w[kNode]);
      if (ahead < placement_->size()) __builtin_prefetch(placement_->data() + ahead);
    }
    Slot& s = band[i];
    const auto node = static_cast<std::uint32_t>(s.w[kNode]);
    if (node >= placement_->size()) throw CInternalErr("location of an unknown dictionary node");
    const NodePlacement& p = (*placement_)[node];
    const std::int64_t final = static_cast<std::int64_t>(p.base) + s.w[kOrdinal];
    if (final < 0 || final >= total_)
      throw CInternalErr("final position " + std::to_string(final) + " outside the index");
    const std::int32_t scope = s.w[kScopeIn];
    const std::int32_t text = s.w[kText];
    s.w[kEntry] = p.entry;
    s.w[kLocation] = static_cast<std::int32_t>(bandStart + i);
    s.w[kScopeOut] = scope;
    s.w[kFinal] = static_cast<std::int32_t>(final);
    bandEntries_[static_cast<std::size_t>(i)] = p.entry;
    if (final >= bandStart && final < bandEnd) ++sameBand_;
    if (p.accelRow >= 0) accel_->Fill(p.accelRow, static_cast<std::int32_t>(final), text);
    ++counted_;
  }
}

void CLocs::WriteBand() {
  writeThreadEntries(bandEntries_.data(), static_cast<std::size_t>(bandLength_),
                     band_ + 1 == bandCount_);
  groupFill_ += bandLength_;
  ++band_;
  if (band_ - groupFirst_ == groupBands_ || band_ == bandCount_) writeGroupRun();
}

// Sorts the group's locations by final position into the run file of its
// first band; the spill files of its other bands have been read and go.
// Pieces of the group are sorted on several threads, then merged on several
// threads in slices of final positions, written in slice order: the run
// holds the same bytes as one merge of the pieces would give.
void CLocs::writeGroupRun() {
  const std::size_t n = static_cast<std::size_t>(groupFill_);
  const std::size_t workers = BlockPipeline::DefaultWorkers();
  const std::size_t pieces =
      groupFill_ < kParallelSortRecords || workers == 0 ? 1 : std::min<std::size_t>(workers, 8);
  std::vector<std::pair<Slot*, Slot*>> heads;  // each piece, sorted in place
  for (std::size_t k = 0; k < pieces; ++k)
    heads.push_back({buffer_.data() + n * k / pieces, buffer_.data() + n * (k + 1) / pieces});
  // The scratch is kept for the next group and dropped with the buffer,
  // before the merge and the lemma tables, whose peak is higher.
  if (sortScratch_.size() < n) {
    try {
      sortScratch_.resize(n);
    } catch (const std::bad_alloc&) {
      throw CMemoryErr("sortscratch", static_cast<std::int64_t>(n), static_cast<std::int64_t>(sizeof(Slot)));
    }
  }
  platform::runParallel(pieces, [&](std::size_t k) {
    radixSort<Slot, kFinal>(heads[k].first, sortScratch_.data() + n * k / pieces,
                            static_cast<std::size_t>(heads[k].second - heads[k].first));
  });

  const Run& first = runs_[static_cast<std::size_t>(groupFirst_)];
  IndexFileWriter out;
  out.open(first.path, "bite");
  if (pieces == 1) {
    out.write(buffer_.data(), n * sizeof(Slot));
  } else {
    mergePieces(heads, out);
  }
  out.close();
  sortedRuns_.push_back({first.path, groupFill_});
  for (std::int64_t b = groupFirst_ + 1; b < band_; ++b)
    removeQuietly(runs_[static_cast<std::size_t>(b)].path);
  groupFirst_ = band_;
  groupFill_ = 0;
}

// Slice boundaries are final positions picked from every kSliceSample-th
// record of each piece, sliceRecords / kSliceSample samples apart, so a
// slice holds at most sliceRecords + pieces * kSliceSample records whatever
// the positions' spread; a position equal to a boundary opens its slice, so
// records with one position stay in one slice, in piece order.
void CLocs::mergePieces(const std::vector<std::pair<Slot*, Slot*>>& pieces, IndexFileWriter& out) {
  std::vector<std::int32_t> samples;
  for (const auto& [begin, end] : pieces)
    for (const Slot* s = begin; s < end; s += std::min<std::ptrdiff_t>(kSliceSample, end - s))
      samples.push_back(s->w[kFinal]);
  std::sort(samples.begin(), samples.end());
  std::vector<std::int32_t> bounds;  // slice j is [bounds[j - 1], bounds[j]), open at both ends
  const std::size_t step =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max<std::int64_t>(limits_.sliceRecords, 0)) / kSliceSample);
  for (std::size_t i = step; i < samples.size(); i += step)
    if (bounds.empty() || samples[i] != bounds.back()) bounds.push_back(samples[i]);
  const std::size_t slices = bounds.size() + 1;

  // Where slice j begins in each piece.
  auto sliceStart = [&](std::size_t j, const std::pair<Slot*, Slot*>& piece) -> const Slot* {
    if (j == 0) return piece.first;
    if (j == slices) return piece.second;
    return std::lower_bound(piece.first, piece.second, bounds[j - 1],
                            [](const Slot& s, std::int32_t v) { return s.w[kFinal] < v; });
  };
  // Slices are merged a batch at a time, one thread each, while this thread
  // writes the batch before.
  const std::size_t threads = std::max<std::size_t>(1, pieces.size());
  std::vector<std::vector<Slot>> merged[2] = {std::vector<std::vector<Slot>>(threads),
                                              std::vector<std::vector<Slot>>(threads)};
  std::size_t written = 0;  // slices written
  auto writeBatch = [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      const std::vector<Slot>& slice = merged[(j / threads) % 2][j % threads];
      out.write(slice.data(), slice.size() * sizeof(Slot));
    }
    written = to;
  };
  for (std::size_t batch = 0; batch < slices; batch += threads) {
    const std::size_t count = std::min(threads, slices - batch);
    std::vector<std::vector<Slot>>& into = merged[(batch / threads) % 2];
    const std::size_t before = written;
    platform::runParallel(count + 1, [&](std::size_t t) {
      if (t == 0) {
        writeBatch(before, batch);
        return;
      }
      const std::size_t j = batch + t - 1;
      std::vector<std::pair<const Slot*, const Slot*>> heads;
      std::size_t total = 0;
      for (const auto& piece : pieces) {
        heads.push_back({sliceStart(j, piece), sliceStart(j + 1, piece)});
        total += static_cast<std::size_t>(heads.back().second - heads.back().first);
      }
      std::vector<Slot>& dest = into[t - 1];
      dest.resize(total);
      for (Slot& slot : dest) {
        std::pair<const Slot*, const Slot*>* best = nullptr;
        for (auto& h : heads)
          if (h.first != h.second && (best == nullptr || h.first->w[kFinal] < best->first->w[kFinal]))
            best = &h;
        slot = *best->first++;
      }
    });
  }
  writeBatch(written, slices);
}

void CLocs::EndBands() {
  // Spill files no band read (the empty one of a run without locations).
  for (std::size_t r = static_cast<std::size_t>(bandCount_); r < runs_.size(); ++r)
    removeQuietly(runs_[r].path);
  runs_ = std::move(sortedRuns_);
  sortedRuns_.clear();
  if (threadPipe_) threadPipe_->Finish();
  bandEntries_.clear();
  bandEntries_.shrink_to_fit();
  buffer_.clear();
  buffer_.shrink_to_fit();
  sortScratch_.clear();
  sortScratch_.shrink_to_fit();
}

void CLocs::writeThreadEntries(const std::int32_t* entries, std::size_t count, bool flush) {
  const std::size_t perBlock = kBlockRecords;
  while (count > 0) {
    const std::size_t take = std::min(count, perBlock - threadFill_);
    for (std::size_t i = 0; i < take; ++i)
      putI32(threadBlock_.data() + 4 * (threadFill_ + i), entries[i]);
    threadFill_ += take;
    entries += take;
    count -= take;
    if (threadFill_ == perBlock) submitThreadBlock();
  }
  if (flush && threadFill_ > 0) submitThreadBlock();
}

void CLocs::submitThreadBlock() {
  if (!threadPipe_) throw CInternalErr("thread entries outside the band sorts");
  // The filled buffer goes to the pipeline, which gives back a spare one.
  std::vector<unsigned char>& spare = threadPipe_->Next();
  spare.swap(threadBlock_);
  threadPipe_->Submit(threadFill_ * 4);
  threadBlock_.resize(kThreadBlockBytes);
  threadFill_ = 0;
}

void CLocs::mergeGroup(std::size_t begin, std::size_t end, const std::filesystem::path& outPath,
                       std::int64_t& done, std::int64_t total) {
  std::vector<std::unique_ptr<RunReader>> readers;
  using Head = std::pair<std::int32_t, std::size_t>;  // final position, reader
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heap;
  for (std::size_t r = begin; r < end; ++r) {
    readers.push_back(std::make_unique<RunReader>(runs_[r]));
    if (!readers.back()->done()) heap.push({readers.back()->current().w[kFinal], readers.size() - 1});
  }
  IndexFileWriter out;
  out.open(outPath, "bite");
  std::vector<Slot> outBuffer;
  outBuffer.reserve(kMergeOutRecords);
  while (!heap.empty()) {
    const std::size_t r = heap.top().second;
    heap.pop();
    outBuffer.push_back(readers[r]->current());
    if (outBuffer.size() == kMergeOutRecords) {
      out.write(outBuffer.data(), outBuffer.size() * sizeof(Slot));
      outBuffer.clear();
    }
    readers[r]->advance();
    if (!readers[r]->done()) heap.push({readers[r]->current().w[kFinal], r});
    if (++done % 1000 == 0) console(platform::format8("%d/%d\r", done, total));
  }
  out.write(outBuffer.data(), outBuffer.size() * sizeof(Slot));
  out.close();
  readers.clear();
  for (std::size_t r = begin; r < end; ++r) removeQuietly(runs_[r].path);
}

void CLocs::Merge(int level) {
  level_ = level;
  // Reduce to at most fanIn runs, fanIn at most at a time.
  int cycle = 0;
  const auto fanIn = static_cast<std::size_t>(std::max(limits_.fanIn, 2));
  while (runs_.size() > fanIn) {
    ++cycle;
    const std::size_t n = runs_.size();
    console(platform::format8("Merge cycle %d, nb=%d\n", cycle, n));
    const std::size_t g = std::min<std::size_t>(n / fanIn + 1, fanIn);
    std::vector<Run> reduced;
    std::int64_t done = 0;
    const std::filesystem::path mergePath = dir_ / "merge";
    for (std::size_t j = 0; j * g < n; ++j) {
      const std::size_t begin = j * g, end = std::min(begin + g, n);
      std::int64_t count = 0;
      for (std::size_t r = begin; r < end; ++r) count += runs_[r].count;
      mergeGroup(begin, end, mergePath, done, total_);
      // Group j's output takes run j's name, which group floor(j / g) <= j
      // has already consumed.
      std::error_code ec;
      std::filesystem::rename(mergePath, runs_[j].path, ec);
      if (ec)
        throw CDiskWriteErr("bite", 0, 0,
                            mergePath.string() + ": cannot rename to " + runs_[j].path.string() +
                                ": " + ec.message());
      reduced.push_back({runs_[j].path, count});
    }
    runs_ = std::move(reduced);
    console(std::string(49, ' ') + "\r");
  }

  // Final merge: position p is the current record of exactly one run.
  locs_.Open(dir_ / kLocsFileName, kLocsFileName);
  locs_.Begin(splitBlockCount(counted_));
  locsRaw_ = 0;
  locsPacked_ = 0;
  std::vector<std::unique_ptr<RunReader>> readers;
  for (const Run& run : runs_) readers.push_back(std::make_unique<RunReader>(run));
  // A run that is done takes part with a position past every other.
  auto headOf = [&readers](std::size_t r) -> std::int64_t {
    return readers[r]->done() ? std::numeric_limits<std::int64_t>::max() : readers[r]->current().w[kFinal];
  };
  LoserTree<decltype(headOf)> tree(readers.size(), headOf);
  // Blocks are compressed on worker threads while the merge goes on, and
  // written in order: the bytes are those of compressing them one by one.
  // Compression is most of the final merge's work, and nothing else runs
  // meanwhile, so it gets every core.
  BlockPipeline pipe(level_, BlockPipeline::FeedingWorkers(),
                     [this](const std::vector<unsigned char>& packed, std::size_t rawSize) {
                       locs_.WriteBlock(packed.data(), packed.size());
                       locsRaw_ += static_cast<std::int64_t>(rawSize);
                       locsPacked_ += static_cast<std::int64_t>(packed.size());
                     });
  std::vector<unsigned char> block(kLocBlockBytes);
  auto submit = [&](std::size_t records) {
    std::vector<unsigned char>& spare = pipe.Next();
    spare.swap(block);
    pipe.Submit(records * kLocRecordSize);
    block.resize(kLocBlockBytes);
  };
  std::size_t inBlock = 0;
  for (std::int64_t p = 0; p < total_; ++p) {
    const std::size_t r = tree.Winner();
    if (r == tree.kNone || headOf(r) != p)
      throw CInternalErr("final merge: no run holds position " + std::to_string(p));
    const Slot& s = readers[r]->current();
    unsigned char* out = block.data() + inBlock * kLocRecordSize;
    for (int k = 0; k < 7; ++k) putI32(out + 4 * k, s.w[k]);
    if (++inBlock == static_cast<std::size_t>(kBlockRecords)) {
      submit(inBlock);
      inBlock = 0;
    }
    readers[r]->advance();
    tree.Replay();
    if ((p + 1) % 1000 == 0) console(platform::format8("%d/%d\r", p + 1, total_));
  }
  if (tree.Winner() != tree.kNone && !readers[tree.Winner()]->done())
    throw CInternalErr("final merge: records left after the last position");
  readers.clear();
  for (const Run& run : runs_) removeQuietly(run.path);
  runs_.clear();
  console(std::string(49, ' ') + "\r");
  if (inBlock > 0) submit(inBlock);
  pipe.Finish();
  locs_.Finish(level_);
  logStat(platform::format(u"<stat name=\"ucs\">%I64d</stat>", locsRaw_));
  logStat(platform::format(u"<stat name=\"cs\">%I64d</stat>", locsPacked_));
  logStat(platform::format(u"<stat name=\"cpc\">%d%%</stat>", percent(locsPacked_, locsRaw_)));
}

std::int32_t CLocs::WriteAccelerators() {
  const std::int32_t width = accel_ ? accel_->Width() : 0;
  const std::int32_t rows = accel_ ? accel_->Rows() : 0;
  IndexFileWriter out;
  out.open(dir_ / kAccelFileName, "acc", platform::OutputFile::Mode::kTruncate);
  unsigned char head[kAccelHeaderSize];
  encodeAccelHeader({width, rows}, head);
  out.write(head, sizeof head);
  std::vector<unsigned char> row(4 * static_cast<std::size_t>(width));
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::vector<std::int32_t>& e = accel_->Row(r);
    for (std::int32_t t = 0; t < width; ++t) putI32(row.data() + 4 * t, e[t]);
    out.write(row.data(), row.size());
  }
  out.close();
  return rows;
}

void CLocs::Cleanup() {
  logStat(platform::format(u"<stat name=\"nl\">%d</stat>", counted_));
  logStat(platform::format(u"<stat name=\"ndf\">%d</stat>", sameBand_));
  if (threadFill_ > 0) submitThreadBlock();
  if (threadPipe_) threadPipe_->Finish();
  threadPipe_.reset();
  threads_.Finish(0);
  threadBlock_.clear();
  threadBlock_.shrink_to_fit();
  logStat(platform::format(u"<stat name=\"ucst\">%I64d</stat>", threadRaw_));
  logStat(platform::format(u"<stat name=\"cst\">%I64d</stat>", threadPacked_));
  logStat(platform::format(u"<stat name=\"cpct\">%d%%</stat>", percent(threadPacked_, threadRaw_)));
}

}  // namespace indexer
