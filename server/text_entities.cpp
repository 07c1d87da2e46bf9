// server/text_entities.cpp
#include "server/text_entities.h"

#include <new>

#include "index_core/entity_labels.h"
#include "index_core/index_readers.h"
#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "server/cql/entry_lookup.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server {

namespace {

// The marker's dictionary entry, −1 when the index has none.
std::int32_t markerEntry(index::IndexReaders& readers, std::u16string_view marker) {
  // Markers are recorded as attribute names in the corpus namespace, so the lookup asks for that
  // kind of entry.
  cql::EntryLookup lookup(readers.words, readers.dictionary);
  return lookup.Element(marker, platform::kCorpusNamespace, cql::kKindAttributeByName);
}

// The value texts of the marker's occurrences, in position order.
std::vector<std::u16string> markerValues(index::IndexReaders& readers, std::u16string_view marker) {
  // A marker missing from the index gives an empty list, the same as one with no occurrences.
  std::vector<std::u16string> out;
  const std::int32_t n = markerEntry(readers, marker);
  if (n < 0) return out;
  const index::DictEntry e = readers.dictionary.Entry(n);
  out.reserve(static_cast<std::size_t>(e.frequency));
  index::COccurrenceReader::Pin pin;
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    // The occurrence number is added up in 64 bits, so a large first occurrence plus i cannot
    // overflow. The value it yields is a word number, which the next line turns into text.
    const std::int32_t value = readers.occurrences.Occurrence(static_cast<std::int64_t>(e.first) + i, pin).value;
    out.emplace_back(readers.words.Text(value));
  }
  return out;
}

}  // namespace

// Checks only that the four columns are equally long, by their dictionary frequencies; the values
// themselves are left for read(). The readers are kept by address and must outlive this object's
// use of them.
bool CTextEntities::Load(index::IndexReaders& readers, index::BootReport& report) {
  readers_ = &readers;
  read_ = false;
  entities_.clear();
  const std::int32_t names = markerEntry(readers, u"ename");
  if (names < 0) {
    report.reportBoot(u"No text entities found");
    return false;
  }
  count_ = readers.dictionary.Entry(names).frequency;
  for (const char16_t* marker : {u"encoding", u"path", u"attach"}) {
    // The indexer records the four together; a table whose columns differ
    // in length would give entities another file's path or encoding.
    const std::int32_t n = markerEntry(readers, marker);
    // A missing marker counts as zero values, so it is reported as damage whenever there are
    // entity names.
    const std::int32_t values = n < 0 ? 0 : readers.dictionary.Entry(n).frequency;
    if (values != count_) {
      report.reportBoot(u"Text entity table damaged: %d entity names, %d %s values\n", count_, values,
                         std::u16string(marker));
      return false;
    }
  }
  return true;
}

// Joins the four columns by position: the i-th value of each belongs to entity i. Indexing the
// other three by the number of names relies on the equal lengths that Load checked.
void CTextEntities::read() const {
  index::IndexReaders& readers = *readers_;
  std::vector<std::u16string> names = markerValues(readers, u"ename");
  std::vector<std::u16string> encodings = markerValues(readers, u"encoding");
  std::vector<std::u16string> paths = markerValues(readers, u"path");
  std::vector<std::u16string> attach = markerValues(readers, u"attach");
  // Filled locally and moved into place at the end, so a throw over a damaged value leaves
  // entities_ and read_ as they were.
  std::vector<Entity> entities(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Entity& e = entities[i];
    e.name = std::move(names[i]);
    e.encoding = std::move(encodings[i]);
    e.path = std::move(paths[i]);
    // A lone slash means there is no attachment to parse, and the entity keeps its default parent,
    // offset and word count.
    if (attach[i] == u"/") continue;
    std::int32_t fields[3] = {-1, 0, 0};
    // The parent must be -1 or a number in the table, since RootOf uses it as an index: with six
    // entities 5 passes and 6 throws.
    if (!indexer::parseAttach(attach[i], fields) || fields[0] < -1 ||
        fields[0] >= static_cast<std::int32_t>(names.size()))
      throwNuvroError(CNuvroIError::general,
                      platform::format(u"Text entity table damaged: entity %d attach value %s",
                                       static_cast<int>(i), attach[i]));
    e.parent = fields[0];
    e.attachOffset = fields[1];
    e.attachWordCount = fields[2];
  }
  entities_ = std::move(entities);
  read_ = true;
}

// Follows parents up to an entity that has none: if 5 hangs on 3 and 3 on nothing, both give 3. A
// number outside the table gives -1. If the chain is a loop, the result is whichever entity the
// walk stands on after Count() steps.
std::int32_t CTextEntities::RootOf(std::int32_t e) const {
  if (e < 0 || e >= Count()) return -1;
  // A damaged chain must not loop: no chain is longer than the table.
  for (std::int32_t steps = 0; steps < Count(); ++steps) {
    const std::int32_t parent = Get(e).parent;
    if (parent < 0) return e;
    e = parent;
  }
  return e;
}

