// vostel/legacy_index.cpp
#include "vostel/legacy_index.h"

#include <algorithm>
#include <cstring>

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include "index_core/accel_format.h"
#include "index_core/block_inflater.h"
#include "index_core/dict_format.h"
#include "index_core/entity_labels.h"
#include "index_core/lemma_format.h"
#include "index_core/locs_format.h"
#include "index_core/split_file_format.h"
#include "index_core/thread_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "vostel/server_log.h"

namespace vostel {

namespace {

using server::index::BootReport;

// The shared readers' start-up messages go to the start-up log.
class StartupReport : public BootReport {
 public:
  explicit StartupReport(StartupLog& log) : log_(log) {}
  void reportBootText(std::u16string_view text) override { log_.append(text); }

 private:
  // Held by reference, so the log must outlive the report. That holds in OpenIndex, where the
  // report is a local and the log comes from the caller.
  StartupLog& log_;
};

// Only the presence of this file is tested here; its contents are not read.
constexpr char kDscFileName[] = "dsc.txt";

// The first n bytes of a file; false when it cannot be read that far.
bool readHead(const std::filesystem::path& path, unsigned char* out, std::size_t n) {
  platform::InputFile in;
  // The size is tested before the read, so a file shorter than n gives false with out untouched.
  // Callers that ignore the result rely on having zeroed their buffer.
  return in.open(path) && in.size() >= n && in.readAt(0, out, n);
}

// Dictionary entry kinds the legacy server reads by name.
constexpr std::int32_t kKindLabel = 6;

}  // namespace

// Needs only the parameters, not the readers, so checkFiles can use it before the index is loaded.
std::filesystem::path LegacyIndex::indexFile(std::string_view name) const {
  return platform::fsPath(
      parameters_.IndexFilePath(LegacyParameters::kIndexPath, platform::ascii(name)));
}

// Runs after the parameters are read and before the readers load. It stops at the first problem,
// so the order of the tests decides which message the host sees when several files are missing.
bool LegacyIndex::checkFiles(StartupLog& startup) const {
  auto exists = [&](std::string_view name) { return platform::fileExists(indexFile(name)); };
  // The word list: present, then signature and version.
  if (!exists(indexer::kWordListFileName)) {
    startup.report(u"The file nvdbwl is missing\n");
    return false;
  }
  // Zeroed because the result of the read is dropped: a file shorter than eight bytes leaves
  // zeros, which then go through the signature and version tests below.
  unsigned char head[8] = {};
  (void)readHead(indexFile(indexer::kWordListFileName), head, sizeof head);
  // The signature also tells the byte order: if it reads as the swapped value, the index is
  // big-endian. The version, and the part counts further down, must be read with that order.
  const std::uint32_t signature = indexer::getU32(head);
  const indexer::ByteOrder order =
      signature == indexer::kIndexSignatureSwapped ? indexer::ByteOrder::kBig : indexer::ByteOrder::kLittle;
  const std::int32_t version = indexer::getI32(head + 4, order);
  if ((signature != indexer::kIndexSignature && signature != indexer::kIndexSignatureSwapped) ||
      version != indexer::kIndexVersion) {
    // A wrong signature and a wrong version share this message, so the number shown is whatever
    // stands in the version field.
    startup.report(u"Bad index version %d (%d required)\n", version, indexer::kIndexVersion);
    return false;
  }
  const std::string lemma0 = indexer::lemmaTableFileName(0);
  if (!exists(lemma0)) {
    startup.report(u"The file %s is missing\n", lemma0);
    return false;
  }
  if (!exists(indexer::kTypeFileName)) {
    startup.report(u"The file nvdbtype is missing\n");
    return false;
  }
  if (!exists(indexer::kDictFileName)) {
    startup.report(u"The dictionary is missing");
    return false;
  }
  // A split file and the parts its header names.
  auto parts = [&](std::string_view base, std::u16string_view missing) {
    if (!exists(base)) {
      // The base file counts as part 0 of its own set, so its absence is reported with that
      // number.
      startup.report(missing, 0);
      return false;
    }
    unsigned char header[indexer::kSplitHeaderSize] = {};
    // A header cut short is the shared reader's damage to report.
    if (!readHead(indexFile(base), header, sizeof header)) return true;
    // The part count is the 32-bit value at byte 12 of the header, capped so that a damaged header
    // cannot make the loop run far. It includes the base file: a count of 3 checks parts 1 and 2,
    // and a count of 1, 0 or less checks nothing more.
    const std::int32_t count = std::min(indexer::getI32(header + 12, order), indexer::kMaxParts);
    for (std::int32_t k = 1; k < count; ++k)
      if (!exists(indexer::splitPartFileName(std::string(base), k))) {
        startup.report(missing, k);
        return false;
      }
    return true;
  };
  if (!parts(indexer::kLocsFileName, u"Locs file %d missing")) return false;
  if (!parts(indexer::kThreadFileName, u"Thread file %d missing")) return false;
  if (!exists(kDscFileName)) {
    startup.report(u"DSC file missing");
    return false;
  }
  if (!exists(indexer::kAccelFileName)) {
    startup.report(u"No accelerator file found\n");
    return false;
  }
  return true;
}

// The steps depend on each other. The parameters give the paths and the log switch; the files are
// checked before the readers open them; the page cache must exist before the locale, entity and
// document steps, because those read label values through it. The first failure returns false and
// leaves what was already set up in place.
bool LegacyIndex::OpenIndex(std::u16string_view parameterFile, bool logFlag,
                            const std::filesystem::path& tempDir, const OpenOptions& options,
                            StartupLog& startup, ServerLog& log) {
  if (!parameters_.ReadParameters(parameterFile, startup)) return false;
  // A log that cannot be opened does not stop start-up, so the result is dropped.
  if (logFlag || parameters_.LogOn()) (void)log.open(tempDir / "syslog.txt");
  log.log("Nuvra-server version %d.%d.%d.%d built %s", kVersion[0], kVersion[1], kVersion[2],
          kVersion[3], __DATE__);
  const std::u16string& indexPath = parameters_.Stored(LegacyParameters::kIndexPath);
  // Tested before checkFiles, so that a drive-letter path is reported as such and not as a missing
  // word list.
  if (platform::isDrivePath(indexPath)) {
    startup.report(u"The index path %s is a drive-letter path, which cannot be used here\n",
                   indexPath);
    return false;
  }
  if (!checkFiles(startup)) return false;

  StartupReport report(startup);
  if (!readers_.LoadFrom(parameters_.ParameterValue(LegacyParameters::kIndexPath), report))
    return false;
  // One LoadFrom call stands behind these four lines. They are written after it has succeeded, so
  // they do not show how far a failed load got.
  log.log("Loaded word list");
  log.log("Loaded lemma list");
  log.log("Loaded page table");
  log.log("Loaded thread page table");
  // The larger of the two page sizes in records, because the cache's buffers have a single size.
  pageRecords_ = std::max(readers_.occurrences.File().RecordsPerBlock(),
                          readers_.threads.File().RecordsPerBlock());
  if (!allocatePageBuffers(options, startup, log)) return false;
  if (!openLocale(startup, log)) return false;
  if (!buildEntityTable(startup)) return false;
  log.log("Made entity table");
  if (!buildDocumentTable(startup, log)) return false;
  log.log("Made doc table");
  // The additional keys proper: the columns that are not lemma keys.
  const auto& keys = readers_.words.Addkeys();
  log.log("nctab=%d", static_cast<std::int64_t>(std::count_if(
                          keys.begin(), keys.end(), [](const auto& k) { return k.lemmaKey == 0; })));
  return true;
}

// A non-zero pageSlots is passed to the cache as given, and one slot is then enough to go on. Zero
// selects the legacy rule, which also raises the least acceptable number to kMinPageSlots.
bool LegacyIndex::allocatePageBuffers(const OpenOptions& options, StartupLog& startup,
                                      ServerLog& log) {
  std::size_t requested = options.pageSlots;
  std::size_t least = 1;
  if (requested == 0) {
    // The legacy rule for a request (the library's own is 0): no more than
    // the occurrence file has pages, but never fewer than 400 nor more
    // than 20000.
    const auto pages = static_cast<std::size_t>(readers_.occurrences.File().BlockCount());
    // requested is 0 on this path, so the inner minimum is 0 whatever the page count, and the
    // clamp lifts it to kMinPageSlots.
    requested = std::clamp(std::min(requested, pages), kMinPageSlots, kMaxPageSlots);
    least = kMinPageSlots;
  }
  cache_ = std::make_unique<PageCache>(
      requested, static_cast<std::size_t>(pageRecords_) * kHitRecordSize);
  log.log("Allocated %d buffers (%d requested)", static_cast<std::int64_t>(cache_->slotCount()),
          static_cast<std::int64_t>(requested));
  // The cache may hold fewer slots than were asked for, so the number it really has is what counts
  // here.
  if (cache_->slotCount() < least) {
    startup.report(u"Insufficinet memory for buffering");
    return false;
  }
  return true;
}

// Takes the locale name and the word-break rules from two labels of the corpus itself. A label
// that is absent leaves its member as it was; a label that cannot be read fails start-up.
bool LegacyIndex::openLocale(StartupLog& startup, ServerLog& log) {
  std::vector<std::u16string> values;
  bool damaged = false;
  std::string why;
  if (labelValues(u"locale", values, damaged, why) && !values.empty())
    localeName_ = platform::utf16ToUtf8(values.front());
  // Skipped once the first label has proved damaged, so that why still holds the first reason.
  if (!damaged && labelValues(u"wbrules", values, damaged, why) && !values.empty())
    breakRules_ = values.front();
  if (damaged) {
    startup.report(u"%s\n", why);
    return false;
  }
  const icu::Locale locale = platform::resolveLocale(localeName_);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words;
  if (!breakRules_.empty()) {
    UParseError where{};
    auto rules = std::make_unique<icu::RuleBasedBreakIterator>(
        icu::UnicodeString(breakRules_.data(), static_cast<int32_t>(breakRules_.size())), where,
        status);
    if (U_FAILURE(status)) {
      log.log("Failed to parse rbbi rules");
      // Rules that do not parse are not fatal: the locale's own word iterator takes their place.
      // The status must be reset first, since ICU calls return at once when they are handed a
      // failure code.
      status = U_ZERO_ERROR;
    } else {
      words = std::move(rules);
    }
  }
  // The iterator is dropped when the function returns; building it tests that the locale can
  // supply one.
  if (words == nullptr) words.reset(icu::BreakIterator::createWordInstance(locale, status));
  // Left out after a failure, so that status still carries the first error for the message below.
  if (U_SUCCESS(status)) collator_.reset(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || words == nullptr || collator_ == nullptr) {
    startup.report(u"Failed to initialise locale %s (ICU err=%d)", localeName_,
                   static_cast<int>(status));
    return false;
  }
  log.log("Created locale %s", localeName_);
  return true;
}

// Each caller gets and owns a clone, so changing its attributes does not touch the shared
// collator. The result is null until openLocale has created one.
std::unique_ptr<icu::Collator> LegacyIndex::NewCollator() const {
  return std::unique_ptr<icu::Collator>(collator_ != nullptr ? collator_->clone() : nullptr);
}

std::int32_t LegacyIndex::FindWord(std::u16string_view text) const {
  return readers_.words.Lookup(text);
}

// Compares word ids, not text: key and namespace are looked up once, and if either is not in the
// word list no entry can match, so the result is −1.
std::int32_t LegacyIndex::FindEntry(std::u16string_view key, std::int32_t kind,
                                    std::u16string_view ns) const {
  const auto& words = readers_.words;
  const auto& dictionary = readers_.dictionary;
  const std::int32_t keyId = words.Lookup(key);
  const std::int32_t nsId = words.Lookup(ns);
  if (keyId < 0 || nsId < 0) return -1;
  // All entries of one key lie together from the word's first entry.
  for (std::int32_t n = words.FirstEntry(keyId); n >= 0 && n < dictionary.Count(); ++n) {
    const DictEntry& e = dictionary.Entry(n);
    if (e.key != keyId) break;
    if (e.kind == kind && e.qualifier1 == nsId) return n;
  }
  return -1;
}

namespace {

// Inflates page `page` of a split file into buffer and checks it with the
// reader's own block check.
template <typename Reader>
bool readPage(const Reader& reader, std::size_t recordSize, std::int32_t page,
              std::span<unsigned char> buffer, std::size_t& bytes, std::string& why) {
  const auto& file = reader.File();
  // Checked first, because the page number is used below to ask for the page's record count and to
  // read the block.
  if (page < 0 || page >= file.BlockCount()) {
    why = platform::format8("page %d read outside the %d pages of %s", page, file.BlockCount(),
                            file.Path());
    return false;
  }
  // RecordsIn is asked for this very page because the last one may be partly filled: 500 records
  // of 12 bytes would give 6000 bytes, whatever the size of the buffer.
  bytes = static_cast<std::size_t>(file.RecordsIn(page)) * recordSize;
  if (buffer.size() < bytes) {
    why = "a page buffer is too small";
    return false;
  }
  server::index::BlockInflater inflater(file.InflaterEngine());
  std::string what;
  // what receives the reason from whichever step fails. The block check runs only after a
  // successful read, and only over the bytes that hold records, as the rest of the buffer may be
  // stale; an empty string from it means the page is good.
  if (!file.TryReadBlock(page, buffer, inflater, what) ||
      !(what = reader.checkBlock(page, buffer.subspan(0, bytes))).empty()) {
    why = platform::format8("The file %s is damaged: block %d %s", file.Path(), page, what);
    return false;
  }
  return true;
}

}  // namespace

bool LegacyIndex::ReadLocsPage(std::int32_t page, std::span<unsigned char> buffer,
                               std::size_t& bytes, std::string& why) const {
  return readPage(readers_.occurrences, indexer::kLocRecordSize, page, buffer, bytes, why);
}

bool LegacyIndex::ReadThreadPage(std::int32_t page, std::span<unsigned char> buffer,
                                 std::size_t& bytes, std::string& why) const {
  return readPage(readers_.threads, indexer::kThreadEntrySize, page, buffer, bytes, why);
}

PageCache::Page LegacyIndex::ReadLocationPage(std::int32_t page, std::string& why) const {
  // The key carries the page kind as well as the number, so equal page numbers of different kinds
  // stay apart. The cache supplies the buffer and the lambda fills it.
  return cache_->fetch(
      {PageKind::kLocation, page, 0},
      [&](std::span<unsigned char> buffer, std::size_t& bytes, std::string& failure) {
        return ReadLocsPage(page, buffer, bytes, failure);
      },
      why);
}

bool LegacyIndex::ReadLocationRecord(std::int64_t index, LocationRecord& out,
                                     std::string& why) const {
  // index counts records over the whole occurrence file. The range is checked before the page
  // number is narrowed to 32 bits.
  if (index < 0 || index >= readers_.occurrences.Count()) {
    why = platform::format8("occurrence %d read outside the %d of the index", index,
                            readers_.occurrences.Count());
    return false;
  }
  const std::int32_t page = static_cast<std::int32_t>(index / pageRecords_);
  const std::size_t at = static_cast<std::size_t>(index % pageRecords_) * kLocationRecordSize;
  // p stays in scope until the record is decoded, because the bytes read below belong to the page
  // it holds.
  PageCache::Page p = ReadLocationPage(page, why);
  if (!p) return false;
  if (p.bytes().size() < at + kLocationRecordSize) {
    why = "an occurrence page is cut short";
    return false;
  }
  out = decodeLocationRecord(p.bytes().data() + at, readers_.words.Order());
  return true;
}

// Has three outcomes: true with one value per occurrence, in order and with duplicates kept; false
// with damaged unchanged when the label has no entry; false with damaged set and why filled when a
// read fails. damaged is not reset here, so the caller must start it at false, and can then carry
// it through several calls.
bool LegacyIndex::labelValues(std::u16string_view label, std::vector<std::u16string>& out,
                              bool& damaged, std::string& why) const {
  out.clear();
  const std::int32_t n = FindEntry(label, kKindLabel, platform::kCorpusNamespace);
  if (n < 0) return false;
  const DictEntry& e = readers_.dictionary.Entry(n);
  out.reserve(static_cast<std::size_t>(e.frequency));
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    LocationRecord r;
    // An entry's occurrences lie one after another: first 1000 and frequency 3 read records 1000,
    // 1001 and 1002.
    if (!ReadLocationRecord(static_cast<std::int64_t>(e.first) + i, r, why)) {
      damaged = true;
      return false;
    }
    out.emplace_back(readers_.words.Text(r.item));
  }
  return true;
}

