// index_core/dictionary_reader.cpp
#include "index_core/dictionary_reader.h"

#include <filesystem>

#include "index_core/dict_format.h"
#include "index_core/word_list_reader.h"
#include "platform/path.h"

namespace server::index {

// Binds the reader to its word list and its failure route, then derives everything else from the
// file size and the first and last entries. The word list must already be loaded, since the byte
// order and the number of additional keys come from it, and it must outlive this reader, which
// keeps a pointer to it for checking string ids.
bool CDictionaryReader::Load(std::u16string_view path, const CWordListReader& words,
                             BootReport& report, const ReadFailure* failure) {
  words_ = &words;
  failure_ = failure != nullptr ? failure : &throwIndexReadError();
  CIndexFileReader& f = file_;
  if (const platform::Status opened = f.open(path, words.Order()); !opened) {
    // The error_code form keeps a failed size query from throwing; the message then shows 0.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(platform::fsPath(path), ec);
    if (opened.code() == platform::Status::Code::kNoMemory)
      report.reportBoot(u"Insufficient memory for dictionary (%d needed)\n", static_cast<std::int64_t>(ec ? 0 : size));
    else
      report.reportBoot(u"The dictionary is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  addkeys_ = words.AddkeyCount();
  // With 2 additional keys a record takes 52 + 8 = 60 bytes: a file of 600 bytes holds 10 entries,
  // one of 610 is refused.
  recordSize_ = indexer::dictRecordSize(addkeys_);
  if (f.size() % recordSize_ != 0)
    return damaged("its size " + num(static_cast<std::int64_t>(f.size())) +
                   " is not a whole number of " + num(static_cast<std::int64_t>(recordSize_)) +
                   "-byte entries");
  const std::uint64_t count = f.size() / recordSize_;
  // Entry numbers are 32-bit signed everywhere, so the limit has to be tested before the narrowing
  // cast.
  if (count > INT32_MAX) return damaged("too many entries");
  count_ = static_cast<std::int32_t>(count);
  // The ranges tile the occurrences from 0: the last entry's end is their
  // number. Each entry's own range is checked against its neighbours when
  // it is read.
  total_ = 0;
  // An empty file is a valid dictionary with no entries and no occurrences.
  if (count_ > 0) {
    if (firstOf(0) != 0)
      return damaged("entry 0 claims occurrences from " + num(firstOf(0)) + ", expected from 0");
    const std::int64_t last = count_ - 1;
    // The sum is widened first: 2,000,000,000 + 500,000,000 gives 2,500,000,000 and is refused
    // below, where 32 bits would overflow.
    const std::int64_t end = static_cast<std::int64_t>(firstOf(static_cast<std::int32_t>(last))) +
                             frequencyOf(static_cast<std::int32_t>(last));
    if (firstOf(static_cast<std::int32_t>(last)) < 0 || frequencyOf(static_cast<std::int32_t>(last)) < 0 ||
        end > INT32_MAX)
      return damaged("entry " + num(last) + " claims occurrences " + num(firstOf(static_cast<std::int32_t>(last))) +
                     " to " + num(end));
    total_ = end;
  }
  return true;
}

std::int32_t CDictionaryReader::firstOf(std::int32_t n) const {
  // Word 9 lies at byte 36 of the record. The entry number is widened before the multiplication
  // because byte offsets may exceed 32 bits.
  return file_.i32(static_cast<std::uint64_t>(n) * recordSize_ + 4 * 9);
}

std::int32_t CDictionaryReader::frequencyOf(std::int32_t n) const {
  return file_.i32(static_cast<std::uint64_t>(n) * recordSize_ + 4 * 10);
}

void CDictionaryReader::fail(std::int32_t n, const std::string& what) const {
  // Control never comes back from here, so code after a failed check can rely on the value having
  // passed.
  failure_->raise(platform::format(u"The file %s is damaged: entry %d %s", file_.path(), n, what));
}

DictEntry CDictionaryReader::Entry(std::int32_t n) const {
  const std::uint64_t at = static_cast<std::uint64_t>(n) * recordSize_;
  auto field = [&](int word) { return file_.i32(at + 4 * static_cast<std::uint64_t>(word)); };
  DictEntry e;
  e.key = field(0);
  e.kind = field(1);
  e.qualifier1 = field(2);
  e.qualifier2 = field(3);
  e.qualifier3 = field(4);
  e.qualifier4 = field(5);
  e.form = field(6);
  e.valueCount = field(7);
  // Word 8 is the reserved one and is skipped.
  e.first = field(9);
  e.frequency = field(10);
  e.chain = field(11);
  e.accelerator = field(12);

  if (e.kind < 0 || e.kind >= indexer::kStreamKindCount) fail(n, "has kind " + num(e.kind));
  for (std::int32_t id : {e.key, e.qualifier1, e.qualifier2, e.qualifier3, e.qualifier4, e.form})
    if (!words_->IsStringId(id)) fail(n, "names string id " + num(id));
  if (e.valueCount < 0 || e.valueCount > addkeys_)
    fail(n, "has " + num(e.valueCount) + " key values");
  for (std::int32_t i = 0; i < e.valueCount; ++i) {
    // Only the values in use are checked as string ids; the padding up to K is not looked at.
    const std::int32_t v = file_.i32(at + indexer::kDictFixedSize + 4 * static_cast<std::uint64_t>(i));
    if (!words_->IsStringId(v)) fail(n, "names string id " + num(v));
  }
  // Entry ranges follow each other without gap or overlap.
  const std::int64_t expected =
      n == 0 ? 0 : static_cast<std::int64_t>(firstOf(n - 1)) + frequencyOf(n - 1);
  const std::int64_t end = static_cast<std::int64_t>(e.first) + e.frequency;
  // For ranges (0,3), (3,2), (5,4), entry 1 must start at 0 + 3 = 3 and end at 5, where entry 2
  // starts. The last entry has no successor and must end at the total.
  const std::int64_t next = n + 1 < count_ ? static_cast<std::int64_t>(firstOf(n + 1)) : total_;
  if (e.frequency < 0 || e.first < 0 || e.first != expected || end != next || end > total_)
    fail(n, "claims occurrences " + num(e.first) + " to " + num(end) + ", expected from " + num(expected) +
                " to " + num(next));
  // A chain may only lead to a higher entry number, so following it cannot loop.
  if (e.chain != -1 && (e.chain <= n || e.chain >= count_)) fail(n, "chains to entry " + num(e.chain));
  if (e.accelerator < 0) fail(n, "has accelerator field " + num(e.accelerator));
  return e;
}

CDictionaryReader::Head CDictionaryReader::HeadOf(std::int32_t n) const {
  // Reads three words and leaves the neighbours alone, so the occurrence range is not proven here;
  // use Entry before reading occurrences.
  const std::uint64_t at = static_cast<std::uint64_t>(n) * recordSize_;
  Head h{file_.i32(at), file_.i32(at + 4), file_.i32(at + 4 * 10)};
  if (h.kind < 0 || h.kind >= indexer::kStreamKindCount) fail(n, "has kind " + num(h.kind));
  if (!words_->IsStringId(h.key)) fail(n, "names string id " + num(h.key));
  if (h.frequency < 0) fail(n, "claims " + num(h.frequency) + " occurrences");
  return h;
}

KeyValues CDictionaryReader::Values(std::int32_t n) const {
  (void)Entry(n);
  // The entry was read only for its checks. The result is a view into the mapped file covering all
  // K slots, so callers need valueCount to tell ids from padding.
  const std::uint64_t at = static_cast<std::uint64_t>(n) * recordSize_ + indexer::kDictFixedSize;
  return KeyValues(file_.bytes(at, 4 * static_cast<std::uint64_t>(addkeys_)).data(),
                   static_cast<std::size_t>(addkeys_), file_.order());
}

}  // namespace server::index
