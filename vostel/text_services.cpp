// vostel/text_services.cpp
#include "vostel/text_services.h"

#include <algorithm>

#include "index_core/boot_report.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "vostel/element_streams.h"
#include "vostel/server_log.h"
#include "vostel/lexicon.h"

namespace vostel {

namespace {

// Answers questions about the texts of an index: which label value or tag holds around a point,
// what an element or header attribute says, how a hit reads in its context, and how far two points
// lie apart. EntryRun turns a dictionary entry into a sorted range of location records, can narrow
// it to one text, and finds records in it by binary search. TextServices builds on these searches
// to get byte ranges, then reads them from the source file and decodes them. The reading methods
// share a short list of open files and one decoder, which must be set to the thread's encoding
// before a range is read.
constexpr std::int32_t kStartTags = 1;
constexpr std::int32_t kEndTags = 2;
constexpr std::int32_t kElementAttributeOccurrence = 7;
constexpr std::int32_t kLabel = 6;
// Upper limit of files_; openThread drops the file unused for longest when a ninth is opened.
constexpr std::size_t kOpenFiles = 8;
// What ReadTagAttribute looks at of a start tag.
constexpr std::size_t kTagUnits = 1000;

// ASCII only and independent of the C locale; it decides where an unquoted attribute value ends.
bool isAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// --- EntryRun

EntryRun::EntryRun(const LegacyIndex& index, std::int32_t entry) : index_(index) {
  // An entry outside the dictionary returns before any member is set, so callers can pass on a
  // failed lookup and test empty() afterwards.
  const auto& dictionary = index.readers().dictionary;
  if (entry < 0 || entry >= dictionary.Count()) return;
  const DictEntry& e = dictionary.Entry(entry);
  entry_ = entry;
  first_ = e.first;
  // The sum is made in 64 bits, and a negative frequency counts as an empty run.
  end_ = static_cast<std::int64_t>(e.first) + std::max(e.frequency, 0);
}

// Restricts the run to the records of one text through the entry's accelerator row. The range is
// worked out from the whole entry, not from the present range, so a second call replaces the first
// instead of narrowing further.
void EntryRun::NarrowToText(std::int32_t text) {
  if (entry_ < 0) return;
  const auto& readers = index_.readers();
  const DictEntry& e = readers.dictionary.Entry(entry_);
  // Accelerator numbers count from 1. An entry without a valid row keeps its whole range, so a
  // search may then land in another text or thread, and callers must check what they get.
  const std::int32_t row = e.accelerator - 1;
  if (row < 0 || row >= readers.accelerators.Rows()) return;
  const std::int32_t end = e.first + e.frequency;
  first_ = readers.accelerators.RangeStart(row, text, e.first, end);
  end_ = readers.accelerators.RangeEnd(row, text, e.first, end);
}

// Reads one record by its absolute number in the index. A failed read throws, so the searches
// below can throw too and never take a damaged record for "not found".
LocationRecord EntryRun::read(std::int64_t i) const {
  LocationRecord r;
  std::string why;
  if (!index_.ReadLocationRecord(i, r, why))
    throw server::index::IndexReadError(platform::utf8ToUtf16(why));
  return r;
}

// Orders a record against a point by thread and then key, leaving the order of threads to the
// tree. With byWord the key is a word number held against r.item, otherwise an offset held against
// r.position; the run must be sorted in the order asked for.
int EntryRun::compare(const LocationRecord& r, std::int32_t thread, std::int32_t key,
                      bool byWord) const {
  return byWord ? index_.threads().compareWords(r.thread, r.item, thread, key)
                : index_.threads().compareOffsets(r.thread, r.position, thread, key);
}

bool EntryRun::LastAtOrBefore(std::int32_t thread, std::int32_t key, bool byWord,
                              LocationRecord& out) const {
  // The first record after the point; the one before it is the answer.
  std::int64_t lo = first_, hi = end_;
  // Among equal records the last one wins: with positions 10, 20, 20, 30 and key 20, lo ends at
  // index 3 and the record at index 2 is returned.
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (compare(read(mid), thread, key, byWord) <= 0) lo = mid + 1;
    else hi = mid;
  }
  // Nothing lies at or before the point; without this test the next line would read a record in
  // front of the run.
  if (lo == first_) return false;
  out = read(lo - 1);
  return true;
}

bool EntryRun::FirstAtOrAfter(std::int32_t thread, std::int32_t key, bool byWord,
                              LocationRecord& out) const {
  std::int64_t lo = first_, hi = end_;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    // The strict comparison stops at the first of several equal records: with 10, 20, 20, 30 and
    // key 20, lo ends at index 1. When all records lie before the point, lo reaches end_ and out
    // is left untouched.
    if (compare(read(mid), thread, key, byWord) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == end_) return false;
  out = read(lo);
  return true;
}

// Here i counts from the start of the present range, so after NarrowToText the index 0 means the
// first record of that text.
bool EntryRun::At(std::int64_t i, LocationRecord& out) const {
  if (i < 0 || i >= size()) return false;
  out = read(first_ + i);
  return true;
}

// --- TextServices

TextServices::TextServices(const LegacyIndex& index, ServerLog* log) : index_(index), log_(log) {}

std::int32_t TextServices::LabelEntry(std::u16string_view label) const {
  return index_.FindEntry(label, kLabel, platform::kCorpusNamespace);
}

// Finds the label value in force at a position; a label standing exactly there counts. The search
// can return a record of an earlier thread, hence the thread test. The value is the word whose
// number is in the record's item.
std::optional<LabelAt> TextServices::LabelValueBefore(std::u16string_view label,
                                                      std::int32_t thread,
                                                      std::int32_t position) const {
  EntryRun run(index_, LabelEntry(label));
  if (run.empty()) return std::nullopt;
  run.NarrowToText(index_.TextOfPosition(thread, position));
  LocationRecord r;
  if (!run.LastAtOrBefore(thread, position, false, r) || r.thread != thread) return std::nullopt;
  return LabelAt{r.position, std::u16string(index_.readers().words.Text(r.item))};
}

// Mirror of LabelValueBefore: the next label at or after the position, again only within the same
// thread.
std::optional<LabelAt> TextServices::LabelValueAfter(std::u16string_view label,
                                                     std::int32_t thread,
                                                     std::int32_t position) const {
  EntryRun run(index_, LabelEntry(label));
  if (run.empty()) return std::nullopt;
  run.NarrowToText(index_.TextOfPosition(thread, position));
  LocationRecord r;
  if (!run.FirstAtOrAfter(thread, position, false, r) || r.thread != thread) return std::nullopt;
  return LabelAt{r.position, std::u16string(index_.readers().words.Text(r.item))};
}

std::int32_t TextServices::DocumentCount() const {
  return static_cast<std::int32_t>(index_.documents().size());
}

std::u16string TextServices::DocumentLabelWide(std::int32_t row) const {
  if (row < 0 || row >= DocumentCount()) return {};
  return std::u16string(
      index_.readers().words.Text(index_.documents()[static_cast<std::size_t>(row)].label));
}

std::string TextServices::DocumentLabel(std::int32_t row) const {
  return WordText8(DocumentLabelWide(row));
}

// Compares in the 8-bit form, so a label with units above 255 must be passed with its "&#...;"
// references. Of equal labels the first row wins. When none matches, the result is
// DocumentCount(), one past the last row, not -1.
std::int32_t TextServices::FindDocumentByLabel(std::string_view label) const {
  const std::int32_t n = DocumentCount();
  for (std::int32_t row = 0; row < n; ++row)
    if (DocumentLabel(row) == label) return row;
  return n;
}

std::int32_t TextServices::RootThread(std::int32_t thread) const {
  const ThreadTree& tree = index_.threads();
  if (thread < 0 || thread >= tree.size()) return -1;
  // A damaged chain must not loop: none is longer than the table.
  for (std::int32_t steps = 0; steps < tree.size(); ++steps) {
    // A parent outside the table marks a root, so the climb ends at the thread reached so far.
    const std::int32_t parent = tree.entity(thread).parent;
    if (parent < 0 || parent >= tree.size()) return thread;
    thread = parent;
  }
  return thread;
}

// Threads 0 and 1 have fixed names; any other takes the label of the first document row on that
// thread. A thread with no document row still succeeds, with an empty name and its path filled in.
bool TextServices::GetTextIdentity(std::int32_t thread, std::u16string& name,
                                   std::u16string& path) const {
  if (thread < 0 || thread >= index_.threads().size()) return false;
  path = index_.TextPath(thread);
  if (thread == 0) {
    name = u"header";
  } else if (thread == 1) {
    name = u"bibliography";
  } else {
    name.clear();
    const auto& rows = index_.documents();
    for (std::size_t row = 0; row < rows.size(); ++row)
      if (rows[row].thread == thread) {
        name = DocumentLabelWide(static_cast<std::int32_t>(row));
        break;
      }
  }
  return true;
}

// Keeps the files in order of last use, newest at the front. The returned pointer belongs to
// files_: it stays good while the entry is in the list, so it must not be kept across calls that
// may open other threads.
const platform::InputFile* TextServices::openThread(std::int32_t thread) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->thread != thread) continue;
    // Splicing moves the list node itself, so the file stays open and pointers to it remain valid.
    files_.splice(files_.begin(), files_, it);
    return &files_.front().file;
  }
  const std::u16string path = index_.TextPath(thread);
  if (path.empty()) return nullptr;
  OpenThread f;
  f.thread = thread;
  if (!f.file.open(platform::fsPath(path))) return nullptr;
  // The drop comes after the new file has opened, so a failed open costs no cached file.
  if (files_.size() >= kOpenFiles) files_.pop_back();
  files_.push_front(std::move(f));
  return &files_.front().file;
}

