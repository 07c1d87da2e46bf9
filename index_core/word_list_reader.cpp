// index_core/word_list_reader.cpp
#include "index_core/word_list_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

#include "platform/text.h"
#include "platform/workers.h"

namespace server::index {

namespace {
// Slices summed on one thread before another helps.
constexpr std::int64_t kSlicesPerThread = 8192;
// Slices summed at least per extension, so that walking up the ids one
// look-up at a time does not take the lock for each.
constexpr std::int64_t kMinExtension = 256;
// A prefix search: slices per thread at least, and runs per thread (taken
// in turn, so that a thread the machine slows holds up less).
constexpr std::size_t kSlicesPerRun = 64;
constexpr std::int64_t kRunsPerThread = 4;

// The threads of a prefix search: a fifth of the cores stay for the rest
// of an open that runs beside it (the XML parser library, the other
// readers, the text starts). With every core taken, those threads held up
// runs that the others waited for, and a prefix search took longer.
std::size_t prefixSearchThreads(std::size_t runs) {
  return std::min(platform::piecesFor(runs, kRunsPerThread),
                  std::max<std::size_t>(1, platform::workerCount() * 4 / 5));
}
}  // namespace

bool CWordListReader::Load(std::u16string_view path, BootReport& report, const ReadFailure* failure) {
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  CIndexFileReader& f = file_;
  if (!f.open(path, ByteOrder::kLittle)) {
    report.reportBoot(u"The file nvdbwl is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  if (!f.has(0, 4)) return damaged("the header is cut short");
  if (!indexer::detectIndexByteOrder(f.bytes(0, 4).data(), order_)) {
    report.reportBoot(u"Bad index signature %08X\n", static_cast<std::uint32_t>(f.i32(0)));
    return false;
  }
  f.setOrder(order_);
  if (!f.has(0, indexer::kWordListHeaderSize)) return damaged("the header is cut short");
  header_ = indexer::decodeWordListHeader(f.bytes(0, indexer::kWordListHeaderSize).data(), order_);
  if (header_.version != indexer::kIndexVersion) {
    report.reportBoot(u"Bad index version %d\n", header_.version);
    return false;
  }
  const auto& h = header_;
  if (h.words < 0 || h.buckets < 0 || h.addkeys < 0 || h.taxonomies < 0 || h.lemmaSchemes < 0 ||
      h.hashedChars < 0 || h.shift < 0)
    return damaged("the header holds a negative count");
  if (h.words > 0 && h.buckets == 0) return damaged("words without hash buckets");
  const std::uint64_t textsAt = indexer::wordListTextsOffset(h);
  if (!f.has(0, textsAt))
    return damaged("the header's counts (" + num(h.words) + " words, " + num(h.buckets) +
                   " buckets) do not fit the file's " + num(static_cast<std::int64_t>(f.size())) +
                   " bytes");
  if ((f.size() - textsAt) % 2 != 0) return damaged("the texts end in half a character");
  textUnits_ = (f.size() - textsAt) / 2;
  if (textUnits_ > UINT32_MAX) return damaged("the texts are too long");
  if (h.words == 0 && textUnits_ != 0) return damaged("texts without words");
  // A file of the right size cannot hold absurd counts, so these sizes are
  // bounded by the file.
  std::uint64_t at = indexer::wordListAddkeysOffset();
  addkeys_.resize(static_cast<std::size_t>(h.addkeys));
  for (auto& k : addkeys_) {
    k = indexer::decodeAddkeyRecord(f.bytes(at, indexer::kAddkeyRecordSize).data(), order_);
    at += indexer::kAddkeyRecordSize;
    if (!IsStringId(k.ident) || !IsStringId(k.defaultValue))
      return damaged("an additional key names a string id outside the word list");
  }
  taxonomies_.resize(static_cast<std::size_t>(h.taxonomies));
  for (auto& t : taxonomies_) {
    t = indexer::decodeTaxonomyRecord(f.bytes(at, indexer::kTaxonomyRecordSize).data(), order_);
    at += indexer::kTaxonomyRecordSize;
    if (!IsStringId(t.id)) return damaged("a taxonomy names a string id outside the word list");
  }
  bucketsAt_ = indexer::wordListBucketsOffset(h);
  recordsAt_ = indexer::wordListWordsOffset(h);

  // Texts in this machine's byte order are read where they lie.
  const bool native = (order_ == ByteOrder::kLittle) == (std::endian::native == std::endian::little);
  swapped_.clear();
  if (native) {
    texts_ = reinterpret_cast<const char16_t*>(f.bytes(textsAt, 0).data());
  } else {
    swapped_.resize(static_cast<std::size_t>(textUnits_));
    for (std::uint64_t i = 0; i < textUnits_; ++i) swapped_[i] = f.u16(textsAt + 2 * i);
    texts_ = swapped_.data();
  }
  const std::int64_t slices = (static_cast<std::int64_t>(h.words) + kSlice - 1) / kSlice;
  // Filled as the offsets are summed (done_ slices so far), so its pages
  // are touched only that far.
  sliceStart_ = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(slices) + 1);
  sliceStart_[0] = 0;
  done_.store(1, std::memory_order_release);
  return true;
}

void CWordListReader::fail(const std::string& what) const {
  failure_->raise(platform::format(u"The file %s is damaged: %s", file_.path(), what));
}

indexer::WordRecord CWordListReader::record(std::int32_t id) const {
  const indexer::WordRecord w = indexer::decodeWordRecord(
      file_.bytes(recordsAt_ + indexer::kWordRecordSize * static_cast<std::uint64_t>(id), indexer::kWordRecordSize)
          .data(),
      order_);
  if (!sound(w, id)) [[unlikely]]
    fail("word record " + num(id) + " is not sound");
  return w;
}

// The records of a slice are decoded and checked in one pass.
std::uint64_t CWordListReader::sliceLength(std::int64_t s, bool& allSound) const {
  std::uint64_t sum = 0;
  const std::int64_t end = std::min<std::int64_t>(header_.words, (s + 1) * kSlice);
  const unsigned char* r =
      file_.bytes(recordsAt_ + indexer::kWordRecordSize * static_cast<std::uint64_t>(s * kSlice),
                  indexer::kWordRecordSize * static_cast<std::uint64_t>(end - s * kSlice))
          .data();
  bool all = true;
  for (std::int64_t id = s * kSlice; id < end; ++id, r += indexer::kWordRecordSize) {
    const indexer::WordRecord w = indexer::decodeWordRecord(r, order_);
    all &= sound(w, id);
    sum += static_cast<std::uint32_t>(w.length);
  }
  allSound = all;
  return sum;
}

void CWordListReader::extendOffsets(std::int64_t upTo) const {
  const std::int64_t from = done_.load(std::memory_order_relaxed);
  if (upTo <= from) return;
  // Slice s − 1's lengths give slice s's start, so slices [from − 1, upTo − 1)
  // are summed; every record read is checked on the way.
  const std::int64_t n = header_.words;
  // Only a slice that holds an unsound record is read again, to fail at
  // the first.
  auto sliceLength = [&](std::int64_t s) {
    bool allSound = true;
    const std::uint64_t sum = this->sliceLength(s, allSound);
    if (!allSound) [[unlikely]]
      for (std::int64_t id = s * kSlice; id < std::min(n, (s + 1) * kSlice); ++id) (void)record(static_cast<std::int32_t>(id));
    return sum;
  };
  const std::int64_t count = upTo - from;
  // Each slice's length goes where the start of the slice after it will
  // be, and the starts are summed there in place: a table of lengths
  // beside it was fresh memory whose pages a process's first pattern paid
  // for. Only a damaged file has a slice longer than 32 bits; its
  // lengths are summed again apart, so that it fails as it always did.
  std::uint32_t* const length = sliceStart_.get() + from;
  std::atomic<bool> wide{false};
  const std::size_t pieces = platform::piecesFor(static_cast<std::size_t>(count), kSlicesPerThread);
  platform::runParallel(pieces, [&](std::size_t piece) {
    const std::int64_t a = count * static_cast<std::int64_t>(piece) / static_cast<std::int64_t>(pieces);
    const std::int64_t b = count * static_cast<std::int64_t>(piece + 1) / static_cast<std::int64_t>(pieces);
    for (std::int64_t i = a; i < b; ++i) {
      const std::uint64_t l = sliceLength(from - 1 + i);
      if (l > UINT32_MAX) wide.store(true, std::memory_order_relaxed);
      length[i] = static_cast<std::uint32_t>(l);
    }
  });
  std::vector<std::uint64_t> wideLengths;
  if (wide.load()) {
    wideLengths.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) wideLengths[static_cast<std::size_t>(i)] = sliceLength(from - 1 + i);
  }
  std::uint64_t start = sliceStart_[static_cast<std::size_t>(from - 1)];
  for (std::int64_t i = 0; i < count; ++i) {
    start += wideLengths.empty() ? length[i] : wideLengths[static_cast<std::size_t>(i)];
    if (start > textUnits_)
      fail("the texts of words up to " + num(std::min(n, (from + i) * kSlice) - 1) + " take " +
           num(static_cast<std::int64_t>(start)) + " characters, the file holds " +
           num(static_cast<std::int64_t>(textUnits_)));
    length[i] = static_cast<std::uint32_t>(start);
  }
  const std::int64_t slices = (n + kSlice - 1) / kSlice;
  if (upTo == slices + 1 && start != textUnits_)
    fail("the texts take " + num(static_cast<std::int64_t>(2 * textUnits_)) + " bytes, the word records " +
         num(static_cast<std::int64_t>(2 * start)));
  done_.store(upTo, std::memory_order_release);
}

std::uint64_t CWordListReader::textOffset(std::int32_t id) const {
  const std::int64_t slice = id / kSlice;
  if (slice >= done_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t slices = (static_cast<std::int64_t>(header_.words) + kSlice - 1) / kSlice;
    const std::int64_t done = done_.load(std::memory_order_relaxed);
    extendOffsets(std::min(slices + 1, std::max(slice + 1, done + kMinExtension)));
  }
  std::uint64_t offset = sliceStart_[static_cast<std::size_t>(slice)];
  for (std::int64_t i = slice * kSlice; i < id; ++i)
    offset += static_cast<std::uint64_t>(record(static_cast<std::int32_t>(i)).length);
  return offset;
}

std::int32_t CWordListReader::Lookup(std::u16string_view text) const {
  if (header_.buckets == 0) return -1;
  const std::uint32_t b = indexer::wordListHash(text, static_cast<std::uint32_t>(header_.hashedChars),
                                                static_cast<std::uint32_t>(header_.shift),
                                                static_cast<std::uint32_t>(header_.buckets));
  std::int32_t id = file_.i32(bucketsAt_ + 4 * static_cast<std::uint64_t>(b));
  if (id != -1 && !IsStringId(id)) fail("bucket " + num(b) + " names string id " + num(id));
  // Lengths first: most texts of a chain are told apart without reading them.
  while (id != -1) {
    const indexer::WordRecord w = record(id);
    if (static_cast<std::size_t>(w.length) == text.size() && Text(id) == text) return id;
    id = w.next;
  }
  return -1;
}

std::u16string_view CWordListReader::Text(std::int32_t id) const {
  if (!IsStringId(id)) return {};
  const std::int64_t slice = id / kSlice;
  if (slice + 1 < done_.load(std::memory_order_acquire)) {
    // The slice's records were checked when the offsets after it were
    // summed, and its texts lie before the next slice's start.
    std::uint64_t offset = sliceStart_[static_cast<std::size_t>(slice)];
    std::uint64_t at = recordsAt_ + indexer::kWordRecordSize * static_cast<std::uint64_t>(slice * kSlice);
    for (std::int64_t i = slice * kSlice; i < id; ++i, at += indexer::kWordRecordSize)
      offset += static_cast<std::uint32_t>(file_.i32(at));
    return {texts_ + offset, static_cast<std::size_t>(file_.i32(at))};
  }
  const std::uint64_t offset = textOffset(id);
  const std::uint64_t length = static_cast<std::uint64_t>(record(id).length);
  if (offset + length > textUnits_)
    fail("the text of word " + num(id) + " lies beyond the end of the file");
  return {texts_ + offset, static_cast<std::size_t>(length)};
}

template <class Found>
bool CWordListReader::scanWithPrefix(std::int64_t from, std::int64_t to, std::uint64_t offset,
                                     std::u16string_view prefix, Found&& found) const {
  const std::size_t n = prefix.size();
  std::uint64_t at = recordsAt_ + indexer::kWordRecordSize * static_cast<std::uint64_t>(from);
  for (std::int64_t id = from; id < to; ++id, at += indexer::kWordRecordSize) {
    const std::size_t length = static_cast<std::uint32_t>(file_.i32(at));
    // The first unit tells most texts apart without a call.
    if (length >= n && (n == 0 || (texts_[offset] == prefix[0] &&
                                   std::equal(prefix.begin() + 1, prefix.end(), texts_ + offset + 1))) &&
        !found(static_cast<std::int32_t>(id)))
      return false;
    offset += length;
  }
  return true;
}

void CWordListReader::ForEachWithPrefix(std::int32_t from, std::int32_t to, std::u16string_view prefix,
                                        const std::function<bool(std::int32_t)>& found) const {
  from = std::max(from, 0);
  to = std::min(to, header_.words);
  if (from >= to) return;
  // Summing the offsets as far as the slice after the last id checks every
  // record up to it, and bounds every text up to it by the file's end.
  const std::int64_t slices = (static_cast<std::int64_t>(header_.words) + kSlice - 1) / kSlice;
  const std::int64_t needed = std::min(slices + 1, static_cast<std::int64_t>(to - 1) / kSlice + 2);
  if (done_.load(std::memory_order_acquire) < needed) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t done = done_.load(std::memory_order_relaxed);
    extendOffsets(std::min(slices + 1, std::max(needed, done + kMinExtension)));
  }
  const std::int64_t first = static_cast<std::int64_t>(from) / kSlice * kSlice;
  std::uint64_t offset = sliceStart_[static_cast<std::size_t>(first / kSlice)];
  std::uint64_t at = recordsAt_ + indexer::kWordRecordSize * static_cast<std::uint64_t>(first);
  for (std::int64_t id = first; id < from; ++id, at += indexer::kWordRecordSize)
    offset += static_cast<std::uint32_t>(file_.i32(at));
  (void)scanWithPrefix(from, to, offset, prefix, found);
}

