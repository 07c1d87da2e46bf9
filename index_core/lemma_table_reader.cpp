// index_core/lemma_table_reader.cpp
#include "index_core/lemma_table_reader.h"

#include <algorithm>
#include <memory>

#include "index_core/dictionary_reader.h"
#include "index_core/index_file_reader.h"
#include "index_core/word_list_reader.h"
#include "platform/workers.h"

namespace server::index {

namespace {
// A lemma table has at most this many key columns; a larger count is damage.
constexpr std::int32_t kMaxColumns = 64;
// The load's checks: lemmas and dictionary entries worth a thread, and
// slices per thread.
constexpr std::size_t kLemmasPerThread = 16384;
constexpr std::size_t kEntriesPerThread = 65536;
constexpr std::size_t kSlicesPerThread = 8;
}  // namespace

// Keeps pointers to words and to failure, so both must outlive the table. Only the header is
// judged here; the lemmas wait for the first read(). After a false return header_ and columns_ may
// already hold the refused values.
bool CLemmaTableReader::Load(std::u16string_view path, int table, const CWordListReader& words,
                             BootReport& report, const ReadFailure* failure) {
  words_ = &words;
  table_ = table;
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  CIndexFileReader& f = file_;
  // The table is decoded in the byte order of the word list.
  if (!f.open(path, words.Order())) {
    report.reportBoot(u"The file nvdblemma%d is missing\n", table + 1);
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  if (!f.has(0, indexer::kLemmaHeaderSize)) return damaged("the header is cut short");
  header_ = indexer::decodeLemmaTableHeader(f.bytes(0, indexer::kLemmaHeaderSize).data(), f.order());
  const std::int32_t count = header_.lemmas;
  columns_ = header_.columns;
  // A scheme without key names makes a table of no columns (one lemma
  // holding every form, named by no word); it is sound.
  if (count < 0 || columns_ < 0 || columns_ > kMaxColumns)
    return damaged("the header holds " + num(count) + " lemmas of " + num(columns_) + " columns");
  // The head must fit the count both ways: an empty table needs head -1, any other a head in 0 to
  // count - 1. With 3 lemmas, heads -1 and 3 are both refused; with none, head 0 is.
  if (header_.head < -1 || header_.head >= count || (count > 0) != (header_.head >= 0))
    return damaged("the frequency chain starts at lemma " + num(header_.head));
  // Every lemma takes at least its fixed part and its columns, so a count
  // the file cannot hold is refused before anything is allocated on it.
  const std::uint64_t minimal = indexer::kLemmaRecordFixedSize + 4 * static_cast<std::uint64_t>(columns_);
  // The subtraction cannot wrap, because the header was found to be present, and minimal is at
  // least 12, so nothing divides by zero. With 2 columns minimal is 20, so a file of 116 bytes has
  // room for at most (116 - 16) / 20 = 5 lemmas.
  if ((f.size() - indexer::kLemmaHeaderSize) / minimal < static_cast<std::uint64_t>(count))
    return damaged("the file cannot hold " + num(count) + " lemmas");
  // Records are found by 32-bit offsets.
  if (f.size() > UINT32_MAX) return damaged("it is larger than 4 GiB");
  return true;
}

void CLemmaTableReader::fail(const std::string& what) const {
  failure_->raise(platform::format(u"The file %s is damaged: %s", file_.path(), what));
}

// Belongs before the first look-up: readLemmas runs to success once, and a dictionary set after
// that would never be checked against the forms. Without one, entryCount_ stays -1 and the checks
// on entries and totals are left out.
void CLemmaTableReader::SetDictionary(const CDictionaryReader& dictionary) {
  dictionary_ = &dictionary;
  entryCount_ = dictionary.Count();
}

// Runs inside read() with readMutex_ held and read_ still false. It and what it calls must
// therefore use record() and not Lemma() or Next(), which would enter read() again and lock the
// same mutex twice.
void CLemmaTableReader::readLemmas() const {
  const CIndexFileReader& f = file_;
  const std::int32_t count = header_.lemmas;
  const std::uint64_t width = static_cast<std::uint64_t>(columns_);
  const std::uint64_t minimal = indexer::kLemmaRecordFixedSize + 4 * width;
  const ByteOrder order = f.order();
  const unsigned char* bytes = f.bytes(0, f.size()).data();
  // Where each record lies: the records follow each other, so this one
  // pass is the only one that cannot be shared between threads.
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count) + 1);
  // The position is kept in 64 bits, so adding the size of a damaged record cannot wrap round and
  // pass the bounds checks.
  std::uint64_t at = indexer::kLemmaHeaderSize;
  for (std::int32_t i = 0; i < count; ++i) {
    // The lemma's name is spelled only for a message.
    auto which = [i] { return "lemma " + num(i); };
    if (!f.has(at, minimal)) fail(which() + " is cut short");
    const indexer::LemmaRecordHead r = indexer::decodeLemmaRecordHead(bytes + at, order);
    // The number of forms must be known to be non-negative before it is cast to unsigned and
    // multiplied below. A next within range may still form a loop; that is left to checkChain.
    if (r.forms < 0 || r.next < -1 || r.next >= count)
      fail(which() + " has " + num(r.forms) + " forms, next " + num(r.next));
    if (!f.has(at + minimal, indexer::kLemmaFormSize * static_cast<std::uint64_t>(r.forms)))
      fail(which() + " has its forms cut short");
    // Nothing is lost in the cast: the record lies within the file, and Load refused files whose
    // size exceeds 32 bits.
    offsets[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(at);
    at += minimal + indexer::kLemmaFormSize * static_cast<std::uint64_t>(r.forms);
  }
  // One offset beyond the last lemma, so that record() can take the end of lemma i from offset i +
  // 1 for the last one too.
  offsets[static_cast<std::size_t>(count)] = static_cast<std::uint32_t>(at);
  if (at != f.size()) fail(num(static_cast<std::int64_t>(f.size() - at)) + " bytes follow the last lemma");
  // Must come before the slices start, since checkLemmas reads every lemma through record() and so
  // through offsets_. If a later check fails, read_ stays false and the next call builds them
  // anew.
  offsets_ = std::move(offsets);

  // The column texts are compared below on many threads: the word list's
  // text offsets are summed once beforehand.
  if (count > 1 && columns_ > 0 && words_->WordCount() > 0) (void)words_->Text(words_->WordCount() - 1);
  // One mark per dictionary entry, all starting at 0 and shared by all slices, because any lemma
  // may name any entry.
  std::unique_ptr<std::atomic<std::uint8_t>[]> covered;
  if (dictionary_ != nullptr)
    covered = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(dictionary_->Count()));
  // Slices of lemmas on the threads, several per thread: slices cost
  // unevenly, and with one per thread the check waited for the slowest.
  // The first damage in table order is the one reported, whatever the
  // timing.
  const std::size_t threads = platform::piecesFor(static_cast<std::size_t>(count), kLemmasPerThread);
  const std::size_t pieces = platform::slicesFor(static_cast<std::size_t>(count), threads, kSlicesPerThread);
  // Each slice writes only its own element of errors and sums, so neither needs a lock.
  std::vector<std::string> errors(pieces);
  std::vector<std::int64_t> sums(pieces, 0);
  platform::runSlices(pieces, threads, [&](std::size_t p) {
    // Consecutive slices share their bounds, so no lemma is left out or taken twice: 10 lemmas in
    // 4 pieces give 0-2, 2-5, 5-7 and 7-10, the upper bound excluded. The product is formed in 64
    // bits, as count times p could exceed 32.
    const std::int32_t from = static_cast<std::int32_t>(static_cast<std::int64_t>(count) * static_cast<std::int64_t>(p) /
                                                        static_cast<std::int64_t>(pieces));
    const std::int32_t to = static_cast<std::int32_t>(static_cast<std::int64_t>(count) * static_cast<std::int64_t>(p + 1) /
                                                      static_cast<std::int64_t>(pieces));
    errors[p] = checkLemmas(from, to, sums[p], covered.get());
  });
  for (const std::string& e : errors)
    if (!e.empty()) fail(e);
  // Without a dictionary the header's total frequency is not compared either.
  if (dictionary_ == nullptr) return;
  // Every word entry is named by exactly one form.
  const CDictionaryReader& d = *dictionary_;
  const std::size_t entryThreads = platform::piecesFor(static_cast<std::size_t>(d.Count()), kEntriesPerThread);
  const std::size_t slices = platform::slicesFor(static_cast<std::size_t>(d.Count()), entryThreads, kSlicesPerThread);
  std::vector<std::int64_t> firstBad(slices, -1);
  platform::runSlices(slices, entryThreads, [&](std::size_t p) {
    const std::int64_t from = static_cast<std::int64_t>(d.Count()) * static_cast<std::int64_t>(p) / static_cast<std::int64_t>(slices);
    const std::int64_t to = static_cast<std::int64_t>(d.Count()) * static_cast<std::int64_t>(p + 1) / static_cast<std::int64_t>(slices);
    for (std::int64_t e = from; e < to; ++e) {
      const std::uint8_t c = covered[static_cast<std::size_t>(e)].load(std::memory_order_relaxed);
      // A mark of 1 is right for any entry that got this far, since checkLemmas refuses forms over
      // other kinds. A mark of 0 is accepted only for an entry whose kind is not 0, so the
      // dictionary is consulted just for the unnamed ones. A mark of 3 is always bad.
      if (c != 1 && (c != 0 || d.HeadOf(static_cast<std::int32_t>(e)).kind == 0)) {
        firstBad[p] = e;
        return;
      }
    }
  });
  // Slices run in entry order and each stops at its first bad entry, so the first one found here
  // is the lowest in the dictionary.
  for (std::int64_t e : firstBad) {
    if (e < 0) continue;
    if (covered[static_cast<std::size_t>(e)].load() == 0) fail("no form names the word entry " + num(e));
    fail("the word entry " + num(e) + " is named by more than one form");
  }
  // Summed in 64 bits, so that a total beyond 32 bits shows up as a mismatch and does not wrap
  // onto the header's value.
  std::int64_t total = 0;
  for (std::int64_t v : sums) total += v;
  if (total != header_.totalFrequency)
    fail("the lemmas' frequencies add up to " + num(total) + ", the header says " + num(header_.totalFrequency));
}