// Joins four parallel label columns into one table in which the row number is the entity number.
// Unlike the document label, the entity names are required.
bool LegacyIndex::buildEntityTable(StartupLog& startup) {
  std::vector<std::u16string> names, encodings, paths, attach;
  bool damaged = false;
  std::string why;
  if (!labelValues(u"ename", names, damaged, why)) {
    if (damaged) startup.report(u"%s\n", why);
    else startup.report(u"No text entities found\n");
    return false;
  }
  const struct {
    const char16_t* label;
    std::vector<std::u16string>* values;
  } others[] = {{u"encoding", &encodings}, {u"path", &paths}, {u"attach", &attach}};
  for (const auto& o : others) {
    // The indexer records the four together; columns of different lengths
    // would give entities another file's path or encoding.
    if (!labelValues(o.label, *o.values, damaged, why) || o.values->size() != names.size()) {
      // A label with no entry leaves its column empty, so it is reported below as 0 values.
      if (damaged) startup.report(u"%s\n", why);
      else
        startup.report(u"Text entity table damaged: %d entity names, %d %s values\n",
                       static_cast<std::int64_t>(names.size()),
                       static_cast<std::int64_t>(o.values->size()), o.label);
      return false;
    }
  }
  std::vector<TextEntity> entities(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    TextEntity& e = entities[i];
    // Only the strings are moved out. names keeps its length, which the parent check below still
    // uses.
    e.name = std::move(names[i]);
    e.encoding = std::move(encodings[i]);
    e.path = std::move(paths[i]);
    // This value has no numbers to parse; the entity keeps the attachment defaults of a new
    // TextEntity.
    if (attach[i] == u"/") continue;
    std::int32_t fields[3] = {-1, 0, 0};
    // The parent must be −1 or the number of a row in this table: with 5 entities, −1 to 4 pass
    // and 5 is refused.
    if (!indexer::parseAttach(attach[i], fields) || fields[0] < -1 ||
        fields[0] >= static_cast<std::int32_t>(names.size())) {
      startup.report(u"Text entity table damaged: entity %d attach value %s\n",
                     static_cast<std::int64_t>(i), attach[i]);
      return false;
    }
    e.parent = fields[0];
    e.attachOffset = fields[1];
    e.attachWord = fields[2];
  }
  // Reached only when every row has passed, so a damaged table does not replace threads_.
  threads_.assign(std::move(entities));
  return true;
}