std::u16string CTextEntities::FilePath(std::int32_t e, const ServerContext& context) const {
  const CServerParameters& p = context.parameters();
  auto fromRoot = [&](int index) {
    const std::u16string* value = p.Value(index);
    return p.MakePath(CServerParameters::kRootPath, value != nullptr ? *value : u"");
  };
  // The header and the bibliography take their paths from the parameters, not from the table, so
  // they are handled before the range check and resolve even when the table is empty.
  if (e == 0) return fromRoot(CServerParameters::kHeaderPath);
  if (e == 1) return fromRoot(CServerParameters::kBibPath);
  if (e < 0 || e >= Count()) return {};
  // Indexes record paths relative to the text directory; older ones
  // recorded the path the indexer opened.
  const std::u16string& path = Get(e).path;
  if (platform::isAbsolutePath(path)) return platform::normalizeSeparators(path);
  return p.MakePath(CServerParameters::kTextPath, path);
}

// The one decoder is shared by all entities, so this must run before each decode() and before
// fromStart() is asked; otherwise the previous entity's encoding would apply.
void CTextEntities::selectDecoder(std::int32_t e) {
  if (!decoder_.Select(Get(e).encoding)) throwNuvroError(CNuvroIError::decoder, u"Cannot make decoder");
}

// On entry start and end are byte offsets into bytes, on return unit indexes into the text. The
// first skip bytes are there for the decoder only and give no text.
std::u16string CTextEntities::decode(std::string_view bytes, std::int64_t skip, std::int64_t& start,
                                     std::int64_t& end) {
  std::u16string text;
  if (!decoder_.Decode(bytes, skip, start, end, text)) throwNuvroError(CNuvroIError::text, u"Missing text");
  return text;
}

// Keeps recently used files open, the latest at the front of the list. Splicing moves the node
// without copying the file, so its address stays the same. The pointer is good until the entry is
// dropped, which a later call for another entity may do.
platform::InputFile* CTextEntities::openFile(std::int32_t e, const ServerContext& context) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->entity != e) continue;
    files_.splice(files_.begin(), files_, it);
    return &files_.front().in;
  }
  OpenFile f;
  f.entity = e;
  // Opened before anything is evicted, so a file that cannot be opened costs no other entity its
  // place.
  if (!f.in.open(platform::fsPath(FilePath(e, context)))) return nullptr;
  if (files_.size() >= kOpenFiles) files_.pop_back();
  files_.push_front(std::move(f));
  return &files_.front().in;
}

std::u16string CTextEntities::Decode(std::int32_t e, std::string_view bytes, std::int64_t& start,
                                     std::int64_t& end) {
  if (e < 0 || e >= Count()) throwNuvroError(CNuvroIError::text, u"Missing text");
  selectDecoder(e);
  return decode(bytes, 0, start, end);
}

std::u16string CTextEntities::ReadText(std::int32_t e, std::int64_t offset, std::int64_t length,
                                       std::int64_t& start, std::int64_t& end, const ServerContext& context) {
  // Hit records and handles come from files anyone can write: nothing in
  // them is trusted to lie inside the entity's file.
  if (e < 0 || e >= Count() || offset < 0 || length < 0 || length > INT32_MAX)
    throwNuvroError(CNuvroIError::text, u"Missing text");
  // The encoding is tried before the file, so an entity with both an unknown encoding and a
  // missing file reports the decoder error.
  selectDecoder(e);
  const bool fromStart = decoder_.fromStart();
  platform::InputFile* in = openFile(e, context);
  // Both values are known to be non-negative and length fits in 32 bits, so the unsigned sum
  // cannot wrap. A range that ends exactly at the file's end passes.
  if (in == nullptr || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > in->size())
    throwNuvroError(CNuvroIError::text, u"Missing text");
  // When the byte order is told only by the mark, everything before the range is read too: offset
  // 6 and length 4 read ten bytes from 0, and skip becomes 6.
  const std::int64_t from = fromStart ? 0 : offset;
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(offset + length - from));
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory reading text");
  }
  // An empty range reads nothing but still goes through decode, which sets start and end.
  if (!bytes.empty() && !in->readAt(static_cast<std::uint64_t>(from), bytes.data(), bytes.size())) {
    // Cut short since it was opened: read it afresh next time.
    files_.pop_front();
    throwNuvroError(CNuvroIError::text, u"Missing text");
  }
  const std::int64_t skip = offset - from;
  // The caller counts from offset, the decoder from the first byte read. With skip 6, a start of 0
  // and an end of 2 become 6 and 8.
  start += skip;
  end += skip;
  return decode(bytes, skip, start, end);
}

}  // namespace server