// On entry offset and length count bytes from the point skip bytes into the buffer; on success
// they count UTF-16 units in out. They are changed only at the end, so a failure leaves the byte
// values in place.
bool TextServices::DecodeText(std::int32_t thread, std::string_view bytes, std::int64_t skip,
                              std::int64_t& offset, std::int64_t& length, std::u16string& out) {
  if (thread < 0 || thread >= index_.threads().size()) return false;
  if (!decoder_.Select(index_.threads().entity(thread).encoding)) return false;
  // Byte offsets into the whole buffer going in; after Decode they are used as unit offsets in
  // out.
  std::int64_t start = skip + offset, end = skip + offset + length;
  if (!decoder_.Decode(bytes, skip, start, end, out)) return false;
  if (out.size() > kMaxDecodedUnits) out.resize(kMaxDecodedUnits);
  const auto units = static_cast<std::int64_t>(out.size());
  // The text may have been cut just above, so both ends are forced into it: with 100 units left,
  // start 90 and end 120 give offset 90 and length 10.
  offset = std::clamp<std::int64_t>(start, 0, units);
  length = std::clamp<std::int64_t>(end, offset, units) - offset;
  return true;
}

namespace {

// Reads [start, end) of a file, or [0, end) when the encoding must be
// decoded from the file's start (skip then says how much lies before
// start). False when the range lies outside the file or cannot be read.
bool readRange(const platform::InputFile& file, bool fromStart, std::int64_t start,
               std::int64_t end, std::string& bytes, std::int64_t& skip) {
  const auto size = static_cast<std::int64_t>(file.size());
  // A range running past the end of the file is shortened, not refused; only one that starts at or
  // after the end fails.
  end = std::min(end, size);
  if (start < 0 || start >= end) return false;
  const std::int64_t from = fromStart ? 0 : start;
  // With fromStart and the range [500, 800), skip is 500 and 800 bytes are read; without it, skip
  // is 0 and 300 bytes are read.
  skip = start - from;
  bytes.assign(static_cast<std::size_t>(end - from), '\0');
  return static_cast<bool>(file.readAt(static_cast<std::uint64_t>(from), bytes.data(), bytes.size()));
}

}  // namespace