// A corpus without documents is valid: the table stays empty, and both text lookups below then
// return −1.
bool LegacyIndex::buildDocumentTable(StartupLog& startup, ServerLog& log) {
  documents_.clear();
  const std::int32_t n = FindEntry(u"document", kKindLabel, platform::kCorpusNamespace);
  if (n < 0) {
    // No documents: text numbers are −1 and there is no text to count.
    log.log("There is no document label stream");
    return true;
  }
  const DictEntry& e = readers_.dictionary.Entry(n);
  documents_.reserve(static_cast<std::size_t>(e.frequency));
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    LocationRecord r;
    std::string why;
    if (!ReadLocationRecord(static_cast<std::int64_t>(e.first) + i, r, why)) {
      startup.report(u"%s\n", why);
      return false;
    }
    // Rows are appended in occurrence order, and a row's index is the text number that
    // TextOfPosition and TextOfLabel return. Sorting or skipping rows here would renumber the
    // texts.
    documents_.push_back({r.position, r.thread, r.item, r.token});
  }
  return true;
}

std::u16string LegacyIndex::TextPath(std::int32_t textNumber) const {
  // Numbers 0 and 1 stand for the header and the bibliography and take their paths from the
  // parameters, before the entity table is consulted. Other numbers outside the table give an
  // empty path.
  if (textNumber == 0) return parameters_.ParameterValue(LegacyParameters::kHeaderPath);
  if (textNumber == 1) return parameters_.ParameterValue(LegacyParameters::kBibPath);
  if (textNumber < 0 || textNumber >= threads_.size()) return {};
  // The indexer may record absolute paths: the path rule lets them stand.
  return corpus_model::parameterPath(parameters_.ParameterValue(LegacyParameters::kTextPath),
                                     threads_.entity(textNumber).path);
}

