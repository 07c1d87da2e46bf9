// server/text_entities.cpp
#include "server/text_entities.h"

#include <new>

#include <unicode/ucnv.h>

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
  cql::EntryLookup lookup(readers.words, readers.dictionary);
  return lookup.Element(marker, platform::kCorpusNamespace, cql::kKindAttributeByName);
}

// The value texts of the marker's occurrences, in position order.
std::vector<std::u16string> markerValues(index::IndexReaders& readers, std::u16string_view marker) {
  std::vector<std::u16string> out;
  const std::int32_t n = markerEntry(readers, marker);
  if (n < 0) return out;
  const index::DictEntry e = readers.dictionary.Entry(n);
  out.reserve(static_cast<std::size_t>(e.frequency));
  index::COccurrenceReader::Pin pin;
  for (std::int32_t i = 0; i < e.frequency; ++i) {
    const std::int32_t value = readers.occurrences.Occurrence(static_cast<std::int64_t>(e.first) + i, pin).value;
    out.emplace_back(readers.words.Text(value));
  }
  return out;
}

}  // namespace

bool CTextEntities::Load(index::IndexReaders& readers, ServerContext& context) {
  readers_ = &readers;
  read_ = false;
  entities_.clear();
  const std::int32_t names = markerEntry(readers, u"ename");
  if (names < 0) {
    context.reportBoot(u"No text entities found");
    return false;
  }
  count_ = readers.dictionary.Entry(names).frequency;
  for (const char16_t* marker : {u"encoding", u"path", u"attach"}) {
    // The indexer records the four together; a table whose columns differ
    // in length would give entities another file's path or encoding.
    const std::int32_t n = markerEntry(readers, marker);
    const std::int32_t values = n < 0 ? 0 : readers.dictionary.Entry(n).frequency;
    if (values != count_) {
      context.reportBoot(u"Text entity table damaged: %d entity names, %d %s values\n", count_, values,
                         std::u16string(marker));
      return false;
    }
  }
  return true;
}

void CTextEntities::read() const {
  index::IndexReaders& readers = *readers_;
  std::vector<std::u16string> names = markerValues(readers, u"ename");
  std::vector<std::u16string> encodings = markerValues(readers, u"encoding");
  std::vector<std::u16string> paths = markerValues(readers, u"path");
  std::vector<std::u16string> attach = markerValues(readers, u"attach");
  std::vector<Entity> entities(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Entity& e = entities[i];
    e.name = std::move(names[i]);
    e.encoding = std::move(encodings[i]);
    e.path = std::move(paths[i]);
    if (attach[i] == u"/") continue;
    std::int32_t fields[3] = {-1, 0, 0};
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
  if (e == 0) return fromRoot(CServerParameters::kHeaderPath);
  if (e == 1) return fromRoot(CServerParameters::kBibPath);
  if (e < 0 || e >= Count()) return {};
  // Indexes record paths relative to the text directory; older ones
  // recorded the path the indexer opened.
  const std::u16string& path = Get(e).path;
  if (platform::isAbsolutePath(path)) return platform::normalizeSeparators(path);
  return p.MakePath(CServerParameters::kTextPath, path);
}

CTextEntities::~CTextEntities() {
  for (auto& [name, c] : converters_) ucnv_close(c.cnv);
}

UConverter* CTextEntities::converter(std::int32_t e, bool& fromStart) {
  const std::u16string& name = Get(e).encoding;
  auto it = converters_.find(name);
  if (it == converters_.end()) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string narrow = platform::utf16ToUtf8(name);
    UConverter* cnv = narrow.empty() ? nullptr : ucnv_open(narrow.c_str(), &status);
    if (cnv == nullptr || U_FAILURE(status)) {
      if (cnv != nullptr) ucnv_close(cnv);
      throwNuvroError(CNuvroIError::decoder, u"Cannot make decoder");
    }
    bool stateful = false;
    switch (ucnv_getType(cnv)) {
      case UCNV_ISO_2022:
      case UCNV_UTF7:
      case UCNV_IMAP_MAILBOX:
      case UCNV_SCSU:
      case UCNV_BOCU1:
      case UCNV_HZ:
      case UCNV_EBCDIC_STATEFUL:
      case UCNV_UTF16:
      case UCNV_UTF32:
        stateful = true;
        break;
      default:
        break;
    }
    it = converters_.emplace(name, Converter{cnv, stateful}).first;
  }
  ucnv_resetToUnicode(it->second.cnv);
  fromStart = it->second.fromStart;
  return it->second.cnv;
}

namespace {

// Whether byte i of UTF-8 bytes begins a character (or is the end) and the
// bytes before it end one: a converter run up to i then emits exactly the
// units of the bytes before i.
bool utf8Boundary(std::string_view bytes, std::int64_t i) {
  if (i <= 0 || i >= static_cast<std::int64_t>(bytes.size())) return true;
  auto byte = [&](std::int64_t k) { return static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]); };
  if ((byte(i) & 0xC0) == 0x80) return false;
  std::int64_t lead = i - 1;
  while (lead > i - 4 && lead > 0 && (byte(lead) & 0xC0) == 0x80) --lead;
  const unsigned char c = byte(lead);
  const std::int64_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  return i - lead == length;
}

}  // namespace