// Decodes [start, end), where start is the position of the start tag, and drops everything up to
// and including the first ">". If no ">" is found in the range, the result is empty but still a
// success.
bool TextServices::ElementText(std::int32_t thread, std::int64_t start, std::int64_t end,
                               std::u16string& out) {
  if (!readText(thread, start, end, out)) return false;
  const std::size_t tag = out.find(u'>');
  out.erase(0, tag == std::u16string::npos ? out.size() : tag + 1);
  return true;
}

// Fills the context in stages and returns what it has when one fails, so text, unit and locale can
// be set although textAvailable is not.
HitContext TextServices::Context(const HitRecord& hit, std::int32_t width) {
  HitContext c;
  const std::int32_t thread = hit.thread;
  if (thread < 0 || thread >= index_.threads().size() || hit.position < 0) return c;
  const std::int64_t position = hit.position;
  const std::int64_t extent = std::max(hit.extent, 0);
  c.text = index_.TextOfPosition(thread, hit.position);
  if (auto unit = LabelValueBefore(u"unit", thread, hit.position)) {
    // Blanks become underscores, so a unit with spaces leaves as one token.
    std::u16string u = unit->value;
    std::replace(u.begin(), u.end(), u' ', u'_');
    c.unit = WordText8(u);
  }
  // The window: the scope units around the hit, `width` more either side.
  auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
  };
  // Without any scope labels the window stays at the hit itself, from its position to one byte
  // past position plus extent.
  std::int64_t start = position, end = position + extent + 1;
  if (auto s = LabelValueBefore(u"scope", thread, clamp32(start))) start = s->position;
  if (auto e = LabelValueAfter(u"scope", thread, clamp32(end))) end = e->position;
  // Stepping by one past the present edge keeps the search from finding the same label again. With
  // scopes at 0, 100, 250 and 400, a hit at 120 with extent 5 starts as [100, 250), and width 1
  // makes it [0, 400).
  for (std::int32_t i = 0; i < width; ++i) {
    bool moved = false;
    if (start > 0) {
      if (auto s = LabelValueBefore(u"scope", thread, clamp32(start - 1))) {
        start = s->position;
        moved = true;
      }
    }
    if (end < INT32_MAX) {
      if (auto e = LabelValueAfter(u"scope", thread, clamp32(end + 1))) {
        end = e->position;
        moved = true;
      }
    }
    // Neither side can grow any more, so a huge width does not keep looping.
    if (!moved) break;
  }
  // An oversized window is replaced by a fixed cut around the hit, which need not begin at a scope
  // label.
  if (end - start > kMaxWindowBytes) {
    start = std::max<std::int64_t>(0, position - kCutHalfWidth);
    end = position + kCutHalfWidth;
  }
  // Looked up only now because start is final here; the locale is the one in force where the shown
  // text begins.
  if (auto l = LabelValueBefore(u"locale", thread, clamp32(start))) c.locale = WordText8(l->value);
  // The text itself; a file that cannot be read, or an encoding that has
  // no converter, shows that the text is not available.
  const platform::InputFile* file = openThread(thread);
  // The decoder must be selected before readRange, since fromStart() depends on the encoding.
  if (file == nullptr || !decoder_.Select(index_.threads().entity(thread).encoding)) return c;
  std::string bytes;
  std::int64_t skip = 0;
  if (!readRange(*file, decoder_.fromStart(), start, end, bytes, skip)) return c;
  // Still bytes at this point; DecodeText turns both into units of c.context.
  c.offset = position - start;
  c.length = extent;
  if (!DecodeText(thread, bytes, skip, c.offset, c.length, c.context)) return c;
  c.textAvailable = true;
  return c;
}

