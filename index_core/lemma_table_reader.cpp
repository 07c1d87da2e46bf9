// index_core/lemma_table_reader.cpp
#include "index_core/lemma_table_reader.h"

#include "index_core/dictionary_reader.h"
#include "index_core/index_file_reader.h"
#include "index_core/word_list_reader.h"

namespace server::index {

namespace {
// A lemma table has at most this many key columns; a larger count is damage.
constexpr std::int32_t kMaxColumns = 64;
}  // namespace

bool CLemmaTableReader::Load(std::u16string_view path, int table, const CWordListReader& words,
                             BootReport& report, const ReadFailure* failure) {
  words_ = &words;
  table_ = table;
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  CIndexFileReader& f = file_;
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
  if (header_.head < -1 || header_.head >= count || (count > 0) != (header_.head >= 0))
    return damaged("the frequency chain starts at lemma " + num(header_.head));
  // Every lemma takes at least its fixed part and its columns, so a count
  // the file cannot hold is refused before anything is allocated on it.
  const std::uint64_t minimal = indexer::kLemmaRecordFixedSize + 4 * static_cast<std::uint64_t>(columns_);
  if ((f.size() - indexer::kLemmaHeaderSize) / minimal < static_cast<std::uint64_t>(count))
    return damaged("the file cannot hold " + num(count) + " lemmas");
  return true;
}

void CLemmaTableReader::fail(const std::string& what) const {
  failure_->raise(platform::format(u"The file %s is damaged: %s", file_.path(), what));
}

void CLemmaTableReader::SetDictionary(const CDictionaryReader& dictionary) {
  dictionary_ = &dictionary;
  entryCount_ = dictionary.Count();
}

void CLemmaTableReader::readLemmas() const {
  const CIndexFileReader& f = file_;
  const std::int32_t count = header_.lemmas;
  const std::uint64_t minimal = indexer::kLemmaRecordFixedSize + 4 * static_cast<std::uint64_t>(columns_);
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t width = static_cast<std::size_t>(columns_);
  const ByteOrder order = f.order();
  const std::vector<std::int32_t>::size_type words = static_cast<std::size_t>(words_->WordCount());
  std::vector<std::int32_t> frequency(n), next(n), columnIds(n * width), firstOfWord(words, -1);
  std::vector<std::uint32_t> formStart(n + 1);
  std::vector<indexer::LemmaForm> forms;
  // At most one form per form-sized piece of the file: no regrowth (the
  // capacity beyond the forms is never touched).
  forms.reserve(static_cast<std::size_t>(f.size() / indexer::kLemmaFormSize));
  const unsigned char* bytes = f.bytes(0, f.size()).data();
  std::uint64_t at = indexer::kLemmaHeaderSize;
  for (std::size_t i = 0; i < n; ++i) {
    // The lemma's name is spelled only for a message.
    auto which = [i] { return "lemma " + num(static_cast<std::int64_t>(i)); };
    if (!f.has(at, minimal)) fail(which() + " is cut short");
    const indexer::LemmaRecordHead r = indexer::decodeLemmaRecordHead(bytes + at, order);
    at += indexer::kLemmaRecordFixedSize;
    if (r.forms < 0 || r.next < -1 || r.next >= count)
      fail(which() + " has " + num(r.forms) + " forms, next " + num(r.next));
    frequency[i] = r.frequency;
    next[i] = r.next;
    std::int32_t* cols = columnIds.data() + i * width;
    for (std::size_t c = 0; c < width; ++c, at += 4) {
      const std::int32_t id = indexer::getI32(bytes + at, order);
      if (!words_->IsStringId(id)) fail(which() + " names string id " + num(id));
      cols[c] = id;
    }
    if (width > 0 && firstOfWord[static_cast<std::size_t>(cols[0])] == -1)
      firstOfWord[static_cast<std::size_t>(cols[0])] = static_cast<std::int32_t>(i);
    if (!f.has(at, indexer::kLemmaFormSize * static_cast<std::uint64_t>(r.forms)))
      fail(which() + " has its forms cut short");
    formStart[i] = static_cast<std::uint32_t>(forms.size());
    for (std::int32_t k = 0; k < r.forms; ++k, at += indexer::kLemmaFormSize) {
      const indexer::LemmaForm form = indexer::decodeLemmaForm(bytes + at, order);
      if (form.firstEntry < 0 || form.entryCount < 1 || form.frequency < 0)
        fail(which() + " has an unsound form");
      if (entryCount_ >= 0 && static_cast<std::int64_t>(form.firstEntry) + form.entryCount > entryCount_)
        fail("a form names entries " + num(form.firstEntry) + " to " +
             num(static_cast<std::int64_t>(form.firstEntry) + form.entryCount - 1) + " of " + num(entryCount_));
      forms.push_back(form);
    }
  }
  formStart[n] = static_cast<std::uint32_t>(forms.size());
  if (at != f.size()) fail(num(static_cast<std::int64_t>(f.size() - at)) + " bytes follow the last lemma");
  if (dictionary_ != nullptr) checkForms(frequency, columnIds, formStart, forms);
  // The chain from the head visits every lemma once: a walk in frequency
  // order can then neither loop nor miss a lemma.
  std::vector<bool> seen(n, false);
  std::size_t walked = 0;
  for (std::int32_t i = header_.head; i != -1; i = next[static_cast<std::size_t>(i)], ++walked) {
    if (seen[static_cast<std::size_t>(i)]) fail("the frequency chain returns to lemma " + num(i));
    seen[static_cast<std::size_t>(i)] = true;
  }
  if (walked != n)
    fail("the frequency chain links " + num(static_cast<std::int64_t>(walked)) + " of " + num(count) + " lemmas");
  frequency_ = std::move(frequency);
  next_ = std::move(next);
  columnIds_ = std::move(columnIds);
  formStart_ = std::move(formStart);
  forms_ = std::move(forms);
  firstOfWord_ = std::move(firstOfWord);
}

void CLemmaTableReader::checkForms(const std::vector<std::int32_t>& frequency,
                                   const std::vector<std::int32_t>& columnIds,
                                   const std::vector<std::uint32_t>& formStart,
                                   const std::vector<indexer::LemmaForm>& forms) const {
  const CDictionaryReader& d = *dictionary_;
  std::vector<bool> covered(static_cast<std::size_t>(d.Count()), false);
  const std::size_t width = static_cast<std::size_t>(columns_);
  std::int64_t total = 0;
  for (std::size_t i = 0; i + 1 < formStart.size(); ++i) {
    std::int64_t lemmaFrequency = 0;
    for (std::uint32_t k = formStart[i]; k < formStart[i + 1]; ++k) {
      const indexer::LemmaForm& form = forms[k];
      const DictEntry first = d.Entry(form.firstEntry);
      std::int64_t occurrences = 0;
      for (std::int32_t e = form.firstEntry; e < form.firstEntry + form.entryCount; ++e) {
        const DictEntry entry = d.Entry(e);
        if (entry.kind != 0 || entry.key != first.key || covered[static_cast<std::size_t>(e)])
          fail("lemma " + num(static_cast<std::int64_t>(i)) + " has a form that names entry " + num(e) +
               (covered[static_cast<std::size_t>(e)] ? ", which another form names too"
                                                     : ", which is not a word of the form's key"));
        covered[static_cast<std::size_t>(e)] = true;
        occurrences += entry.frequency;
      }
      if (occurrences != form.frequency)
        fail("lemma " + num(static_cast<std::int64_t>(i)) + " has a form of frequency " + num(form.frequency) +
             " over entries of " + num(occurrences) + " occurrences");
      if (table_ == -1 && width > 0 && columnIds[i * width] != first.key)
        fail("lemma " + num(static_cast<std::int64_t>(i)) + " is not the word of its forms");
      lemmaFrequency += form.frequency;
    }
    if (lemmaFrequency != frequency[i])
      fail("lemma " + num(static_cast<std::int64_t>(i)) + " has frequency " + num(frequency[i]) +
           ", its forms " + num(lemmaFrequency));
    total += lemmaFrequency;
  }
  for (std::int32_t e = 0; e < d.Count(); ++e)
    if (!covered[static_cast<std::size_t>(e)] && d.Entry(e).kind == 0)
      fail("no form names the word entry " + num(e));
  if (total != header_.totalFrequency)
    fail("the lemmas' frequencies add up to " + num(total) + ", the header says " + num(header_.totalFrequency));
}

LemmaRecord CLemmaTableReader::Lemma(std::int32_t i) const {
  read();
  std::size_t k = static_cast<std::size_t>(i);
  LemmaRecord l;
  l.frequency = frequency_[k];
  l.next = next_[k];
  l.columns = std::span<const std::int32_t>(columnIds_).subspan(k * static_cast<std::size_t>(columns_),
                                                                 static_cast<std::size_t>(columns_));
  l.forms = std::span<const indexer::LemmaForm>(forms_).subspan(formStart_[k], formStart_[k + 1] - formStart_[k]);
  return l;
}

std::u16string_view CLemmaTableReader::ColumnText(std::int32_t lemma) const {
  read();
  if (columns_ == 0) return {};
  return words_->Text(columnIds_[static_cast<std::size_t>(lemma) * static_cast<std::size_t>(columns_)]);
}

std::int32_t CLemmaTableReader::LemmaOfWord(std::u16string_view text) const {
  read();
  std::int32_t id = words_->Lookup(text);
  return id < 0 ? -1 : firstOfWord_[static_cast<std::size_t>(id)];
}

std::int32_t CLemmaTableReader::LemmaOfWords(std::span<const std::u16string_view> texts) const {
  const std::vector<std::int32_t> all = LemmasOfWords(texts);
  return all.empty() ? -1 : all.front();
}

std::vector<std::int32_t> CLemmaTableReader::LemmasOfWords(std::span<const std::u16string_view> texts) const {
  std::vector<std::int32_t> out;
  if (texts.empty() || texts.size() > static_cast<std::size_t>(columns_)) return out;
  read();
  std::vector<std::int32_t> ids;
  for (std::u16string_view t : texts) {
    const std::int32_t id = words_->Lookup(t);
    if (id < 0) return out;
    ids.push_back(id);
  }
  // The lemmas of one headword lie together (the table is ordered by its
  // first column), starting at the first one.
  const std::size_t width = static_cast<std::size_t>(columns_);
  for (std::int32_t i = firstOfWord_[static_cast<std::size_t>(ids[0])]; i >= 0 && i < Count(); ++i) {
    const std::int32_t* cols = columnIds_.data() + static_cast<std::size_t>(i) * width;
    if (cols[0] != ids[0]) break;
    bool all = true;
    for (std::size_t c = 1; c < ids.size() && all; ++c) all = cols[c] == ids[c];
    if (all) out.push_back(i);
  }
  return out;
}

std::int32_t CLemmaTableReader::LemmaOfEntry(const CDictionaryReader& dictionary, std::int32_t entry,
                                             std::span<const int> columnKeys) const {
  if (entry < 0 || entry >= dictionary.Count() || columnKeys.empty()) return -1;
  read();
  const DictEntry& e = dictionary.Entry(entry);
  auto values = dictionary.Values(entry);
  std::vector<std::int32_t> want;
  for (int key : columnKeys) {
    if (key < 0) want.push_back(e.key);
    else if (static_cast<std::size_t>(key) < values.size()) want.push_back(values[static_cast<std::size_t>(key)]);
    else return -1;
  }
  if (want.size() != static_cast<std::size_t>(columns_) || !words_->IsStringId(want[0])) return -1;
  const std::size_t width = static_cast<std::size_t>(columns_);
  for (std::int32_t i = firstOfWord_[static_cast<std::size_t>(want[0])]; i >= 0 && i < Count(); ++i) {
    const std::int32_t* cols = columnIds_.data() + static_cast<std::size_t>(i) * width;
    if (cols[0] != want[0]) break;
    bool all = true;
    for (std::size_t c = 1; c < width && all; ++c) all = cols[c] == want[c];
    if (all) return i;
  }
  return -1;
}

bool CLemmaTableReader::PrefixRange(std::u16string_view prefix, std::int32_t& first,
                                    std::int32_t& last) const {
  read();
  // Two binary searches over column-0 texts compared on the prefix's
  // length; the midpoint never overflows.
  auto cut = [&](std::int32_t i) { return ColumnText(i).substr(0, prefix.size()); };
  std::int32_t lo = 0, hi = Count();
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (cut(mid) < prefix) lo = mid + 1;
    else hi = mid;
  }
  first = lo;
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