int LegacyIndex::PartitionCount() const {
  return static_cast<int>(readers_.words.Taxonomies().size());
}

std::u16string LegacyIndex::PartitionName(int k) const {
  // k indexes the taxonomies from 0, and a number out of range gives an empty name. The name
  // itself is the word whose id the taxonomy holds.
  if (k < 0 || k >= PartitionCount()) return {};
  return std::u16string(readers_.words.Text(readers_.words.Taxonomies()[static_cast<std::size_t>(k)].id));
}

std::int32_t LegacyIndex::TextOfPosition(std::int32_t thread, std::int32_t position) const {
  // Rows are in text order, which is thread order: the first row after the
  // point, minus one.
  auto after = std::upper_bound(
      documents_.begin(), documents_.end(), 0, [&](int, const DocumentRow& row) {
        // The 0 given to upper_bound is a dummy; the point comes in through the capture. The test
        // is strict, so a point exactly on a document's start belongs to that document.
        return threads_.compareOffsets(thread, position, row.thread, row.position) < 0;
      });
  // With rows of one thread at 0, 100 and 250, the point 100 finds row 2 and gives text 1. A point
  // before the first row gives −1.
  return static_cast<std::int32_t>(after - documents_.begin()) - 1;
}

// Finds the last row of a lower-numbered thread, or of the same thread with a label not above the
// given one. Threads are compared by number here, not through compareOffsets.
std::int32_t LegacyIndex::TextOfLabel(std::int32_t thread, std::int32_t label) const {
  // Walks from the last row down, so the first match is the latest one. The index is tested before
  // it is decremented, which lets the unsigned counter reach row 0 and skips an empty table.
  for (std::size_t i = documents_.size(); i-- > 0;) {
    const DocumentRow& row = documents_[i];
    if (row.thread < thread || (row.thread == thread && row.label <= label))
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace vostel