std::string CLemmaTableReader::checkLemmas(std::int32_t from, std::int32_t to, std::int64_t& frequencies,
                                           std::atomic<std::uint8_t>* covered) const {
  const std::size_t width = static_cast<std::size_t>(columns_);
  for (std::int32_t i = from; i < to; ++i) {
    auto which = [i] { return "lemma " + num(i); };
    const LemmaRecord l = record(i);
    // Ids are checked before any text is fetched for them in the comparison below.
    for (std::int32_t id : l.columns)
      if (!words_->IsStringId(id)) return which() + " names string id " + num(id);
    // Strictly after the lemma before it in column text order: the
    // look-ups are binary searches. (The slice's first lemma is compared
    // with the last of the slice before; string ids are checked first.)
    if (i > 0) {
      // The lemma before may belong to another slice that has not checked its ids yet. If one of
      // them is no string id, the comparison is dropped here and the slice that owns that lemma
      // reports it.
      const LemmaRecord before = record(i - 1);
      int order = 0;
      bool sound = true;
      for (std::size_t c = 0; c < width && order == 0 && sound; ++c) {
        sound = words_->IsStringId(before.columns[c]);
        if (sound) order = words_->Text(before.columns[c]).compare(words_->Text(l.columns[c]));
      }
      // An order of 0 means all columns are equal, so duplicate lemmas are refused as well. In a
      // table of no columns the order stays 0, which limits such a table to a single lemma.
      if (sound && order >= 0) return which() + " does not follow lemma " + num(i - 1) + " in column order";
    }
    std::int64_t lemmaFrequency = 0;
    for (const indexer::LemmaForm form : l.forms) {
      if (form.firstEntry < 0 || form.entryCount < 1 || form.frequency < 0) return which() + " has an unsound form";
      // The sum is taken in 64 bits because both parts come from the file. A form with first entry
      // 8 and 3 entries in a dictionary of 10 gives 11 > 10 and is reported as entries 8 to 10 of
      // 10. Passing this also keeps the 32-bit loop bound below from overflowing.
      if (entryCount_ >= 0 && static_cast<std::int64_t>(form.firstEntry) + form.entryCount > entryCount_)
        return "a form names entries " + num(form.firstEntry) + " to " +
               num(static_cast<std::int64_t>(form.firstEntry) + form.entryCount - 1) + " of " + num(entryCount_);
      lemmaFrequency += form.frequency;
      if (dictionary_ == nullptr) continue;
      // The form's entries: word entries of one key, whose occurrences add
      // up to the form's frequency.
      const CDictionaryReader& d = *dictionary_;
      const CDictionaryReader::Head first = d.HeadOf(form.firstEntry);
      std::int64_t occurrences = 0;
      for (std::int32_t e = form.firstEntry; e < form.firstEntry + form.entryCount; ++e) {
        const CDictionaryReader::Head entry = e == form.firstEntry ? first : d.HeadOf(e);
        if (entry.kind != 0 || entry.key != first.key)
          return which() + " has a form that names entry " + num(e) + ", which is not a word of the form's key";
        // fetch_or returns the mark as it was, so of several forms naming the entry, on whatever
        // threads, exactly one sees 0. The first turns 0 into 1, any other turns it into 3.
        // Relaxed order is enough, as the marks are judged only after runSlices has returned.
        const std::uint8_t was = covered[static_cast<std::size_t>(e)].fetch_or(1, std::memory_order_relaxed);
        if (was != 0) covered[static_cast<std::size_t>(e)].fetch_or(2, std::memory_order_relaxed);
        occurrences += entry.frequency;
      }
      if (occurrences != form.frequency)
        return which() + " has a form of frequency " + num(form.frequency) + " over entries of " + num(occurrences) +
               " occurrences";
      // Reached only with a dictionary. One column is compared because table -1 is keyed by the
      // entry key alone.
      if (table_ == -1 && width > 0 && l.columns[0] != first.key) return which() + " is not the word of its forms";
    }
    if (dictionary_ != nullptr && lemmaFrequency != l.frequency)
      return which() + " has frequency " + num(l.frequency) + ", its forms " + num(lemmaFrequency);
    // Adds the sum of the forms, which with a dictionary has just been found equal to the lemma's
    // own frequency.
    frequencies += lemmaFrequency;
  }
  return {};
}