std::vector<std::int32_t> CWordListReader::IdsWithPrefix(std::u16string_view prefix,
                                                         const std::atomic<bool>* stop) const {
  const std::int64_t n = header_.words;
  const std::int64_t slices = (n + kSlice - 1) / kSlice;
  std::vector<std::int32_t> ids;
  if (n == 0) return ids;
  const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  // Held throughout, as extendOffsets holds it: another look-up that needs
  // offsets waits for this pass.
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  std::int64_t from = done_.load(std::memory_order_acquire);
  if (from < slices + 1) {
    lock.lock();
    from = done_.load(std::memory_order_relaxed);
  }
  // Slices [0, known) have their starts and the start of the slice after
  // them: they are only scanned. Slices [known, slices) are summed too,
  // their lengths going where extendOffsets puts them, a run at a time;
  // each run's start is where the run before it ends.
  const std::int64_t known = from - 1;
  const std::int64_t runs = std::min<std::int64_t>(
      slices, static_cast<std::int64_t>(platform::piecesFor(static_cast<std::size_t>(slices), kSlicesPerRun)) * kRunsPerThread);
  const auto runStart = [&](std::int64_t r) { return slices * r / runs; };
  // The first run that sums slices; it starts at or before known.
  std::int64_t firstSummed = runs;
  while (firstSummed > 0 && runStart(firstSummed) > known) --firstSummed;
  if (known == slices) firstSummed = runs;
  const std::int64_t summedRuns = runs - firstSummed;
  // The texts' length of each summing run once summed (kPending before);
  // kDamaged when it holds damage or was stopped. A run's start is the
  // known start plus the lengths of the summing runs before it: each run
  // waits for those runs' sums alone, not for a chain of starts handed on
  // from one thread to the next.
  constexpr std::uint64_t kPending = UINT64_MAX, kDamaged = UINT64_MAX - 1;
  std::unique_ptr<std::atomic<std::uint64_t>[]> lengths(new std::atomic<std::uint64_t>[static_cast<std::size_t>(summedRuns)]);
  for (std::int64_t r = 0; r < summedRuns; ++r) lengths[static_cast<std::size_t>(r)].store(kPending, std::memory_order_relaxed);
  std::vector<std::vector<std::int32_t>> found(static_cast<std::size_t>(runs));
  std::atomic<bool> damaged{false};
  std::atomic<std::int64_t> next{0};
  const std::uint64_t knownEnd = sliceStart_[static_cast<std::size_t>(known)];
  platform::runParallel(prefixSearchThreads(static_cast<std::size_t>(runs)), [&](std::size_t) {
    // Runs are taken in order, so the runs before a summing one are taken
    // by bodies that are running, and their sums are soon there: waiting
    // for them spins (a sleeping thread would be woken late).
    for (std::int64_t r = next++; r < runs; r = next++) {
      const std::int64_t a = runStart(r), b = runStart(r + 1);
      std::uint64_t start = a < known ? sliceStart_[static_cast<std::size_t>(a)] : 0;
      if (r >= firstSummed) {
        const std::size_t k = static_cast<std::size_t>(r - firstSummed);
        const std::int64_t c = std::max(a, known);  // [a, c) known, [c, b) summed here
        std::uint64_t length = 0;
        bool whole = !stopped();
        for (std::int64_t s = c; s < b && whole; ++s) {
          bool allSound = true;
          const std::uint64_t l = sliceLength(s, allSound);
          whole = allSound && l <= UINT32_MAX;
          length += l;
          sliceStart_[static_cast<std::size_t>(s + 1)] = static_cast<std::uint32_t>(l);
        }
        lengths[k].store(whole ? length : kDamaged, std::memory_order_release);
        std::uint64_t at = knownEnd;
        for (std::size_t j = 0; j < k && whole; ++j) {
          std::uint64_t l;
          for (int spins = 0; (l = lengths[j].load(std::memory_order_acquire)) == kPending; ++spins)
            if (spins >= 64) std::this_thread::yield();
          if (l == kDamaged) whole = false;
          at += l;
        }
        if (!whole || at + length > textUnits_) {
          damaged.store(true, std::memory_order_relaxed);
          continue;
        }
        if (a >= known) start = at;
        for (std::int64_t s = c; s < b; ++s) {
          at += sliceStart_[static_cast<std::size_t>(s + 1)];
          sliceStart_[static_cast<std::size_t>(s + 1)] = static_cast<std::uint32_t>(at);
        }
      }
      if (!stopped())
        (void)scanWithPrefix(a * kSlice, std::min(n, b * kSlice), start, prefix,
                             [&out = found[static_cast<std::size_t>(r)]](std::int32_t id) {
                               out.push_back(id);
                               return true;
                             });
    }
  });
  if (summedRuns > 0) {
    std::uint64_t end = knownEnd;
    for (std::int64_t r = 0; r < summedRuns; ++r) {
      const std::uint64_t l = lengths[static_cast<std::size_t>(r)].load(std::memory_order_acquire);
      if (l == kDamaged || l == kPending) damaged.store(true);
      end += l;
    }
    if (damaged.load() || stopped()) {
      if (stopped()) return ids;
      // Summed again as a pattern summed them before it scanned (the
      // last text placed, then the scan's check of the whole), which fails
      // with the message of the first damage.
      lock.unlock();
      (void)Text(static_cast<std::int32_t>(n - 1));
      ForEachWithPrefix(0, static_cast<std::int32_t>(n), prefix, [&](std::int32_t id) {
        ids.push_back(id);
        return true;
      });
      return ids;
    }
    if (end != textUnits_)
      fail("the texts take " + num(static_cast<std::int64_t>(2 * textUnits_)) + " bytes, the word records " +
           num(static_cast<std::int64_t>(2 * end)));
    done_.store(slices + 1, std::memory_order_release);
  }
  if (lock.owns_lock()) lock.unlock();
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  ids.reserve(total);
  for (const auto& f : found) ids.insert(ids.end(), f.begin(), f.end());
  return ids;
}

std::string CWordListReader::NarrowText(std::int32_t id) const {
  return platform::utf16ToUtf8(Text(id));
}

std::int32_t CWordListReader::FirstEntry(std::int32_t id) const {
  return IsStringId(id) ? record(id).firstEntry : -1;
}

int CWordListReader::AddkeyIndex(std::u16string_view name) const {
  std::int32_t id = Lookup(name);
  if (id < 0) return -1;
  for (std::size_t i = 0; i < addkeys_.size(); ++i)
    if (addkeys_[i].ident == id) return static_cast<int>(i);
  return -1;
}

int CWordListReader::SchemeIndex(std::u16string_view name) const {
  if (name.empty()) return -1;
  if (!schemeNamesSet_ && supplySchemeNames_) supplySchemeNames_();
  for (std::size_t i = 0; i < schemeNames_.size(); ++i)
    if (schemeNames_[i] == name) return header_.addkeys + static_cast<int>(i);
  return -1;
}

}  // namespace server::index