std::u16string CTextEntities::decode(UConverter* cnv, std::string_view bytes, std::int64_t skip,
                                     std::int64_t& start, std::int64_t& end) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  const UConverterType type = ucnv_getType(cnv);
  const bool singleByte = type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII;
  if (skip == 0 && 0 <= start && start <= end && end <= size &&
      (singleByte || (type == UCNV_UTF8 && utf8Boundary(bytes, start) && utf8Boundary(bytes, end)))) {
    // Start and end lie between characters: three runs of the converter
    // count the units before each, without an offset for every unit.
    // These encodings give at most one unit per byte.
    std::u16string text(bytes.size() + 4, u'\0');
    char16_t* target = text.data();
    char16_t* const limit = text.data() + text.size();
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t cuts[3] = {start, end, size};
    std::int64_t units[3] = {0, 0, 0};
    for (int k = 0; k < 3 && U_SUCCESS(status); ++k) {
      ucnv_toUnicode(cnv, &target, limit, &source, bytes.data() + cuts[k], nullptr, k == 2, &status);
      units[k] = target - text.data();
    }
    if (U_SUCCESS(status)) {
      text.resize(static_cast<std::size_t>(units[2]));
      start = units[0];
      end = units[1];
      return text;
    }
    ucnv_resetToUnicode(cnv);  // the general way below
  }
  // Most encodings give at most one unit per byte; the buffer grows for
  // those that give more.
  std::u16string text(bytes.size() + 16, u'\0');
  std::vector<int32_t> offsets(text.size());
  const char* source = bytes.data();
  const char* sourceEnd = bytes.data() + bytes.size();
  std::size_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  for (;;) {
    char16_t* target = text.data() + produced;
    const char* callStart = source;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, text.data() + text.size(), &source, sourceEnd, offsets.data() + produced, true,
                   &status);
    const std::size_t got = static_cast<std::size_t>(target - (text.data() + produced));
    const std::int32_t base = static_cast<std::int32_t>(callStart - bytes.data());
    for (std::size_t i = produced; i < produced + got; ++i)
      if (offsets[i] >= 0) offsets[i] += base;
    produced += got;
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    text.resize(text.size() * 2);
    offsets.resize(text.size());
  }
  if (U_FAILURE(status)) throwNuvroError(CNuvroIError::text, u"Missing text");
  // A unit the converter made from its own state (offset −1) belongs to the
  // bytes of the unit before it.
  std::int64_t previous = 0;
  std::size_t first = 0;  // the first unit kept
  bool haveFirst = false;
  std::int64_t mappedStart = -1, mappedEnd = -1;
  for (std::size_t i = 0; i < produced; ++i) {
    const std::int64_t at = offsets[i] >= 0 ? std::max<std::int64_t>(offsets[i], previous) : previous;
    previous = at;
    if (!haveFirst && at >= skip) {
      first = i;
      haveFirst = true;
    }
    if (mappedStart < 0 && at >= start) mappedStart = static_cast<std::int64_t>(i);
    if (mappedEnd < 0 && at >= end) mappedEnd = static_cast<std::int64_t>(i);
  }
  if (!haveFirst) first = produced;
  if (mappedStart < 0) mappedStart = static_cast<std::int64_t>(produced);
  if (mappedEnd < 0) mappedEnd = static_cast<std::int64_t>(produced);
  start = std::max<std::int64_t>(mappedStart, static_cast<std::int64_t>(first)) - static_cast<std::int64_t>(first);
  end = std::max<std::int64_t>(mappedEnd, static_cast<std::int64_t>(first)) - static_cast<std::int64_t>(first);
  text.resize(produced);
  text.erase(0, first);
  return text;
}

platform::InputFile* CTextEntities::openFile(std::int32_t e, const ServerContext& context) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->entity != e) continue;
    files_.splice(files_.begin(), files_, it);
    return &files_.front().in;
  }
  OpenFile f;
  f.entity = e;
  if (!f.in.open(platform::fsPath(FilePath(e, context)))) return nullptr;
  if (files_.size() >= kOpenFiles) files_.pop_back();
  files_.push_front(std::move(f));
  return &files_.front().in;
}

std::u16string CTextEntities::Decode(std::int32_t e, std::string_view bytes, std::int64_t& start,
                                     std::int64_t& end) {
  if (e < 0 || e >= Count()) throwNuvroError(CNuvroIError::text, u"Missing text");
  bool fromStart = false;
  UConverter* cnv = converter(e, fromStart);
  return decode(cnv, bytes, 0, start, end);
}

std::u16string CTextEntities::ReadText(std::int32_t e, std::int64_t offset, std::int64_t length,
                                       std::int64_t& start, std::int64_t& end, const ServerContext& context) {
  // Hit records and handles come from files anyone can write: nothing in
  // them is trusted to lie inside the entity's file.
  if (e < 0 || e >= Count() || offset < 0 || length < 0 || length > INT32_MAX)
    throwNuvroError(CNuvroIError::text, u"Missing text");
  bool fromStart = false;
  UConverter* cnv = converter(e, fromStart);
  platform::InputFile* in = openFile(e, context);
  if (in == nullptr || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > in->size())
    throwNuvroError(CNuvroIError::text, u"Missing text");
  const std::int64_t from = fromStart ? 0 : offset;
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(offset + length - from));
  } catch (const std::bad_alloc&) {
    throwNuvroError(CNuvroIError::memory, u"Out of memory reading text");
  }
  if (!bytes.empty() && !in->readAt(static_cast<std::uint64_t>(from), bytes.data(), bytes.size())) {
    // Cut short since it was opened: read it afresh next time.
    files_.pop_front();
    throwNuvroError(CNuvroIError::text, u"Missing text");
  }
  const std::int64_t skip = offset - from;
  start += skip;
  end += skip;
  return decode(cnv, bytes, skip, start, end);
}

}  // namespace server