// Takes the mutex that read() uses, so it may be called only after read() has returned, as Next
// does.
void CLemmaTableReader::checkChain() const {
  std::lock_guard<std::mutex> lock(readMutex_);
  // Another thread may have finished the walk while this one waited for the lock.
  if (chainChecked_.load(std::memory_order_relaxed)) return;
  // The chain from the head visits every lemma once: a walk in frequency
  // order can then neither loop nor miss a lemma.
  const std::size_t n = static_cast<std::size_t>(Count());
  std::vector<bool> seen(n, false);
  std::size_t walked = 0;
  // readLemmas has confined every next to -1 or a valid lemma, so seen is never indexed out of
  // range, and a repeat ends the walk after at most n steps. With 3 lemmas, 2 -> 0 -> 2 fails as a
  // return to lemma 2, while 2 -> 0 -> -1 fails below with 2 of 3 linked.
  for (std::int32_t i = header_.head; i != -1; i = record(i).next, ++walked) {
    if (seen[static_cast<std::size_t>(i)]) fail("the frequency chain returns to lemma " + num(i));
    seen[static_cast<std::size_t>(i)] = true;
  }
  if (walked != n)
    fail("the frequency chain links " + num(static_cast<std::int64_t>(walked)) + " of " + num(Count()) + " lemmas");
  chainChecked_.store(true, std::memory_order_release);
}