// Searches from the place where the document row begins. The text number doubles as the row number
// in the documents table.
bool TextServices::firstStartTag(std::int32_t text, std::u16string_view element,
                                 LocationRecord& out) const {
  if (text < 0 || text >= DocumentCount()) return false;
  const DocumentRow& row = index_.documents()[static_cast<std::size_t>(text)];
  EntryRun run(index_, FindTagEntry(index_, element, kStartTags));
  if (run.empty()) return false;
  run.NarrowToText(text);
  // The first tag found may already belong to a later text when this one has no such element, so
  // its text is checked as well.
  return run.FirstAtOrAfter(row.thread, row.position, false, out) &&
         index_.TextOfPosition(out.thread, out.position) == text;
}

// Three ways to a value, tested in this order: attribute "-" gives the element's content, value
// "-" gives the attribute read from the start tag in the file, and anything else goes through the
// attribute index. Only the first two open the source file. Results are cut to kMaxHeaderValue
// units.
bool TextServices::GetHeaderValue(std::int32_t text, std::u16string_view element,
                                  std::u16string_view attribute, std::u16string_view value,
                                  std::u16string& out) {
  out.clear();
  if (text < 0 || text >= DocumentCount()) return false;
  if (attribute == u"-") {
    // The element's content: from its first start tag in the text to the
    // end tag after it.
    LocationRecord start, end;
    if (!firstStartTag(text, element, start)) return false;
    EntryRun ends(index_, FindTagEntry(index_, element, kEndTags));
    // The check for an empty run is left to FirstAtOrAfter, which returns false for one.
    ends.NarrowToText(text);
    if (!ends.FirstAtOrAfter(start.thread, start.position, false, end) || end.thread != start.thread ||
        end.position <= start.position || index_.TextOfPosition(end.thread, end.position) != text)
      return false;
    if (!ElementText(start.thread, start.position, end.position, out)) return false;
    if (out.size() > kMaxHeaderValue) out.resize(kMaxHeaderValue);
    return true;
  }
  if (value == u"-") {
    // The attribute as the start tag writes it.
    LocationRecord start;
    if (!firstStartTag(text, element, start)) return false;
    std::u16string tag;
    // Enough bytes for kTagUnits units in any encoding.
    if (!readText(start.thread, start.position, start.position + 4 * kTagUnits, tag)) return false;
    if (tag.size() > kTagUnits) tag.resize(kTagUnits);
    const std::size_t close = tag.find(u'>');
    // Cutting after the ">" keeps the search below from matching a name in the text that follows
    // the tag.
    if (close != std::u16string::npos) tag.resize(close + 1);
    // The name must stand as a name of its own ("a" is not found in
    // "lemma="), and may have blanks around "=".
    const std::u16string name(attribute);
    std::size_t at = 0;
    for (;; at += name.size()) {
      at = tag.find(name, at);
      // The test for an empty name is needed because an empty string is found everywhere and would
      // never move at forward.
      if (at == std::u16string::npos || name.empty()) return false;
      // For "a" in <w lemma="x" a = 'b'>, the hit inside "lemma" follows an "m" and is passed
      // over; the next follows a blank, and after the blanks and the "=" the value b is taken.
      if (at > 0 && !isXmlSpace(tag[at - 1])) continue;
      std::size_t eq = at + name.size();
      while (eq < tag.size() && isXmlSpace(tag[eq])) ++eq;
      if (eq < tag.size() && tag[eq] == u'=') {
        at = eq + 1;
        break;
      }
    }
    while (at < tag.size() && isXmlSpace(tag[at])) ++at;
    if (at < tag.size() && (tag[at] == u'"' || tag[at] == u'\'')) {
      const std::size_t close = tag.find(tag[at], at + 1);
      // If the closing quote is missing, for instance because the tag was cut at kTagUnits, the
      // value runs to the end of what was read.
      out = tag.substr(at + 1, close == std::u16string::npos ? std::u16string::npos : close - at - 1);
    } else {
      std::size_t e = at;
      while (e < tag.size() && isAsciiAlnum(tag[e])) ++e;
      // An unquoted value ends at the first unit that is no ASCII letter or digit, so n=12> gives
      // 12. A tag ending right after "=" gives an empty value and still succeeds.
      out = tag.substr(at, e - at);
    }
    if (out.size() > kMaxHeaderValue) out.resize(kMaxHeaderValue);
    return true;
  }
  // The indexed attribute.
  const std::u16string_view key = value == u"0" ? attribute : value;
  EntryRun run(index_, FindAttributeEntry(index_, key, kElementAttributeOccurrence, attribute, element));
  if (run.empty()) return false;
  run.NarrowToText(text);
  const DocumentRow& row = index_.documents()[static_cast<std::size_t>(text)];
  LocationRecord r;
  // As with the start tags, a record from a later text means that this text has none.
  if (!run.FirstAtOrAfter(row.thread, row.position, false, r) ||
      index_.TextOfPosition(r.thread, r.position) != text)
    return false;
  out = index_.readers().words.Text(r.item);
  if (out.size() > kMaxHeaderValue) out.resize(kMaxHeaderValue);
  return true;
}