std::int32_t CLemmaTableReader::Next(std::int32_t i) const {
  read();
  if (!chainChecked_.load(std::memory_order_acquire)) checkChain();
  return record(i).next;
}

LemmaRecord CLemmaTableReader::Lemma(std::int32_t i) const {
  read();
  return record(i);
}

// Does no checking of its own and relies on offsets_ and the bounds established by readLemmas.
// With 2 columns and 3 forms a record takes 12 + 8 + 36 = 56 bytes, the columns starting at byte
// 12 and the forms at byte 20.
LemmaRecord CLemmaTableReader::record(std::int32_t i) const {
  const std::uint64_t at = offset(i);
  const unsigned char* bytes = file_.bytes(at, offset(i + 1) - at).data();
  const ByteOrder order = file_.order();
  const indexer::LemmaRecordHead r = indexer::decodeLemmaRecordHead(bytes, order);
  LemmaRecord l;
  l.frequency = r.frequency;
  l.next = r.next;
  l.columns = Int32Values(bytes + indexer::kLemmaRecordFixedSize, static_cast<std::size_t>(columns_), order);
  l.forms = LemmaForms(bytes + indexer::kLemmaRecordFixedSize + 4 * static_cast<std::size_t>(columns_),
                       static_cast<std::size_t>(r.forms), order);
  return l;
}

std::u16string_view CLemmaTableReader::ColumnText(std::int32_t lemma, std::int32_t c) const {
  // In a table of no columns every lemma has the empty text, which lets PrefixRange work there
  // without a case of its own.
  if (columns_ <= c) return {};
  return words_->Text(record(lemma).columns[static_cast<std::size_t>(c)]);
}

// Compares texts and not ids, because the table is sorted by text. Only the first ids.size()
// columns count, so a shorter list finds the start of a run. The caller must pass no more ids than
// there are columns, all of them valid string ids.
std::int32_t CLemmaTableReader::lowerBound(std::span<const std::int32_t> ids) const {
  std::int32_t lo = 0, hi = Count();
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const LemmaRecord l = record(mid);
    int order = 0;
    for (std::size_t c = 0; c < ids.size() && order == 0; ++c)
      order = words_->Text(l.columns[c]).compare(words_->Text(ids[c]));
    if (order < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::int32_t CLemmaTableReader::LemmaOfWord(std::u16string_view text) const {
  read();
  const std::int32_t id = words_->Lookup(text);
  if (id < 0 || columns_ == 0) return -1;
  const std::int32_t ids[] = {id};
  const std::int32_t i = lowerBound(ids);
  // lowerBound gives a place even when no lemma matches, possibly Count(), so both the range and
  // the id must be confirmed.
  return i < Count() && record(i).columns[0] == id ? i : -1;
}

std::int32_t CLemmaTableReader::LemmaOfWords(std::span<const std::u16string_view> texts) const {
  const std::vector<std::int32_t> all = LemmasOfWords(texts);
  return all.empty() ? -1 : all.front();
}

std::vector<std::int32_t> CLemmaTableReader::LemmasOfWords(std::span<const std::u16string_view> texts) const {
  std::vector<std::int32_t> out;
  // Also covers a table of no columns, and ensures that ids has a first element and never more
  // elements than a lemma has columns.
  if (texts.empty() || texts.size() > static_cast<std::size_t>(columns_)) return out;
  read();
  std::vector<std::int32_t> ids;
  for (std::u16string_view t : texts) {
    const std::int32_t id = words_->Lookup(t);
    // A text that is not in the word list has no string id, so no lemma can carry it.
    if (id < 0) return out;
    ids.push_back(id);
  }
  // The lemmas of one headword lie together (the table is ordered by its
  // columns), starting at the first one.
  for (std::int32_t i = lowerBound(std::span<const std::int32_t>(ids).first(1)); i < Count(); ++i) {
    const LemmaRecord l = record(i);
    // A different headword ends the run, whereas a mismatch in a later column only skips that
    // lemma.
    if (l.columns[0] != ids[0]) break;
    bool all = true;
    for (std::size_t c = 1; c < ids.size() && all; ++c) all = l.columns[c] == ids[c];
    if (all) out.push_back(i);
  }
  return out;
}

std::vector<std::int32_t> CLemmaTableReader::entryColumns(const CDictionaryReader& dictionary, std::int32_t entry,
                                                          std::span<const int> columnKeys) const {
  std::vector<std::int32_t> want;
  if (entry < 0 || entry >= dictionary.Count() || columnKeys.empty()) return want;
  const DictEntry e = dictionary.Entry(entry);
  const KeyValues values = dictionary.Values(entry);
  for (int key : columnKeys) {
    // A negative column key stands for the entry's own key; the others index the entry's
    // additional values.
    if (key < 0) want.push_back(e.key);
    else if (static_cast<std::size_t>(key) < values.size()) want.push_back(values[static_cast<std::size_t>(key)]);
    else return {};
  }
  // The ids are later compared column by column with a lemma's, so a list of another length than
  // the table's columns must not get through.
  if (want.size() != static_cast<std::size_t>(columns_)) return {};
  for (std::int32_t id : want)
    if (!words_->IsStringId(id)) return {};
  return want;
}

std::int32_t CLemmaTableReader::LemmaOfEntry(const CDictionaryReader& dictionary, std::int32_t entry,
                                             std::span<const int> columnKeys) const {
  if (entry < 0 || entry >= dictionary.Count() || columnKeys.empty()) return -1;
  read();
  const std::vector<std::int32_t> want = entryColumns(dictionary, entry, columnKeys);
  if (want.empty()) return -1;
  // All columns are given here, and the table holds no two lemmas with equal columns, so the lemma
  // at this place is the only possible match.
  const std::int32_t i = lowerBound(want);
  if (i >= Count()) return -1;
  const LemmaRecord l = record(i);
  for (std::size_t c = 0; c < want.size(); ++c)
    if (l.columns[c] != want[c]) return -1;
  return i;
}

std::vector<std::int32_t> CLemmaTableReader::FirstLemmaOfHeadwords() const {
  read();
  std::vector<std::int32_t> firsts(static_cast<std::size_t>(std::max(words_->WordCount(), 0)), -1);
  if (columns_ == 0) return firsts;
  // Walks backwards so that the lowest lemma is written last: if lemmas 4, 5 and 6 share a
  // headword, its element becomes 6, then 5, then 4.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const std::int32_t head = record(i).columns[0];
    if (words_->IsStringId(head)) firsts[static_cast<std::size_t>(head)] = i;
  }
  return firsts;
}

std::int32_t CLemmaTableReader::LemmaOfEntry(const CDictionaryReader& dictionary, std::int32_t entry,
                                             std::span<const int> columnKeys,
                                             std::span<const std::int32_t> firsts) const {
  if (entry < 0 || entry >= dictionary.Count() || columnKeys.empty()) return -1;
  read();
  const std::vector<std::int32_t> want = entryColumns(dictionary, entry, columnKeys);
  // firsts is indexed by string id, so an id beyond its end counts as a headword without lemmas.
  // The ids in want were found to be valid by entryColumns.
  if (want.empty() || static_cast<std::size_t>(want[0]) >= firsts.size()) return -1;
  // The lemmas of one headword lie together (the table is ordered by its
  // columns, which the first read checked).
  for (std::int32_t i = firsts[static_cast<std::size_t>(want[0])]; i >= 0 && i < Count(); ++i) {
    // A headword with no lemma has -1 in firsts, so the loop does not start. Otherwise it steps
    // through the run in table order, comparing ids only, and no text is fetched.
    const LemmaRecord l = record(i);
    if (l.columns[0] != want[0]) break;
    bool same = true;
    for (std::size_t c = 1; c < want.size() && same; ++c) same = l.columns[c] == want[c];
    if (same) return i;
  }
  return -1;
}

// Take texts ab, car, cart, dog and the prefix car: the first search stops at 1, the second at 3,
// so first is 1 and last is 2. When nothing matches, both searches stop at the same place and last
// is first - 1, so the result is false although both outputs are set.
bool CLemmaTableReader::PrefixRange(std::u16string_view prefix, std::int32_t& first,
                                    std::int32_t& last) const {
  read();
  // Two binary searches over column-0 texts compared on the prefix's
  // length; the midpoint never overflows.
  auto cut = [&](std::int32_t i) { return ColumnText(i).substr(0, prefix.size()); };
  std::int32_t lo = 0, hi = Count();
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    // A text shorter than the prefix is compared whole and sorts before it, as ca does before car.
    if (cut(mid) < prefix) lo = mid + 1;
    else hi = mid;
  }
  first = lo;
  // lo is kept from the first search, since the end of the run cannot lie before its start; only
  // the upper bound is reset.
  hi = Count();
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (cut(mid) <= prefix) lo = mid + 1;
    else hi = mid;
  }
  last = lo - 1;
  return first <= last;
}

}  // namespace server::index