// Reads and decodes a byte range of a thread's file. A file that does not open is logged if there
// is a log; the other failures just return false.
bool TextServices::readText(std::int32_t thread, std::int64_t start, std::int64_t end,
                                  std::u16string& out) {
  out.clear();
  const platform::InputFile* file = openThread(thread);
  if (file == nullptr) {
    if (log_ != nullptr) log_->log("Can't open %s", index_.TextPath(thread));
    return false;
  }
  if (thread < 0 || thread >= index_.threads().size() ||
      !decoder_.Select(index_.threads().entity(thread).encoding))
    return false;
  std::string bytes;
  std::int64_t skip = 0;
  if (!readRange(*file, decoder_.fromStart(), start, end, bytes, skip)) return false;
  // DecodeText also converts a marked span, which is not wanted here, so an empty one is passed
  // and its result ignored.
  std::int64_t offset = 0, length = 0;
  return DecodeText(thread, bytes, skip, offset, length, out);
}

bool TextServices::DocumentBibliography(std::int32_t row, std::u16string& out) {
  out.clear();
  // Rows 0 and 1 have no entry; row 2 goes with the first bibliography start tag, row 5 with the
  // fourth. This works by order alone, so the tags must stand in the same order as the document
  // rows.
  if (row < 2 || row >= DocumentCount()) return false;
  EntryRun starts(index_, FindTagEntry(index_, u"bibliography", kStartTags,
                                       platform::kBibliographyNamespace));
  LocationRecord start, end;
  if (!starts.At(row - 2, start)) return false;
  // Neither run is narrowed to a text: At must count over all the start tags, and the end tag is
  // tied to its start by the thread test alone.
  EntryRun ends(index_, FindTagEntry(index_, u"bibliography", kEndTags,
                                     platform::kBibliographyNamespace));
  if (!ends.FirstAtOrAfter(start.thread, start.position, false, end) || end.thread != start.thread)
    return false;
  if (!ElementText(start.thread, start.position, end.position, out)) return false;
  if (out.size() > kMaxBibliography) out.resize(kMaxBibliography);
  return !out.empty();
}

namespace {

// The tags of an element for the windows around a point: when the index
// has none of that kind, the end tags of "TXT0" (the text element of the
// legacy layout) stand in.
std::int32_t tagsForWindow(const LegacyIndex& index, std::u16string_view element, std::int32_t kind) {
  const std::int32_t entry = FindTagEntry(index, element, kind);
  return EntryRun(index, entry).empty() ? FindTagEntry(index, u"TXT0", kEndTags) : entry;
}

}  // namespace

// Searches by word number w; position serves only to pick the text for narrowing and must
// therefore lie in the same text as w. The result is the word number stored with the tag, or -1 if
// the thread has none before w.
std::int32_t TextServices::StartTagWordBefore(std::int32_t w, std::int32_t thread,
                                             std::int32_t position, std::u16string_view element,
                                             std::int32_t kind) const {
  EntryRun run(index_, tagsForWindow(index_, element, kind));
  if (run.empty()) return -1;
  run.NarrowToText(index_.TextOfPosition(thread, position));
  LocationRecord r;
  if (!run.LastAtOrBefore(thread, w, true, r) || r.thread != thread) return -1;
  return r.item;
}

// Counterpart of StartTagWordBefore, looking forward: a tag exactly at word w counts, and -1 means
// that none follows in the thread.
std::int32_t TextServices::EndTagWordAfter(std::int32_t w, std::int32_t thread,
                                           std::int32_t position, std::u16string_view element,
                                           std::int32_t kind) const {
  EntryRun run(index_, tagsForWindow(index_, element, kind));
  if (run.empty()) return -1;
  run.NarrowToText(index_.TextOfPosition(thread, position));
  LocationRecord r;
  if (!run.FirstAtOrAfter(thread, w, true, r) || r.thread != thread) return -1;
  return r.item;
}

// Counts words between the nearest start tag and the first end tag after it. With tags at bytes
// 100 and 300 and word numbers 10 and 25, position 200 gives 15, while position 350 gives 0
// because the element has closed before it.
std::int64_t TextServices::ElementWordCount(std::int32_t position, std::int32_t thread,
                                            std::u16string_view element) const {
  const std::int32_t text = index_.TextOfPosition(thread, position);
  EntryRun starts(index_, FindTagEntry(index_, element, kStartTags));
  EntryRun ends(index_, FindTagEntry(index_, element, kEndTags));
  if (starts.empty() || ends.empty()) return 0;
  starts.NarrowToText(text);
  ends.NarrowToText(text);
  // The search reaches one byte past the position; the test keeps the addition from overflowing at
  // INT32_MAX.
  const std::int32_t after = position < INT32_MAX ? position + 1 : position;
  LocationRecord start, end;
  if (!starts.LastAtOrBefore(thread, after, false, start) || start.thread != thread) return 0;
  if (!ends.FirstAtOrAfter(thread, start.position, false, end) || end.thread != thread ||
      end.position < position)
    return 0;
  return static_cast<std::int64_t>(end.item) - start.item;
}

// Signed distance a - b after both points are moved to a common thread, each replaced by the place
// where its branch is attached. With threads 3 and 5 attached to thread 0 at words 40 and 100, any
// point in 3 against any in 5 gives 40 - 100 = -60.
std::int64_t TextServices::distance(std::int32_t ta, std::int64_t a, std::int32_t tb,
                                    std::int64_t b, bool words) const {
  const ThreadTree& tree = index_.threads();
  auto parentOf = [&](std::int32_t t) {
    // An invalid thread number counts as having no parent.
    return t >= 0 && t < tree.size() ? tree.entity(t).parent : -1;
  };
  std::int64_t sign = 1;
  // Each round moves one point to a lower thread; a chain that does not
  // descend is cut off as a root.
  for (std::int32_t guard = 0; guard <= 2 * tree.size() + 2; ++guard) {
    if (ta == tb) return sign * (a - b);
    // Keeps B on the higher thread number, so only B ever climbs; each swap flips the sign to keep
    // the order of the original arguments.
    if (ta > tb) {
      std::swap(ta, tb);
      std::swap(a, b);
      sign = -sign;
      continue;
    }
    // Climb from B to the first ancestor not above A.
    std::int32_t child = tb;
    std::int32_t parent = parentOf(child);
    // Intermediate threads need no offsets: only the attachment of the last child passed matters
    // on the thread finally reached.
    while (parent > ta && parent < child) {
      child = parent;
      parent = parentOf(child);
    }
    // Both climbs ended without a shared thread, or the parent number does not descend, and -1 is
    // returned.
    if (parent < 0 || parent >= child) return -1;
    const TextEntity& from = tree.entity(child);
    b = words ? from.attachWord : from.attachOffset;
    tb = parent;
    if (tb == ta) return sign * (a - b);
    // B went past A to a lower thread, so A is now the higher one and climbs in the next round.
    std::swap(ta, tb);
    std::swap(a, b);
    sign = -sign;
  }
  return -1;
}

// Counts in words; a and b must be word numbers, as the attachment points are then taken from
// attachWord.
std::int64_t TextServices::TreeDistance(std::int32_t threadA, std::int64_t a, std::int32_t threadB,
                                        std::int64_t b) const {
  return distance(threadA, a, threadB, b, true);
}

// The same climb with offsets, using attachOffset, so a and b must be positions in their threads'
// files.
std::int64_t TextServices::TreeCharDistance(std::int32_t threadA, std::int64_t a,
                                            std::int32_t threadB, std::int64_t b) const {
  return distance(threadA, a, threadB, b, false);
}

}  // namespace vostel
